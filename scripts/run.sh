#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and starts it in samples/, where a tile
# and a mask are ready to draw.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh program
cmake --preset program >/dev/null
cmake --build --preset program --target voxarel -j "$(nproc 2>/dev/null || echo 2)"
cd samples
exec ../build-program/app/voxarel
