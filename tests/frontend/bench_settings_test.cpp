// The benchmark's set-up and what it puts back. A whole run (ten deep searches) is too slow for
// these tests: the runs here end at their first position, by a failing output or a table that
// cannot be allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/bench.h"
#include "frontend/uci_test_support.h"
#include "platform/platform.h"

namespace {

using TLines = std::vector<std::string>;

// What the benchmark changes while it runs and must give back.
struct TPoolState {
    uint64_t HashMB;
    int Threads;
    bool OwnBook;
    std::string FEN;
    TSearchType SearchType;
    uint16_t Depth;
    TSearchMoveList SearchMoves;
    bool LimitedStrength;

    bool operator==(const TPoolState&) const = default;
};

TPoolState StateOf(TThreadPool& APool) {
    return {APool.HashTable().GetSize(), APool.Count(), APool.OwnBook(), APool.Board().GetFEN(),
        APool.Limits().SearchType, APool.Limits().Depth, APool.SearchMoveList(),
        APool.Strength().Limited()};
}

// A game in progress with settings unlike the benchmark's own.
void PrepareGame(TSession& ASession) {
    ASession.Run("setoption name Hash value 8\nsetoption name OwnBook value true\n"
                 "setoption name Skill Level value 3\nposition startpos moves e2e4 c7c5 g1f3");
    if (ProcessorCount() >= 2) ASession.Run("setoption name Threads value 2");
    ASession.Search("go nodes 3000 searchmoves d7d6 b8c6");
}

struct TStopBench : std::runtime_error {
    TStopBench()
        : std::runtime_error("stopped by the test") { }
};

} // namespace

TEST(BenchTest, SetsUpItsOwnTableAndThreadsAndPutsTheGameBack) {
    struct TCase {
        int32_t HashMB;
        int32_t Threads;
        std::string Header;
        uint64_t UsedHashMB;
        int UsedThreads;
    };
    const TCase Cases[] = {
        {0, 0, "info string Bench: 10 positions, hash=16MB, threads=1", 16, 1},
        {-5, -1, "info string Bench: 10 positions, hash=16MB, threads=1", 16, 1},
        {32, 1, "info string Bench: 10 positions, hash=32MB, threads=1", 32, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Header);
        TSession Session;
        PrepareGame(Session);
        TThreadPool& Pool = Session.Engine.ThreadPool();
        const TPoolState Before = StateOf(Pool);
        ASSERT_EQ(Before.SearchMoves.size(), 2u);

        // The run is cut off when it announces its first position.
        TLines Lines;
        TPoolState During {};
        const auto Output = [&](const std::string& ALine) {
            Lines.push_back(ALine);
            if (Lines.size() == 2) {
                During = StateOf(Pool);
                throw TStopBench();
            }
        };
        EXPECT_THROW(RunBench(Pool, Case.HashMB, Case.Threads, Output), TStopBench);
        ASSERT_EQ(Lines.size(), 2u);
        EXPECT_EQ(Lines[0], Case.Header);
        EXPECT_EQ(Lines[1].substr(0, 33), "info string Position 1/10 (depth ");
        EXPECT_EQ(During.HashMB, Case.UsedHashMB);
        EXPECT_EQ(During.Threads, Case.UsedThreads);
        EXPECT_FALSE(During.OwnBook);
        EXPECT_TRUE(During.SearchMoves.empty());
        EXPECT_EQ(During.SearchType, stDepth);
        EXPECT_NE(Before.SearchType, stDepth);
        EXPECT_NE(During.FEN, Before.FEN);
        // The signature is full strength's.
        EXPECT_TRUE(Before.LimitedStrength);
        EXPECT_FALSE(During.LimitedStrength);

        EXPECT_EQ(StateOf(Pool), Before);
        // The game goes on from its own position, Black to move.
        const TLines Search = Session.Search("go depth 1");
        ASSERT_FALSE(Search.empty());
        const std::string Move = BestMoveOf(Search.back());
        ASSERT_EQ(Move.size(), 4u) << Search.back();
        EXPECT_TRUE(Move[1] == '7' || Move[1] == '8') << Move;
    }
}

TEST(BenchTest, ATableThatCannotBeHadIsAnErrorLineAndChangesNothing) {
    TSession Session;
    PrepareGame(Session);
    TThreadPool& Pool = Session.Engine.ThreadPool();
    const TPoolState Before = StateOf(Pool);
    EXPECT_EQ(Session.Run("bench 100000000"),
        TLines {"info string error processing command \"bench 100000000\": cannot allocate a hash "
                "table of 100000000 MB"});
    EXPECT_EQ(StateOf(Pool), Before);
}
