/*
 * Hands out raw pixel blocks and builds the growing WorkBuffer on them. allocatePixelMemory()
 * reports failure as null, while reserve() turns it into OutOfMemory.
 */
#include "PixelMemory.h"

#include "OutOfMemory.h"

#include <cstdlib>
#include <new>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace voxarel {

#if defined(__linux__)

namespace {
constexpr std::size_t HugePage = std::size_t(2) << 20;
}

PixelMemory allocatePixelMemory(std::size_t bytes) {
    if (bytes == 0)
        bytes = 1;
    if (bytes < HugePage / 16)
        return PixelMemory(std::malloc(bytes));
    // Above this, rounding up would wrap around to a small size.
    if (bytes > SIZE_MAX - HugePage)
        return nullptr;
    // aligned_alloc() wants a multiple of the alignment: 3 MB becomes 4 MB.
    const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* memory = std::aligned_alloc(HugePage, rounded);
    if (memory)
        madvise(memory, rounded, MADV_HUGEPAGE); // advice only; a refusal changes nothing
    return PixelMemory(memory);
}

void PixelMemoryFree::operator()(void* memory) const {
    std::free(memory);
}

#else

PixelMemory allocatePixelMemory(std::size_t bytes) {
    return PixelMemory(::operator new(bytes ? bytes : 1, std::nothrow));
}

void PixelMemoryFree::operator()(void* memory) const {
    ::operator delete(memory);
}

#endif

std::uint8_t* WorkBuffer::reserve(std::size_t bytes) {
    // The null test makes a first reserve(0) allocate as well, so the result is not null.
    if (bytes > capacity_ || !memory_) {
        memory_.reset(); // the old bytes need not survive: never both at once
        // Keeps the capacity in step with the released block if the allocation below fails.
        capacity_ = 0;
        memory_ = partlyWritten_ ? PixelMemory(std::malloc(bytes ? bytes : 1))
                                 : allocatePixelMemory(bytes);
        if (!memory_)
            throw OutOfMemory("a buffer of " + std::to_string(bytes) + " bytes");
        capacity_ = bytes;
    }
    return static_cast<std::uint8_t*>(memory_.get());
}

} // namespace voxarel
