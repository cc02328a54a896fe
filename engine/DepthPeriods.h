#pragma once

#include "DrawSettings.h"

namespace voxarel {

/// The largest period --planes may name, in pixels: a 256-pixel tile magnified 8 times.
inline constexpr int MaxPeriod = 2048;

/// The largest shift the shifted method gives any depth with a tile tileW wide at a level (the
/// shift of 254 and below can pass the level's nominal maximum M, and 255 stops at M - 1).
int largestShift(int tileW, int level);

/// The linked method's periods when none are given: the far period is the tile's width, the
/// near one that less largestShift().
Planes defaultPlanes(int tileW, int level);

/// True for 1 <= near <= far <= MaxPeriod.
bool planesAccepted(Planes planes);

/**
 * The period of a depth (0 far .. 255 near) in pixels: far - depth / 255 x (far - near), linear,
 * white nearest. Given in 1/scale pixels and rounded to the nearest, halves up, in integers,
 * so that every machine draws the same.
 */
int scaledPeriod(int depth, Planes planes, int scale);

/// The depth, 255 (far - period) / (far - near), of a period; not clamped, so a period beyond
/// the planes gives a depth outside 0 .. 255. Flat planes (near = far) give 0.
double depthOfPeriod(double period, Planes planes);

} // namespace voxarel
