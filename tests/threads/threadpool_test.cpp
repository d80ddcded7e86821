/*
 * Checks that a pool clamps its PV count into 1..255 for any 32-bit input, and that two DoStop
 * calls on a fresh pool leave its generation at 2.
 */
#include <gtest/gtest.h>

#include "threads/threadpool.h"

TEST(ThreadPoolTest, PVCountIsKeptBetweenOneAnd255) {
    struct TCase {
        int32_t Set;
        int32_t Expected;
    };
    // Zero and negatives down to INT32_MIN map to 1; anything above 255, up to INT32_MAX, maps to
    // 255.
    const TCase Cases[] = {{0, 1}, {-7, 1}, {1, 1}, {4, 4}, {255, 255}, {256, 255}, {300, 255},
        {INT32_MAX, 255}, {INT32_MIN, 1}};
    for (const TCase& Case : Cases) {
        TThreadPool Pool(nullptr);
        Pool.SetPVCount(Case.Set);
        EXPECT_EQ(Pool.pvCount(), Case.Expected) << Case.Set;
    }
}

TEST(ThreadPoolTest, EveryStopStartsANewGeneration) {
    TThreadPool Pool(nullptr);
    Pool.DoStop();
    Pool.DoStop();
    EXPECT_EQ(Pool.Generation(), 2u);
}
