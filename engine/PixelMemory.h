#pragma once

#include <cstddef>
#include <memory>

namespace voxarel {

struct PixelMemoryFree {
    void operator()(void* memory) const;
};

/// Memory for a bitmap; it releases itself.
using PixelMemory = std::unique_ptr<void, PixelMemoryFree>;

/**
 * Uninitialised memory for bytes of pixels, null when it cannot be had. Large blocks ask the
 * system for huge pages where it offers them, which spares most of the page faults of
 * touching a fresh picture the first time.
 */
PixelMemory allocatePixelMemory(std::size_t bytes);

} // namespace voxarel
