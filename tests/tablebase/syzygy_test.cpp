// The Syzygy tables read through Fathom: the path option's cleaning, loading and its failures,
// probes of the small tables in tests/data/syzygy, the root ranking near the fifty-move limit,
// the in-search probe, and a search with tables seen through its UCI lines.
//
// Every expected result was computed with Debian's fathom tool on the same files
// (fathom --path=tests/data/syzygy "<FEN>", and the FEN after each move for the rankings).
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "frontend/uci_test_support.h"
#include "search/engine_session.h"
#include "tablebase/syzygy.h"

namespace {

const std::string TestTables = KESTRUNE_SYZYGY_TEST_TABLES;
constexpr int32_t TestLargest = 4;

// KQvK, White to move: fathom gives Win, DTZ 9.
const std::string QueenWin = "8/8/8/8/8/3k4/8/3KQ3 w - - ";
// Its 15 winning moves and, after each, the loser's DTZ (fathom): e1e5 8, e1e6 and e1h4 10,
// e1b4 and e1e7 12, e1f1 and e1h1 16, every other one 14. e1c3, e1e3 and e1e4 draw.
const std::vector<std::string> QueenWinningMoves = {"d1c1", "e1a5", "e1b4", "e1d2", "e1e2", "e1e5",
    "e1e6", "e1e7", "e1e8", "e1f1", "e1f2", "e1g1", "e1g3", "e1h1", "e1h4"};

class SyzygyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TSyzygyTablebases::Available())
            GTEST_SKIP() << "built without Syzygy tablebases: install libfathom-dev";
    }
    void TearDown() override {
        if (!TSyzygyTablebases::Available()) return;
        TSyzygyTablebases& Tables = Tablebases();
        Tables.Unload();
        Tables.SetRule50(true);
        Tables.SetProbeDepth(1);
        Tables.SetProbeLimit(TSyzygyTablebases::MaxProbeLimit);
        // Positions set up here rewrite the shared castling records.
        TChessBoard Reset(true);
    }
    static TTablebaseWDL Probe(const std::string& AFEN) {
        TChessBoard Board;
        Board.SetFEN(AFEN);
        return Tablebases().ProbeWDL(Board);
    }
    static bool HasError(const std::vector<std::string>& ALines) {
        return std::any_of(ALines.begin(), ALines.end(),
            [](const std::string& L) { return L.rfind("info string error", 0) == 0; });
    }
    // The root moves a search of AFEN keeps, in UCI notation and sorted, and the job.
    static std::vector<std::string> KeptMoves(const std::string& AFEN,
        const std::vector<std::string>& ASearchMoves, TTablebaseJob& AJob) {
        TChessBoard Board;
        Board.SetFEN(AFEN);
        std::vector<uint16_t> SearchMoves;
        for (const std::string& Text : ASearchMoves) SearchMoves.push_back(Board.GetMove(Text));
        AJob = Tablebases().PrepareSearch(Board, SearchMoves);
        std::vector<std::string> Moves;
        for (const TTablebaseRootMove& Move : AJob.RootMoves) Moves.push_back(MoveText(Move.Move, false));
        std::sort(Moves.begin(), Moves.end());
        return Moves;
    }
    // A fresh folder under the test's temporary folder.
    static std::filesystem::path TempFolder(const std::string& AName) {
        const std::filesystem::path Folder = std::filesystem::temp_directory_path()
            / ("kestrune_syzygy_" + std::to_string(::getpid()) + "_" + AName);
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        return Folder;
    }
};

} // namespace

TEST(SyzygyPathTest, SplitsTrimsAndDropsEmptyParts) {
    struct TCase {
        const char* Path;
        std::vector<std::string> Folders;
    };
    const TCase Cases[] = {
        {"", {}},
        {"<empty>", {}},
        {" : :: ", {}},
        {"/a", {"/a"}},
        {"/a:", {"/a"}},
        {":/a::/b:", {"/a", "/b"}},
        {"/a:/b:/a", {"/a", "/b"}},
        {"  /a  :\t/b ", {"/a", "/b"}},
        {"/my tables/syzygy", {"/my tables/syzygy"}},
        {"<empty>:/a", {"/a"}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(TSyzygyTablebases::CleanPath(Case.Path), Case.Folders) << '"' << Case.Path << '"';
}

TEST_F(SyzygyTest, ProbesAgreeWithTheFathomTool) {
    ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
    struct TCase {
        std::string FEN;
        TTablebaseWDL Result;
    };
    const TCase Cases[] = {
        {QueenWin + "0 1", wdlWin},
        {"8/8/8/8/8/3k4/8/3KQ3 b - - 0 1", wdlLoss},
        // The same ending with the colours swapped: Black's queen, Black to move.
        {"3kq3/8/3K4/8/8/8/8/8 b - - 0 1", wdlWin},
        {"8/8/8/8/8/2k5/1R6/7K b - - 0 1", wdlDraw},
        {"8/8/8/8/8/2k5/1R6/7K w - - 0 1", wdlWin},
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", wdlDraw},
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", wdlWin},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", wdlLoss},
        {"8/8/8/8/8/8/8/KBNk4 w - - 0 1", wdlWin},
        // Only the en-passant capture wins.
        {"8/8/2K5/8/1pP5/8/1k6/8 b - c3 0 1", wdlWin},
        {"8/8/2K5/8/1pP5/8/1k6/8 b - - 0 1", wdlDraw},
        // The WDL value does not depend on the counter.
        {QueenWin + "37 60", wdlWin},
        // No answer: castling rights, more pieces than any table, a table not loaded.
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", wdlFailed},
        {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", wdlFailed},
        {"8/8/8/8/8/3k4/7r/3KQ3 w - - 0 1", wdlFailed},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(Probe(Case.FEN), Case.Result) << Case.FEN;
}

TEST_F(SyzygyTest, LoadingNamesTheLargestTable) {
    const std::vector<std::string> Lines = Tablebases().Load(TestTables);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "info string Syzygy tablebases loaded: 5 tables, up to 4 pieces");
    EXPECT_EQ(Tablebases().Largest(), TestLargest);
}

TEST_F(SyzygyTest, PathsFathomWouldMisreadLoadCleaned) {
    const std::string Cases[] = {
        TestTables + ":",
        "  " + TestTables + "  ",
        ":" + TestTables + "::",
        "<empty>:" + TestTables,
        TestTables + ":" + TestTables,
    };
    for (const std::string& Path : Cases) {
        EXPECT_FALSE(HasError(Tablebases().Load(Path))) << Path;
        EXPECT_EQ(Tablebases().Path(), TestTables) << Path;
        EXPECT_EQ(Tablebases().Largest(), TestLargest) << Path;
        EXPECT_EQ(Probe(QueenWin + "0 1"), wdlWin) << Path;
    }
}

TEST_F(SyzygyTest, BadPathsLeaveTheTablesAsTheyWere) {
    const std::filesystem::path Empty = TempFolder("empty");
    // A file with a table's name that is no table: Fathom lists it, its first probe fails.
    const std::filesystem::path Corrupt = TempFolder("corrupt");
    std::ofstream(Corrupt / "KRvK.rtbw") << "not a table";
    const std::string Cases[] = {
        Empty.string(),
        (Empty / "missing").string(),
        Corrupt.string(),
        Corrupt.string() + ":" + Empty.string(),
    };
    ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
    for (const std::string& Path : Cases) {
        EXPECT_TRUE(HasError(Tablebases().Load(Path))) << Path;
        EXPECT_EQ(Tablebases().Path(), TestTables) << Path;
        EXPECT_EQ(Tablebases().Largest(), TestLargest) << Path;
        EXPECT_EQ(Probe(QueenWin + "0 1"), wdlWin) << Path;
        EXPECT_EQ(Probe("8/8/8/8/8/2k5/1R6/7K w - - 0 1"), wdlWin) << Path;
    }
    // With nothing loaded before, a bad path loads nothing.
    Tablebases().Unload();
    EXPECT_TRUE(HasError(Tablebases().Load(Corrupt.string())));
    EXPECT_EQ(Tablebases().Largest(), 0);
    EXPECT_EQ(Probe(QueenWin + "0 1"), wdlFailed);
    std::filesystem::remove_all(Empty);
    std::filesystem::remove_all(Corrupt);
}

TEST_F(SyzygyTest, EmptyPathTurnsTheTablesOffAndTheyLoadAgain) {
    for (const char* Off : {"<empty>", "", " : "}) {
        ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
        // A second load of the same path replaces the first.
        ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
        EXPECT_EQ(Probe(QueenWin + "0 1"), wdlWin);
        EXPECT_EQ(Tablebases().Load(Off), std::vector<std::string> {"info string Syzygy tablebases off"});
        EXPECT_EQ(Tablebases().Largest(), 0) << '"' << Off << '"';
        // Fathom still counts its old tables here; ours does not, and nothing is probed.
        EXPECT_EQ(Probe(QueenWin + "0 1"), wdlFailed) << '"' << Off << '"';
    }
}

TEST_F(SyzygyTest, RootRankingKeepsWhatTheCounterAllows) {
    ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
    struct TCase {
        std::string FEN;
        bool Rule50;
        std::vector<std::string> SearchMoves;
        std::vector<std::string> Kept;
        // The score shown for a kept move: a win, a draw (0) or a cursed win (small, positive).
        int32_t ShownLow;
        int32_t ShownHigh;
    };
    const int32_t Win = TablebaseWinScore - 1;
    const TCase Cases[] = {
        // With the counter at zero every winning move is kept.
        {QueenWin + "0 1", true, {}, QueenWinningMoves, Win, Win},
        // 88 plies gone: only the moves that zero the counter within the 11 plies left.
        {QueenWin + "88 90", true, {}, {"e1e5", "e1e6", "e1h4"}, Win, Win},
        // 92 gone: no move wins in time. The fastest is kept and shown as the draw it is ...
        {QueenWin + "92 90", true, {}, {"e1e5"}, 1, 99},
        // ... and as the win it is without the rule.
        {QueenWin + "92 90", false, {}, {"e1e5"}, Win, Win},
        // The only draw of a side that otherwise loses, the counter near its end.
        {"8/8/8/8/8/2k5/1R6/7K b - - 90 90", true, {}, {"c3b2"}, 0, 0},
        // searchmoves: the best result among the moves allowed.
        {QueenWin + "0 1", true, {"e1c3", "e1h4"}, {"e1h4"}, Win, Win},
        {QueenWin + "0 1", true, {"e1c3", "e1e3"}, {"e1c3", "e1e3"}, 0, 0},
    };
    for (const TCase& Case : Cases) {
        Tablebases().SetRule50(Case.Rule50);
        TTablebaseJob Job;
        EXPECT_EQ(KeptMoves(Case.FEN, Case.SearchMoves, Job), Case.Kept) << Case.FEN;
        ASSERT_TRUE(Job.RootRanked) << Case.FEN;
        TTablebaseProbe Probe;
        Probe.Start(Job, true);
        EXPECT_EQ(Probe.Hits(), Job.RootMoves.size());
        for (const TTablebaseRootMove& Move : Job.RootMoves) {
            EXPECT_TRUE(Probe.KeepsRootResult(Move.Move));
            const int32_t Shown = Probe.ShownScore(Move.Move, 250);
            EXPECT_GE(Shown, Case.ShownLow) << Case.FEN;
            EXPECT_LE(Shown, Case.ShownHigh) << Case.FEN;
            // A mate the search found is shown as it is.
            EXPECT_EQ(Probe.ShownScore(Move.Move, 32760), 32760);
        }
    }
}

TEST_F(SyzygyTest, NoRankingWithoutTablesForThePosition) {
    ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
    TTablebaseJob Job;
    // Castling rights, a table not loaded, and the probe limit below the piece count.
    EXPECT_TRUE(KeptMoves("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", {}, Job).empty());
    EXPECT_FALSE(Job.RootRanked);
    EXPECT_TRUE(KeptMoves("8/8/8/8/8/3k4/7r/3KQ3 w - - 0 1", {}, Job).empty());
    Tablebases().SetProbeLimit(2);
    EXPECT_TRUE(KeptMoves(QueenWin + "0 1", {}, Job).empty());
    EXPECT_EQ(Job.Cardinality, 2);
    TTablebaseProbe Probe;
    Probe.Start(Job, true);
    EXPECT_TRUE(Probe.KeepsRootResult(1234));
    EXPECT_EQ(Probe.ShownScore(1234, 250), 250);
}

TEST_F(SyzygyTest, NodeProbeBoundsTheScoreBelowTheMates) {
    ASSERT_FALSE(HasError(Tablebases().Load(TestTables)));
    Tablebases().SetProbeDepth(3);
    TChessBoard Board;
    Board.SetFEN(QueenWin + "0 1");
    TTablebaseJob Job = Tablebases().PrepareSearch(Board, {});
    TTablebaseProbe Probe;
    Probe.Start(Job, false);
    struct TCase {
        std::string FEN;
        int Depth;
        bool Probed;
        int32_t Score;
        TTablebaseBound Bound;
    };
    const TCase Cases[] = {
        {QueenWin + "0 1", 3, true, TablebaseWinScore - 5, tbbLower},
        {"8/8/8/8/8/3k4/8/3KQ3 b - - 0 1", 5, true, 5 - TablebaseWinScore, tbbUpper},
        {"8/8/8/8/8/2k5/1R6/7K b - - 0 1", 3, true, 0, tbbExact},
        // Not probed: the counter runs, the depth is short, castling rights.
        {QueenWin + "1 1", 3, false, 0, tbbExact},
        {QueenWin + "0 1", 2, false, 0, tbbExact},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 3, false, 0, tbbExact},
    };
    uint64_t Hits = 0;
    for (const TCase& Case : Cases) {
        Board.SetFEN(Case.FEN);
        int32_t Score = 0;
        TTablebaseBound Bound = tbbExact;
        ASSERT_EQ(Probe.ProbeNode(Board, Case.Depth, 5, Score, Bound), Case.Probed) << Case.FEN;
        if (!Case.Probed) continue;
        ++Hits;
        EXPECT_EQ(Score, Case.Score) << Case.FEN;
        EXPECT_EQ(Bound, Case.Bound) << Case.FEN;
    }
    EXPECT_EQ(Probe.Hits(), Hits);
}

// ---------------------------------------------------------------------------------------------
// Through the UCI lines

TEST_F(SyzygyTest, OptionsAreAnnouncedAndSet) {
    TSession Session;
    const size_t Mark = Session.Mark();
    Session.Send("uci");
    const TLines Lines = Session.Since(Mark);
    for (const char* Option : {"option name SyzygyPath type string default <empty>",
             "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
             "option name Syzygy50MoveRule type check default true",
             "option name SyzygyProbeLimit type spin default 7 min 0 max 7"})
        EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Option), 1) << Option;

    struct TCase {
        std::string Command;
        std::string Reply;
    };
    const TCase Cases[] = {
        {"setoption name SyzygyPath value " + TestTables + ":",
            "info string Syzygy tablebases loaded: 5 tables, up to 4 pieces"},
        {"setoption name syzygyprobedepth value 200", "info string Syzygy probe depth set to 100"},
        {"setoption name SyzygyProbeLimit value 5", "info string Syzygy probe limit set to 5"},
        {"setoption name Syzygy50MoveRule value false", "info string Syzygy 50-move rule set to False"},
        {"setoption name SyzygyPath value", "info string Syzygy tablebases off"},
    };
    for (const TCase& Case : Cases) {
        const size_t Before = Session.Mark();
        Session.Send(Case.Command);
        EXPECT_EQ(Session.Since(Before), TLines {Case.Reply}) << Case.Command;
    }

    // The value is the rest of the line: a folder name with spaces arrives whole.
    const std::filesystem::path Spaced = TempFolder("with  two spaces");
    std::filesystem::copy(TestTables, Spaced);
    const size_t Before = Session.Mark();
    Session.Send("setoption name SyzygyPath value " + Spaced.string());
    EXPECT_EQ(Session.Since(Before),
        TLines {"info string Syzygy tablebases loaded: 5 tables, up to 4 pieces"});
    EXPECT_EQ(Tablebases().Path(), Spaced.string());
    std::filesystem::remove_all(Spaced);
}

// "d" ends with the tables' verdict for the side to move (fathom's WDL and DTZ for the same FEN;
// fathom calls a mated side's position a win, "d" says what it is) while a table covers the
// position, and says nothing of tables otherwise.
TEST_F(SyzygyTest, BoardCommandShowsTheTablesVerdict) {
    TSession Session;
    const auto Verdict = [&Session](const std::string& AFEN) {
        std::string Found = "<none>";
        for (const std::string& Line : Session.Run("position fen " + AFEN + "\nd"))
            if (Line.rfind("Tablebase", 0) == 0) Found = Line;
        return Found;
    };
    EXPECT_EQ(Verdict(QueenWin + "0 1"), "<none>") << "no path set";
    Session.Send("setoption name SyzygyPath value " + TestTables);
    struct TCase {
        std::string FEN;
        std::string Line;
    };
    const TCase Cases[] = {
        {QueenWin + "0 1", "Tablebase: win, DTZ 9"},
        {"8/8/8/8/8/3k4/8/3KQ3 b - - 0 1", "Tablebase: loss, DTZ 14"},
        // The counter decides: 90 + 9 still wins, 95 + 9 is past the rule.
        {QueenWin + "90 80", "Tablebase: win, DTZ 9"},
        {QueenWin + "95 80", "Tablebase: cursed win, DTZ 9"},
        // Only the en-passant capture wins.
        {"8/8/2K5/8/1pP5/8/1k6/8 b - c3 0 1", "Tablebase: win, DTZ 1"},
        {"8/8/8/8/8/2k5/1R6/7K b - - 0 1", "Tablebase: draw, DTZ 0"},
        {"3k4/3Q4/3K4/8/8/8/8/8 b - - 0 1", "Tablebase: loss (checkmated)"},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "Tablebase: none (castling rights)"},
        {"8/8/8/8/8/3k4/7r/3KQ3 w - - 0 1", "Tablebase: none (no table answers)"},
        {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", "<none>"},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(Verdict(Case.FEN), Case.Line) << Case.FEN;
}

TEST_F(SyzygyTest, SearchKeepsTheWinAndShowsIt) {
    TSession Session;
    Session.Send("setoption name SyzygyPath value " + TestTables);
    for (const char* Threads : {"1", "2"}) {
        Session.Send(std::string("setoption name Threads value ") + Threads);
        const TLines Lines = Session.Search("position fen " + QueenWin + "88 90\ngo depth 6");
        const std::string Best = Lines.back().substr(9, 4);
        EXPECT_TRUE(Best == "e1e5" || Best == "e1e6" || Best == "e1h4") << Lines.back();
        std::string Score;
        for (const std::string& Line : Lines)
            if (Line.rfind("info depth", 0) == 0 && !InfoField(Line, "score").empty())
                Score = Line.substr(Line.find(" score ") + 7);
        // A win the tables know, or the mate the search found: never a mate it did not see.
        EXPECT_TRUE(Score.rfind("cp 29999", 0) == 0 || Score.rfind("mate ", 0) == 0) << Score;
        EXPECT_GE(Session.Engine.ThreadPool().GetTBHits(), 3u);
    }
}

TEST_F(SyzygyTest, SearchFindsTheTrueMateWithTables) {
    TSession Session;
    Session.Send("setoption name SyzygyPath value " + TestTables);
    const TLines Lines = Session.Search("position fen " + QueenWin + "0 1\ngo depth 14");
    const std::string& Last = Lines[Lines.size() - 2];
    // fathom: DTZ 9 plies, mate in 5 moves.
    EXPECT_NE(Last.find(" score mate 5 "), std::string::npos) << Last;
}

TEST_F(SyzygyTest, ProbesInTheSearchAreCountedOverAllThreads) {
    TSession Session;
    Session.Send("setoption name SyzygyPath value " + TestTables + "\nsetoption name Threads value 2");
    // Five pieces: the root is not ranked; captures into KPvKP and KPvK are probed.
    const std::string Go = "position fen 8/8/8/3k4/3p4/8/2PPK3/8 w - - 0 1\ngo depth 10";
    const TLines Lines = Session.Search(Go);
    const uint64_t Hits = Session.Engine.ThreadPool().GetTBHits();
    EXPECT_GT(Hits, 0u) << Lines.back();
    // Every score line counts the probes so far; the last one before bestmove has seen some.
    std::string Shown;
    for (const std::string& Line : Lines) {
        if (InfoField(Line, "score").empty()) continue;
        Shown = InfoField(Line, "tbhits");
        ASSERT_FALSE(Shown.empty()) << Line;
    }
    EXPECT_GT(std::stoull(Shown), 0u);
    EXPECT_LE(std::stoull(Shown), Hits);

    // Without a path the lines stay as they were: no tbhits field at all.
    Session.Send("setoption name SyzygyPath value <empty>");
    for (const std::string& Line : Session.Search(Go))
        EXPECT_TRUE(InfoField(Line, "tbhits").empty()) << Line;
}

TEST_F(SyzygyTest, PathChangeStopsTheSearchFirst) {
    TSession Session;
    Session.Send("setoption name SyzygyPath value " + TestTables + "\nsetoption name Threads value 2");
    for (int Round = 0; Round < 3; ++Round) {
        const size_t Mark = Session.Mark();
        Session.Send("position fen 8/8/8/3k4/3p4/8/3PK3/8 w - - 0 1\ngo infinite");
        ASSERT_TRUE(Session.WaitForLine(Mark, "info depth 3", 10)) << Round;
        // The search ends with its bestmove before the tables change.
        Session.Send(Round == 1 ? "setoption name SyzygyPath value <empty>"
                                : "setoption name SyzygyPath value " + TestTables);
        const TLines Lines = Session.Since(Mark);
        EXPECT_EQ(TSession::Count(Lines, "bestmove "), 1u) << Round;
        EXPECT_EQ(Lines.back().rfind("info string Syzygy tablebases", 0), 0u) << Lines.back();
    }
}
