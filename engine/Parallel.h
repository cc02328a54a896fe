#pragma once

#include <functional>

namespace voxarel {

/// How many threads row work may use: the machine's cores unless set otherwise.
int workerCount();
/// Sets the number of threads for row work; 0 or less goes back to the machine's cores.
/// Results do not depend on it; tests and benchmarks set it to compare.
void setWorkerCount(int count);

/**
 * Runs work(begin, end) over rows 0 .. rows - 1 split into contiguous blocks, one a thread,
 * on up to workerCount() threads, the calling thread among them. Blocks of fewer than
 * minRows rows are not worth a thread: small jobs run on the caller alone. Each row must be
 * independent of the others; the outcome is then the same whatever the thread count.
 */
void parallelRows(int rows, int minRows, const std::function<void(int begin, int end)>& work);

} // namespace voxarel
