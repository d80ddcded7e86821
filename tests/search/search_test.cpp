// The search seen through its UCI lines: mates, draws, the end cases of the root search, the
// layout and sequence of the reports, and determinism.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "chess/board.h"
#include "search/engine_session.h"
#include "search/info.h"
#include "search/search.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    // Positions set up here rewrite the shared castling records; later tests start from the
    // standard setup again.
    void TearDown() override { TChessBoard Reset(true); }
};

// Info lines that carry a score (best lines, fail-high lines, multi-PV lines, the last result).
TLines ScoreLines(const TLines& ALines) {
    TLines Result;
    for (const std::string& Line : ALines)
        if (Line.rfind("info depth ", 0) == 0 && Line.find(" score ") != std::string::npos)
            Result.push_back(Line);
    return Result;
}

} // namespace

TEST(FormatScoreTest, MateScoresCountMovesFromTheSideToMove) {
    struct TCase {
        int32_t Score;
        const char* Text;
    };
    const TCase Cases[] = {
        {32766, "mate 1"}, {32765, "mate 2"}, {32762, "mate 3"}, {32512, "mate 128"},
        {-32765, "mate -1"}, {-32763, "mate -2"}, {-32512, "mate -127"},
        {250, "cp 250"}, {0, "cp 0"}, {-32511, "cp -32511"}, {32511, "cp 32511"},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(FormatScore(Case.Score), Case.Text);
}

TEST_F(SearchTest, MatesAreFoundAndReportedInMoves) {
    struct TCase {
        const char* FEN;
        int Depth;
        const char* Score;
        const char* BestMove;
        bool Chess960;
    };
    const TCase Cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "mate 1", "a1a8", false},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, "mate 1", "a8a1", false},
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 3, "mate 2", "g3g6", false},
        {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 3, "mate 2", "c6c4", false},
        {"r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1", 5, "mate 3", "f3f8", false},
        {"r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1", 5, "mate 3", "h3h2",
            false},
        // Chess960: castling (king f1, rook h1) mates, written king takes rook.
        {"4rkr1/4p1p1/8/8/8/8/8/5K1R w H - 0 1", 3, "mate 1", "f1h1", true},
        // Every move of Black's is mated at once.
        {"k7/2Q5/1K6/8/8/8/7p/8 b - - 0 1", 3, "mate -1", "h2h1q", false},
    };
    for (const TCase& Case : Cases) {
        TSession Session;
        const TLines Lines = Session.Search(std::string("position fen ") + Case.FEN + "\ngo depth "
            + std::to_string(Case.Depth) + "\n");
        ASSERT_GE(Lines.size(), 2u) << Case.FEN;
        const std::string& Last = Lines[Lines.size() - 2];
        EXPECT_NE(Last.find(std::string(" score ") + Case.Score + " "), std::string::npos) << Last;
        EXPECT_EQ(Lines.back().substr(0, 9 + std::string(Case.BestMove).size()),
            std::string("bestmove ") + Case.BestMove)
            << Case.FEN;
    }
}

TEST_F(SearchTest, APositionWithoutMovesAnswersAtOnce) {
    struct TCase {
        const char* FEN;
        const char* Info;
    };
    const TCase Cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "info depth 0 score mate 0"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},
    };
    for (const TCase& Case : Cases) {
        TSession Session;
        EXPECT_EQ(Session.Search(std::string("position fen ") + Case.FEN + "\ngo depth 5\n"),
            (TLines {Case.Info, "bestmove 0000"}));
        // An unlimited search still waits for the GUI's stop.
        const size_t Mark = Session.Mark();
        Session.Send("go infinite\n");
        EXPECT_FALSE(Session.WaitForLine(Mark, "bestmove", 0.2));
        Session.Send("stop\n");
        Session.Engine.ThreadPool().WaitForSearch();
        EXPECT_EQ(Session.Since(Mark), (TLines {Case.Info, "bestmove 0000"}));
    }
}

TEST_F(SearchTest, ASingleLegalMoveIsPlayedWithAnyNumberOfLines) {
    for (const char* MultiPV : {"1", "3"}) {
        TSession Session;
        const TLines Lines = Session.Search(std::string("setoption name MultiPV value ") + MultiPV
            + "\nposition fen k7/8/8/8/8/8/1r6/K7 w - - 0 1\ngo depth 8\n");
        EXPECT_EQ(Lines.back().substr(0, 13), "bestmove a1b2") << MultiPV;
        for (const std::string& Line : ScoreLines(Lines))
            EXPECT_EQ(InfoField(Line, "multipv"), std::string(MultiPV) == "1" ? "" : "1") << Line;
    }
}

TEST_F(SearchTest, MultiPVReportsTheBestLinesInOrder) {
    TSession Session;
    const TLines Lines
        = Session.Search("setoption name MultiPV value 3\nposition startpos\ngo depth 6\n");
    // The last block of the final iteration: lines 1, 2 and 3 with falling scores.
    std::vector<std::string> Last(4);
    for (const std::string& Line : ScoreLines(Lines))
        if (InfoField(Line, "depth") == "6" && Line.find(" lowerbound") == std::string::npos) {
            const std::string K = InfoField(Line, "multipv");
            if (K == "1" || K == "2" || K == "3") Last[size_t(std::stoi(K))] = Line;
        }
    int Previous = 32767;
    std::vector<std::string> FirstMoves;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_FALSE(Last[size_t(k)].empty()) << k;
        const int Score = std::stoi(InfoField(Last[size_t(k)], "cp"));
        EXPECT_LE(Score, Previous);
        Previous = Score;
        FirstMoves.push_back(InfoField(Last[size_t(k)], "pv"));
    }
    EXPECT_NE(FirstMoves[0], FirstMoves[1]);
    EXPECT_NE(FirstMoves[1], FirstMoves[2]);
    EXPECT_NE(FirstMoves[0], FirstMoves[2]);
    // The move played is the first move of the last "multipv 1" line.
    std::string LastFirst;
    for (const std::string& Line : ScoreLines(Lines))
        if (InfoField(Line, "multipv") == "1") LastFirst = Line;
    EXPECT_EQ(Lines.back().substr(9, 4), InfoField(LastFirst, "pv"));
}

TEST_F(SearchTest, ReportsHaveThePVLastAndFollowTheDepthRules) {
    TSession Session;
    const TLines Lines = Session.Search("position startpos\ngo depth 3\n");
    const std::regex Move("[a-h][1-8][a-h][1-8][nbrq]?");
    for (const std::string& Line : Lines) {
        const size_t PV = Line.find(" pv ");
        if (PV == std::string::npos) continue;
        // Everything after "pv" is a move: GUIs read the line to its end as the variation.
        std::istringstream Moves(Line.substr(PV + 4));
        std::string Token;
        while (Moves >> Token) EXPECT_TRUE(std::regex_match(Token, Move)) << Line;
    }
    // No best line for depths 1 and 2; at depth 3 only a new best move is shown; the final
    // line comes whatever the depth, and it is the last line before bestmove.
    const TLines Scores = ScoreLines(Lines);
    ASSERT_FALSE(Scores.empty());
    for (const std::string& Line : Scores) EXPECT_EQ(InfoField(Line, "depth"), "3") << Line;
    EXPECT_EQ(Lines[Lines.size() - 2], Scores.back());
    EXPECT_EQ(Lines.back().rfind("bestmove " + InfoField(Scores.back(), "pv"), 0), 0u);
}

TEST_F(SearchTest, AnEqualMateLineIsNotRepeated) {
    TSession Session;
    const TLines Lines = Session.Search("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo depth 12\n");
    // Depths 4 to 12 find the same mate with the same line: shown once, then the final line.
    TLines Best;
    for (const std::string& Line : ScoreLines(Lines))
        if (Line.find(" lowerbound") == std::string::npos) Best.push_back(Line);
    ASSERT_EQ(Best.size(), 2u);
    EXPECT_EQ(WithoutClock(Best.front()),
        "info depth 4 seldepth 0 score mate 1 nodes " + InfoField(Best.front(), "nodes")
            + " hashfull " + InfoField(Best.front(), "hashfull") + " pv a1a8");
    EXPECT_EQ(InfoField(Best.back(), "depth"), "12");
}

TEST_F(SearchTest, AStoppedSearchStillShowsAScoreAndTheMovePlayed) {
    // With MultiPV the move played is the last "multipv 1" line's; the block may follow it.
    for (const char* PVCount : {"1", "3"}) {
        SCOPED_TRACE(PVCount);
        TSession Session;
        Session.Send(std::string("setoption name MultiPV value ") + PVCount + "\nposition startpos\n");
        const size_t Mark = Session.Mark();
        Session.Send("go infinite\nstop\n");
        Session.Engine.ThreadPool().WaitForSearch();
        const TLines Lines = Session.Since(Mark);
        ASSERT_GE(Lines.size(), 2u);
        const std::string Move = Lines.back().substr(9, 4);
        std::string Last;
        for (const std::string& Line : ScoreLines(Lines))
            if (InfoField(Line, "multipv") == (PVCount[0] == '1' ? "" : "1")) Last = Line;
        EXPECT_EQ(InfoField(Last, "pv"), Move) << Last;
        if (PVCount[0] == '1') {
            EXPECT_EQ(Lines[Lines.size() - 2], Last);
        }
    }
}

TEST_F(SearchTest, ANodeLimitHoldsWhenQuiescenceTakesMostOfTheNodes) {
    // A middlegame full of exchanges, where quiescence nodes outnumber the main-search ones:
    // the limit (like "stop" and the clock) is looked at every 4,096 nodes of either kind, so
    // the search ends less than two such intervals past it. Looked at only between main-search
    // nodes, it ran about 15,000 nodes over here.
    TSession Session;
    const uint64_t Limit = 60000;
    Session.Search("position fen r2q1rk1/1b1nbppp/p2ppn2/1p6/3NPP2/1BN1B3/PPPQ2PP/R4RK1 w - - 0 1\n"
                   "go nodes " + std::to_string(Limit) + "\n");
    const uint64_t Nodes = Session.Engine.ThreadPool().GetNodes();
    EXPECT_GE(Nodes, Limit);
    EXPECT_LE(Nodes, Limit + 2 * 4096);
}

TEST_F(SearchTest, OneThreadSearchesTheSameTreeEveryTime) {
    const std::string Commands = "ucinewgame\nposition fen "
                                 "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq - 0 6"
                                 "\ngo depth 9\n";
    // Time-dependent fields aside, the two searches write the same lines.
    const auto Stable = [](const TLines& ALines) {
        TLines Result;
        for (const std::string& Line : ALines)
            if (Line.rfind("info time", 0) != 0 && Line.find("currmove") == std::string::npos)
                Result.push_back(WithoutClock(Line));
        return Result;
    };
    TSession Session;
    const TLines First = Stable(Session.Search(Commands));
    const TLines Second = Stable(Session.Search(Commands));
    EXPECT_EQ(First, Second);
    EXPECT_GT(ScoreLines(First).size(), 2u);
}

TEST_F(SearchTest, AQueenEndingSearchesToDepthSeventyWithinThePlyRecords) {
    // Iterations go far deeper than the game lasts; extensions and quiescence must stay inside
    // the ply records (the sanitizer builds catch a step outside).
    TSession Session;
    const TLines Lines = Session.Search("position fen 8/8/8/8/8/5k2/8/4K2q b - - 0 1\ngo depth 70\n");
    const TLines Scores = ScoreLines(Lines);
    ASSERT_FALSE(Scores.empty());
    EXPECT_EQ(InfoField(Scores.back(), "depth"), "70");
    EXPECT_EQ(InfoField(Scores.back(), "mate"), "3");
}

TEST_F(SearchTest, CurrentLineAndRefutationsComeOnRequestAfterTheDelay) {
    // The current line ends before a null move: no "0000" in it.
    const std::regex CurrLine("info currline( [a-h][1-8][a-h][1-8][nbrq]?)*");
    const std::regex Refutation("info refutation [a-h][1-8][a-h][1-8]( [a-h][1-8][a-h][1-8][nbrq]?)?");
    const std::regex CurrMove("info depth \\d+ seldepth \\d+ currmovenumber \\d+ currmove [a-h][1-8][a-h][1-8]");
    for (const bool Shown : {true, false}) {
        TSession Session;
        const std::string Value = Shown ? "true" : "false";
        const TLines Lines = Session.Search("setoption name UCI_ShowCurrLine value " + Value
            + "\nsetoption name UCI_ShowRefutations value " + Value
            + "\nposition startpos\ngo movetime 1300\n");
        size_t CurrLines = 0, Refutations = 0, CurrMoves = 0;
        for (const std::string& Line : Lines) {
            CurrLines += std::regex_match(Line, CurrLine);
            Refutations += std::regex_match(Line, Refutation);
            CurrMoves += std::regex_match(Line, CurrMove);
        }
        EXPECT_EQ(CurrLines > 0, Shown) << Shown;
        EXPECT_EQ(Refutations > 0, Shown) << Shown;
        // The current root move is shown in both cases, but only after the first 300 ms.
        EXPECT_GT(CurrMoves, 0u);
        EXPECT_EQ(TSession::Count(Lines, "info currline"), CurrLines);
        EXPECT_EQ(TSession::Count(Lines, "info refutation"), Refutations);
    }
}
