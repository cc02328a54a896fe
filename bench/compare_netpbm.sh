#!/usr/bin/env bash
# Times the whole voxarel-render process (read both BMPs, draw, write the BMP) against Netpbm's
# pamstereogram -patfile on the same 100 x 100 tile and depth map, level 3, alternately, each
# run writing a new file, and prints the medians and their ratio for each case: masks of
# 1900 x 1900, 7680 x 4320 and 200 x 100 pixels, each as a 24-bit and as an 8-bit palette BMP.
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

ns() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

compare() { # WIDTH HEIGHT
    local w=$1 h=$2 dir="$work/$1x$2"
    mkdir -p "$dir"
    "$build/bench/voxarel-bench-inputs" "$dir" "$w" "$h"
    bmptopnm "$dir/tile.bmp" > "$dir/tile.ppm" 2>/dev/null
    bmptopnm "$dir/mask.bmp" 2>/dev/null | ppmtopgm > "$dir/mask.pgm"
    for mask in mask.bmp mask8.bmp; do
        local ours=() theirs=()
        for _ in $(seq "$runs"); do
            rm -f "$out/voxarel-out.bmp" "$out/netpbm-out.pam"
            local t0 t1 t2
            t0=$(ns)
            "$build/tools/voxarel-render" --quiet --level 3 "$dir/tile.bmp" "$dir/$mask" \
                "$out/voxarel-out.bmp"
            t1=$(ns)
            pamstereogram -patfile "$dir/tile.ppm" "$dir/mask.pgm" > "$out/netpbm-out.pam" \
                2>/dev/null
            t2=$(ns)
            ours+=($(( (t1 - t0) / 1000 ))); theirs+=($(( (t2 - t1) / 1000 )))
        done
        local m1 m2
        m1=$(median "${ours[@]}"); m2=$(median "${theirs[@]}")
        awk -v c="${w}x${h} $mask" -v a="$m1" -v b="$m2" \
            'BEGIN { printf "%-22s voxarel-render %8d us  pamstereogram %8d us  ratio %.2f\n", c, a, b, a / b }'
    done
    rm -f "$out/voxarel-out.bmp" "$out/netpbm-out.pam"
}

compare 1900 1900
compare 7680 4320
compare 200 100
