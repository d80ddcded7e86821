#include <gtest/gtest.h>

#include "search/lmr.h"

namespace {

TEST(LateMoveReductions, SampleEntries) {
    const int moves[] = {2, 4, 8, 16, 32, 64, 255};
    struct TRow {
        TNodeType NodeType;
        int Depth;
        int Expected[7];
    };
    const TRow rows[] = {
        {ntPV, 4, {1, 1, 2, 2, 2, 3, 3}},
        {ntPV, 16, {1, 2, 3, 3, 4, 5, 6}},
        {ntPV, 64, {2, 3, 4, 5, 6, 7, 8}},
        {ntCut, 4, {1, 2, 2, 2, 3, 3, 4}},
        {ntCut, 16, {2, 2, 3, 4, 5, 6, 8}},
        {ntCut, 64, {2, 3, 5, 6, 7, 8, 11}},
        {ntAll, 4, {1, 2, 2, 2, 3, 3, 4}},
        {ntAll, 16, {2, 2, 3, 4, 5, 5, 7}},
        {ntAll, 64, {2, 3, 4, 5, 7, 8, 10}},
    };
    for (const TRow& row : rows)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(LateMoveReduction(row.NodeType, row.Depth, moves[i]), row.Expected[i])
                << int(row.NodeType) << " depth " << row.Depth << " moves " << moves[i];
}

TEST(LateMoveReductions, BordersOfThePlanes) {
    for (TNodeType type : {ntPV, ntCut, ntAll}) {
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(LateMoveReduction(type, 0, i), 0);
            EXPECT_EQ(LateMoveReduction(type, i, 0), 0);
        }
        // The first move is never reduced.
        for (int d = 1; d < 256; ++d) EXPECT_EQ(LateMoveReduction(type, d, 1), 1);
        EXPECT_EQ(LateMoveReduction(type, 1, 255), 1); // ln 1 = 0: the floor of 1
    }
    for (int d = 0; d < 256; ++d)
        for (int m = 0; m < 256; ++m) ASSERT_EQ(LateMoveReduction(ntNone, d, m), 0);
}

} // namespace

TEST(LateMovePruning, CountsByDepth) {
    const uint8_t Expected[2][9]
        = {{2, 2, 4, 6, 10, 14, 20, 26, 34}, {3, 4, 7, 12, 19, 28, 39, 52, 67}};
    for (int Improving = 0; Improving < 2; ++Improving)
        for (int Depth = 0; Depth <= 8; ++Depth)
            EXPECT_EQ(LateMovePruningCount[Improving][Depth], Expected[Improving][Depth])
                << Improving << " " << Depth;
}
