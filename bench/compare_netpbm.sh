#!/usr/bin/env bash
# Times the whole voxarel-render process against Netpbm's pamstereogram -patfile on the same
# 100 x 100 tile and depth map, level 3, alternately, each run writing a new file, and prints
# the medians and their ratio for each case: masks of 1900 x 1900, 7680 x 4320 and 200 x 100
# pixels as 24-bit and 8-bit palette BMPs (pamstereogram reads the same pixels as PGM and PPM),
# and the very same PGM and PPM files for both at 1900 x 1900. Last, what writing PNG costs
# against writing BMP for the same render.
# Usage: bench/compare_netpbm.sh [BUILD_DIR] [RUNS] [OUTPUT_DIR]
# OUTPUT_DIR is where both write their pictures (default: a new temporary folder); give a
# tmpfs such as /dev/shm to leave the disk out of the comparison.
set -euo pipefail
build=${1:-build}
runs=${2:-21}
work=$(mktemp -d)
out=${3:-$work}
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.sh"
require "compare_netpbm.sh: Netpbm's" "install Netpbm (the netpbm package on Debian and Ubuntu)" \
    pamstereogram bmptopnm ppmtopgm
render="$build/tools/voxarel-render"

# time_pair LABEL OURS_OUT THEIRS_OUT -- OUR COMMAND... -- THEIR COMMAND...
# Runs both commands alternately; THEIRS writes to standard output.
time_pair() {
    local label=$1 ours_out=$2 theirs_out=$3
    shift 4
    local ours_cmd=() theirs_cmd=()
    while [ "$1" != "--" ]; do ours_cmd+=("$1"); shift; done
    shift
    theirs_cmd=("$@")
    local ours=() theirs=()
    for _ in $(seq "$runs"); do
        rm -f "$ours_out" "$theirs_out"
        local t0 t1 t2
        t0=${EPOCHREALTIME/[.,]/}
        "${ours_cmd[@]}"
        t1=${EPOCHREALTIME/[.,]/}
        "${theirs_cmd[@]}" > "$theirs_out" 2>/dev/null
        t2=${EPOCHREALTIME/[.,]/}
        ours+=($(( t1 - t0 ))); theirs+=($(( t2 - t1 )))
    done
    rm -f "$ours_out" "$theirs_out"
    awk -v c="$label" -v a="$(median "${ours[@]}")" -v b="$(median "${theirs[@]}")" \
        'BEGIN { printf "%-26s %10d us %10d us   ratio %.2f\n", c, a, b, a / b }'
}

inputs() { # WIDTH HEIGHT -> a folder with tile.bmp, mask.bmp, mask8.bmp, tile.ppm, mask.pgm
    local dir="$work/$1x$2"
    mkdir -p "$dir"
    "$build/bench/voxarel-bench-inputs" "$dir" "$1" "$2"
    bmptopnm "$dir/tile.bmp" > "$dir/tile.ppm" 2>/dev/null
    bmptopnm "$dir/mask.bmp" 2>/dev/null | ppmtopgm > "$dir/mask.pgm"
    echo "$dir"
}

printf '%-26s %13s %13s\n' "case" "voxarel" "pamstereogram"
for size in "1900 1900" "7680 4320" "200 100"; do
    # shellcheck disable=SC2086
    dir=$(inputs $size)
    label=${size/ /x}
    for mask in mask.bmp mask8.bmp; do
        time_pair "$label $mask" "$out/v.bmp" "$out/n.pam" -- \
            "$render" --quiet -y "$dir/tile.bmp" "$dir/$mask" "$out/v.bmp" -- \
            pamstereogram -patfile "$dir/tile.ppm" "$dir/mask.pgm"
    done
    if [ "$label" = 1900x1900 ]; then
        time_pair "$label mask.pgm tile.ppm" "$out/v.bmp" "$out/n.pam" -- \
            "$render" --quiet -y "$dir/tile.ppm" "$dir/mask.pgm" "$out/v.bmp" -- \
            pamstereogram -patfile "$dir/tile.ppm" "$dir/mask.pgm"
        time_pair "$label PNG out (vs BMP)" "$out/v.png" "$out/unused" -- \
            "$render" --quiet -y "$dir/tile.ppm" "$dir/mask.pgm" "$out/v.png" -- \
            "$render" --quiet -y "$dir/tile.ppm" "$dir/mask.pgm" -
    fi
done
