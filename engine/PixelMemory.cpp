#include "PixelMemory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <sys/mman.h>
#endif

namespace voxarel {

#if defined(__linux__)

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

/*
 * Large blocks are mapped from the system, aligned to huge pages, and given back to it when
 * freed, except for a few of moderate size that are kept for the next picture: the frames of
 * a video take blocks of the same sizes again and again, and a kept block costs neither a
 * mapping nor the page faults of fresh memory. Left to the general allocator, such blocks
 * made its heap grow with the number of frames.
 */
struct Block {
    void* memory = nullptr;
    std::size_t bytes = 0;
};
constexpr std::size_t KeptBlocks = 4;
constexpr std::size_t LargestKept = std::size_t(32) << 20;

std::mutex blocksMutex;
std::array<Block, KeptBlocks> kept; ///< freed blocks, ready for the next picture

/// The blocks in use, by address, with their mapped length. Never destroyed: a picture held
/// by an object that outlives it at exit can still be freed.
std::unordered_map<void*, std::size_t>& mapped() {
    static auto* blocks = new std::unordered_map<void*, std::size_t>;
    return *blocks;
}

void* mapBlock(std::size_t bytes) {
    void* raw =
        mmap(nullptr, bytes + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    // Aligned to a huge page: the slack before and after goes back at once.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (from + HugePage - 1) / HugePage * HugePage;
    if (start > from)
        munmap(raw, start - from);
    if (const std::uintptr_t tail = from + HugePage - start; tail > 0)
        munmap(reinterpret_cast<void*>(start + bytes), tail);
    void* memory = reinterpret_cast<void*>(start);
    madvise(memory, bytes, MADV_HUGEPAGE); // advice only; a refusal changes nothing
    return memory;
}

} // namespace

PixelMemory allocatePixelMemory(std::size_t bytes) {
    if (bytes == 0)
        bytes = 1;
    if (bytes < HugePage / 2)
        return PixelMemory(std::malloc(bytes));
    if (bytes > SIZE_MAX - 2 * HugePage)
        return nullptr;
    const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    std::lock_guard lock(blocksMutex);
    void* memory = nullptr;
    for (Block& block : kept)
        if (block.memory && block.bytes == rounded) {
            memory = std::exchange(block.memory, nullptr);
            break;
        }
    if (!memory)
        memory = mapBlock(rounded);
    if (!memory)
        return nullptr;
    try {
        mapped().emplace(memory, rounded);
    } catch (...) {
        munmap(memory, rounded);
        return nullptr;
    }
    return PixelMemory(memory);
}

void PixelMemoryFree::operator()(void* memory) const {
    if (!memory)
        return;
    std::unique_lock lock(blocksMutex);
    const auto it = mapped().find(memory);
    if (it == mapped().end()) {
        lock.unlock();
        std::free(memory);
        return;
    }
    const std::size_t bytes = it->second;
    mapped().erase(it);
    if (bytes <= LargestKept)
        for (Block& block : kept)
            if (!block.memory) {
                block = {memory, bytes};
                return;
            }
    lock.unlock();
    munmap(memory, bytes);
}

#else

PixelMemory allocatePixelMemory(std::size_t bytes) {
    return PixelMemory(::operator new(bytes ? bytes : 1, std::nothrow));
}

void PixelMemoryFree::operator()(void* memory) const {
    ::operator delete(memory);
}

#endif

} // namespace voxarel
