#!/usr/bin/env bash
# Builds the Debian package (the `package` preset, then `cpack -G DEB`), checks it with
# lintian (no error and no warning), unpacks it into a scratch root and draws the samples with
# the renderer found there. Prints the package's file list and lintian's output.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
rm -f build-package/voxarel_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/voxarel_*.deb)
echo "== $deb"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $6}'

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"
echo "lintian: no error and no warning"

echo "== the samples, drawn by the renderer unpacked into a scratch root"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# The desktop entry and the AppStream metadata, with their own validators where installed.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/voxarel.desktop"
    echo "desktop-file-validate: the desktop entry is valid"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
fi
render="$root/usr/bin/voxarel-render"
reveal="$root/usr/bin/voxarel-reveal"
# The hardening the build flags give, as the ELF files show it.
for program in "$root/usr/bin/voxarel" "$render" "$reveal"; do
    dynamic=$(readelf -d "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    printf '%s: relro %s, now %s, pie %s, stack protector %s, %s fortified calls\n' \
        "${program##*/}" \
        "$(readelf -l "$program" | grep -q GNU_RELRO && echo yes || echo NO)" \
        "$(grep -q 'BIND_NOW\|FLAGS.*NOW' <<<"$dynamic" && echo yes || echo NO)" \
        "$(grep -q 'PIE' <<<"$dynamic" && echo yes || echo NO)" \
        "$(grep -q '__stack_chk_fail' <<<"$symbols" && echo yes || echo NO)" \
        "$(grep -c '__[a-z_]*_chk@' <<<"$symbols" || true)"
done
examples="$root/usr/share/doc/voxarel/examples"
"$render" --version | head -1
"$render" --quiet --marks "$examples/tile.bmp" "$examples/mask.bmp" "$root/first.png"
"$render" --quiet --random-tile 128x128 --seed 7 "$examples/mask.bmp" "$root/dots.ppm"
"$reveal" "$root/first.png" "$root/first-depth.png"
file "$root/first.png" "$root/dots.ppm" "$root/first-depth.png" | sed "s|$root/||"
# The same picture as the renderer of the test build draws, where there is one.
if [ -x build/tools/voxarel-render ]; then
    build/tools/voxarel-render --quiet --marks samples/tile.bmp samples/mask.bmp "$root/built.png"
    cmp "$root/first.png" "$root/built.png"
    echo "the unpacked renderer draws the samples as the test build does"
fi
