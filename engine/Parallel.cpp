#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace voxarel {

/*
 * The pool's protocol.
 *
 * Threads are started once and kept, so that a batch of rows costs a wake-up, not a thread.
 * One batch uses the pool at a time: a caller that gets `poolUser` publishes a pointer to its
 * task with a new generation number, and each idle helper that sees the new generation takes
 * one of the `wanted_` places and runs the task. `running_` counts the helpers that were given
 * the task; the caller waits until it is back at 0 before the task, which lives in the
 * caller's frame, may go. That wait sits in a destructor (Batch), so it happens however the
 * caller's own part ends. A helper catches what its task throws and keeps the first
 * exception; the caller rethrows it after the wait, unless its own part threw first.
 *
 * Every thread inside a batch, the caller and the helpers, carries a thread-local mark. A
 * call to withHelpers() from a marked thread (a progress callback that starts row work, say)
 * runs on that thread alone: it can neither wait for helpers that are busy with the batch
 * around it nor take the mutex its own thread holds. A call from another thread while a batch
 * runs does not wait either: it finds `poolUser` taken and works alone.
 */

namespace {

std::atomic<int> configured{0};

/// True on a thread that runs a batch's task: the caller of withHelpers() or a pool thread.
thread_local bool insideBatch = false;

/// About 50 microseconds of polling before a thread sleeps.
constexpr int SpinRounds = 2000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

class Pool {
public:
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    /// Starts task on up to count threads; returns how many took it.
    int start(int count, const std::function<void()>* task) {
        std::unique_lock lock(mutex_);
        while (int(threads_.size()) < count) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (...) {
                break; // no more threads to be had: fewer helpers
            }
        }
        count = std::min(count, int(threads_.size()));
        task_ = task;
        wanted_ = count;
        running_.store(count, std::memory_order_relaxed);
        failure_ = nullptr;
        generation_.fetch_add(1, std::memory_order_release);
        lock.unlock();
        wake_.notify_all();
        return count;
    }

    /// Waits until every helper of the batch has finished; the first exception one threw.
    std::exception_ptr wait() noexcept {
        // Helpers usually finish within microseconds of the caller: a short spin spares the
        // caller a sleep and a wake-up, which cost far more on a virtual machine.
        for (int i = 0; i < SpinRounds && running_.load(std::memory_order_acquire) != 0; ++i)
            relax();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_.load(std::memory_order_relaxed) == 0; });
        task_ = nullptr;
        return std::exchange(failure_, nullptr);
    }

private:
    void serve() {
        insideBatch = true;
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!stopping_ && generation_.load(std::memory_order_relaxed) == seen) {
                // Batches come in quick succession (band after band): a helper that waits a
                // little before it sleeps takes the next one without being woken.
                lock.unlock();
                for (int i = 0;
                     i < SpinRounds && generation_.load(std::memory_order_acquire) == seen; ++i)
                    relax();
                lock.lock();
            }
            wake_.wait(lock, [&] {
                return stopping_ ||
                       (generation_.load(std::memory_order_relaxed) != seen && wanted_ > 0);
            });
            if (stopping_)
                return;
            seen = generation_.load(std::memory_order_relaxed);
            --wanted_;
            const std::function<void()>* task = task_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*task)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !failure_)
                failure_ = failure;
            if (running_.fetch_sub(1, std::memory_order_release) == 1)
                done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* task_ = nullptr;
    /// Changed under mutex_; read without it while spinning.
    std::atomic<std::uint64_t> generation_{0};
    int wanted_ = 0;
    std::atomic<int> running_{0};
    std::exception_ptr failure_;
    bool stopping_ = false;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

/// Held by the caller whose batch uses the pool.
std::mutex poolUser;

/// Marks the calling thread as inside a batch for its lifetime.
class BatchMark {
public:
    BatchMark() { insideBatch = true; }
    ~BatchMark() { insideBatch = false; }
    BatchMark(const BatchMark&) = delete;
    BatchMark& operator=(const BatchMark&) = delete;
};

/// A batch on the pool; whatever happens, it is over when the object goes.
class Batch {
public:
    Batch(int helpers, const std::function<void()>& task) { pool().start(helpers, &task); }
    ~Batch() {
        if (!finished_)
            (void)pool().wait();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    /// Waits for the helpers and rethrows the first exception one of them threw.
    void finish() {
        finished_ = true;
        if (std::exception_ptr failure = pool().wait())
            std::rethrow_exception(failure);
    }

private:
    bool finished_ = false;
};

/// The cores this process may run on: fewer than the machine has when it is confined to some
/// (taskset, a container's CPU set, a job object). More threads than that would only take
/// turns on them, each pool thread's spin taking time from the threads that work.
int usableCores() {
    const int machine = std::max(1, int(std::thread::hardware_concurrency()));
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::clamp(CPU_COUNT(&set), 1, machine);
#elif defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return std::clamp(count, 1, machine);
    }
#endif
    return machine;
}

} // namespace

int workerCount() {
    const int set = configured.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    // Asked once: the system is read on every call, a file opened and read each time on Linux.
    static const int cores = usableCores();
    return cores;
}

void setWorkerCount(int count) {
    configured.store(std::max(count, 0), std::memory_order_relaxed);
}

WorkAlone::WorkAlone() : was_(std::exchange(insideBatch, true)) {}
WorkAlone::~WorkAlone() {
    insideBatch = was_;
}

void withHelpers(int helpers, const std::function<void()>& helperTask,
                 const std::function<void()>& callerTask) {
    if (helpers <= 0 || insideBatch) {
        callerTask();
        return;
    }
    std::unique_lock owner(poolUser, std::try_to_lock);
    if (!owner.owns_lock()) {
        callerTask();
        return;
    }
    const BatchMark mark;
    Batch batch(helpers, helperTask);
    callerTask(); // should it throw, ~Batch waits for the helpers before helperTask goes
    batch.finish();
}

void parallelRows(int rows, int minRows, const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    const int threads = std::clamp(rows / std::max(minRows, 1), 1, workerCount());
    if (threads == 1) {
        work(0, rows);
        return;
    }
    // Blocks a few to a thread, handed out in turn, so that a slow thread holds no one up.
    const int blocks = std::min(rows, threads * 4);
    std::atomic<int> next{0};
    const std::function<void()> take = [&] {
        for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;)
            work(int(std::int64_t(rows) * b / blocks), int(std::int64_t(rows) * (b + 1) / blocks));
    };
    withHelpers(threads - 1, take, take);
}

} // namespace voxarel
