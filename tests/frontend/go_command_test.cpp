// "go": how its words become the limits and the kind of the next search.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "chess/movetable.h"
#include "frontend/uci_test_support.h"

namespace {

using TLines = std::vector<std::string>;

// Every limit of the pool's next search, the search kind and the root-move restriction.
struct TGoLimits {
    uint32_t WhiteTime = 0;
    uint32_t BlackTime = 0;
    uint32_t WhiteIncrement = 0;
    uint32_t BlackIncrement = 0;
    uint16_t MovesToGo = 0;
    uint16_t Depth = 0;
    uint64_t Nodes = 0;
    uint32_t Mate = 0;
    uint32_t MoveTime = 0;
    TSearchType Type = stAverageTime;
    TLines SearchMoves;

    bool operator==(const TGoLimits&) const = default;

    friend void PrintTo(const TGoLimits& A, std::ostream* AOut) {
        *AOut << "wtime " << A.WhiteTime << " btime " << A.BlackTime << " winc " << A.WhiteIncrement
              << " binc " << A.BlackIncrement << " movestogo " << A.MovesToGo << " depth "
              << A.Depth << " nodes " << A.Nodes << " mate " << A.Mate << " movetime " << A.MoveTime
              << " type " << int(A.Type) << " searchmoves "
              << ::testing::PrintToString(A.SearchMoves);
    }
};

TGoLimits LimitsOf(TThreadPool& APool) {
    const TSearchLimits& Control = APool.Limits();
    TGoLimits Limits {Control.WhiteTime, Control.BlackTime, Control.WhiteIncrement,
        Control.BlackIncrement, Control.MovesToGo, Control.Depth, Control.Nodes, Control.Mate,
        Control.MoveTime, Control.SearchType, {}};
    for (uint16_t Move : Control.SearchMoves)
        Limits.SearchMoves.push_back(MoveTable[Move].uciString);
    return Limits;
}

size_t CountPrefixed(const TLines& ALines, const std::string& APrefix) {
    return size_t(std::count_if(ALines.begin(), ALines.end(),
        [&APrefix](const std::string& ALine) { return ALine.rfind(APrefix, 0) == 0; }));
}

} // namespace

// Only the command loop writes the pool's limits (each search works on a copy), so they can be
// read while the search runs; "stop" then ends searches without a limit of their own.
TEST(GoCommandTest, WordsBecomeLimitsAndTheLastLimitChoosesTheSearch) {
    struct TCase {
        const char* Before; // sent first, for a "go" that inherits from the previous one
        const char* Line;
        TGoLimits Expected;
    };
    const uint32_t Max32 = 4294967295u;
    // clang-format off
    const TCase Cases[] = {
        //                                   wtime  btime  winc  binc  mtg    depth  nodes          mate  mtime  kind          searchmoves
        // Clocks a GUI sends after a flag fall or from a long game: held within 0 .. 2^32 - 1.
        {"", "go wtime -50 btime 2000",     {0,     2000,  0,    0,    0,     0,     0,             0,    0,     stAverageTime, {}}},
        {"", "go wtime 60000",              {60000, 0,     0,    0,    0,     0,     0,             0,    0,     stAverageTime, {}}},
        {"", "go wtime 5000000000 btime 99999999999999999999999",
                                            {Max32, Max32, 0,    0,    0,     0,     0,             0,    0,     stAverageTime, {}}},
        {"", "go wtime 12abc btime 1e3",    {0,     0,     0,    0,    0,     0,     0,             0,    0,     stAverageTime, {}}},
        {"", "go wtime 60000 btime 50000 winc 1000 binc 900 movestogo 40",
                                            {60000, 50000, 1000, 900,  40,    0,     0,             0,    0,     stAverageTime, {}}},
        {"", "go movestogo 70000 wtime 1000",
                                            {1000,  0,     0,    0,    65535, 0,     0,             0,    0,     stAverageTime, {}}},
        {"", "go movetime -1",              {0,     0,     0,    0,    0,     0,     0,             0,    0,     stExactTime,   {}}},
        {"", "go movetime 100",             {0,     0,     0,    0,    0,     0,     0,             0,    100,   stExactTime,   {}}},
        {"", "go depth 65536",              {0,     0,     0,    0,    0,     255,   0,             0,    0,     stDepth,       {}}},
        {"", "go depth -4",                 {0,     0,     0,    0,    0,     0,     0,             0,    0,     stDepth,       {}}},
        {"", "go nodes 5000000000",         {0,     0,     0,    0,    0,     0,     5000000000ull, 0,    0,     stNodes,       {}}},
        {"", "go nodes -1",                 {0,     0,     0,    0,    0,     0,     0,             0,    0,     stNodes,       {}}},
        {"", "go mate 300",                 {0,     0,     0,    0,    0,     0,     0,             255,  0,     stMate,        {}}},
        {"", "go infinite",                 {0,     0,     0,    0,    0,     0,     0,             0,    0,     stInfinity,    {}}},
        // Several limits: each is kept, the last one names the search.
        {"", "go depth 3 movetime 100",     {0,     0,     0,    0,    0,     3,     0,             0,    100,   stExactTime,   {}}},
        {"", "go movetime 100 depth 3",     {0,     0,     0,    0,    0,     3,     0,             0,    100,   stDepth,       {}}},
        {"", "go nodes 5000 wtime 1000",    {1000,  0,     0,    0,    0,     0,     5000,          0,    0,     stAverageTime, {}}},
        {"", "go depth 3 infinite",         {0,     0,     0,    0,    0,     3,     0,             0,    0,     stInfinity,    {}}},
        {"", "go infinite depth 3",         {0,     0,     0,    0,    0,     3,     0,             0,    0,     stDepth,       {}}},
        {"", "go ponder wtime 1000 btime 1000",
                                            {1000,  1000,  0,    0,    0,     0,     0,             0,    0,     stAverageTime, {}}},
        // The move list ends at the next keyword; only legal moves count, each once, in order.
        {"", "go searchmoves e2e4 wtime 1000",
                                            {1000,  0,     0,    0,    0,     0,     0,             0,    0,     stAverageTime, {"e2e4"}}},
        {"", "go searchmoves g1f3 e2e5 xyz e2e4 g1f3 b1c3 depth 2",
                                            {0,     0,     0,    0,    0,     2,     0,             0,    0,     stDepth,       {"g1f3", "e2e4", "b1c3"}}},
        {"", "go searchmoves e2e5 a1a1 depth 2",
                                            {0,     0,     0,    0,    0,     2,     0,             0,    0,     stDepth,       {}}},
        {"", "go depth 2 searchmoves d2d4", {0,     0,     0,    0,    0,     2,     0,             0,    0,     stDepth,       {"d2d4"}}},
        // A bare "go" clears the limits and keeps the kind, except that a perft becomes an
        // unlimited search; the move list is never inherited.
        {"go depth 3 searchmoves e2e4", "go",
                                            {0,     0,     0,    0,    0,     0,     0,             0,    0,     stDepth,       {}}},
        {"go perft 1", "go",                {0,     0,     0,    0,    0,     0,     0,             0,    0,     stInfinity,    {}}},
    };
    // clang-format on
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Before) + " / " + Case.Line);
        TSession Session;
        TThreadPool& Pool = Session.Engine.ThreadPool();
        Session.Search(Case.Before);
        const TLines Before = Session.Output.Lines();
        Session.Run(Case.Line);
        EXPECT_EQ(LimitsOf(Pool), Case.Expected);
        Session.Run("stop");
        Pool.WaitForSearch();
        // Exactly one search ran, and no perft.
        TLines Lines = Session.Output.Lines();
        Lines.erase(Lines.begin(), Lines.begin() + std::ptrdiff_t(Before.size()));
        EXPECT_EQ(CountPrefixed(Lines, "bestmove "), 1u) << ::testing::PrintToString(Lines);
        EXPECT_EQ(CountPrefixed(Lines, "Nodes: "), 0u);
        ASSERT_FALSE(Lines.empty());
        EXPECT_NE(BestMoveOf(Lines.back()), "");
    }
}

TEST(GoCommandTest, RestrictedSearchesAnswerWithAListedMove) {
    TSession Session;
    for (const char* Move : {"a2a3", "g1h3", "b2b4"}) {
        const TLines Lines = Session.Search(std::string("go searchmoves ") + Move + " depth 3");
        ASSERT_FALSE(Lines.empty());
        EXPECT_EQ(BestMoveOf(Lines.back()), Move);
    }
    // Nothing legal in the list: every move is searched.
    const TLines Lines = Session.Search("go searchmoves e2e5 depth 1");
    ASSERT_FALSE(Lines.empty());
    EXPECT_NE(BestMoveOf(Lines.back()), "");
    EXPECT_TRUE(Session.Engine.ThreadPool().SearchMoveList().empty());
}

TEST(GoCommandTest, APerftWithoutDepthCountsOnePlyAndABareGoAfterItWaitsForStop) {
    TSession Session;
    EXPECT_EQ(CountPrefixed(Session.Run("go perft"), "Nodes: 20,"), 1u);
    EXPECT_EQ(Session.Engine.ThreadPool().Limits().SearchType, stPerft);

    // An unlimited search: still running after its first iterations, answered at "stop".
    const size_t Before = Session.Output.Lines().size();
    Session.Run("go");
    for (int Waited = 0; Waited < 500 && Session.Engine.ThreadPool().GetNodes() < 20000; ++Waited)
        usleep(2000);
    EXPECT_EQ(CountPrefixed(Session.Output.Lines(), "bestmove "), 0u);
    Session.Run("stop");
    Session.Engine.ThreadPool().WaitForSearch();
    const TLines All = Session.Output.Lines();
    const TLines Lines(All.begin() + std::ptrdiff_t(Before), All.end());
    EXPECT_EQ(CountPrefixed(Lines, "bestmove "), 1u);
    EXPECT_EQ(CountPrefixed(Lines, "Nodes: "), 0u);
}
