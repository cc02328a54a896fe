#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace voxarel {

struct PixelMemoryFree {
    void operator()(void* memory) const;
};

/// Memory for a bitmap; it releases itself.
using PixelMemory = std::unique_ptr<void, PixelMemoryFree>;

/**
 * Uninitialised memory for bytes of pixels, null when it cannot be had. Blocks from 128 KB up
 * ask the system for huge pages where it offers them: touching a fresh block then costs one
 * page fault a 2 MB page instead of one each 4 KB, and a fault costs far more than clearing
 * the rest of the page (on virtual machines above all).
 */
PixelMemory allocatePixelMemory(std::size_t bytes);

/**
 * Uninitialised bytes that keep their memory from one use to the next, growing when asked for
 * more: work done a band at a time touches fresh memory once, not once a band.
 */
class WorkBuffer {
public:
    WorkBuffer() = default;
    /// With partlyWritten, the buffer is room for a worst case of which each use writes a
    /// small part: it takes no huge pages, so that only the pages written cost a fault.
    explicit WorkBuffer(bool partlyWritten) : partlyWritten_(partlyWritten) {}

    /// At least bytes bytes; what an earlier call wrote may be gone. Throws OutOfMemory.
    std::uint8_t* reserve(std::size_t bytes);
    /// What the last reserve() gave; null before the first.
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(memory_.get()); }

private:
    PixelMemory memory_;
    std::size_t capacity_ = 0;
    bool partlyWritten_ = false;
};

} // namespace voxarel
