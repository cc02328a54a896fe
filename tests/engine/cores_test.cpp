// The pool's size where the process is confined to some of the machine's cores. A program of
// its own: the count is read once, at the first call, which must come after the confinement.

#include "Parallel.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

TEST(WorkerCount, IsTheCoresTheProcessMayRunOnNotTheMachines) {
    // As `taskset -c N` or a container's CPU set leaves it: one core of the machine's.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(voxarel::workerCount(), 1);
}

} // namespace
