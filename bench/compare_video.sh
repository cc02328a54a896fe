#!/usr/bin/env bash
# Times voxarel-render drawing a depth video, as the whole process, against two references on
# the same frames, alternately, and prints the medians and their ratios:
#  - ffmpeg converting the same YUV4MPEG2 frames to a 4:4:4 YUV4MPEG2 stream (the cost of the
#    pipe itself: reading, converting and writing the frames), told its input format so that it
#    does not probe;
#  - Netpbm's pamexec running pamstereogram -patfile on each frame of the same frames as a PGM
#    stream.
# Each writes into a pipe read by the same `cat > /dev/null`, as a pipeline hands the frames on:
# a program that writes to /dev/null itself skips the pipe's cost.
# The depth video is FRAMES frames of ffmpeg's testsrc2 at 1920 x 1080 as grey; the tile is a
# 100 x 100 random-dot picture. Last, the peak memory of the renderer over a long stream of
# LONG_FRAMES frames from a pipe.
# Usage: bench/compare_video.sh [BUILD_DIR] [RUNS] [FRAMES] [LONG_FRAMES]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
frames=${3:-60}
long=${4:-600}
source "$(dirname "$0")/timing.sh"
require "compare_video.sh:" \
    "install ffmpeg and Netpbm (the ffmpeg and netpbm packages on Debian and Ubuntu)" \
    ffmpeg pamexec pamstereogram
render="$build/tools/voxarel-render"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
    -vf format=gray -f yuv4mpegpipe "$work/depth.y4m"
ffmpeg -v error -i "$work/depth.y4m" -c:v pgm -f image2pipe "$work/depth.pgm"
# The tile as a file both can read: the first 100 x 100 of a random-dot picture.
ffmpeg -v error -f lavfi -i "nullsrc=size=100x100,geq=random(1)*255:128:128" -frames:v 1 \
    -pix_fmt rgb24 -c:v ppm -f image2 -y "$work/tile.ppm"

ours=() passthrough=() pamexec_times=()
for _ in $(seq "$runs"); do
    t0=${EPOCHREALTIME/[.,]/}
    "$render" --quiet "$work/tile.ppm" "$work/depth.y4m" - --format y4m | cat > /dev/null
    t1=${EPOCHREALTIME/[.,]/}
    ffmpeg -v error -f yuv4mpegpipe -i "$work/depth.y4m" -pix_fmt yuv444p -f yuv4mpegpipe - |
        cat > /dev/null
    t2=${EPOCHREALTIME/[.,]/}
    pamexec "pamstereogram -patfile $work/tile.ppm" "$work/depth.pgm" 2>/dev/null | cat > /dev/null
    t3=${EPOCHREALTIME/[.,]/}
    ours+=($(( t1 - t0 ))); passthrough+=($(( t2 - t1 )))
    pamexec_times+=($(( t3 - t2 )))
done
a=$(median "${ours[@]}"); b=$(median "${passthrough[@]}"); c=$(median "${pamexec_times[@]}")
awk -v a="$a" -v b="$b" -v c="$c" -v f="$frames" 'BEGIN {
    printf "%d frames of 1920x1080, medians of alternating runs\n", f
    printf "voxarel-render to 4:4:4 Y4M      %9d us  %6.1f frames/s\n", a, f * 1e6 / a
    printf "ffmpeg to yuv444p Y4M, into a pipe %8d us   ratio %.2f\n", b, a / b
    printf "pamexec pamstereogram -patfile    %9d us   ratio %.3f\n", c, a / c
}'

# Memory over a long stream read from a pipe: it must not grow with the length.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$long" -vf format=gray \
    -f yuv4mpegpipe - |
    /usr/bin/time -f "%M" -o "$work/rss" \
        "$render" --quiet --random-tile 100x100 - - --format y4m > /dev/null
echo "voxarel-render's peak memory over $long frames from a pipe: $(cat "$work/rss") KB"
