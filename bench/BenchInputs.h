#pragma once

#include "DepthMap.h"
#include "Surface.h"

#include <cstdint>
#include <vector>

/// The benchmark's inputs: a mask of smooth blobs and a noise tile, 100 x 100 by default.
inline constexpr int BenchMaskSide = 1900;
inline constexpr int BenchTileSide = 100;

/// Grey levels of three smooth domes, 0 .. 255.
std::vector<std::uint8_t> smoothBlobLevels(int w, int h);
voxarel::DepthMap smoothBlobs(int w, int h);
voxarel::Surface noiseTile(int side);

/// BMP files of the same mask in the forms the decoder has paths for.
std::vector<std::uint8_t> blobsAs24Bit(int w, int h);
std::vector<std::uint8_t> blobsAs8Bit(int w, int h);
std::vector<std::uint8_t> blobsAsRle8(int w, int h);
std::vector<std::uint8_t> blobsAs4Bit(int w, int h);
std::vector<std::uint8_t> blobsAs16Bit(int w, int h);
