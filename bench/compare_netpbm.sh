#!/usr/bin/env bash
# Times the whole voxarel-render process against Netpbm's pamstereogram on the same 100 x 100
# tile and 1900 x 1900 depth map, alternately, and prints the medians.
# Usage: bench/compare_netpbm.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
command -v pamstereogram >/dev/null || apt-get install -y -qq netpbm >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/voxarel-bench-inputs" "$work"
bmptopnm "$work/tile.bmp" > "$work/tile.ppm" 2>/dev/null
bmptopnm "$work/mask.bmp" | ppmtopgm > "$work/mask.pgm" 2>/dev/null

now() { date +%s.%N; }
ours=(); theirs=()
for _ in $(seq "$runs"); do
    t0=$(now); "$build/tools/voxarel-render" --quiet "$work/tile.bmp" "$work/mask.bmp" "$work/out.bmp"; t1=$(now)
    pamstereogram -patfile "$work/tile.ppm" "$work/mask.pgm" > "$work/out.pam" 2>/dev/null; t2=$(now)
    ours+=("$(echo "$t1 - $t0" | bc)"); theirs+=("$(echo "$t2 - $t1" | bc)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m1=$(median "${ours[@]}"); m2=$(median "${theirs[@]}")
echo "voxarel-render  median ${m1}s"
echo "pamstereogram   median ${m2}s"
echo "ratio           $(echo "scale=3; $m1 / $m2" | bc)"
