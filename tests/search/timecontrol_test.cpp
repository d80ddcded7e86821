#include <gtest/gtest.h>

#include <cmath>

#include "chess/movetable.h"
#include "search/timecontrol.h"

namespace {

// First whole millisecond at which an iteration with allowance factor AFactor ends a search
// whose target is 2390 ms (60 s on both clocks), when the branching factor is 1.
int64_t FiringTime(double AFactor) {
    return int64_t(std::ceil(2390 * 1.5 * AFactor));
}

class TimeControlTest : public ::testing::Test {
protected:
    TSearchLimits fLimits;
    uint32_t fOverhead = 10;
    uint64_t fNodeCount = 0;
    TTimeControl fControl;

    // Starts a search with the limits set so far, White to move unless told otherwise.
    void Start(uint16_t APreviousMove, uint8_t AMoveCount, uint16_t AHashMove = 0,
        uint8_t ASideToMove = White) {
        fControl.StartSearch(fLimits, fOverhead, ASideToMove, AHashMove, APreviousMove, AMoveCount);
    }
    void SetElapsed(int64_t AMilliseconds) { fControl.Stopwatch().SetFixedElapsed(AMilliseconds); }
    bool InSearchStop(TSearchState AState) const { return fControl.ShouldExit(AState, fNodeCount); }
    bool IterationDone(uint16_t ADepth, int32_t AScore, uint16_t ABestMove, uint8_t AFails = 0,
        uint64_t ANodes = 1, TSearchState AState = ssSearching) {
        return fControl.ShouldExit(ADepth, AScore, ABestMove, AFails, ANodes, fNodeCount, AState);
    }
};

TEST_F(TimeControlTest, ClockGivesTargetAndPanicTimes) {
    struct TCase {
        const char* Name;
        uint8_t SideToMove;
        int64_t WhiteTime, BlackTime, WhiteIncrement, BlackIncrement, MovesToGo, Overhead;
        int64_t Target, Panic;
    };
    const TCase cases[] = {
        {"even clocks", White, 60000, 60000, 0, 0, 0, 10, 2390, 3585},
        {"behind on the clock", White, 10000, 40000, 0, 0, 0, 10, 195, 292},
        {"ahead on the clock", White, 40000, 10000, 0, 0, 0, 10, 3180, 4770},
        {"Black's clock", Black, 40000, 10000, 0, 0, 0, 10, 195, 292},
        {"moves to go", White, 60000, 60000, 1000, 1000, 40, 10, 2290, 3435},
        {"unequal increments", White, 10000, 40000, 0, 100, 0, 10, 390, 585},
        {"5 ms left", White, 5, 5, 0, 0, 0, 10, 1, -15},
        {"opponent out of time", White, 10000, 0, 0, 0, 0, 10, 390, 585},
        // A GUI may send negative clocks: they count as nothing left, not as 4 billion ms.
        {"negative own clock", White, -5000, 60000, -300, -300, 0, 10, 1, -20},
        {"negative moves to go", White, 60000, 60000, 0, 0, -5, 10, 2390, 3585},
    };
    for (const TCase& c : cases) {
        fLimits = {};
        fLimits.SetWhiteTime(c.WhiteTime);
        fLimits.SetBlackTime(c.BlackTime);
        fLimits.SetWhiteIncrement(c.WhiteIncrement);
        fLimits.SetBlackIncrement(c.BlackIncrement);
        fLimits.SetMovesToGo(c.MovesToGo);
        fOverhead = uint32_t(c.Overhead);
        Start(0, 20, 0, c.SideToMove);
        EXPECT_EQ(fControl.GetTargetTime(), c.Target) << c.Name;
        EXPECT_EQ(fControl.GetPanicTime(), c.Panic) << c.Name;
    }
}

TEST_F(TimeControlTest, LimitWritesSelectTheSearchType) {
    struct TCase {
        void (TSearchLimits::*Setter)(int64_t);
        TSearchType Expected;
    };
    const TCase cases[] = {
        {&TSearchLimits::SetWhiteTime, stAverageTime},
        {&TSearchLimits::SetBlackTime, stAverageTime},
        {&TSearchLimits::SetWhiteIncrement, stAverageTime},
        {&TSearchLimits::SetBlackIncrement, stAverageTime},
        {&TSearchLimits::SetMovesToGo, stAverageTime},
        {&TSearchLimits::SetMoveTime, stExactTime},
        {&TSearchLimits::SetDepth, stDepth},
        {&TSearchLimits::SetNodes, stNodes},
        {&TSearchLimits::SetMate, stMate},
    };
    for (const TCase& c : cases) {
        fLimits.SearchType = stInfinity;
        (fLimits.*c.Setter)(5);
        EXPECT_EQ(fLimits.SearchType, c.Expected);
    }

    // Clear keeps the search type and nothing else.
    fLimits.SetDepth(7);
    fLimits.SetWhiteTime(1000);
    fLimits.SearchMoves = {12, 34};
    fLimits.Clear();
    EXPECT_EQ(fLimits.SearchType, stAverageTime);
    EXPECT_EQ(fLimits.Depth, 0);
    EXPECT_EQ(fLimits.WhiteTime, 0u);
    EXPECT_TRUE(fLimits.SearchMoves.empty());

    // Out-of-range values are held within their fields.
    fLimits.SetWhiteTime(int64_t(1) << 40);
    EXPECT_EQ(fLimits.WhiteTime, 0xFFFFFFFFu);
    fLimits.SetMate(300);
    EXPECT_EQ(fLimits.Mate, 255);
    fLimits.SetNodes(-1);
    EXPECT_EQ(fLimits.Nodes, 0u);
}

TEST_F(TimeControlTest, InSearchStop) {
    fLimits.SetWhiteTime(60000);
    fLimits.SetBlackTime(60000);
    Start(0, 20); // panic 3585
    SetElapsed(3584);
    EXPECT_FALSE(InSearchStop(ssSearching));
    SetElapsed(3585);
    EXPECT_TRUE(InSearchStop(ssSearching));
    EXPECT_FALSE(InSearchStop(ssPondering));

    fLimits.SetWhiteTime(5);
    fLimits.SetBlackTime(5);
    Start(0, 20); // panic -15: the first check stops
    SetElapsed(0);
    EXPECT_TRUE(InSearchStop(ssSearching));

    // A fixed move time keeps the overhead back inside the search, not between iterations.
    fLimits.SetMoveTime(1000);
    Start(0, 20);
    SetElapsed(989);
    EXPECT_FALSE(InSearchStop(ssSearching));
    SetElapsed(990);
    EXPECT_TRUE(InSearchStop(ssSearching));
    EXPECT_FALSE(InSearchStop(ssPondering));
    EXPECT_FALSE(IterationDone(5, 0, 0));
    SetElapsed(999);
    EXPECT_FALSE(IterationDone(5, 0, 0));
    SetElapsed(1000);
    EXPECT_TRUE(IterationDone(5, 0, 0));
    EXPECT_FALSE(IterationDone(5, 0, 0, 0, 1, ssPondering));
    fLimits.SetMoveTime(5); // less than the overhead: at least 1 ms
    Start(0, 20);
    SetElapsed(0);
    EXPECT_FALSE(InSearchStop(ssSearching));
    SetElapsed(1);
    EXPECT_TRUE(InSearchStop(ssSearching));

    fLimits.SetNodes(1000);
    Start(0, 20);
    fNodeCount = 999;
    EXPECT_FALSE(InSearchStop(ssSearching));
    fNodeCount = 1000;
    EXPECT_TRUE(InSearchStop(ssPondering));

    SetElapsed(1000000);
    for (TSearchType type : {stDepth, stInfinity, stMate, stPerft}) {
        fLimits.SearchType = type;
        Start(0, 20);
        EXPECT_FALSE(InSearchStop(ssSearching)) << int(type);
    }
}

TEST_F(TimeControlTest, FixedLimitsBetweenIterations) {
    fLimits.SetDepth(6);
    Start(0, 20);
    EXPECT_FALSE(IterationDone(5, 0, 0));
    EXPECT_TRUE(IterationDone(6, 0, 0, 0, 1, ssPondering));

    fLimits.SetMate(3); // mate in 3 moves = 5 plies: 32762
    Start(0, 20);
    EXPECT_FALSE(IterationDone(9, 32761, 0));
    EXPECT_TRUE(IterationDone(9, 32762, 0));

    fLimits.SetNodes(500);
    Start(0, 20);
    fNodeCount = 499;
    EXPECT_FALSE(IterationDone(3, 0, 0));
    fNodeCount = 500;
    EXPECT_TRUE(IterationDone(3, 0, 0, 0, 1, ssPondering));

    // Depth 255 ends every kind of search.
    for (TSearchType type :
        {stAverageTime, stExactTime, stDepth, stInfinity, stNodes, stMate, stPerft}) {
        fLimits.SearchType = type;
        Start(0, 20);
        EXPECT_FALSE(type == stInfinity && IterationDone(254, 0, 0));
        EXPECT_TRUE(IterationDone(255, 0, 0, 0, 1, ssPondering)) << int(type);
    }
}

TEST_F(TimeControlTest, IterationAllowanceFactors) {
    const uint16_t nf3 = WhiteKnightMoveIndex[6][21];
    const uint16_t d4 = WhiteDoublePawnMoveIndex[27];
    // 60000 ms each: target 2390. With one node the branching factor is 1, so the test fires at
    // elapsed >= 2390 * 1.5 * f.
    struct TCase {
        const char* Name;
        uint8_t MoveCount;
        uint8_t Fails;
        double Factor;
    };
    const TCase cases[] = {
        // An early iteration: a new best move (x1.3) and no score history (x1.3).
        {"early iteration", 20, 0, 1.69},
        {"single root move", 1, 0, 0.15 * 1.69},
        {"one fail", 1, 1, 0.15 * 1.69 * 1.2},
        {"many fails", 1, 3, 0.15 * 1.69 * 1.4},
        {"capped at 2", 20, 2, 2.0},
    };
    for (const TCase& c : cases) {
        fLimits.SetWhiteTime(60000);
        fLimits.SetBlackTime(60000);
        Start(0, c.MoveCount);
        const int64_t firing = FiringTime(c.Factor);
        SetElapsed(firing - 1);
        EXPECT_FALSE(IterationDone(4, 20, nf3, c.Fails)) << c.Name;
        SetElapsed(firing);
        EXPECT_TRUE(IterationDone(4, 20, nf3, c.Fails)) << c.Name;
        EXPECT_FALSE(IterationDone(4, 20, nf3, c.Fails, 1, ssPondering)) << c.Name;
    }

    // Seven iterations with the same move and scores within 25: stable move (x0.7) and stable
    // score (x0.8); a changed move at the end gives x1.3 instead, a score jump x1.3.
    struct TStability {
        const char* Name;
        uint16_t LastMove;
        int32_t LastScore;
        double Factor;
    };
    const TStability stability[] = {
        {"stable", nf3, 35, 0.7 * 0.8},
        {"new best move", d4, 35, 1.3 * 0.8},
        {"score jump", nf3, 60, 0.7 * 1.3},
    };
    for (const TStability& s : stability) {
        Start(0, 20);
        SetElapsed(0);
        for (int depth = 1; depth <= 6; ++depth) IterationDone(uint16_t(depth), 20 + depth, nf3);
        const int64_t firing = FiringTime(s.Factor);
        SetElapsed(firing - 1);
        EXPECT_FALSE(IterationDone(7, s.LastScore, s.LastMove)) << s.Name;
        SetElapsed(firing);
        EXPECT_TRUE(IterationDone(7, s.LastScore, s.LastMove)) << s.Name;
    }

    // The branching factor projects the next iteration: 10^12 nodes at depth 4 is 1000 per ply.
    Start(0, 20);
    SetElapsed(6);
    EXPECT_FALSE(IterationDone(4, 0, d4, 0, 1000000000000)); // 6000 < 2390 * 1.5 * 1.69 = 6058.6
    SetElapsed(7);
    EXPECT_TRUE(IterationDone(4, 0, d4, 0, 1000000000000));

    // The first iterations are never ended by the projection: a depth-1 search of a few thousand
    // nodes that took a millisecond would otherwise project far beyond any target.
    for (uint16_t depth = 1; depth < 4; ++depth) {
        Start(0, 20);
        SetElapsed(50);
        EXPECT_FALSE(IterationDone(depth, 0, d4, 0, 100000)) << depth;
    }
}

TEST_F(TimeControlTest, HashMoveAndRecaptureShortenTheAllowance) {
    // The table's move for the root at the start of the search is exd5.
    const uint16_t exd5 = PawnCaptureIndex[28][35][pcBlackPawn];
    const uint16_t nf3 = WhiteKnightMoveIndex[6][21];
    const uint16_t blackTookOnD5 = PawnCaptureIndex[44][35][pcWhitePawn]; // e6xd5
    const uint16_t blackPlayedA6 = BlackPawnMoveIndex[40];
    struct TCase {
        const char* Name;
        uint16_t Previous, Best;
        double Factor;
    };
    const TCase cases[] = {
        {"recapture of the hash move", blackTookOnD5, exd5, 0.5 * 1.69},
        {"hash move", blackPlayedA6, exd5, 0.9 * 1.69},
        {"other move", blackTookOnD5, nf3, 1.69},
    };
    for (const TCase& c : cases) {
        fLimits.SetWhiteTime(60000);
        fLimits.SetBlackTime(60000);
        Start(c.Previous, 20, exd5);
        const int64_t firing = FiringTime(c.Factor);
        SetElapsed(firing - 1);
        EXPECT_FALSE(IterationDone(4, 0, c.Best)) << c.Name;
        SetElapsed(firing);
        EXPECT_TRUE(IterationDone(4, 0, c.Best)) << c.Name;
    }
}

} // namespace
