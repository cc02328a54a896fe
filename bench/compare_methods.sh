#!/usr/bin/env bash
# Times the whole voxarel-render process for each drawing method against Netpbm's
# pamstereogram on the same 100 x 100 tile and 1900 x 1900 depth map (bench/compare_netpbm.sh's
# inputs), level 3. Each round runs the four commands one after the other, in turn, each
# writing a new file; the medians over the rounds, and their ratios, are printed last.
# pamstereogram gets its best chance: it reads its own formats (PGM mask, PPM tile), is set to
# the linked method's depth span (-planes=79,100, the periods voxarel-render gives level 3 and a
# 100-pixel tile), and writes its PAM to a file in the same folder as ours, which read the
# same PGM and PPM files and write PAM too.
# Usage: bench/compare_methods.sh [BUILD_DIR] [ROUNDS] [OUTPUT_DIR]
# OUTPUT_DIR is where every command writes its picture (default: a new temporary folder); give
# a tmpfs such as /dev/shm to leave the disk out of the comparison.
set -euo pipefail
build=${1:-build}
rounds=${2:-21}
work=$(mktemp -d)
out=${3:-$work}
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.sh"
require "compare_methods.sh: Netpbm's" "install Netpbm (the netpbm package on Debian and Ubuntu)" \
    pamstereogram bmptopnm ppmtopgm
render="$build/tools/voxarel-render"
"$build/bench/voxarel-bench-inputs" "$work" 1900 1900
bmptopnm "$work/tile.bmp" > "$work/tile.ppm" 2>/dev/null
bmptopnm "$work/mask.bmp" 2>/dev/null | ppmtopgm > "$work/mask.pgm"

names=("default" "linked" "linked --oversample 4" "pamstereogram")
run() { # INDEX
    case $1 in
    0) "$render" --quiet -y "$work/tile.ppm" "$work/mask.pgm" "$out/v0.pam" ;;
    1) "$render" --quiet -y --method linked "$work/tile.ppm" "$work/mask.pgm" "$out/v1.pam" ;;
    2) "$render" --quiet -y --method linked --oversample 4 "$work/tile.ppm" "$work/mask.pgm" \
        "$out/v2.pam" ;;
    3) pamstereogram -planes=79,100 -patfile "$work/tile.ppm" "$work/mask.pgm" \
        > "$out/v3.pam" 2>/dev/null ;;
    esac
}

declare -a t0 t1 t2 t3
for round in $(seq "$rounds"); do
    # Each round starts with the next command, so that none always runs first.
    for k in 0 1 2 3; do
        i=$(( (k + round) % 4 ))
        rm -f "$out/v$i.pam"
        start=${EPOCHREALTIME/[.,]/}
        run "$i"
        end=${EPOCHREALTIME/[.,]/}
        eval "t$i+=($(( end - start )))"
    done
done
rm -f "$out"/v[0-3].pam
m0=$(median "${t0[@]}") m1=$(median "${t1[@]}") m2=$(median "${t2[@]}") m3=$(median "${t3[@]}")
medians=("$m0" "$m1" "$m2" "$m3")
printf '%-24s %12s %12s %14s\n' "1900 x 1900, $rounds rounds" "median" "/ default" "/ pamstereogram"
for i in 0 1 2 3; do
    awk -v c="${names[$i]}" -v a="${medians[$i]}" -v d="$m0" -v p="$m3" \
        'BEGIN { printf "%-24s %9d us %12.2f %14.2f\n", c, a, a / d, a / p }'
done
