/*
 * Exercises the thread pool behind withHelpers and parallelRows where threads overlap: exceptions,
 * nested calls and two callers at once. Each test fixes the worker count through a scoped guard,
 * then counts work in atomics that live on the test's own stack. Those counters are captured by
 * reference, so both functions must not return or throw until the tasks using them have stopped.
 * The timing tests repeat many rounds because one run may miss a bad interleaving.
 */
#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace voxarel;

namespace {

/// Row work on this many threads for the test's duration, whatever ends it.
class Workers {
public:
    explicit Workers(int count) { setWorkerCount(count); }
    // Passes 0 instead of the earlier count, so guards must not be nested: the inner one would end
    // the outer one's setting too.
    ~Workers() { setWorkerCount(0); }
    // A copy would reset the count when it was destroyed, while the original was still in use.
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
};

} // namespace

TEST(Pool, ATaskThatThrowsOnAHelperReachesTheCallerAfterEveryHelperStopped) {
    const Workers workers(4);
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> running{0}, finished{0};
        // The caller's task finishes at once; the helpers take a while and one throws.
        const auto helper = [&] {
            ++running;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            // fetch_add returns the old value, so only the first helper to get here sees 0 and
            // throws. The running count drops before the throw, so the throwing helper doesn't
            // leave it above zero.
            const bool thrower = finished.fetch_add(1) == 0;
            --running;
            if (thrower)
                throw std::runtime_error("helper failed");
        };
        EXPECT_THROW(withHelpers(3, helper, [] {}), std::runtime_error);
        EXPECT_EQ(running.load(), 0) << "a helper still ran when the caller went on";
    }
}

TEST(Pool, ATaskThatThrowsOnTheCallerWaitsForTheHelpersFirst) {
    const Workers workers(4);
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> running{0};
        const auto helper = [&] {
            ++running;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
        };
        // The caller throws at once while helpers may still be sleeping, so leaving early would
        // show up as a nonzero running count.
        EXPECT_THROW(withHelpers(3, helper, [] { throw std::logic_error("caller failed"); }),
                     std::logic_error);
        EXPECT_EQ(running.load(), 0);
    }
}

TEST(Pool, RowWorkThatThrowsStillCoversTheRowsItReachedAndThrowsOnce) {
    const Workers workers(3);
    std::vector<std::atomic<int>> visits(4000);
    EXPECT_THROW(parallelRows(4000, 1,
                              [&](int begin, int end) {
                                  for (int r = begin; r < end; ++r)
                                      ++visits[std::size_t(r)];
                                  if (begin == 0)
                                      throw std::runtime_error("first block failed");
                              }),
                 std::runtime_error);
    // Zero visits are allowed, since the failure may keep later blocks from starting; two would
    // mean that a block was handed out twice.
    for (const auto& v : visits)
        EXPECT_LE(v.load(), 1) << "a row was drawn twice";
    // The pool is still usable afterwards.
    std::atomic<int> rows{0};
    parallelRows(1000, 1, [&](int begin, int end) { rows += end - begin; });
    EXPECT_EQ(rows.load(), 1000);
}

TEST(Pool, ANestedCallRunsOnTheCallerAlone) {
    const Workers workers(4);
    std::atomic<int> outer{0}, inner{0};
    std::atomic<bool> nestedOnOtherThread{false};
    parallelRows(64, 1, [&](int begin, int end) {
        outer += end - begin;
        // Row work started from inside row work: a progress callback that decodes, say.
        const std::thread::id self = std::this_thread::get_id();
        // Each outer block adds exactly 100 to inner, however many blocks the 64 rows are split
        // into; four blocks would give 400. Hence the check on the remainder instead of a fixed
        // total.
        parallelRows(100, 1, [&](int b, int e) {
            if (std::this_thread::get_id() != self)
                nestedOnOtherThread = true;
            inner += e - b;
        });
    });
    EXPECT_EQ(outer.load(), 64);
    EXPECT_GT(inner.load(), 0);
    EXPECT_EQ(inner.load() % 100, 0) << "every nested call covered its rows";
    EXPECT_FALSE(nestedOnOtherThread.load());
}

TEST(Pool, TwoCallersAtOnceEachFinishTheirWork) {
    const Workers workers(3);
    constexpr int Rounds = 200;
    std::atomic<long> total{0};
    const auto caller = [&] {
        for (int i = 0; i < Rounds; ++i) {
            // A fresh counter for each call, so a block still running after parallelRows returned
            // would be missing from the total of 2 * 200 * 512 = 204800.
            std::atomic<int> rows{0};
            parallelRows(512, 1, [&](int begin, int end) { rows += end - begin; });
            total += rows.load();
        }
    };
    std::thread a(caller), b(caller);
    a.join();
    b.join();
    EXPECT_EQ(total.load(), 2L * Rounds * 512);
}
