/*
 * Drives the failure countdown through all three helpers. With two good allocations allowed, the
 * resize and the array succeed and the third call fails.
 */
#include "platform/os/alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qvos;

TEST(Alloc, FailsWhenAskedAndOnlyThen)
{
    void* p = TryAllocate(16);
    ASSERT_NE(p, nullptr);
    std::free(p);
    {
        ScopedAllocationFailure fail(2);
        std::vector<int> v;
        EXPECT_TRUE(TryResize(v, 10));
        auto a = TryAllocateArray<double>(4);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a[3], 0.0);
        EXPECT_EQ(TryAllocate(8), nullptr);
        EXPECT_FALSE(TryResize(v, 20));
        EXPECT_EQ(v.size(), 10u); // left as it was
    }
    std::vector<int> v;
    EXPECT_TRUE(TryResize(v, 5));

    // Without sticky, the single failure sets the countdown to -1, so the next array succeeds.
    FailAllocationsAfter(0); // one failure, then normal again
    EXPECT_EQ(TryAllocateArray<int>(3), nullptr);
    EXPECT_NE(TryAllocateArray<int>(3), nullptr);
}
