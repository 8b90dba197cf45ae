#!/usr/bin/python3
# docs/dropFile.py: drops one file on a window by the X drag-and-drop protocol (XDND), as a file
# manager would, so the window's drop handling can be shown under Xvfb with no desktop around it.
# Needs Debian's python3-xlib. Usage: dropFile.py WINDOW-ID PATH
import sys
import time
import urllib.parse

from Xlib import X, display, protocol

XDND_VERSION = 5


def atom(d, name):
    return d.intern_atom(name)


def send(d, target, source, message_type, data):
    event = protocol.event.ClientMessage(window=target, client_type=message_type,
                                         data=(32, [source.id] + data))
    target.send_event(event, event_mask=0)
    d.flush()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: dropFile.py WINDOW-ID PATH")
    d = display.Display()
    target = d.create_resource_object("window", int(sys.argv[1], 0))
    uri = ("file://" + urllib.parse.quote(sys.argv[2]) + "\r\n").encode()
    uri_list = atom(d, "text/uri-list")
    selection = atom(d, "XdndSelection")
    source = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly)
    source.set_selection_owner(selection, X.CurrentTime)

    geometry = target.get_geometry()
    middle = d.screen().root.translate_coords(target, geometry.width // 2, geometry.height // 2)
    x, y = middle.x, middle.y

    send(d, target, source, atom(d, "XdndEnter"), [XDND_VERSION << 24, uri_list, 0, 0])
    send(d, target, source, atom(d, "XdndPosition"), [0, (x << 16) | y, X.CurrentTime, atom(d, "XdndActionCopy")])
    deadline = time.time() + 5
    dropped = False
    while time.time() < deadline:
        if d.pending_events() == 0:
            time.sleep(0.01)
            continue
        event = d.next_event()
        if event.type == X.ClientMessage and event.client_type == atom(d, "XdndStatus") and not dropped:
            if not event.data[1][1] & 1:
                sys.exit("the window does not take the drop")
            send(d, target, source, atom(d, "XdndDrop"), [0, X.CurrentTime, 0, 0])
            dropped = True
        elif event.type == X.SelectionRequest:
            event.requestor.change_property(event.property, event.target, 8, uri)
            notify = protocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                    selection=event.selection, target=event.target,
                                                    property=event.property)
            event.requestor.send_event(notify)
            d.flush()
        elif event.type == X.ClientMessage and event.client_type == atom(d, "XdndFinished"):
            return
    sys.exit("no answer from the window")


main()
