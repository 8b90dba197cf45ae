#!/bin/sh
# The program started from a folder without firmware finds ours: beside the executable in the
# build's run folder, and, once `cmake --install` has put it under a prefix, in that prefix's
# share/tandrel. Each run boots our demo disk, found there too, headless and must end with
# status 0; a folder with a disk6a.dsk of its own keeps it.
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
    grep -q "using $2/disk6a.dsk in drive 1" "$scratch/said" || { cat "$scratch/said" >&2; fail "$1 did not use $2/disk6a.dsk"; }
    grep -q "TANDREL DEMONSTRATION DISK" "$scratch/elsewhere/screen.txt" || { cat "$scratch/elsewhere/screen.txt" >&2; fail "$1 did not boot the demo disk"; }
}

# The current folder's own disk6a.dsk, even one the drive cannot use, is not replaced by ours.
ownDisk() {
    : >"$scratch/elsewhere/disk6a.dsk"
    (cd "$scratch/elsewhere" && "$1" --headless --q --nosaveini --frames 60 --text screen.txt) >"$scratch/said" 2>&1
    status=$?
    rm -f "$scratch/elsewhere/disk6a.dsk"
    [ "$status" -eq 0 ] || { cat "$scratch/said" >&2; fail "$1 with its own disk6a.dsk ended with status $status"; }
    if grep -q "disk6a.dsk in drive 1" "$scratch/said"; then cat "$scratch/said" >&2; fail "$1 replaced the folder's own disk6a.dsk"; fi
    if grep -q "TANDREL DEMONSTRATION DISK" "$scratch/elsewhere/screen.txt"; then fail "$1 booted our demo disk over the folder's own"; fi
}

run "$program" "$(dirname "$program")/run"
ownDisk "$program"

cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/installed" 2>&1 || { cat "$scratch/installed" >&2; fail "cmake --install failed"; }
for file in bin/tandrel share/tandrel/apple.rom share/tandrel/system2e.rom share/tandrel/disk.rom \
            share/tandrel/disk6a.dsk share/applications/tandrel.desktop share/man/man6/tandrel.6; do
    [ -f "$scratch/prefix/$file" ] || fail "the install put no $file"
done
run "$scratch/prefix/bin/tandrel" "$scratch/prefix/share/tandrel"
echo "start anywhere: the build's and the installed program both found their firmware and demo disk"
