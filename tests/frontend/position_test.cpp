// The game board through the command loop: position, go perft, copyfen and copyhash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/movetable.h"
#include "frontend/uci.h"
#include "frontend/uci_test_support.h"

namespace {

using TLines = std::vector<std::string>;

class PositionCommandTest : public ::testing::Test {
protected:
    void TearDown() override { TChessBoard Reset(true); }
};

TEST_F(PositionCommandTest, MovesArePlayedAndRemembered) {
    TSession Session;
    EXPECT_EQ(Session.Run("position startpos moves e2e4 e7e5 g1f3\n"), TLines {});
    EXPECT_EQ(
        Session.Board().GetFEN(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1");
    EXPECT_EQ(MoveTable[Session.Engine.ThreadPool().PreviousMove()].uciString, "g1f3");
    EXPECT_EQ(MoveTable[Session.Engine.ThreadPool().PreviousMove2()].uciString, "e7e5");
    EXPECT_TRUE(Session.Board().Integrity());

    // The FEN tokens reach the board with single spaces; an upper-case promotion letter works.
    Session.Run("position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8N\n");
    EXPECT_EQ(Session.Board().GetFEN(), "1N2k3/8/8/8/8/8/8/4K3 b - - 0");
    EXPECT_EQ(MoveTable[Session.Engine.ThreadPool().PreviousMove()].uciString, "b7b8n");
    EXPECT_EQ(Session.Engine.ThreadPool().PreviousMove2(), NoMove);
}

TEST_F(PositionCommandTest, Chess960FollowsTheCastlingSetup) {
    TSession Session;
    TThreadPool& Pool = Session.Engine.ThreadPool();
    // The notation follows each position's setup; the option stays as the GUI set it.
    Session.Run("position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9\n");
    EXPECT_FALSE(Pool.Chess960());
    EXPECT_TRUE(Pool.Chess960Notation());
    Session.Run("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
    EXPECT_FALSE(Pool.Chess960Notation());
    // A Chess960 GUI whose game starts from the standard setup keeps its notation.
    Session.Run("setoption name UCI_Chess960 value true\nposition startpos\n");
    EXPECT_TRUE(Pool.Chess960());
    EXPECT_TRUE(Pool.Chess960Notation());
    // King-takes-rook castling is read in Chess960 positions.
    Session.Run("position fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1 moves b1a1\n");
    EXPECT_EQ(Session.Board().GetFEN(), "rk5r/8/8/8/8/8/8/2KR3R b ha - 1");
}

// Castling leaves the engine as the king's two-square step, or as king-takes-rook when the GUI
// asked for Chess960 or the setup is a Chess960 one; either form is read. The option itself
// stays as the GUI set it, whatever the positions.
TEST_F(PositionCommandTest, CastlingIsWrittenInTheNotationOfTheGame) {
    struct TCase {
        bool Chess960;
        std::string Position;
        const char* Castling; // the only move "go searchmoves" allows
        const char* Written;
    };
    const std::string Italian = "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
    const std::string StandardRooks = "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const std::string Chess960Rooks = "fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1";
    const TCase Cases[] = {
        {false, Italian + "e1h1 f8c5 d2d3", "e8h8", "e8g8"},
        {false, StandardRooks, "e1c1", "e1c1"},
        {false, StandardRooks, "e1a1", "e1c1"},
        {false, Chess960Rooks, "b1h1", "b1h1"},
        {false, Chess960Rooks, "b1a1", "b1a1"},
        {true, Italian + "e1g1 f8c5 d2d3", "e8g8", "e8h8"},
        {true, StandardRooks, "e1g1", "e1h1"},
        {true, StandardRooks, "e1c1", "e1a1"},
        {true, Chess960Rooks, "b1h1", "b1h1"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE((Case.Chess960 ? "UCI_Chess960 " : "") + Case.Position);
        TSession Session;
        if (Case.Chess960) Session.Run("setoption name UCI_Chess960 value true");
        EXPECT_EQ(Session.Run("position " + Case.Position), TLines {});
        const TLines Lines
            = Session.Search(std::string("go searchmoves ") + Case.Castling + " depth 2");
        ASSERT_GE(Lines.size(), 2u);
        EXPECT_EQ(BestMoveOf(Lines.back()), Case.Written);
        // The principal variation uses the same notation.
        const std::string& Info = Lines[Lines.size() - 2];
        EXPECT_NE(Info.find(std::string(" pv ") + Case.Written + " "), std::string::npos) << Info;
        // A text that is no boolean leaves the option and confirms it unchanged.
        EXPECT_EQ(Session.Run("setoption name UCI_Chess960 value ?"),
            TLines {std::string("info string Chess960 game is set to ")
                + (Case.Chess960 ? "True" : "False")});
    }
}

TEST_F(PositionCommandTest, AnIllegalMoveStopsThePositionWithAReport) {
    TSession Session;
    const TLines Report = Session.Run("position startpos moves e2e4 e7e5 e2e5 g1f3\n");
    EXPECT_EQ(Report,
        (TLines {
            "info string Last command: position startpos moves e2e4 e7e5 e2e5 g1f3",
            "info string Illegal move in position command: e2e5",
            "info string Illegal move length: 4",
            "info string Illegal move index: 0",
            "info string Move String: #101, #50, #101, #53",
            "info string FEN: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0",
            "info string Position is valid: True",
        }));
    EXPECT_EQ(MoveTable[Session.Engine.ThreadPool().PreviousMove()].uciString, "e7e5");
    // A move that converts but is not legal here is reported with its index.
    const TLines Second = Session.Run("position startpos moves e2e5\n");
    ASSERT_EQ(Second.size(), 7u);
    EXPECT_NE(Second[3], "info string Illegal move index: 0");
    // Characters outside a-h and 1-8, and text beyond ASCII, are listed by their codes.
    const TLines Third = Session.Run("position startpos moves \xc3\xa9"
                                     "2e4\n");
    ASSERT_EQ(Third.size(), 7u);
    EXPECT_EQ(Third[2], "info string Illegal move length: 4");
    EXPECT_EQ(Third[4], "info string Move String: #233, #50, #101, #52");
}

TEST_F(PositionCommandTest, GoPerftDividesTheGamePosition) {
    TSession Session;
    Session.Run("position startpos moves e2e4\n");
    const TLines Lines = Session.Run("go perft 2\n");
    ASSERT_EQ(Lines.size(), 22u);
    EXPECT_EQ(Lines[0].substr(0, 11), "a7a6: 30 = ");
    EXPECT_EQ(Lines[20], "");
    EXPECT_EQ(Lines[21].substr(0, 18), "Nodes: 600, Time: ");
    // Depth 0 counts one ply; a later limit makes it no perft; too deep is an error.
    EXPECT_EQ(Session.Run("go perft 0\n").back().substr(0, 10), "Nodes: 20,");
    // A later limit makes it a search, which ends with its bestmove.
    Session.Run("go perft 2 depth 3\n");
    Session.Engine.ThreadPool().WaitForSearch();
    EXPECT_EQ(Session.Output.Lines().back().substr(0, 9), "bestmove ");
    EXPECT_EQ(Session.Run("go perft 21\n"),
        (TLines {"info string error processing command \"go perft 21\": perft depth 21 "
                 "is outside 1 to 20"}));
    // Perft uses a board of its own: the game board is unchanged.
    EXPECT_EQ(Session.Board().GetFEN(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0");
}

TEST_F(PositionCommandTest, CopyCommandsWriteTheirText) {
    TSession Session;
    Session.Run("position startpos\n");
    EXPECT_EQ(Session.Run("copyfen\ncopyhash\n"),
        (TLines {"info string rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",
            "info string " + std::to_string(0x463B96181691FC9Cull)}));
}

} // namespace
