/*
 * Checks the global move table and the castling data around it: the fixed records at the start,
 * the order that gives every move its number, the lookup arrays that map squares and pieces back
 * to records, and each record's key, score, stage, ordering value, text and castling mask.
 * Castling records and the castling masks of ordinary records are rewritten in place by
 * BuildCastlingMoves and UpdateCastlingMasks. For that reason, tests that change the setup use a
 * fixture whose TearDown restores the standard one, and tests that read it install it first. The
 * last test hashes the whole table as text and compares the result with fixed digests for two
 * setups.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "chess/bits.h"
#include "chess/eval.h"
#include "chess/keys.h"
#include "chess/movetable.h"

namespace {

// Uses the same square naming as the other tests: file from the letter, rank from the digit,
// unchecked.
int Sq(const char* AName) {
    return MakeSquare(AName[0] - 'a', AName[1] - '1');
}

// Castling data is global and follows the last position any test set up, so a test that needs
// the standard setup installs it first, and one that changes it puts the standard one back.
void UseStandardSetup() {
    // BuildCastlingMoves takes file letters of the queen-side rook, king and king-side rook and
    // rewrites the castling records; UpdateCastlingMasks takes the same files as numbers 0 to 7,
    // and the masks of ordinary records follow them.
    BuildCastlingMoves('A', 'E', 'H');
    UpdateCastlingMasks(0, 4, 7);
}

class TCastlingSetupTest : public ::testing::Test {
protected:
    // Runs after each fixture test, even one that failed midway, so a changed setup never leaks
    // into later tests.
    void TearDown() override { UseStandardSetup(); }
};

} // namespace

TEST(MoveTable, FixedRecords) {
    UseStandardSetup();
    ASSERT_EQ(MoveTable.size(), size_t(MoveTableSize));
    // The count is pinned because every move number below depends on it and on the order.
    EXPECT_EQ(MoveTableSize, 45358);
    EXPECT_EQ(MoveTable[NoMove].MoveType, mtBlank);
    EXPECT_EQ(MoveTable[NoMove].uciString, "");
    // Blank records carry no hash delta, so applying one changes no key; the null move's delta
    // leaves the side key out too.
    EXPECT_EQ(MoveTable[NoMove].HashDelta, 0u);
    EXPECT_EQ(MoveTable[NullMove].MoveType, mtBlank);
    EXPECT_EQ(MoveTable[NullMove].uciString, "0000");
    EXPECT_EQ(MoveTable[NullMove].AsString(), "0000");
    EXPECT_EQ(MoveTable[NullMove].HashDelta, 0u);
    EXPECT_EQ(MoveTable[WhiteCastleKingsideMove].MoveType, mtWhiteCastleKingside);
    EXPECT_EQ(MoveTable[WhiteCastleQueensideMove].MoveType, mtWhiteCastleQueenside);
    EXPECT_EQ(MoveTable[BlackCastleKingsideMove].MoveType, mtBlackCastleKingside);
    EXPECT_EQ(MoveTable[BlackCastleQueensideMove].MoveType, mtBlackCastleQueenside);
    const char* Strings[4] = {"e1g1", "e1c1", "e8g8", "e8c8"};
    // A mask keeps the castling rights whose bits it has set: 15 keeps all four, 12 drops White's
    // two (1 and 2), and 3 drops Black's two (4 and 8).
    const uint8_t Masks[4] = {12, 12, 3, 3};
    for (int Castle = 0; Castle < 4; ++Castle) {
        const TMoveRecord& Record = MoveTable[WhiteCastleKingsideMove + Castle];
        EXPECT_EQ(Record.uciString, Strings[Castle]);
        EXPECT_EQ(Record.CastlingMask, Masks[Castle]);
        // Castling records hold no squares, piece or bitboard; their geometry lives in
        // CastlingMoves.
        EXPECT_EQ(Record.FromSquare | Record.ToSquare | Record.Piece, 0);
        EXPECT_EQ(Record.FromTo64, 0u);
    }
}

// The first record of each block of the enumeration pins the order that defines move numbers.
TEST(MoveTable, EnumerationBlocksStartWhereExpected) {
    struct TCase {
        int Index;
        const char* Text;
        TChessMoveType Type;
        int Piece;
        int Captured;
        int PromotedTo;
    };
    // Records come in groups per square pair. A knight pair holds 12 (white quiet, five white
    // captures from pawn to queen, black quiet, five black captures), so a1b3 starts at 1342 and
    // a1c2 at 1354; king pairs span 12 too, so a1a2 at 5374 is followed by a1b2 at 5386. A pawn's
    // captures come in fives, one per victim, so a2b3 runs from 8 to 12.
    const TCase Cases[] = {
        {6, "a2a3", mtWhitePawnMove, pcWhitePawn, 0, 0},
        {7, "a2a4", mtWhiteDoublePawnMove, pcWhitePawn, 0, 0},
        {8, "a2b3", mtWhitePawnCapture, pcWhitePawn, pcBlackPawn, 0},
        {12, "a2b3", mtWhitePawnCapture, pcWhitePawn, pcBlackQueen, 0},
        {13, "b2b3", mtWhitePawnMove, pcWhitePawn, 0, 0},
        {15, "b2a3", mtWhitePawnCapture, pcWhitePawn, pcBlackPawn, 0},
        {20, "b2c3", mtWhitePawnCapture, pcWhitePawn, pcBlackPawn, 0},
        {660, "b5a6", mtWhiteEnPassant, pcWhitePawn, pcBlackPawn, 0},
        {661, "c5b6", mtWhiteEnPassant, pcWhitePawn, pcBlackPawn, 0},
        {662, "a5b6", mtWhiteEnPassant, pcWhitePawn, pcBlackPawn, 0},
        {673, "g5h6", mtWhiteEnPassant, pcWhitePawn, pcBlackPawn, 0},
        {674, "a2a1n", mtBlackPawnPromote, pcBlackPawn, 0, pcBlackKnight},
        {678, "a2b1n", mtBlackPawnPromoteCapture, pcBlackPawn, pcWhiteKnight, pcBlackKnight},
        {1328, "b4a3", mtBlackEnPassant, pcBlackPawn, pcWhitePawn, 0},
        {1329, "c4b3", mtBlackEnPassant, pcBlackPawn, pcWhitePawn, 0},
        {1341, "g4h3", mtBlackEnPassant, pcBlackPawn, pcWhitePawn, 0},
        {1342, "a1b3", mtWhiteKnightMove, pcWhiteKnight, 0, 0},
        {1343, "a1b3", mtWhiteKnightCapture, pcWhiteKnight, pcBlackPawn, 0},
        {1348, "a1b3", mtBlackKnightMove, pcBlackKnight, 0, 0},
        {1349, "a1b3", mtBlackKnightCapture, pcBlackKnight, pcWhitePawn, 0},
        {1354, "a1c2", mtWhiteKnightMove, pcWhiteKnight, 0, 0},
        {5374, "a1a2", mtWhiteKingMove, pcWhiteKing, 0, 0},
        {5386, "a1b2", mtWhiteKingMove, pcWhiteKing, 0, 0},
        {5398, "a1b1", mtWhiteKingMove, pcWhiteKing, 0, 0},
        {10414, "a1b1", mtWhiteRookMove, pcWhiteRook, 0, 0},
        {10426, "a1b1", mtWhiteQueenMove, pcWhiteQueen, 0, 0},
        {10438, "a1c1", mtWhiteRookMove, pcWhiteRook, 0, 0},
        {31918, "a1b2", mtWhiteBishopMove, pcWhiteBishop, 0, 0},
        {31930, "a1b2", mtWhiteQueenMove, pcWhiteQueen, 0, 0},
        {45346, "h8g7", mtWhiteQueenMove, pcWhiteQueen, 0, 0},
        {45357, "h8g7", mtBlackQueenCapture, pcBlackQueen, pcWhiteQueen, 0},
    };
    for (const TCase& Case : Cases) {
        const TMoveRecord& Record = MoveTable[Case.Index];
        SCOPED_TRACE(Case.Index);
        EXPECT_EQ(Record.uciString, Case.Text);
        EXPECT_EQ(Record.MoveType, Case.Type);
        EXPECT_EQ(Record.Piece, Case.Piece);
        EXPECT_EQ(Record.Captured, Case.Captured);
        EXPECT_EQ(Record.PromotedTo, Case.PromotedTo);
    }
}

// Every ordinary record is reachable through exactly the lookup slot of its type, so the
// generators and move parsing can find every move and no two records share a slot.
TEST(MoveTable, LookupArraysFindEveryRecord) {
    // Starts at 6, the first ordinary record (a2a3 above); the lower indexes hold the fixed ones.
    for (int Index = 6; Index < MoveTableSize; ++Index) {
        const TMoveRecord& R = MoveTable[Index];
        const int F = R.FromSquare;
        const int T = R.ToSquare;
        const int C = R.Captured;
        const int Q = R.PromotedTo;
        uint16_t Found = 0;
        switch (R.MoveType) {
        case mtWhitePawnMove:
            Found = WhitePawnMoveIndex[T];
            break;
        case mtBlackPawnMove:
            Found = BlackPawnMoveIndex[T];
            break;
        case mtWhiteDoublePawnMove:
            Found = WhiteDoublePawnMoveIndex[T];
            break;
        case mtBlackDoublePawnMove:
            Found = BlackDoublePawnMoveIndex[T];
            break;
        case mtWhitePawnCapture:
        case mtBlackPawnCapture:
            // Capture arrays serve both colours; the captured piece's code tells them apart.
            Found = PawnCaptureIndex[F][T][C];
            break;
        case mtWhitePawnPromote:
        case mtBlackPawnPromote:
            Found = PawnPromoteIndex[T][Q];
            break;
        case mtWhitePawnPromoteCapture:
        case mtBlackPawnPromoteCapture:
            Found = PawnPromoteCaptureIndex[F][T][C][Q];
            break;
        case mtWhiteEnPassant:
            // En-passant slots need only the two files, as the ranks are fixed for each colour.
            Found = WhiteEnPassantIndex[FileOf(F)][FileOf(T)];
            break;
        case mtBlackEnPassant:
            Found = BlackEnPassantIndex[FileOf(F)][FileOf(T)];
            break;
        case mtWhiteKnightMove:
            Found = WhiteKnightMoveIndex[F][T];
            break;
        case mtWhiteBishopMove:
            Found = WhiteBishopMoveIndex[F][T];
            break;
        case mtWhiteRookMove:
            Found = WhiteRookMoveIndex[F][T];
            break;
        case mtWhiteQueenMove:
            Found = WhiteQueenMoveIndex[F][T];
            break;
        case mtWhiteKingMove:
            Found = WhiteKingMoveIndex[F][T];
            break;
        case mtBlackKnightMove:
            Found = BlackKnightMoveIndex[F][T];
            break;
        case mtBlackBishopMove:
            Found = BlackBishopMoveIndex[F][T];
            break;
        case mtBlackRookMove:
            Found = BlackRookMoveIndex[F][T];
            break;
        case mtBlackQueenMove:
            Found = BlackQueenMoveIndex[F][T];
            break;
        case mtBlackKingMove:
            Found = BlackKingMoveIndex[F][T];
            break;
        case mtWhiteKnightCapture:
        case mtBlackKnightCapture:
            Found = KnightCaptureIndex[F][T][C];
            break;
        case mtWhiteBishopCapture:
        case mtBlackBishopCapture:
            Found = BishopCaptureIndex[F][T][C];
            break;
        case mtWhiteRookCapture:
        case mtBlackRookCapture:
            Found = RookCaptureIndex[F][T][C];
            break;
        case mtWhiteQueenCapture:
        case mtBlackQueenCapture:
            Found = QueenCaptureIndex[F][T][C];
            break;
        case mtWhiteKingCapture:
        case mtBlackKingCapture:
            Found = KingCaptureIndex[F][T][C];
            break;
        // Any other type in this range, blank or castling, is an error.
        default:
            FAIL() << "record " << Index << " has type " << int(R.MoveType);
        }
        // The slot must point back at this very index, so no two records can share one.
        ASSERT_EQ(Found, Index) << R.uciString;
        // No record captures a king; no pawn takes a pawn on the first or eighth rank.
        ASSERT_NE(PieceKind(C), pkKing) << Index;
        if (PieceKind(C) == pkPawn && PieceKind(R.Piece) == pkPawn) {
            ASSERT_TRUE(RankOf(T) != 0 && RankOf(T) != 7) << Index;
        }
        // Each record's from-to bitboard holds exactly its two squares, and the stored text equals
        // the text AsString builds.
        ASSERT_EQ(R.FromTo64, SquareBit(F) | SquareBit(T));
        ASSERT_EQ(R.uciString, R.AsString());
    }
    EXPECT_EQ(MoveTable[WhiteDoublePawnMoveIndex[Sq("e4")]].uciString, "e2e4");
    EXPECT_EQ(MoveTable[BlackDoublePawnMoveIndex[Sq("c5")]].uciString, "c7c5");
    EXPECT_EQ(MoveTable[PawnPromoteIndex[Sq("e8")][pcWhiteQueen]].uciString, "e7e8q");
    EXPECT_EQ(MoveTable[PawnPromoteCaptureIndex[Sq("b2")][Sq("a1")][pcWhiteRook][pcBlackKnight]]
                  .uciString,
        "b2a1n");
    // Moves a piece cannot make have no slot.
    EXPECT_EQ(WhiteKnightMoveIndex[Sq("a1")][Sq("a2")], 0);
    // As with the knight above, a slot of 0 means no record; index 0 is refused by IsMoveLegal, as
    // the legality tests show.
    EXPECT_EQ(WhiteBishopMoveIndex[Sq("h1")][Sq("a1")], 0);
    EXPECT_EQ(WhiteKingMoveIndex[Sq("e1")][Sq("g1")], 0);
    EXPECT_EQ(WhitePawnMoveIndex[Sq("e8")], 0);
    EXPECT_EQ(KnightCaptureIndex[Sq("g1")][Sq("f3")][pcWhiteKing], 0);
    EXPECT_EQ(KingCaptureIndex[Sq("e1")][Sq("e2")][pcBlackKing], 0);
}

TEST(MoveTable, RecordValues) {
    const TMoveRecord& E2E4 = MoveTable[WhiteDoublePawnMoveIndex[Sq("e4")]];
    // These two deltas reappear as the after-1. e4 case of the blend test, where stage 24 gives
    // 32.
    EXPECT_EQ(E2E4.MiddlegameScoreDelta, 32);
    EXPECT_EQ(E2E4.EndgameScoreDelta, -20);
    EXPECT_EQ(E2E4.StageDelta, 0);
    EXPECT_EQ(E2E4.mvvLVA, 0);
    // The delta removes the pawn from e2, puts it on e4 and flips the side; no en-passant key is
    // in it.
    EXPECT_EQ(E2E4.HashDelta,
        PieceKeys[pcWhitePawn][Sq("e2")] ^ PieceKeys[pcWhitePawn][Sq("e4")] ^ SideKey);

    struct TCase {
        const char* Name;
        uint16_t Move;
        int mvvLVA;
        int StageDelta;
    };
    // Stage changes add up: a queen promotion taking a rook gives 4 - 2 = 2, and one taking a
    // queen gives 4 - 4 = 0. A quiet queen promotion has the same ordering value as a pawn taking
    // a queen, and en passant has 0, like a quiet move.
    const TCase Cases[] = {
        {"pawn takes queen", PawnCaptureIndex[Sq("e4")][Sq("d5")][pcBlackQueen], 26900, -4},
        {"queen takes pawn", QueenCaptureIndex[Sq("d1")][Sq("d7")][pcBlackPawn], 2100, 0},
        {"quiet queen promotion", PawnPromoteIndex[Sq("a8")][pcWhiteQueen], 26900, 4},
        {"knight promotion", PawnPromoteIndex[Sq("a1")][pcBlackKnight], 8900, 1},
        {"queen promotion takes queen",
            PawnPromoteCaptureIndex[Sq("b7")][Sq("a8")][pcBlackQueen][pcWhiteQueen], 53900, 0},
        {"queen promotion takes rook",
            PawnPromoteCaptureIndex[Sq("g2")][Sq("h1")][pcWhiteRook][pcBlackQueen], 41900, 2},
        {"en passant", WhiteEnPassantIndex[4][3], 0, 0},
        {"pawn takes pawn", PawnCaptureIndex[Sq("e4")][Sq("d5")][pcBlackPawn], 2900, 0},
        {"king takes rook", KingCaptureIndex[Sq("e8")][Sq("e7")][pcWhiteRook], 13000, -2},
        {"quiet rook move", WhiteRookMoveIndex[Sq("a1")][Sq("a8")], 0, 0},
    };
    for (const TCase& Case : Cases) {
        ASSERT_NE(Case.Move, 0) << Case.Name;
        EXPECT_EQ(MoveTable[Case.Move].mvvLVA, Case.mvvLVA) << Case.Name;
        EXPECT_EQ(MoveTable[Case.Move].StageDelta, Case.StageDelta) << Case.Name;
    }

    // En passant: the captured pawn stands beside the capturer, not on the destination.
    const TMoveRecord& EnPassant = MoveTable[WhiteEnPassantIndex[4][3]];
    EXPECT_EQ(EnPassant.uciString, "e5d6");
    EXPECT_EQ(EnPassant.Captured, pcBlackPawn);
    // The victim's key and table entry are taken at d5, beside the capturer, not on d6.
    EXPECT_EQ(EnPassant.HashDelta,
        PieceKeys[pcWhitePawn][Sq("e5")] ^ PieceKeys[pcWhitePawn][Sq("d6")]
            ^ PieceKeys[pcBlackPawn][Sq("d5")] ^ SideKey);
    EXPECT_EQ(EnPassant.MiddlegameScoreDelta,
        MiddlegamePST[pcWhitePawn][Sq("d6")] - MiddlegamePST[pcWhitePawn][Sq("e5")]
            - MiddlegamePST[pcBlackPawn][Sq("d5")]);
    // Indexes are from-file then to-file: the a-file to the b-file gives a4b3, with the victim on
    // b4.
    const TMoveRecord& BlackEnPassant = MoveTable[BlackEnPassantIndex[0][1]];
    EXPECT_EQ(BlackEnPassant.uciString, "a4b3");
    EXPECT_EQ(BlackEnPassant.HashDelta,
        PieceKeys[pcBlackPawn][Sq("a4")] ^ PieceKeys[pcBlackPawn][Sq("b3")]
            ^ PieceKeys[pcWhitePawn][Sq("b4")] ^ SideKey);

    // A capture promotion: the pawn leaves, the promoted piece arrives, the victim goes.
    const TMoveRecord& Promotion
        = MoveTable[PawnPromoteCaptureIndex[Sq("g2")][Sq("h1")][pcWhiteRook][pcBlackQueen]];
    EXPECT_EQ(Promotion.uciString, "g2h1q");
    // The black pawn's key leaves g2, the black queen's key arrives on h1 and the white rook's key
    // leaves h1.
    EXPECT_EQ(Promotion.HashDelta,
        PieceKeys[pcBlackPawn][Sq("g2")] ^ PieceKeys[pcBlackQueen][Sq("h1")]
            ^ PieceKeys[pcWhiteRook][Sq("h1")] ^ SideKey);
    // New piece minus pawn minus victim, each taken at its own square.
    EXPECT_EQ(Promotion.MiddlegameScoreDelta,
        MiddlegamePST[pcBlackQueen][Sq("h1")] - MiddlegamePST[pcBlackPawn][Sq("g2")]
            - MiddlegamePST[pcWhiteRook][Sq("h1")]);
    EXPECT_EQ(Promotion.EndgameScoreDelta,
        EndgamePST[pcBlackQueen][Sq("h1")] - EndgamePST[pcBlackPawn][Sq("g2")]
            - EndgamePST[pcWhiteRook][Sq("h1")]);
}

TEST(MoveTable, StandardCastlingMasks) {
    UseStandardSetup();
    struct TCase {
        const char* Name;
        uint16_t Move;
        int Mask;
    };
    // Masks combine both squares of a move: the black queen going from h8 to h1 drops Black's king
    // side (4) and White's (1), giving 15 - 5 = 10, and the rook going from a1 to a8 drops White's
    // queen side (2) and Black's (8), giving 15 - 10 = 5.
    const TCase Cases[] = {
        {"rook leaves h1", WhiteRookMoveIndex[Sq("h1")][Sq("h5")], 14},
        {"black queen takes on h1", QueenCaptureIndex[Sq("h8")][Sq("h1")][pcWhiteRook], 10},
        {"bishop a8 takes on h1", BishopCaptureIndex[Sq("a8")][Sq("h1")][pcWhiteRook], 6},
        {"king leaves e1", WhiteKingMoveIndex[Sq("e1")][Sq("f1")], 12},
        {"knight lands on a8", KnightCaptureIndex[Sq("b6")][Sq("a8")][pcBlackRook], 7},
        {"king leaves e8", BlackKingMoveIndex[Sq("e8")][Sq("d7")], 3},
        {"rook a1 takes a8", RookCaptureIndex[Sq("a1")][Sq("a8")][pcBlackRook], 5},
        {"unrelated move", WhiteKnightMoveIndex[Sq("g1")][Sq("f3")], 15},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(MoveTable[Case.Move].CastlingMask, Case.Mask) << Case.Name;
}

TEST(MoveTable, StandardCastlingGeometry) {
    UseStandardSetup();
    struct TCase {
        int KingFrom, KingTo, RookFrom, RookTo;
        const char* Empty;
        const char* Safe;
    };
    // Empty lists the squares between that must be free, leaving out the king's and rook's own
    // squares; Safe is the king's path from start to end, so b1 need not be safe for the long
    // castling.
    const TCase Cases[] = {
        {Sq("e1"), Sq("g1"), Sq("h1"), Sq("f1"), "f1g1", "e1f1g1"},
        {Sq("e1"), Sq("c1"), Sq("a1"), Sq("d1"), "b1c1d1", "c1d1e1"},
        {Sq("e8"), Sq("g8"), Sq("h8"), Sq("f8"), "f8g8", "e8f8g8"},
        {Sq("e8"), Sq("c8"), Sq("a8"), Sq("d8"), "b8c8d8", "c8d8e8"},
    };
    // Builds a bitboard from concatenated two-character square names.
    auto Set = [](const std::string& ANames) {
        TBitboard Result = 0;
        for (size_t I = 0; I < ANames.size(); I += 2) Result |= SquareBit(Sq(ANames.c_str() + I));
        return Result;
    };
    for (int Castle = 0; Castle < 4; ++Castle) {
        const TCase& Case = Cases[Castle];
        const TCastlingMove& C = CastlingMoves[Castle];
        SCOPED_TRACE(Castle);
        EXPECT_EQ(C.KingFrom, Case.KingFrom);
        EXPECT_EQ(C.KingTo, Case.KingTo);
        EXPECT_EQ(C.RookFrom, Case.RookFrom);
        EXPECT_EQ(C.RookTo, Case.RookTo);
        EXPECT_EQ(C.EmptySquares, Set(Case.Empty));
        EXPECT_EQ(C.SafeSquares, Set(Case.Safe));
        EXPECT_EQ(C.KingFromTo64, SquareBit(Case.KingFrom) | SquareBit(Case.KingTo));
        EXPECT_EQ(C.RookFromTo64, SquareBit(Case.RookFrom) | SquareBit(Case.RookTo));
        EXPECT_EQ(C.CastlingMask, Castle < 2 ? 12 : 3);
        const int King = Castle < 2 ? pcWhiteKing : pcBlackKing;
        const int Rook = Castle < 2 ? pcWhiteRook : pcBlackRook;
        EXPECT_EQ(C.MiddlegameScoreDelta,
            MiddlegamePST[King][Case.KingTo] - MiddlegamePST[King][Case.KingFrom]
                + MiddlegamePST[Rook][Case.RookTo] - MiddlegamePST[Rook][Case.RookFrom]);
        EXPECT_EQ(C.EndgameScoreDelta,
            EndgamePST[King][Case.KingTo] - EndgamePST[King][Case.KingFrom]
                + EndgamePST[Rook][Case.RookTo] - EndgamePST[Rook][Case.RookFrom]);
        EXPECT_EQ(MoveTable[WhiteCastleKingsideMove + Castle].HashDelta,
            PieceKeys[King][Case.KingFrom] ^ PieceKeys[King][Case.KingTo]
                ^ PieceKeys[Rook][Case.RookFrom] ^ PieceKeys[Rook][Case.RookTo] ^ SideKey);
    }
    // White short castling from the start: e1g1 and h1f1, in middle-game terms 24 - 8 + 484 - 451.
    EXPECT_EQ(CastlingMoves[0].MiddlegameScoreDelta, 24 - 8 + 484 - 451);
}

TEST_F(TCastlingSetupTest, KingBetweenRooksOnTheQueenSide) {
    // King b1, rooks a1 and c1 (letters in either case).
    BuildCastlingMoves('a', 'B', 'c');
    UpdateCastlingMasks(0, 1, 2);
    // BuildCastlingMoves above accepted lower-case letters. Short castling is written as the king
    // taking its own rook, so b1c1.
    EXPECT_EQ(MoveTable[WhiteCastleKingsideMove].uciString, "b1c1");
    EXPECT_EQ(MoveTable[WhiteCastleQueensideMove].uciString, "b1a1");
    EXPECT_EQ(MoveTable[BlackCastleQueensideMove].uciString, "b8a8");
    const TCastlingMove& Queenside = CastlingMoves[1];
    EXPECT_EQ(Queenside.KingTo, Sq("c1"));
    EXPECT_EQ(Queenside.RookTo, Sq("d1"));
    // The long castling moves the king from b1 to c1 and the rook from a1 to d1; b1 and a1 are
    // vacated by the castling pieces, so only c1 and d1 must be empty.
    EXPECT_EQ(Queenside.EmptySquares, SquareBit(Sq("c1")) | SquareBit(Sq("d1")));
    EXPECT_EQ(Queenside.SafeSquares, SquareBit(Sq("b1")) | SquareBit(Sq("c1")));
    const TCastlingMove& Kingside = CastlingMoves[0];
    // c1 is left out because the rook standing there is the one that castles.
    EXPECT_EQ(Kingside.EmptySquares,
        SquareBit(Sq("d1")) | SquareBit(Sq("e1")) | SquareBit(Sq("f1")) | SquareBit(Sq("g1")));
    // The rook c1 crossing f1, the king b1 crossing to g1: the king's path is b1..g1.
    EXPECT_EQ(Kingside.SafeSquares, 0x7Eu);

    // Masks follow the new home squares.
    EXPECT_EQ(MoveTable[WhiteKingMoveIndex[Sq("b1")][Sq("b2")]].CastlingMask, 12);
    // With the homes now a1, b1 and c1, the king on b1 drops both White rights (12), the rook on
    // c1 drops right 1 and the rook on a1 drops right 2, while the old homes h1 and e1 drop
    // nothing.
    EXPECT_EQ(MoveTable[WhiteRookMoveIndex[Sq("c1")][Sq("c4")]].CastlingMask, 14);
    EXPECT_EQ(MoveTable[WhiteRookMoveIndex[Sq("a1")][Sq("a4")]].CastlingMask, 13);
    EXPECT_EQ(MoveTable[WhiteRookMoveIndex[Sq("h1")][Sq("h4")]].CastlingMask, 15);
    EXPECT_EQ(MoveTable[WhiteKingMoveIndex[Sq("e1")][Sq("f1")]].CastlingMask, 15);
    // The same files apply on Black's rank: landing on b8, the black king's home, drops both Black
    // rights.
    EXPECT_EQ(MoveTable[BlackKnightMoveIndex[Sq("d7")][Sq("b8")]].CastlingMask, 3);
}

TEST_F(TCastlingSetupTest, PiecesAlreadyOnTheirTargets) {
    // King g1 next to rook h1: king-side castling moves only the rook, to f1.
    BuildCastlingMoves('B', 'G', 'H');
    const TCastlingMove& Kingside = CastlingMoves[0];
    EXPECT_EQ(MoveTable[WhiteCastleKingsideMove].uciString, "g1h1");
    // The king's keys are absent from the delta because it does not move.
    EXPECT_EQ(MoveTable[WhiteCastleKingsideMove].HashDelta,
        PieceKeys[pcWhiteRook][Sq("h1")] ^ PieceKeys[pcWhiteRook][Sq("f1")] ^ SideKey);
    EXPECT_EQ(Kingside.SafeSquares, SquareBit(Sq("g1")));
    EXPECT_EQ(Kingside.EmptySquares, SquareBit(Sq("f1")));
    // A piece that does not move leaves no bit to toggle, so a bitboard updated by
    // exclusive-or keeps it.
    EXPECT_EQ(Kingside.KingFromTo64, 0u);
    EXPECT_EQ(Kingside.RookFromTo64, SquareBit(Sq("h1")) | SquareBit(Sq("f1")));
    EXPECT_EQ(Kingside.MiddlegameScoreDelta,
        MiddlegamePST[pcWhiteRook][Sq("f1")] - MiddlegamePST[pcWhiteRook][Sq("h1")]);

    // Rook d8 already on its target: only the king moves.
    BuildCastlingMoves('D', 'E', 'H');
    const TCastlingMove& Queenside = CastlingMoves[3];
    // Written as the king taking its rook, e8d8, though the king lands on c8; c8 is the only
    // square that must be empty because the rook itself holds d8.
    EXPECT_EQ(MoveTable[BlackCastleQueensideMove].uciString, "e8d8");
    EXPECT_EQ(Queenside.RookFromTo64, 0u);
    EXPECT_EQ(Queenside.EmptySquares, SquareBit(Sq("c8")));
    EXPECT_EQ(MoveTable[BlackCastleQueensideMove].HashDelta,
        PieceKeys[pcBlackKing][Sq("e8")] ^ PieceKeys[pcBlackKing][Sq("c8")] ^ SideKey);
}

TEST_F(TCastlingSetupTest, RejectsFilesOffTheBoard) {
    UseStandardSetup();
    // Letters past H or characters that are not letters, and file numbers outside 0 to 7, throw
    // std::invalid_argument.
    EXPECT_THROW(BuildCastlingMoves('A', 'E', 'I'), std::invalid_argument);
    EXPECT_THROW(BuildCastlingMoves('-', 'E', 'H'), std::invalid_argument);
    EXPECT_THROW(UpdateCastlingMasks(0, 8, 7), std::invalid_argument);
    EXPECT_THROW(UpdateCastlingMasks(-1, 4, 7), std::invalid_argument);
    // The rejected calls changed nothing.
    EXPECT_EQ(MoveTable[WhiteCastleKingsideMove].uciString, "e1g1");
    EXPECT_EQ(MoveTable[WhiteKingMoveIndex[Sq("e1")][Sq("f1")]].CastlingMask, 12);
}

namespace {

// FNV-1a over every record and castling geometry as text, one line each, in table order. The
// fields nothing reads (the record's Index, the castling bitboards of king and rook) are left out.
// tools/movetable_digest writes the same text from its own reconstruction of the table.
uint64_t TableDigest() {
    // FNV-1a starts from the 64-bit offset basis; for each byte it applies an exclusive-or and
    // then a multiply by the 64-bit FNV prime, so byte order matters.
    uint64_t Hash = 0xcbf29ce484222325ull;
    const auto Feed = [&Hash](const char* AText) {
        for (; *AText; ++AText) {
            // The cast keeps bytes above 127 from being sign-extended before the exclusive-or.
            Hash ^= static_cast<unsigned char>(*AText);
            Hash *= 0x100000001b3ull;
        }
    };
    char Line[256];
    for (size_t Index = 0; Index < MoveTable.size(); ++Index) {
        const TMoveRecord& R = MoveTable[Index];
        // An empty text is written as "-" so that the line keeps one field per slot.
        std::snprintf(Line, sizeof(Line),
            "%zu %d %d %d %llx %llx %llx %d %d %d %llx %d %d %s %d %d %d\n", Index, R.MoveType,
            R.FromSquare, R.ToSquare, static_cast<unsigned long long>(R.FromTo64),
            static_cast<unsigned long long>(R.To64), static_cast<unsigned long long>(R.From64),
            R.Piece, R.Captured, R.PromotedTo, static_cast<unsigned long long>(R.HashDelta),
            R.CastlingMask, R.mvvLVA, R.uciString.empty() ? "-" : R.uciString.c_str(),
            R.MiddlegameScoreDelta, R.EndgameScoreDelta, R.StageDelta);
        Feed(Line);
    }
    // The four castling geometries follow, each prefixed with C and its number.
    for (int Castle = 0; Castle < 4; ++Castle) {
        const TCastlingMove& C = CastlingMoves[Castle];
        std::snprintf(Line, sizeof(Line), "C %d %llx %llx %d %d %d %d %d %d %d\n", Castle,
            static_cast<unsigned long long>(C.EmptySquares),
            static_cast<unsigned long long>(C.SafeSquares), C.KingFrom, C.KingTo, C.RookFrom,
            C.RookTo, C.CastlingMask, C.MiddlegameScoreDelta, C.EndgameScoreDelta);
        Feed(Line);
    }
    return Hash;
}

} // namespace

// Every field that is read of every record, for the standard setup and a Chess960 one, against
// digests of the same text made by a separate from-scratch reconstruction of the table
// (tools/movetable_digest, written in another language from the move rules, the published key
// numbers and the piece-square values; it prints these lines). A change of order, key, score,
// mask or text anywhere in the table shows here.
TEST_F(TCastlingSetupTest, WholeTableMatchesAnIndependentReconstruction) {
    struct TCase {
        const char* Setup; // queen-side rook, king, king-side rook
        uint64_t Digest;
    };
    const TCase Cases[] = {
        {"AEH", 0xf5e1dca7b9ca7d5cull},
        {"BDH", 0x7f81849d106fa27full},
    };
    // The setups run in turn on the shared tables; TearDown puts the standard setup back
    // afterwards.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Setup);
        BuildCastlingMoves(Case.Setup[0], Case.Setup[1], Case.Setup[2]);
        // Letters become file numbers by subtracting 'A', so setups here must be upper case: "BDH"
        // gives 1, 3 and 7.
        UpdateCastlingMasks(Case.Setup[0] - 'A', Case.Setup[1] - 'A', Case.Setup[2] - 'A');
        EXPECT_EQ(TableDigest(), Case.Digest);
    }
}
