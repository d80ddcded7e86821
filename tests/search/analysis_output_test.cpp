// What analysing GUIs need of the info lines: each command sequence with the lines it must and
// must not produce. ChessX drops score lines without nodes and time, Scid reads time and speed
// from them; a GUI makes a row per multipv index; PyChess blocks on a flood of lines and shows a
// one-move fail-high pv as an ordinary line; a null move in a current line cannot be parsed;
// Scid takes the first bestmove after "readyok" as the answer to its next "go".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "search/engine_session.h"

namespace {

const char* const Middlegame
    = "position fen r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 0 13\n";

// A line with a score and a pv, with every statistic a GUI reads before the pv.
const char* const ScoreLine = "info depth \\d+ seldepth \\d+ score (cp|mate) -?\\d+( lowerbound)?"
                              "( multipv \\d+)? nodes \\d+ nps \\d+ hashfull \\d+ time \\d+ pv .+";

bool IsScoreLine(const std::string& ALine) {
    return ALine.rfind("info depth ", 0) == 0 && ALine.find(" score ") != std::string::npos
        && ALine.find(" pv ") != std::string::npos;
}

int64_t Number(const std::string& ALine, const std::string& AKey) {
    const std::string Text = InfoField(ALine, AKey);
    return Text.empty() ? -1 : std::stoll(Text);
}

struct TCase {
    const char* Fault;
    std::string Commands; // ends with a search; its lines up to the bestmove are checked
    std::vector<std::string> Must; // each matched by at least one line
    std::vector<std::string> MustNot; // matched by no line
    // Further rules over the lines (nullptr for none).
    std::function<void(const TLines&)> Check;
};

void EveryScoreLineComplete(const TLines& ALines) {
    const std::regex Complete(ScoreLine);
    for (const std::string& Line : ALines) {
        if (IsScoreLine(Line)) {
            EXPECT_TRUE(std::regex_match(Line, Complete)) << Line;
        }
    }
}

} // namespace

TEST(AnalysisOutputTest, LinesThatGUIsCanUse) {
    const TCase Cases[] = {
        {"every score line carries nodes, nps, hashfull and time", "position startpos\ngo depth 7\n",
            {ScoreLine}, {},
            EveryScoreLineComplete},
        {"so does every multi-PV line",
            std::string("setoption name MultiPV value 3\n") + Middlegame + "go depth 7\n",
            {ScoreLine}, {},
            EveryScoreLineComplete},
        {"no multipv index above the setting",
            std::string("setoption name MultiPV value 3\n") + Middlegame + "go depth 9\n",
            {" multipv 3 "}, {" multipv ([4-9]|[1-9][0-9]+) "}, nullptr},
        {"multi-PV lines come a block per iteration (and at most one more a second), in order",
            std::string("setoption name MultiPV value 8\n") + Middlegame + "go depth 8\n",
            {"^info depth 8 .* multipv 8 "}, {},
            [](const TLines& ALines) {
                int Expected = 1;
                int Blocks = 0;
                int64_t Time = 0;
                for (const std::string& Line : ALines) {
                    if (!IsScoreLine(Line) || Line.find(" lowerbound") != std::string::npos) continue;
                    EXPECT_EQ(Number(Line, "multipv"), Expected) << Line;
                    Expected = Expected == 8 ? 1 : Expected + 1;
                    Blocks += Expected == 2;
                    Time = Number(Line, "time");
                }
                EXPECT_EQ(Expected, 1) << "the last block is whole";
                EXPECT_LE(Blocks, 8 + Time / 1000 + 1);
            }},
        {"fail-high lines only after the first second",
            std::string(Middlegame) + "go depth 8\n", {ScoreLine}, {},
            [](const TLines& ALines) {
                for (const std::string& Line : ALines) {
                    if (Line.find(" lowerbound") != std::string::npos) {
                        EXPECT_GE(Number(Line, "time"), 1000) << Line;
                    }
                }
            }},
        {"every completed depth reports the multi-PV lines, the shallow ones too",
            std::string("setoption name MultiPV value 3\n") + Middlegame + "go depth 2\n",
            {"^info depth 1 .* multipv 1 ", "^info depth 1 .* multipv 2 ", "^info depth 1 .* multipv 3 ",
                "^info depth 2 .* multipv 1 ", "^info depth 2 .* multipv 2 ", "^info depth 2 .* multipv 3 "},
            {}, nullptr},
        {"the current line ends before a null move",
            std::string("setoption name UCI_ShowCurrLine value true\n") + Middlegame
                + "go movetime 2300\n",
            {"^info currline [a-h]"}, {"^info currline.* 0000"}, nullptr},
        {"no refutation of the move that is best",
            "setoption name UCI_ShowRefutations value true\nposition startpos\ngo movetime 1300\n",
            {"^info refutation "}, {},
            [](const TLines& ALines) {
                std::string Best;
                for (const std::string& Line : ALines) {
                    if (IsScoreLine(Line) && Line.find(" lowerbound") == std::string::npos)
                        Best = InfoField(Line, "pv");
                    if (Line.rfind("info refutation ", 0) == 0) {
                        EXPECT_NE(Line.substr(16, 4), Best) << Line;
                    }
                }
            }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Fault);
        TSession Session;
        const TLines Lines = Session.Search(Case.Commands);
        ASSERT_FALSE(Lines.empty());
        EXPECT_EQ(Lines.back().rfind("bestmove ", 0), 0u);
        for (const std::string& Pattern : Case.Must) {
            const std::regex Wanted(Pattern);
            EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(),
                [&Wanted](const std::string& L) { return std::regex_search(L, Wanted); }))
                << "no line matches " << Pattern;
        }
        for (const std::string& Pattern : Case.MustNot) {
            const std::regex Unwanted(Pattern);
            for (const std::string& Line : Lines)
                EXPECT_FALSE(std::regex_search(Line, Unwanted)) << Line;
        }
        if (Case.Check) Case.Check(Lines);
    }
}

// A GUI that sends "stop" and "isready" takes the next "bestmove" after "readyok" as the answer
// to its next "go": the stopped search's bestmove comes first. An "isready" during a search
// that nobody stopped is answered at once.
TEST(AnalysisOutputTest, ReadyOkFollowsTheBestMoveOfAStoppedSearch) {
    TSession Session;
    Session.Send("position startpos\n");
    const size_t Start = Session.Mark();
    Session.Send("go infinite\n");
    ASSERT_TRUE(Session.WaitForLine(Start, "info depth", 10));
    const size_t Running = Session.Mark();
    Session.Send("isready\n");
    const TLines WhileRunning = Session.Since(Running);
    EXPECT_EQ(TSession::Count(WhileRunning, "readyok"), 1u);
    EXPECT_EQ(TSession::Count(WhileRunning, "bestmove"), 0u);

    const size_t Stopped = Session.Mark();
    Session.Send("stop\nisready\n");
    const TLines Lines = Session.Since(Stopped);
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(Lines.back(), "readyok");
    EXPECT_EQ(Lines[Lines.size() - 2].rfind("bestmove ", 0), 0u);
}
