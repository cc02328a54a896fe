#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace voxarel {

namespace {

std::atomic<int> configured{0};

/// Threads started once and kept, so that a batch of rows costs a wake-up, not a thread.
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
            } catch (const std::system_error&) {
                break;
            }
        }
        count = std::min(count, int(threads_.size()));
        task_ = task;
        wanted_ = count;
        running_ = count;
        ++generation_;
        lock.unlock();
        wake_.notify_all();
        return count;
    }

    void wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
        task_ = nullptr;
    }

private:
    void serve() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && wanted_ > 0); });
            if (stopping_)
                return;
            seen = generation_;
            --wanted_;
            const std::function<void()>* task = task_;
            lock.unlock();
            (*task)();
            lock.lock();
            if (--running_ == 0)
                done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* task_ = nullptr;
    std::uint64_t generation_ = 0;
    int wanted_ = 0;
    int running_ = 0;
    bool stopping_ = false;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

/// Only one batch uses the pool at a time; another caller meanwhile works alone.
std::mutex poolUser;

} // namespace

int workerCount() {
    const int set = configured.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void setWorkerCount(int count) {
    configured.store(std::max(count, 0), std::memory_order_relaxed);
}

void withHelpers(int helpers, const std::function<void()>& helperTask,
                 const std::function<void()>& callerTask) {
    std::unique_lock owner(poolUser, std::defer_lock);
    if (helpers <= 0 || !owner.try_lock()) {
        callerTask();
        return;
    }
    pool().start(helpers, &helperTask);
    callerTask();
    pool().wait();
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
