#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace voxarel {

namespace {
std::atomic<int> configured{0};
}

int workerCount() {
    const int set = configured.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void setWorkerCount(int count) {
    configured.store(std::max(count, 0), std::memory_order_relaxed);
}

void parallelRows(int rows, int minRows, const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    const int threads = std::clamp(rows / std::max(minRows, 1), 1, workerCount());
    if (threads == 1) {
        work(0, rows);
        return;
    }
    const auto blockStart = [&](int i) { return int(std::int64_t(rows) * i / threads); };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads - 1));
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work, blockStart(i), blockStart(i + 1));
        } catch (const std::system_error&) {
            // No thread to be had: the caller does that block itself.
            work(blockStart(i), blockStart(i + 1));
        }
    }
    work(0, blockStart(1));
    for (std::thread& t : helpers)
        t.join();
}

} // namespace voxarel
