#!/bin/sh
# docs/windowShots.sh: takes the screenshots of the window's desktop behaviour in docs/, on a
# virtual X screen with a small window manager (Debian's xvfb, openbox, xdotool, imagemagick and
# python3-xlib). Run from the project root after a build:
#   xvfb-run -a -s "-screen 0 1280x800x24" sh docs/windowShots.sh
set -e
docs=$(pwd)/docs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp build/run/disk6a.dsk "$scratch/Dropped Demo.dsk"

openbox >/dev/null 2>&1 &
wm=$!
sleep 1
cd build/run
../tandrel /q /nosaveini >"$scratch/terminal.txt" 2>&1 &
emulator=$!
sleep 1.5
window=$(xdotool search --name Tandrel | head -1)
import -window root "$docs/window-hint.png"

# A wide window: the picture keeps 4:3 between black bars.
xdotool windowsize --sync "$window" 1200 520
sleep 0.5
import -window root "$docs/window-wide.png"
xdotool windowsize --sync "$window" 960 720
sleep 0.5

# A disk image dropped on the window, as from a file manager.
/usr/bin/python3 "$docs/dropFile.py" "$window" "$scratch/Dropped Demo.dsk"
sleep 0.5
import -window root "$docs/window-drop.png"

# Alt+Enter: full screen, the picture at 4:3 in the middle.
xdotool windowfocus --sync "$window"
xdotool key alt+Return
sleep 1
import -window root "$docs/window-fullscreen.png"
xdotool key alt+Return
sleep 0.5

kill "$emulator"
wait "$emulator" || true
kill "$wm"
cat "$scratch/terminal.txt"
