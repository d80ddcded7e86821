// Static exchange evaluation: hand-worked exchanges, both forms, before and after the move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "playout_positions.h"

namespace {

// Value is the exact SEE result expected for Move in FEN.
struct TSeeCase {
    const char* Name;
    const char* FEN;
    const char* Move;
    int Value;
};

// Values follow piece worth, worked through the exchange. For example, queen takes a pawn defended
// by a pawn: +100 for the pawn, then -900 when the queen is retaken, giving -800. Promotion by
// capture on a8 wins the rook (500) and turns the pawn into a queen (+800), giving 1300. When a
// knight can retake, the queen is lost again, 1300 - 900 = 400.
const TSeeCase SeeCases[] = {
    {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 300},
    {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -800},
    {"rook takes a rook defended by a rook, a second rook behind",
        "3r2k1/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 500},
    {"bishop takes a knight the king may not retake", "8/5k2/4n3/8/2B5/8/8/4R1K1 w - - 0 1", "c4e6",
        300},
    {"bishop takes a knight the king retakes", "8/5k2/4n3/8/2B5/8/8/6K1 w - - 0 1", "c4e6", 0},
    {"king takes a defended pawn", "4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", "e1d2", -1900},
    {"quiet move to an unattacked square", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", 0},
    {"knight onto a square an enemy pawn attacks", "4k3/8/8/8/1p6/8/8/1N2K3 w - - 0 1", "b1c3",
        -300},
    {"x-ray: a rook behind the capturing rook retakes", "6k1/8/5n2/3p4/8/8/3R4/3R2K1 w - - 0 1",
        "d2d5", -100},
    {"x-ray: a bishop behind the capturing queen retakes", "6k1/3n4/8/4p3/3Q4/2B5/8/6K1 w - - 0 1",
        "d4e5", -500},
    {"x-ray: a queen behind the recapturing rook takes last",
        "3q2k1/3r4/8/3p4/8/2N5/8/3R2K1 w - - 0 1", "c3d5", -200},
    {"en passant clears the file for a rook behind the taken pawn",
        "3q2k1/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100},
    {"promotion by capture on an undefended square", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q",
        1300},
    {"promotion defended: the queen is lost again", "r3k3/1Pn5/8/8/8/8/8/4K3 w - - 0 1", "b7a8q",
        400},
    {"black captures", "4k3/8/8/3p4/4N3/8/8/4K3 b - - 0 1", "d5e4", 300},
};

TEST(SEE, Cases) {
    TChessBoard board(false);
    for (const TSeeCase& test : SeeCases) {
        board.SetFEN(test.FEN);
        const uint16_t move = board.GetMove(test.Move);
        // GetMove returns 0 when the move text does not match a move of the position, so a
        // mistyped case stops here.
        ASSERT_NE(move, 0) << test.Name;
        EXPECT_EQ(board.SEE(move), test.Value) << test.Name;
        // The threshold form must say yes at exactly the value and no one above it, so its
        // boundary sits on the value.
        EXPECT_TRUE(board.SEE(move, test.Value)) << test.Name;
        EXPECT_FALSE(board.SEE(move, test.Value + 1)) << test.Name;
    }
}

// The threshold form answers exactly "value >= threshold", early answers included.
TEST(SEE, ThresholdFormAgreesWithTheValue) {
    TPlayoutOptions options;
    // Keeping every 4th ply instead of every 12th gives many more positions to compare.
    options.KeepEvery = 4;
    const std::vector<std::string> positions = PlayoutPositions(options);
    TChessBoard board(false);
    TMoveList moves;
    int captures = 0;
    for (const std::string& fen : positions) {
        board.SetFEN(fen);
        board.GenerateMoves(moves);
        for (int i = 0; i < moves.Count; ++i) {
            const uint16_t move = moves.Move[i];
            // Move codes at or below BlackCastleQueensideMove are left out of the comparison.
            if (move <= BlackCastleQueensideMove) continue;
            captures += MoveTable[move].Captured != 0;
            const int value = board.SEE(move);
            // The thresholds straddle typical exchange values from both sides, so the early-exit
            // paths of the threshold form are hit with both answers.
            for (const int threshold : {-2000, -800, -100, 0, 1, 100, 200, 300, 1000})
                ASSERT_EQ(board.SEE(move, threshold), value >= threshold)
                    << fen << "  " << MoveTable[move].AsString() << " value " << value
                    << " threshold " << threshold;
        }
    }
    // This guards against the playouts yielding too few captures for the comparison to mean
    // anything.
    EXPECT_GT(captures, 1000);
}

// Answer is what SEE_PostMove must return for Threshold once Move has been made.
struct TPostMoveCase {
    const char* Name;
    const char* FEN;
    const char* Move;
    int Threshold;
    bool Answer;
};

const TPostMoveCase PostMoveCases[] = {
    {"queen check next to the king, defended", "4k3/8/8/7Q/2B5/8/8/4K3 w - - 0 1", "h5f7", 0, true},
    {"queen check next to the king, undefended", "4k3/8/8/7Q/8/8/8/4K3 w - - 0 1", "h5f7", 0,
        false},
    {"undefended queen is worth -900", "4k3/8/8/7Q/8/8/8/4K3 w - - 0 1", "h5f7", -900, true},
    {"pawn push to an unattacked square", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", 0, true},
    {"pawn takes a pawn, the pawn retaken", "4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1,
        false},
    {"pawn takes a pawn, the pawn retaken, threshold 0", "4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1",
        "e4d5", 0, true},
    {"en passant gains a pawn", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100, true},
    {"rook takes a knight, the rook is lost", "4k3/8/2p5/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 0,
        false},
};

TEST(SEE_PostMove, Cases) {
    TChessBoard board(false);
    TUnmakeMove undo;
    // Each case starts with SetFEN, so the undo record is never needed to restore the board.
    for (const TPostMoveCase& test : PostMoveCases) {
        board.SetFEN(test.FEN);
        const uint16_t move = board.GetMove(test.Move);
        // This checks legality before MakeMove, so a bad case fails here instead of corrupting the
        // board.
        ASSERT_TRUE(board.IsMoveLegal(move)) << test.Name;
        board.MakeMove(move, undo);
        // The move is already on the board, so this judges the exchange on its target square from
        // the mover's side.
        EXPECT_EQ(board.SEE_PostMove(move, test.Threshold), test.Answer) << test.Name;
    }
}

} // namespace
