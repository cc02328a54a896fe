#pragma once

#include <functional>

namespace voxarel {

/// How many threads row work may use: the machine's cores unless set otherwise.
int workerCount();
/// Sets the number of threads for row work; 0 or less goes back to the machine's cores.
/// Results do not depend on it; tests and benchmarks set it to compare.
void setWorkerCount(int count);

/**
 * Runs helperTask on up to helpers threads of a pool that lives as long as the process,
 * while the calling thread runs callerTask; returns when all of them are done, and never
 * before, whatever throws. Fewer helpers run (none at all) when the pool cannot have more
 * threads, when another thread's batch holds the pool, or when the call comes from inside a
 * batch (a progress callback, say); the tasks must then still finish the work.
 *
 * An exception from callerTask, or else the first from a helper, reaches the caller after
 * every helper has stopped.
 */
void withHelpers(int helpers, const std::function<void()>& helperTask,
                 const std::function<void()>& callerTask);

/**
 * While it lives, row work started on the calling thread runs on that thread alone: a thread
 * that works beside the pool's batches (reading ahead, say) leaves the pool to them.
 */
class WorkAlone {
public:
    WorkAlone();
    ~WorkAlone();
    WorkAlone(const WorkAlone&) = delete;
    WorkAlone& operator=(const WorkAlone&) = delete;

private:
    bool was_;
};

/**
 * Runs work(begin, end) over rows 0 .. rows - 1 in blocks, on up to workerCount() threads,
 * the calling thread among them. Blocks of fewer than minRows rows are not worth a thread:
 * small jobs run on the caller alone. Each row must be independent of the others; the
 * outcome is then the same whatever the thread count. Exceptions as for withHelpers().
 */
void parallelRows(int rows, int minRows, const std::function<void(int begin, int end)>& work);

} // namespace voxarel
