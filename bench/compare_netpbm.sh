#!/usr/bin/env bash
# Times the whole voxarel-render process (read both BMPs, draw, write the BMP) against Netpbm's
# pamstereogram -patfile on the same 100 x 100 tile and 1900 x 1900 depth map, alternately,
# and prints the medians.
# Usage: bench/compare_netpbm.sh [BUILD_DIR] [RUNS] [OUTPUT_DIR]
# OUTPUT_DIR is where both write their pictures (default: a new temporary folder); give a
# tmpfs such as /dev/shm to leave the disk out of the comparison.
set -euo pipefail
build=${1:-build}
runs=${2:-21}
work=$(mktemp -d)
out=${3:-$work}
trap 'rm -rf "$work"' EXIT
command -v pamstereogram >/dev/null || apt-get install -y -qq netpbm >/dev/null
"$build/bench/voxarel-bench-inputs" "$work"
bmptopnm "$work/tile.bmp" > "$work/tile.ppm" 2>/dev/null
bmptopnm "$work/mask.bmp" 2>/dev/null | ppmtopgm > "$work/mask.pgm"

ns() { date +%s%N; }
ours=(); theirs=()
for _ in $(seq "$runs"); do
    t0=$(ns)
    "$build/tools/voxarel-render" --quiet "$work/tile.bmp" "$work/mask.bmp" "$out/voxarel-out.bmp"
    t1=$(ns)
    pamstereogram -patfile "$work/tile.ppm" "$work/mask.pgm" > "$out/netpbm-out.pam" 2>/dev/null
    t2=$(ns)
    ours+=($(( (t1 - t0) / 1000 ))); theirs+=($(( (t2 - t1) / 1000 )))
done
rm -f "$out/voxarel-out.bmp" "$out/netpbm-out.pam"
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m1=$(median "${ours[@]}"); m2=$(median "${theirs[@]}")
echo "voxarel-render  median ${m1} us"
echo "pamstereogram   median ${m2} us"
awk -v a="$m1" -v b="$m2" 'BEGIN { printf "ratio           %.2f\n", a / b }'
