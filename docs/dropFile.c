/* docs/dropFile.c: drops one file on a window by the X drag-and-drop protocol (XDND), as a file
 * manager would, so the window's drop handling can be tried and shown under Xvfb with no desktop
 * around it. Needs only Xlib (Debian's libx11-dev); windowShots.sh builds it:
 *   cc -o dropFile docs/dropFile.c -lX11
 * Usage: dropFile WINDOW-ID PATH (the path as it should arrive, absolute). Exit status 0 when
 * the window finished the drop, 1 otherwise. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Plays the source side of a drag by itself, with no pointer involved. The path becomes a URI
   first, then an unmapped window is made to own the drag selection and receive replies. Enter and
   position messages go out at once, and the event loop takes the rest in the window's own order:
   its status triggers the drop, its selection request fetches the URI, its finished message ends
   the run. All waiting shares one deadline of about five seconds. */
enum { xdndVersion = 5, uriSize = 8192 };

/* The source window always goes in l[0], where the target learns whom to answer; a, b, c and e
   fill l[1] to l[4], whose meaning depends on the message type. With NoEventMask the server
   delivers the event to the client that created the target window, whatever events that client
   selected. */
static void send(Display* d, Window target, Window source, Atom type, long a, long b, long c, long e) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = a;
    event.xclient.data.l[2] = b;
    event.xclient.data.l[3] = c;
    event.xclient.data.l[4] = e;
    XSendEvent(d, target, False, NoEventMask, &event);
    XFlush(d);
}

/* "file://" and the path with every byte but the unreserved ones as %XX, then CR LF. */
static int fileUri(const char* path, char* out, size_t capacity) {
    static const char hex[] = "0123456789ABCDEF";
    size_t used = (size_t)snprintf(out, capacity, "file://");
    for (const unsigned char* p = (const unsigned char*)path; *p != '\0'; ++p) {
        /* Six bytes are the worst case still to come: three for one escape, then CR, LF and the
           terminating zero. */
        if (used + 6 >= capacity) return 0;
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            strchr("/-._~", *p) != NULL) {
            out[used++] = (char)*p;
        } else {
            out[used++] = '%';
            out[used++] = hex[*p >> 4];
            out[used++] = hex[*p & 15];
        }
    }
    out[used++] = '\r';
    out[used++] = '\n';
    out[used] = '\0';
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: dropFile WINDOW-ID PATH\n");
        return 1;
    }
    char uri[uriSize];
    if (!fileUri(argv[2], uri, sizeof uri)) {
        fprintf(stderr, "dropFile: the path is too long\n");
        return 1;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "dropFile: no X display\n");
        return 1;
    }
    /* Base 0 lets the id be decimal or hexadecimal: 0x1400003 and 20971523 name the same window. */
    const Window target = (Window)strtoul(argv[1], NULL, 0);
    const Window root = DefaultRootWindow(d);
    const Atom uriList = XInternAtom(d, "text/uri-list", False);
    const Atom selection = XInternAtom(d, "XdndSelection", False);
    const Atom enter = XInternAtom(d, "XdndEnter", False);
    const Atom position = XInternAtom(d, "XdndPosition", False);
    const Atom status = XInternAtom(d, "XdndStatus", False);
    const Atom drop = XInternAtom(d, "XdndDrop", False);
    const Atom finished = XInternAtom(d, "XdndFinished", False);
    const Atom copy = XInternAtom(d, "XdndActionCopy", False);

    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    const Window source = XCreateWindow(d, root, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                                        &attributes);
    /* Ownership comes before the first message, because the target may ask for the data as soon as
       it hears of the drag. */
    XSetSelectionOwner(d, selection, source, CurrentTime);

    XWindowAttributes geometry;
    if (XGetWindowAttributes(d, target, &geometry) == 0) {
        fprintf(stderr, "dropFile: no such window\n");
        return 1;
    }
    int x = 0, y = 0;
    Window child;
    /* Position messages carry root coordinates, so the window's centre is translated. For a 640 by
       400 window at (100, 50) this gives (420, 250), packed below as 420 << 16 | 250. */
    XTranslateCoordinates(d, target, root, geometry.width / 2, geometry.height / 2, &x, &y, &child);

    /* The version sits in the top byte. Bit 0 stays clear, which says the types offered are all in
       l[2] to l[4]. */
    send(d, target, source, enter, (long)xdndVersion << 24, (long)uriList, 0, 0);
    send(d, target, source, position, 0, ((long)x << 16) | y, CurrentTime, (long)copy);
    const time_t deadline = time(NULL) + 5;
    int dropped = 0;
    while (time(NULL) < deadline) {
        /* XNextEvent would block past the deadline on an empty queue, so the loop polls and sleeps
           10 ms instead. */
        if (XPending(d) == 0) {
            usleep(10000);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        /* A target may send several status messages; the dropped flag keeps the drop from going
           out twice. */
        if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
            if ((event.xclient.data.l[1] & 1) == 0) {
                fprintf(stderr, "dropFile: the window does not take the drop\n");
                return 1;
            }
            send(d, target, source, drop, 0, CurrentTime, 0, 0);
            dropped = 1;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent* request = &event.xselectionrequest;
            /* The data must be on the requestor's property before the notify below announces it.
               The length leaves out the terminating zero. */
            XChangeProperty(d, request->requestor, request->property, request->target, 8, PropModeReplace,
                            (const unsigned char*)uri, (int)strlen(uri));
            XEvent notify;
            memset(&notify, 0, sizeof notify);
            notify.xselection.type = SelectionNotify;
            notify.xselection.requestor = request->requestor;
            notify.xselection.selection = request->selection;
            notify.xselection.target = request->target;
            notify.xselection.property = request->property;
            notify.xselection.time = request->time;
            XSendEvent(d, request->requestor, False, NoEventMask, &notify);
            XFlush(d);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            XCloseDisplay(d);
            return 0;
        }
    }
    fprintf(stderr, "dropFile: no answer from the window\n");
    return 1;
}
