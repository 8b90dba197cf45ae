#!/bin/sh
# docs/windowShots.sh: takes the screenshots of the window's desktop behaviour in docs/, on a
# virtual X screen (Debian's xvfb, xdotool, imagemagick, a C compiler and libx11-dev; openbox if
# present). Run from the project root after a build:
#   xvfb-run -a -s "-screen 0 1280x800x24" sh docs/windowShots.sh
# With openbox each shot is the whole screen, the window with its title bar. Without a window
# manager there is no title bar: each shot is the window alone under a line with its title as
# the window gives it (read with xprop). The full-screen shot is the whole screen either way.
# SHOTS=folder writes the pictures there instead of docs/.
set -e
docs=${SHOTS:-$(pwd)/docs}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp build/run/disk6a.dsk "$scratch/Dropped Demo.dsk"
cc -o "$scratch/dropFile" docs/dropFile.c -lX11

wm=
if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
fi

shot() {
    if [ -n "$wm" ]; then
        import -window root "$1"
        return
    fi
    title=$(xprop -id "$window" WM_NAME | sed 's/^[^"]*"//; s/"$//')
    import -window "$window" "$scratch/window.png"
    convert "$scratch/window.png" -background "#3a5f9a" -fill white -font DejaVu-Sans -pointsize 15 \
        -gravity north -splice 0x24 -annotate +0+3 "Title: $title" \
        -bordercolor "#3a5f9a" -border 2 "$1"
}

cd build/run
../tandrel /q /nosaveini >"$scratch/terminal.txt" 2>&1 &
emulator=$!
sleep 1.5
window=$(xdotool search --name Tandrel | head -1)
shot "$docs/window-hint.png"

# A wide window: the picture keeps 4:3 between black bars.
xdotool windowsize --sync "$window" 1200 520
sleep 0.5
shot "$docs/window-wide.png"
xdotool windowsize --sync "$window" 960 720
sleep 0.5

# A disk image dropped on the window, as from a file manager.
"$scratch/dropFile" "$window" "$scratch/Dropped Demo.dsk"
sleep 0.5
shot "$docs/window-drop.png"

# Alt+Enter: full screen, the picture at 4:3 in the middle (the window is the whole screen).
xdotool windowfocus --sync "$window"
xdotool key alt+Return
sleep 1
import -window root "$docs/window-fullscreen.png"
xdotool key alt+Return
sleep 0.5

kill "$emulator"
wait "$emulator" || true
[ -z "$wm" ] || kill "$wm"
cat "$scratch/terminal.txt"
