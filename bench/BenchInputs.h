#pragma once

#include <QImage>

/// The benchmark's inputs: a 1900 x 1900 mask of smooth blobs and a 100 x 100 noise tile.
inline constexpr int BenchMaskSide = 1900;
inline constexpr int BenchTileSide = 100;

QImage smoothBlobs(int w, int h);
QImage noiseTile(int side);
