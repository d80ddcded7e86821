#include <gtest/gtest.h>

#include "threads/threadpool.h"

TEST(ThreadPoolTest, StartsWithTheDocumentedSettings) {
    std::vector<std::string> Sent;
    TThreadPool Pool([&Sent](const std::string& ALine) { Sent.push_back(ALine); });
    EXPECT_EQ(Pool.pvCount(), 1);
    EXPECT_FALSE(Pool.OwnBook());
    EXPECT_FALSE(Pool.Chess960());
    EXPECT_FALSE(Pool.ShowCurrentLine());
    EXPECT_FALSE(Pool.ShowRefutations());
    EXPECT_TRUE(Pool.SearchMoveList().empty());
    EXPECT_EQ(Pool.PreviousMove(), 0);
    EXPECT_EQ(Pool.PreviousMove2(), 0);
    EXPECT_EQ(Pool.Generation(), 0u);
    Pool.OnSendCommand()("info string hello");
    EXPECT_EQ(Sent, std::vector<std::string> {"info string hello"});
}

TEST(ThreadPoolTest, PVCountIsKeptBetweenOneAnd255) {
    struct TCase {
        int32_t Set;
        int32_t Expected;
    };
    const TCase Cases[] = {{0, 1}, {-7, 1}, {1, 1}, {4, 4}, {255, 255}, {256, 255}, {300, 255},
        {INT32_MAX, 255}, {INT32_MIN, 1}};
    for (const TCase& Case : Cases) {
        TThreadPool Pool(nullptr);
        Pool.SetPVCount(Case.Set);
        EXPECT_EQ(Pool.pvCount(), Case.Expected) << Case.Set;
    }
}

TEST(ThreadPoolTest, SearchMoveListResizesKeepingEntries) {
    TThreadPool Pool(nullptr);
    Pool.SetSearchMoveList(2);
    Pool.SearchMoveList()[0] = 700;
    Pool.SearchMoveList()[1] = 800;
    Pool.SetSearchMoveList(4);
    EXPECT_EQ(Pool.SearchMoveList(), (TSearchMoveList {700, 800, 0, 0}));
    Pool.SetSearchMoveList(1);
    EXPECT_EQ(Pool.SearchMoveList(), (TSearchMoveList {700}));
    Pool.SetSearchMoveList(0);
    EXPECT_TRUE(Pool.SearchMoveList().empty());
}

TEST(ThreadPoolTest, EveryStopStartsANewGeneration) {
    TThreadPool Pool(nullptr);
    Pool.DoStop();
    Pool.DoStop();
    EXPECT_EQ(Pool.Generation(), 2u);
}
