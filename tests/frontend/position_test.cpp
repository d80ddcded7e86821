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

// Runs the commands on a real engine front end; the lines written after the banner.
struct TSession {
    TCapturedOutput Output;
    TUCI Engine {Output.Handle()};

    // Each line of ACommands goes through the command dispatch as the loop would pass it.
    TLines Run(const std::string& ACommands) {
        const size_t Before = Output.Lines().size();
        size_t Start = 0;
        while (Start < ACommands.size()) {
            const size_t End = ACommands.find('\n', Start);
            Engine.HandleLine(std::string_view(ACommands).substr(Start, End - Start));
            Start = End == std::string::npos ? ACommands.size() : End + 1;
        }
        TLines Lines = Output.Lines();
        return TLines(Lines.begin() + Before, Lines.end());
    }
    TChessBoard& Board() { return Engine.ThreadPool().Board(); }
};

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
