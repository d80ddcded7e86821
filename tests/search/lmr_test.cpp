#include <gtest/gtest.h>

#include <string>

#include "search/lmr.h"

namespace {

// The values themselves are guarded by the bench signature; these are the shape every value
// must keep: more depth or a later move never reduces less, and a PV node never more than the
// others.
TEST(LateMoveReductions, GrowWithDepthAndMoveNumberAndSparePVNodes) {
    for (TNodeType Type : {ntPV, ntCut, ntAll}) {
        for (int Depth = 1; Depth < 256; ++Depth) {
            for (int Move = 1; Move < 256; ++Move) {
                SCOPED_TRACE(std::to_string(int(Type)) + " depth " + std::to_string(Depth)
                    + " move " + std::to_string(Move));
                const int Reduction = LateMoveReduction(Type, Depth, Move);
                const int Deeper = Depth < 255 ? LateMoveReduction(Type, Depth + 1, Move) : 255;
                const int Later = Move < 255 ? LateMoveReduction(Type, Depth, Move + 1) : 255;
                ASSERT_LE(Reduction, Deeper);
                ASSERT_LE(Reduction, Later);
                ASSERT_LE(LateMoveReduction(ntPV, Depth, Move), Reduction);
            }
        }
    }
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

TEST(LateMovePruning, MoreMovesAreSearchedDeeperAndWhenImproving) {
    for (int Depth = 0; Depth <= 8; ++Depth) {
        EXPECT_GE(LateMovePruningCount[1][Depth], LateMovePruningCount[0][Depth]) << Depth;
        if (Depth > 0) {
            EXPECT_GE(LateMovePruningCount[0][Depth], LateMovePruningCount[0][Depth - 1]) << Depth;
            EXPECT_GT(LateMovePruningCount[1][Depth], LateMovePruningCount[1][Depth - 1]) << Depth;
        }
    }
}
