// The analysis commands and options through the command loop: Clear Hash, d, eval, flip and
// UCI_ShowWDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "chess/playout_positions.h"
#include "frontend/uci_test_support.h"
#include "search/history.h"
#include "search/score.h"
#include "search/wdl.h"

namespace {

using TLines = std::vector<std::string>;

// The text after APrefix of the first line starting with it; "<none>" when no line does.
std::string Field(const TLines& ALines, const std::string& APrefix) {
    for (const std::string& Line : ALines)
        if (Line.compare(0, APrefix.size(), APrefix) == 0) return Line.substr(APrefix.size());
    return "<none>";
}

std::vector<std::string> Words(const std::string& AText) {
    std::istringstream Stream(AText);
    std::vector<std::string> Result;
    for (std::string Word; Stream >> Word;) Result.push_back(Word);
    return Result;
}

bool TableIsEmpty(TUCI& AEngine) {
    const THashTable& Table = AEngine.ThreadPool().HashTable();
    for (uint64_t Slot = 0; Slot < Table.SlotCount(); ++Slot) {
        const TEntry Entry = Table.ReadSlot(Slot);
        if (Entry.Move != 0 || Entry.Depth != 0 || Entry.Value != 0 || Entry.KeyXorData != 0)
            return false;
    }
    return true;
}

bool HistoryIsEmpty(TUCI& AEngine) {
    const TChessHistory& History = AEngine.ThreadPool().MasterThread().Search().History();
    return std::all_of(std::begin(History.History), std::end(History.History),
        [](int32_t AValue) { return AValue == 0; });
}

// Sends ASetup, then "go infinite"; returns the output mark from before the search.
size_t StartLongSearch(TSession& ASession, const std::string& ASetup) {
    ASession.Send(ASetup);
    const size_t Mark = ASession.Mark();
    ASession.Send("go infinite");
    return Mark;
}

// The two numbers at the end of an eval row: White's view and the side to move's.
std::pair<int, int> EvalRow(const TLines& ALines, const std::string& ALabel) {
    const std::vector<std::string> Row = Words(Field(ALines, ALabel));
    if (Row.size() < 2) return {INT32_MIN, INT32_MIN};
    return {std::stoi(Row[Row.size() - 2]), std::stoi(Row.back())};
}

} // namespace

// The button empties the table and the histories a search filled, with or without a value.
TEST(ClearHashTest, EmptiesTheTableAndTheHistories) {
    for (const char* Line : {"setoption name Clear Hash", "setoption name Clear Hash value",
             "setoption name clear hash value true"}) {
        SCOPED_TRACE(Line);
        TSession Session;
        Session.Send("setoption name Hash value 2");
        Session.Search("position startpos\ngo depth 6");
        ASSERT_FALSE(TableIsEmpty(Session.Engine));
        ASSERT_FALSE(HistoryIsEmpty(Session.Engine));
        EXPECT_EQ(Session.Run(Line), TLines {"info string Hash table and histories cleared"});
        EXPECT_TRUE(TableIsEmpty(Session.Engine));
        EXPECT_TRUE(HistoryIsEmpty(Session.Engine));
    }
}

// During a search the button first stops it: the search's answer comes before the confirmation,
// and nothing refills the table afterwards.
TEST(ClearHashTest, WaitsForTheSearchToEnd) {
    TSession Session;
    const size_t Mark = StartLongSearch(Session, "setoption name Hash value 2\nposition startpos");
    ASSERT_TRUE(Session.WaitForLine(Mark, "info depth 4", 30));
    const TLines Lines = Session.Run("setoption name Clear Hash");
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(Lines.back(), "info string Hash table and histories cleared");
    EXPECT_EQ(BestMoveOf(Lines[Lines.size() - 2]).size(), 4u) << Lines[Lines.size() - 2];
    EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove "), 1u);
    EXPECT_TRUE(TableIsEmpty(Session.Engine));
}

// "d" for every position of the key file: its key is the Polyglot key, and its six-field FEN
// set up again with "position fen" gives the same FEN and key.
TEST(ShowBoardTest, KeyIsPolyglotAndTheFenRoundTrips) {
    const std::vector<TKeyCase> Cases = PolyglotKeyCases();
    for (const TKeyCase& Case : Cases) {
        SCOPED_TRACE(Case.Position);
        TSession Session;
        const TLines Board = Session.Run("position " + Case.Position + "\nd");
        const std::string Key = Field(Board, "Key: ");
        ASSERT_EQ(Key.size(), 16u) << Key;
        EXPECT_EQ(std::stoull(Key, nullptr, 16), Case.Key);
        const std::string FEN = Field(Board, "Fen: ");
        EXPECT_EQ(Words(FEN).size(), 6u) << FEN;
        const TLines Again = Session.Run("position fen " + FEN + "\nd");
        EXPECT_EQ(Field(Again, "Fen: "), FEN);
        EXPECT_EQ(Field(Again, "Key: "), Field(Board, "Key: "));
    }
    EXPECT_GE(Cases.size(), 19u);
}

TEST(ShowBoardTest, MoveNumberDiagramAndCheckers) {
    struct TCase {
        const char* Position;
        const char* FEN;
        const char* Checkers;
    };
    const TCase Cases[] = {
        {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
        {"startpos moves e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 h5f7",
            "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", " f7"},
        // The move number of the FEN counts on after each Black move; no number reads as 1.
        {"fen 4k3/8/8/8/8/8/4r3/4K3 w - - 3 42 moves e1f1 e2e1 f1e1",
            "4k3/8/8/8/8/8/8/4K3 b - - 0 43", ""},
        {"fen 4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", ""},
        // Double check: a knight and a rook.
        {"fen 4k3/8/3N4/8/8/8/8/4RK2 b - - 0 30", "4k3/8/3N4/8/8/8/8/4RK2 b - - 0 30", " e1 d6"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Position);
        TSession Session;
        const TLines Lines = Session.Run(std::string("position ") + Case.Position + "\nd");
        EXPECT_EQ(Field(Lines, "Fen: "), Case.FEN);
        EXPECT_EQ(Field(Lines, "Checkers:"), Case.Checkers);
    }
    TSession Session;
    const TLines Lines = Session.Run("position startpos moves e2e4\nd");
    ASSERT_GE(Lines.size(), 18u);
    EXPECT_EQ(Lines[1], " | r | n | b | q | k | b | n | r | 8");
    EXPECT_EQ(Lines[9], " |   |   |   |   | P |   |   |   | 4");
    EXPECT_EQ(Lines[13], " | P | P | P | P |   | P | P | P | 2");
    EXPECT_EQ(Lines[17], "   a   b   c   d   e   f   g   h");
}

// "eval" of a position and of its flip agree from the side to move's view, and its blend is the
// search's static evaluation.
TEST(EvalTest, FlipAgreesFromTheSideToMove) {
    const char* Positions[] = {
        "startpos",
        "startpos moves e2e4 d7d5 e4d5 d8d5",
        "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "fen 4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",
        "fen 6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1",
    };
    for (const char* Position : Positions) {
        SCOPED_TRACE(Position);
        TSession Session;
        const TLines Before = Session.Run(std::string("position ") + Position + "\neval");
        const int32_t Static = Session.Board().Evaluation();
        const TLines After = Session.Run("flip\neval");
        ASSERT_EQ(Before.size(), 5u);
        ASSERT_EQ(After.size(), 5u);
        EXPECT_EQ(Field(Before, "Stage "), Field(After, "Stage "));
        for (const char* Row : {"Middle game", "End game", "Blend"}) {
            SCOPED_TRACE(Row);
            const auto [White, ToMove] = EvalRow(Before, Row);
            const auto [FlippedWhite, FlippedToMove] = EvalRow(After, Row);
            EXPECT_EQ(FlippedToMove, ToMove);
            EXPECT_EQ(FlippedWhite, -White);
        }
        EXPECT_EQ(EvalRow(Before, "Blend").second, Static);
        EXPECT_EQ(Session.Board().Evaluation(), Static);
    }
}

// "d" and "eval" answer during a search; "flip" waits for it to end first.
TEST(ShowBoardTest, AnswersDuringASearchAndFlipWaits) {
    TSession Session;
    const size_t Mark = StartLongSearch(Session, "position startpos");
    ASSERT_TRUE(Session.WaitForLine(Mark, "info depth 4", 30));
    EXPECT_EQ(Field(Session.Run("d"), "Fen: "), std::string(StartPositionFEN) + " 0 1");
    EXPECT_EQ(EvalRow(Session.Run("eval"), "Blend").second, 0);
    EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove "), 0u);
    Session.Send("flip");
    EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove "), 1u);
    EXPECT_EQ(Field(Session.Run("d"), "Fen: "),
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
}

// The chances of a score: per mille summing to 1000, the win rising and the loss falling with
// the score, mates and known results exact.
TEST(WDLTest, ChancesAreWellFormedAndFollowTheScore) {
    for (const int Material : {0, 17, 40, 58, 78, 100}) {
        SCOPED_TRACE(Material);
        TWDL Previous = ScoreToWDL(-MateBound + 1, Material);
        for (int32_t Score = -MateBound + 1; Score < MateBound; Score += 7) {
            const TWDL WDL = ScoreToWDL(Score, Material);
            ASSERT_GE(WDL.Win, 0) << Score;
            ASSERT_GE(WDL.Draw, 0) << Score;
            ASSERT_GE(WDL.Loss, 0) << Score;
            ASSERT_EQ(WDL.Win + WDL.Draw + WDL.Loss, 1000) << Score;
            ASSERT_GE(WDL.Win, Previous.Win) << Score;
            ASSERT_LE(WDL.Loss, Previous.Loss) << Score;
            // The side ahead never has the smaller chance.
            if (Score > 0) {
                ASSERT_GE(WDL.Win, WDL.Loss) << Score;
            } else if (Score < 0) {
                ASSERT_LE(WDL.Win, WDL.Loss) << Score;
            }
            const TWDL Mirror = ScoreToWDL(-Score, Material);
            ASSERT_EQ(Mirror.Win, WDL.Loss) << Score;
            Previous = WDL;
        }
        EXPECT_EQ(ScoreToWDL(MateScore - 1, Material), (TWDL {1000, 0, 0}));
        EXPECT_EQ(ScoreToWDL(MateBound, Material), (TWDL {1000, 0, 0}));
        EXPECT_EQ(ScoreToWDL(-MateBound, Material), (TWDL {0, 0, 1000}));
        EXPECT_EQ(ScoreToWDL(-MateScore + 2, Material), (TWDL {0, 0, 1000}));
        EXPECT_EQ(ScoreToWDL(35, Material, krWin), (TWDL {1000, 0, 0}));
        EXPECT_EQ(ScoreToWDL(-500, Material, krDraw), (TWDL {0, 1000, 0}));
        EXPECT_EQ(ScoreToWDL(0, Material, krLoss), (TWDL {0, 0, 1000}));
    }
}

// With UCI_ShowWDL every score line carries "wdl W D L" right after the score and its bound,
// matching the score; without it no line does.
TEST(WDLTest, ScoreLinesCarryTheChancesOnlyWhenAsked) {
    struct TCase {
        const char* Setup;
        const char* Go;
    };
    const TCase Cases[] = {
        {"position startpos", "go depth 6"},
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1", "go depth 5"},
        {"position fen 3q2k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", "go depth 5"},
        // Mate in one for the side to move, and mated in one.
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 4"},
        {"position fen 6k1/8/8/8/8/1r6/r7/7K w - - 0 1", "go depth 4"},
        {"setoption name MultiPV value 3\nposition startpos", "go depth 5"},
        // Stopped at once: the line before bestmove still has its chances.
        {"position startpos", "go nodes 1"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Setup) + " / " + Case.Go);
        for (const bool Show : {false, true}) {
            TSession Session;
            Session.Send(std::string(Case.Setup)
                + "\nsetoption name UCI_ShowWDL value " + (Show ? "true" : "false"));
            const int Material = MaterialCount(Session.Board());
            const TLines Lines = Session.Search(Case.Go);
            int Scored = 0;
            for (const std::string& Line : Lines) {
                const std::vector<std::string> Tokens = Words(Line);
                const auto Score = std::find(Tokens.begin(), Tokens.end(), "score");
                if (Score == Tokens.end()) continue;
                ++Scored;
                const auto WDL = std::find(Tokens.begin(), Tokens.end(), "wdl");
                if (!Show) {
                    EXPECT_EQ(WDL, Tokens.end()) << Line;
                    continue;
                }
                ASSERT_LE(Score + 3, Tokens.end()) << Line;
                const std::string Kind = Score[1];
                const int32_t Value = std::stoi(Score[2]);
                auto Expected = Score + 3;
                if (Expected != Tokens.end() && (*Expected == "lowerbound" || *Expected == "upperbound"))
                    ++Expected;
                ASSERT_EQ(Expected, WDL) << Line;
                ASSERT_LE(WDL + 4, Tokens.end()) << Line;
                const TWDL Shown {std::stoi(WDL[1]), std::stoi(WDL[2]), std::stoi(WDL[3])};
                EXPECT_EQ(Shown.Win + Shown.Draw + Shown.Loss, 1000) << Line;
                if (Kind == "mate")
                    EXPECT_EQ(Shown, (Value > 0 ? TWDL {1000, 0, 0} : TWDL {0, 0, 1000})) << Line;
                else
                    EXPECT_EQ(Shown, ScoreToWDL(Value, Material)) << Line;
            }
            EXPECT_GT(Scored, 0);
        }
    }
}
