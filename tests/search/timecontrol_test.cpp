#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "chess/board.h"
#include "chess/movetable.h"
#include "search/hashtable.h"
#include "search/timecontrol.h"

namespace {

// First whole millisecond at which an iteration with allowance factor AFactor ends a search
// whose target is 2390 ms (60 s on both clocks), when the branching factor is 1.
int64_t FiringTime(double AFactor) {
    return int64_t(std::ceil(2390 * 1.5 * AFactor));
}

const std::string WhiteToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1";
const std::string BlackToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

class TimeControlTest : public ::testing::Test {
protected:
    TChessBoard fBoard;
    THashTable fTable {1};
    uint64_t fNodeCount = 0;
    TTimeControl fControl {&fBoard, &fTable, [this](const void*) { return fNodeCount; }};

    void SetUp() override { fBoard.SetFEN(WhiteToMove); }
    void SetElapsed(int64_t AMilliseconds) { fControl.Stopwatch().SetFixedElapsed(AMilliseconds); }
    bool IterationDone(uint16_t ADepth, int32_t AScore, uint16_t ABestMove, uint8_t AFails = 0,
        uint64_t ANodes = 1, TSearchState AState = ssSearching) {
        return fControl.ShouldExit(ADepth, AScore, ABestMove, AFails, ANodes, AState);
    }
};

TEST_F(TimeControlTest, ClockGivesTargetAndPanicTimes) {
    struct TCase {
        const char* Name;
        const std::string* Fen;
        int64_t WhiteTime, BlackTime, WhiteIncrement, BlackIncrement, MovesToGo, Overhead;
        int64_t Target, Panic;
    };
    const TCase cases[] = {
        {"even clocks", &WhiteToMove, 60000, 60000, 0, 0, 0, 10, 2390, 3585},
        {"behind on the clock", &WhiteToMove, 10000, 40000, 0, 0, 0, 10, 195, 292},
        {"ahead on the clock", &WhiteToMove, 40000, 10000, 0, 0, 0, 10, 3180, 4770},
        {"Black's clock", &BlackToMove, 40000, 10000, 0, 0, 0, 10, 195, 292},
        {"moves to go", &WhiteToMove, 60000, 60000, 1000, 1000, 40, 10, 2290, 3435},
        {"unequal increments", &WhiteToMove, 10000, 40000, 0, 100, 0, 10, 390, 585},
        {"5 ms left", &WhiteToMove, 5, 5, 0, 0, 0, 10, 1, -15},
        {"opponent out of time", &WhiteToMove, 10000, 0, 0, 0, 0, 10, 390, 585},
        // A GUI may send negative clocks: they count as nothing left, not as 4 billion ms.
        {"negative own clock", &WhiteToMove, -5000, 60000, -300, -300, 0, 10, 1, -20},
        {"negative moves to go", &WhiteToMove, 60000, 60000, 0, 0, -5, 10, 2390, 3585},
        {"negative overhead", &WhiteToMove, 60000, 60000, 0, 0, 0, -50, 2400, 3600},
    };
    for (const TCase& c : cases) {
        fBoard.SetFEN(*c.Fen);
        fControl.Clear(true);
        fControl.SetWhiteTime(c.WhiteTime);
        fControl.SetBlackTime(c.BlackTime);
        fControl.SetWhiteIncrement(c.WhiteIncrement);
        fControl.SetBlackIncrement(c.BlackIncrement);
        fControl.SetMovesToGo(c.MovesToGo);
        fControl.SetMoveOverhead(c.Overhead);
        fControl.StartSearch(0, 20);
        EXPECT_EQ(fControl.GetTargetTime(), c.Target) << c.Name;
        EXPECT_EQ(fControl.GetPanicTime(), c.Panic) << c.Name;
    }
}

TEST_F(TimeControlTest, PropertyWritesSelectTheSearchType) {
    struct TCase {
        void (TTimeControl::*Setter)(int64_t);
        TSearchType Expected;
    };
    const TCase cases[] = {
        {&TTimeControl::SetWhiteTime, stAverageTime},
        {&TTimeControl::SetBlackTime, stAverageTime},
        {&TTimeControl::SetWhiteIncrement, stAverageTime},
        {&TTimeControl::SetBlackIncrement, stAverageTime},
        {&TTimeControl::SetMovesToGo, stAverageTime},
        {&TTimeControl::SetMoveTime, stExactTime},
        {&TTimeControl::SetDepth, stDepth},
        {&TTimeControl::SetNodes, stNodes},
        {&TTimeControl::SetMate, stMate},
    };
    for (const TCase& c : cases) {
        fControl.SetSearchType(stInfinity);
        (fControl.*c.Setter)(5);
        EXPECT_EQ(fControl.GetSearchType(), c.Expected);
    }
    fControl.SetSearchType(stPerft);
    fControl.SetMoveOverhead(30);
    EXPECT_EQ(fControl.GetSearchType(), stPerft);

    // Clear keeps the search type; the overhead only without the flag.
    fControl.SetDepth(7);
    fControl.SetWhiteTime(1000);
    fControl.Clear(false);
    EXPECT_EQ(fControl.GetSearchType(), stAverageTime);
    EXPECT_EQ(fControl.GetDepth(), 0);
    EXPECT_EQ(fControl.GetWhiteTime(), 0u);
    EXPECT_EQ(fControl.GetMoveOverhead(), 30u);
    fControl.Clear(true);
    EXPECT_EQ(fControl.GetMoveOverhead(), 10u);

    // Out-of-range values are held within their fields.
    fControl.SetWhiteTime(int64_t(1) << 40);
    EXPECT_EQ(fControl.GetWhiteTime(), 0xFFFFFFFFu);
    fControl.SetMate(300);
    EXPECT_EQ(fControl.GetMate(), 255);
    fControl.SetNodes(-1);
    EXPECT_EQ(fControl.GetNodes(), 0u);
}

TEST_F(TimeControlTest, CopyTakesTheLimitsButNotTheSearchState) {
    fControl.SetWhiteTime(60000);
    fControl.SetBlackTime(50000);
    fControl.SetMoveOverhead(25);
    fControl.StartSearch(0, 20);
    ASSERT_NE(fControl.GetTargetTime(), 0);
    fControl.SetDepth(9);
    fControl.SetLastUpdate(1234);

    TTimeControl copy([](const void*) { return uint64_t(0); });
    copy.Copy(fControl);
    // The stopwatch is not copied: the copy's has never run, however long it exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(copy.Elapsed(), 0);
    EXPECT_EQ(copy.GetSearchType(), stDepth);
    EXPECT_EQ(copy.GetDepth(), 9);
    EXPECT_EQ(copy.GetWhiteTime(), 60000u);
    EXPECT_EQ(copy.GetBlackTime(), 50000u);
    EXPECT_EQ(copy.GetMoveOverhead(), 25u);
    EXPECT_EQ(copy.GetLastUpdate(), 1234);
    EXPECT_EQ(copy.GetTargetTime(), 0);
    EXPECT_EQ(copy.GetPanicTime(), 0);
    // The board and table come along: the copy reads the same position.
    copy.SetWhiteTime(60000);
    copy.StartSearch(0, 20);
    EXPECT_EQ(copy.GetTargetTime(), fControl.GetTargetTime());
}

TEST_F(TimeControlTest, InSearchStop) {
    fControl.SetWhiteTime(60000);
    fControl.SetBlackTime(60000);
    fControl.StartSearch(0, 20); // panic 3585
    SetElapsed(3584);
    EXPECT_FALSE(fControl.ShouldExit(ssSearching));
    SetElapsed(3585);
    EXPECT_TRUE(fControl.ShouldExit(ssSearching));
    EXPECT_FALSE(fControl.ShouldExit(ssPondering));

    fControl.SetWhiteTime(5);
    fControl.SetBlackTime(5);
    fControl.StartSearch(0, 20); // panic -15: the first check stops
    SetElapsed(0);
    EXPECT_TRUE(fControl.ShouldExit(ssSearching));

    // A fixed move time keeps the overhead back inside the search, not between iterations.
    fControl.SetMoveTime(1000);
    fControl.StartSearch(0, 20);
    SetElapsed(989);
    EXPECT_FALSE(fControl.ShouldExit(ssSearching));
    SetElapsed(990);
    EXPECT_TRUE(fControl.ShouldExit(ssSearching));
    EXPECT_FALSE(fControl.ShouldExit(ssPondering));
    EXPECT_FALSE(IterationDone(5, 0, 0));
    SetElapsed(999);
    EXPECT_FALSE(IterationDone(5, 0, 0));
    SetElapsed(1000);
    EXPECT_TRUE(IterationDone(5, 0, 0));
    EXPECT_FALSE(IterationDone(5, 0, 0, 0, 1, ssPondering));
    fControl.SetMoveTime(5); // less than the overhead: at least 1 ms
    SetElapsed(0);
    EXPECT_FALSE(fControl.ShouldExit(ssSearching));
    SetElapsed(1);
    EXPECT_TRUE(fControl.ShouldExit(ssSearching));

    fControl.SetNodes(1000);
    fNodeCount = 999;
    EXPECT_FALSE(fControl.ShouldExit(ssSearching));
    fNodeCount = 1000;
    EXPECT_TRUE(fControl.ShouldExit(ssPondering));

    SetElapsed(1000000);
    for (TSearchType type : {stDepth, stInfinity, stMate, stPerft}) {
        fControl.SetSearchType(type);
        EXPECT_FALSE(fControl.ShouldExit(ssSearching)) << int(type);
    }
}

TEST_F(TimeControlTest, FixedLimitsBetweenIterations) {
    fControl.SetDepth(6);
    EXPECT_FALSE(IterationDone(5, 0, 0));
    EXPECT_TRUE(IterationDone(6, 0, 0, 0, 1, ssPondering));

    fControl.SetMate(3); // mate in 3 moves = 5 plies: 32762
    EXPECT_FALSE(IterationDone(9, 32761, 0));
    EXPECT_TRUE(IterationDone(9, 32762, 0));

    fControl.SetNodes(500);
    fNodeCount = 499;
    EXPECT_FALSE(IterationDone(3, 0, 0));
    fNodeCount = 500;
    EXPECT_TRUE(IterationDone(3, 0, 0, 0, 1, ssPondering));

    // Depth 255 ends every kind of search.
    for (TSearchType type :
        {stAverageTime, stExactTime, stDepth, stInfinity, stNodes, stMate, stPerft}) {
        fControl.SetSearchType(type);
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
        fControl.SetWhiteTime(60000);
        fControl.SetBlackTime(60000);
        fControl.StartSearch(0, c.MoveCount);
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
        fControl.StartSearch(0, 20);
        SetElapsed(0);
        for (int depth = 1; depth <= 6; ++depth) IterationDone(uint16_t(depth), 20 + depth, nf3);
        const int64_t firing = FiringTime(s.Factor);
        SetElapsed(firing - 1);
        EXPECT_FALSE(IterationDone(7, s.LastScore, s.LastMove)) << s.Name;
        SetElapsed(firing);
        EXPECT_TRUE(IterationDone(7, s.LastScore, s.LastMove)) << s.Name;
    }

    // The branching factor projects the next iteration: 10^12 nodes at depth 4 is 1000 per ply.
    fControl.StartSearch(0, 20);
    SetElapsed(6);
    EXPECT_FALSE(IterationDone(4, 0, d4, 0, 1000000000000)); // 6000 < 2390 * 1.5 * 1.69 = 6058.6
    SetElapsed(7);
    EXPECT_TRUE(IterationDone(4, 0, d4, 0, 1000000000000));

    // The first iterations are never ended by the projection: a depth-1 search of a few thousand
    // nodes that took a millisecond would otherwise project far beyond any target.
    for (uint16_t depth = 1; depth < 4; ++depth) {
        fControl.StartSearch(0, 20);
        SetElapsed(50);
        EXPECT_FALSE(IterationDone(depth, 0, d4, 0, 100000)) << depth;
    }
}

TEST_F(TimeControlTest, HashMoveAndRecaptureShortenTheAllowance) {
    // The table's move for the position at the start of the search.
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
    fTable.Store(fBoard.Hash(), 0, 50, exd5, 8, hfExact);
    for (const TCase& c : cases) {
        fControl.SetWhiteTime(60000);
        fControl.SetBlackTime(60000);
        fControl.StartSearch(c.Previous, 20);
        ASSERT_EQ(fControl.GetHashMove(), exd5);
        const int64_t firing = FiringTime(c.Factor);
        SetElapsed(firing - 1);
        EXPECT_FALSE(IterationDone(4, 0, c.Best)) << c.Name;
        SetElapsed(firing);
        EXPECT_TRUE(IterationDone(4, 0, c.Best)) << c.Name;
    }
}

} // namespace
