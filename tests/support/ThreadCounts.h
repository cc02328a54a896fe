#pragma once

#include "Parallel.h"

#include <gtest/gtest.h>

#include <utility>

namespace testing_support {

/// Sets the number of threads for row work while it lives, and puts back the count it found
/// however the scope ends (a failed assertion, an exception).
class WorkerCount {
public:
    explicit WorkerCount(int count) : previous_(voxarel::workerCount()) {
        voxarel::setWorkerCount(count);
    }
    ~WorkerCount() { voxarel::setWorkerCount(previous_); }
    WorkerCount(const WorkerCount&) = delete;
    WorkerCount& operator=(const WorkerCount&) = delete;

private:
    int previous_;
};

/**
 * Whether make() gives the same result with 2, 3, 4 and 5 threads as with 1; the message names
 * the first count that differs. make() returns anything comparable with ==, and is run once
 * per count, so it must start from scratch each time (open its own reader, say).
 */
template <class Make>::testing::AssertionResult sameWhateverTheThreadCount(Make&& make) {
    auto once = [&](int threads) {
        const WorkerCount count(threads);
        return make();
    };
    const auto single = once(1);
    for (int threads = 2; threads <= 5; ++threads)
        if (!(once(threads) == single))
            return ::testing::AssertionFailure()
                   << "with " << threads << " threads the result differs from 1 thread's";
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
