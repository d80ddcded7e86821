/*
 * Checks square numbering, piece code packing and which castling setups count as Chess960.
 */
#include <gtest/gtest.h>

#include "chess/types.h"

TEST(Types, SquareEncoding) {
    EXPECT_EQ(SquareName(0), "a1");
    EXPECT_EQ(SquareName(63), "h8");
    EXPECT_EQ(SquareName(4), "e1");
    EXPECT_EQ(SquareName(60), "e8");
    // 28 is 3 * 8 + 4, so the file comes first and the rank is the row, matching e1 = 4.
    EXPECT_EQ(MakeSquare(4, 3), 28);
}

TEST(Types, PieceCodes) {
    EXPECT_EQ(PieceKind(pcBlackKing), pkKing);
    EXPECT_EQ(PieceColor(pcBlackKing), Black);
    EXPECT_EQ(MakePiece(Black, pkPawn), pcBlackPawn);
}

TEST(Types, OnlyTheStandardSetupIsNotChess960) {
    // Changing any single field of {4, 0, 7}, or swapping its last two, makes the setup Chess960.
    EXPECT_FALSE((TChessCastlingSetup {4, 0, 7}).Chess960());
    EXPECT_TRUE((TChessCastlingSetup {4, 7, 0}).Chess960());
    EXPECT_TRUE((TChessCastlingSetup {3, 0, 7}).Chess960());
    EXPECT_TRUE((TChessCastlingSetup {4, 1, 7}).Chess960());
    EXPECT_TRUE((TChessCastlingSetup {4, 0, 6}).Chess960());
}
