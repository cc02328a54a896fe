#!/usr/bin/env bash
# Builds the program and starts it in samples/, where a tile and a mask are ready to draw.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"
cd samples
exec ../build/app/voxarel
