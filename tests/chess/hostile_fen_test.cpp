// FENs no game can reach: the ones the move generator cannot work with are refused and leave the
// previous position; odd ones it can work with are read and played without harm.
#include <gtest/gtest.h>

#include <string>

#include "chess/board.h"
#include "chess/movelist.h"

namespace {

class HostileFenTest : public ::testing::Test {
protected:
    void TearDown() override { TChessBoard Reset(true); }
};

constexpr const char* Previous = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 7";

TEST_F(HostileFenTest, UnplayablePositionsLeaveThePreviousOne) {
    const struct {
        const char* Name;
        const char* FEN;
    } Cases[] = {
        {"no kings", "8/8/8/3q4/8/8/8/8 w - - 0 1"},
        {"no black king", "8/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"two white kings", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1"},
        {"a row of kings", "KKKKKKKK/8/8/8/8/8/8/kkkkkkkk w - - 0 1"},
        {"white pawn on the first rank", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1"},
        {"white pawn on the eighth rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"black pawn on the first rank", "4k3/8/8/8/8/8/8/p3K3 b - - 0 1"},
        {"black pawn on the eighth rank", "p3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"nine pawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1"},
        {"eight queens a side", "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1"},
        {"more moves than a list holds", "3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/3Q4/1Q4Q1/k3K3 w - - 0 1"},
        {"promoted pieces beside eight pawns", "4k3/8/8/8/8/8/PPPPPPPP/NNNQK3 w - - 0 1"},
        {"three rooks and eight pawns", "4k3/8/8/8/8/8/PPPPPPPP/RR2K2R w - - 0 1"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TChessBoard Board(false);
        Board.SetFEN(Previous);
        const uint64_t Key = Board.Hash();
        TMoveList Before;
        Board.GenerateMoves(Before);
        Board.SetFEN(Case.FEN);
        // Read back from its text, as for a malformed placement: the half-move clock survives.
        EXPECT_EQ(Board.GetFEN(), "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 7");
        EXPECT_EQ(Board.Hash(), Key);
        EXPECT_TRUE(Board.Integrity());
        TMoveList Moves;
        Board.GenerateMoves(Moves);
        EXPECT_EQ(Moves.Count, Before.Count);

        // A board that never held a position keeps holding none.
        TChessBoard Empty(false);
        Empty.SetFEN(Case.FEN);
        EXPECT_EQ(Empty.GetFEN(), "8/8/8/8/8/8/8/8 w - - 0");
    }
}

// Letters of the two colours that pull the one shared setup apart keep only the rights whose king
// and rook still stand where the setup says, each rook on its own side of the king; what is
// written reads back to the same text.
TEST_F(HostileFenTest, ClashingCastlingLettersKeepOnlyHonourableRights) {
    const struct {
        const char* FEN;
        const char* Written;
    } Cases[] = {
        // White's K moves the king-side rook to the f-file, the left of Black's king on g8.
        {"5rkr/8/8/8/8/8/8/R2K1R2 w kKq - 0 1", "5rkr/8/8/8/8/8/8/R2K1R2 w f - 0"},
        // White's Q moves the queen-side rook to the f-file, the right of Black's king on c8.
        {"r1k2r2/8/8/8/8/8/8/5RK1 w qQk - 0 1", "r1k2r2/8/8/8/8/8/8/5RK1 w f - 0"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.FEN);
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        EXPECT_EQ(Board.GetFEN(), Case.Written);
        EXPECT_TRUE(Board.Integrity());
        TChessBoard Again(false);
        Again.SetFEN(Board.GetFEN());
        EXPECT_EQ(Again.GetFEN(), Case.Written);
        EXPECT_EQ(Again.Hash(), Board.Hash());
    }
}

// Every legal move made and taken back leaves the board whole; the lists stay within capacity.
TEST_F(HostileFenTest, OddPositionsArePlayable) {
    const struct {
        const char* Name;
        const char* FEN;
        int Moves; // -1: not checked
    } Cases[] = {
        {"the richest position known", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 218},
        {"castling letters without rooks or kings at home", "8/4k3/8/8/8/8/3K4/8 w KQkqAHah - 0 1",
            -1},
        {"castling letters for rooks on other ranks", "4k3/r6r/8/8/8/8/R6R/4K3 w KQkqBG - 0 1", -1},
        {"en-passant square on the fourth rank", "4k3/8/8/8/3pP3/8/8/4K3 w - e4 0 1", -1},
        {"en-passant square on the first rank", "4k3/8/8/8/8/8/8/4K3 b - e1 0 1", -1},
        {"en-passant field of junk", "4k3/8/8/3pP3/8/8/8/4K3 w - z9z 0 1", -1},
        {"huge clock", "4k3/8/8/8/8/8/8/4K2R w K - 99999999999999999999999 99999999999", -1},
        {"negative clock", "4k3/8/8/8/8/8/8/4K2R w K - -1 -1", -1},
        {"clock of a hundred and more", "4k3/8/8/8/8/8/8/R3K3 w Q - 255 1", -1},
        {"castling letters that clash", "5rkr/8/8/8/8/8/8/R2K1R2 b kKq - 0 1", -1},
        {"short placement", "4k3/8/8/4K3 w - - 0 1", -1},
        {"triple check", "4k3/8/8/8/1b6/8/4r3/2n1K3 w - - 0 1", -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TChessBoard Board(true);
        Board.SetFEN(Case.FEN);
        const std::string Before = Board.GetFEN();
        // Read, not refused (another board here would reset the shared castling records).
        ASSERT_NE(Before, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0");
        EXPECT_TRUE(Board.Integrity());
        TMoveList Moves;
        Board.GenerateMoves(Moves);
        ASSERT_LE(Moves.Count, MoveListCapacity);
        if (Case.Moves >= 0) {
            EXPECT_EQ(Moves.Count, Case.Moves);
        }
        EXPECT_EQ(Board.CountMoves(), Moves.Count);
        for (int i = 0; i < Moves.Count; ++i) {
            TUnmakeMove Undo;
            Board.MakeMove(Moves.Move[i], Undo);
            EXPECT_TRUE(Board.Integrity()) << i;
            TMoveList Replies;
            Board.GenerateMoves(Replies);
            EXPECT_LE(Replies.Count, MoveListCapacity);
            (void)Board.IsRepetitionDraw();
            Board.UnMakeMove(Undo);
        }
        EXPECT_EQ(Board.GetFEN(), Before);
    }
}

} // namespace
