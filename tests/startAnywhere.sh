#!/bin/sh
# The program started from a folder without firmware finds ours: beside the executable in the
# build's run folder, and, once `cmake --install` has put it under a prefix, in that prefix's
# share/tandrel. Each run boots the demo ROM headless and must end with status 0.
#   startAnywhere.sh path/to/build path/to/tandrel
set -u
build=$1
program=$2

fail() {
    echo "start anywhere: $*" >&2
    exit 1
}

scratch=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/elsewhere" || fail "cannot make $scratch/elsewhere"

run() {
    (cd "$scratch/elsewhere" && "$1" --headless --q --nosaveini --frames 60 --text screen.txt) >"$scratch/said" 2>&1
    status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/said" >&2; fail "$1 ended with status $status"; }
    grep -q "using $2/apple.rom" "$scratch/said" || { cat "$scratch/said" >&2; fail "$1 did not use $2/apple.rom"; }
    if grep -q "ROM not available" "$scratch/said"; then cat "$scratch/said" >&2; fail "$1 missed a slot ROM"; fi
    [ -s "$scratch/elsewhere/screen.txt" ] || fail "$1 wrote no screen text"
}

run "$program" "$(dirname "$program")/run"

cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/installed" 2>&1 || { cat "$scratch/installed" >&2; fail "cmake --install failed"; }
for file in bin/tandrel share/tandrel/apple.rom share/tandrel/system2e.rom share/tandrel/disk.rom \
            share/tandrel/disk6a.dsk share/applications/tandrel.desktop share/man/man6/tandrel.6; do
    [ -f "$scratch/prefix/$file" ] || fail "the install put no $file"
done
run "$scratch/prefix/bin/tandrel" "$scratch/prefix/share/tandrel"
echo "start anywhere: the build's and the installed program both found their firmware"
