#!/bin/sh
# The README's CI example, run exactly as the README writes it, in a copy of the layout the
# build leaves (build/tandrel beside build/run), so the documented line itself cannot drift.
# With too few frames for the answer the same line must end with status 3 and say why.
#   readmeCiExample.sh README.md path/to/tandrel path/to/run-folder
set -u
readme=$1
program=$2
runFolder=$3

fail() {
    echo "README CI example: $*" >&2
    exit 1
}

line=$(grep -m 1 '^cd build/run && \.\./tandrel --headless' "$readme") || fail "no example line in $readme"
case "$line" in
*"--frames 1200 "*) ;;
*) fail "the example no longer gives --frames 1200: $line" ;;
esac

scratch=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/run" || fail "cannot lay out $scratch"
for file in apple.rom tandrel2e.rom disk.rom parallel.rom massstor.rom disk6a.dsk; do
    cp "$runFolder/$file" "$scratch/build/run/" || fail "the build left no $file"
done
cp "$program" "$scratch/build/tandrel" || fail "no program at $program"

(cd "$scratch" && sh -c "$line") >"$scratch/said" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "status $status, expected 0: $(cat "$scratch/said")"
grep -q "LO-RES: SIXTEEN COLOURS" "$scratch/build/run/lores.txt" || fail "lores.txt lacks the awaited text"
[ -s "$scratch/build/run/lores.png" ] || fail "no lores.png"

rm -f "$scratch/build/run/lores.txt" "$scratch/build/run/lores.png"
short=$(printf '%s\n' "$line" | sed 's/--frames 1200 /--frames 20 /')
(cd "$scratch" && sh -c "$short") >"$scratch/said" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "with 20 frames: status $status, expected 3: $(cat "$scratch/said")"
grep -q 'The screen never showed "LO-RES: SIXTEEN COLOURS"' "$scratch/said" || fail "with 20 frames it did not say why"
exit 0
