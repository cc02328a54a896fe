#!/usr/bin/env bash
# The quality table: what a viewer's eyes get from each drawing method's pictures, read back
# by voxarel-reveal's matcher and by two independent ones, with Netpbm's pamstereogram beside
# them where it is installed. See bench/Quality.h for the definition of every figure.
# Usage: bench/quality.sh [BUILD_DIR] [PICTURES_DIR]
# PICTURES_DIR, when given, receives every picture of level 3 and its revealed depth as PNG.
set -euo pipefail
build=${1:-build}
quality="$build/bench/voxarel-quality"
if [ ! -x "$quality" ]; then
    echo "quality.sh: $quality not found; build the voxarel-quality target first." >&2
    exit 1
fi
command -v pamstereogram >/dev/null ||
    echo "quality.sh: pamstereogram not found (Netpbm): its rows are left out." >&2
if [ $# -ge 2 ]; then
    exec "$quality" --pictures "$2"
fi
exec "$quality"
