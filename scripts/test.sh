#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, once under the address and
# undefined-behaviour sanitizers, and the engine, picture library and renderer once more under
# the thread sanitizer (the pool, the read-ahead and the band writers). The UI tests use Qt's
# offscreen platform. Then builds the Debian package, checks it with lintian, and draws the
# samples with the renderer unpacked from it into a scratch root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

bash scripts/package.sh
