/*
 * Checks that the hash key tables hold the published random numbers in the book's layout, that
 * known book keys come out of those tables and the move records' hash deltas, and that the
 * piece-square tables and score blending keep their rules. Keys are built by exclusive-or of table
 * entries, then stepped forward with each record's HashDelta plus any en-passant key the record
 * does not carry. The evaluation tests read the two piece-square tables directly and call
 * BlendScore with fixed sums and stages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "chess/eval.h"
#include "chess/keys.h"
#include "chess/movetable.h"

namespace {

// Takes the file from the letter and the rank from the digit, so "e2" gives file 4, rank 1; the
// name is not checked.
int Sq(const char* AName) {
    return MakeSquare(AName[0] - 'a', AName[1] - '1');
}

// The initial position's key built from the key tables, as a board would from its pieces.
uint64_t InitialPositionKey() {
    const int BackRank[8]
        = {pkRook, pkKnight, pkBishop, pkQueen, pkKing, pkBishop, pkKnight, pkRook};
    // White to move with all four rights: the side key and the crAll key start the sum, and no
    // en-passant key is added.
    uint64_t Key = SideKey ^ CastlingKeys[crAll];
    for (int File = 0; File < 8; ++File) {
        // Each pass adds one file's four pieces, on squares File, 8 + File, 48 + File and 56 +
        // File; empty squares add nothing, and exclusive-or makes the order irrelevant.
        Key ^= PieceKeys[MakePiece(White, BackRank[File])][File];
        Key ^= PieceKeys[pcWhitePawn][8 + File];
        Key ^= PieceKeys[pcBlackPawn][48 + File];
        Key ^= PieceKeys[MakePiece(Black, BackRank[File])][56 + File];
    }
    return Key;
}

} // namespace

TEST(Keys, Random64MatchesThePublishedNumbers) {
    std::ifstream File(std::string(KESTRUNE_TEST_DATA) + "/polyglot_random64.txt");
    ASSERT_TRUE(File.is_open());
    std::string Line;
    int Index = 0;
    while (std::getline(File, Line)) {
        // Blank lines are skipped. The bound is asserted before indexing, so a longer file stops
        // the test instead of reading past Random64, and the count after the loop catches a
        // shorter one.
        if (Line.empty()) continue;
        ASSERT_LT(Index, Random64Count);
        EXPECT_EQ(Random64[Index], std::stoull(Line, nullptr, 16)) << "number " << Index;
        ++Index;
    }
    EXPECT_EQ(Index, Random64Count);
}

TEST(Keys, DerivedTablesFollowTheBookLayout) {
    // Book piece numbers: black pawn 0, white pawn 1, ... white king 11.
    EXPECT_EQ(PieceKeys[pcBlackPawn][Sq("a1")], Random64[0]);
    // A book index is piece number times 64 plus square: the white pawn is 1 and e2 is square 12,
    // so 64 + 12.
    EXPECT_EQ(PieceKeys[pcWhitePawn][Sq("e2")], Random64[64 + 12]);
    EXPECT_EQ(PieceKeys[pcBlackKnight][Sq("h8")], Random64[2 * 64 + 63]);
    EXPECT_EQ(PieceKeys[pcWhiteKing][Sq("e1")], Random64[11 * 64 + 4]);
    EXPECT_EQ(PieceKeys[pcBlackKing][Sq("e8")], Random64[10 * 64 + 60]);
    EXPECT_EQ(PieceKeys[pcWhiteQueen][Sq("d1")], Random64[9 * 64 + 3]);
    for (int Empty : {0, 7, 8, 15})
        for (int Square = 0; Square < 64; ++Square) EXPECT_EQ(PieceKeys[Empty][Square], 0u);

    EXPECT_EQ(CastlingKeys[0], 0u);
    // Keys of sets of rights combine by exclusive-or, for example CastlingKeys[3] ==
    // CastlingKeys[1] ^ CastlingKeys[2], so a change of rights is one exclusive-or of the old and
    // new keys.
    for (int A = 0; A < 16; ++A)
        for (int B = 0; B < 16; ++B)
            EXPECT_EQ(CastlingKeys[A] ^ CastlingKeys[B], CastlingKeys[A ^ B]);
    EXPECT_EQ(CastlingKeys[crWhiteKingside], Random64[768]);
    EXPECT_EQ(CastlingKeys[crBlackQueenside], Random64[771]);
    EXPECT_EQ(EnPassantKeys[0], Random64[772]);
    EXPECT_EQ(EnPassantKeys[7], Random64[779]);
    EXPECT_EQ(SideKey, 0xF8D626AAAF278509ull);
}

TEST(Keys, PublishedKeysFromTablesAndMoveRecords) {
    // Known book keys: initial position, after 1. e4 (no en-passant part: no black pawn can
    // take) and after 1. e4 d5 2. e5 f5 (f6 counts). The moves go through the records' deltas.
    const uint64_t Start = InitialPositionKey();
    EXPECT_EQ(Start, 0x463B96181691FC9Cull);
    const uint64_t AfterE4 = Start ^ MoveTable[WhiteDoublePawnMoveIndex[Sq("e4")]].HashDelta;
    EXPECT_EQ(AfterE4, 0x823C9B50FD114196ull);
    uint64_t Key = AfterE4 ^ MoveTable[BlackDoublePawnMoveIndex[Sq("d5")]].HashDelta;
    Key ^= MoveTable[WhitePawnMoveIndex[Sq("e5")]].HashDelta;
    // f5 lands beside the white pawn on e5, so the f-file en-passant key (index 5) is added by
    // hand; the record's delta carries only the move itself.
    Key ^= MoveTable[BlackDoublePawnMoveIndex[Sq("f5")]].HashDelta ^ EnPassantKeys[5];
    EXPECT_EQ(Key, 0x22A48B5A8E47FF78ull);
}

TEST(Eval, BlackRowsMirrorWhiteNegated) {
    for (const TPieceSquareTable* Table : {&MiddlegamePST, &EndgamePST}) {
        // Black codes are White codes plus 8, each holding the negated entry of the rank-mirrored
        // square, so one sum over all pieces scores White minus Black.
        for (int Kind = pkPawn; Kind <= pkKing; ++Kind)
            for (int Square = 0; Square < 64; ++Square)
                ASSERT_EQ((*Table)[Kind + 8][MakeSquare(FileOf(Square), 7 - RankOf(Square))],
                    -(*Table)[Kind][Square])
                    << Kind << " " << Square;
        for (int Empty : {0, 7, 8, 15})
            for (int Square = 0; Square < 64; ++Square) ASSERT_EQ((*Table)[Empty][Square], 0);
    }
}

TEST(Eval, TablesAreLaidOutRankEightFirst) {
    struct TCase {
        const char* Name;
        int Actual;
        int Expected;
    };
    const TCase Cases[] = {
        {"mg pawn e2", MiddlegamePST[pcWhitePawn][Sq("e2")], 67},
        {"mg pawn e4", MiddlegamePST[pcWhitePawn][Sq("e4")], 99},
        {"eg pawn e2", EndgamePST[pcWhitePawn][Sq("e2")], 107},
        {"eg pawn e4", EndgamePST[pcWhitePawn][Sq("e4")], 87},
        {"mg knight a8", MiddlegamePST[pcWhiteKnight][Sq("a8")], 170},
        {"mg knight h1", MiddlegamePST[pcWhiteKnight][Sq("h1")], 314},
        {"mg queen b7", MiddlegamePST[pcWhiteQueen][Sq("b7")], 986},
        {"eg king a1", EndgamePST[pcWhiteKing][Sq("a1")], -53},
        {"eg king g6", EndgamePST[pcWhiteKing][Sq("g6")], 44},
        {"mg black king e8", MiddlegamePST[pcBlackKing][Sq("e8")], -8},
        {"eg black rook a8", EndgamePST[pcBlackRook][Sq("a8")], -503},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(Case.Actual, Case.Expected) << Case.Name;

    // The start position is balanced in both sums.
    int Middlegame = 0;
    int Endgame = 0;
    // Each White piece has a Black twin on the mirrored square with the negated entry, so both
    // sums must come to zero.
    const int BackRank[8]
        = {pkRook, pkKnight, pkBishop, pkQueen, pkKing, pkBishop, pkKnight, pkRook};
    for (int File = 0; File < 8; ++File) {
        for (const auto& [Piece, Square] : {std::pair {MakePiece(White, BackRank[File]), File},
                 std::pair {int(pcWhitePawn), 8 + File}, std::pair {int(pcBlackPawn), 48 + File},
                 std::pair {MakePiece(Black, BackRank[File]), 56 + File}}) {
            Middlegame += MiddlegamePST[Piece][Square];
            Endgame += EndgamePST[Piece][Square];
        }
    }
    EXPECT_EQ(Middlegame, 0);
    EXPECT_EQ(Endgame, 0);
}

TEST(Eval, BlendClampsStageAndTruncatesTowardsZero) {
    struct TCase {
        int32_t Middlegame;
        int32_t Endgame;
        int Stage;
        int32_t Expected;
    };
    // The cases fit (Middlegame * Stage + Endgame * (24 - Stage)) / 24 with stages above 24 taken
    // as 24: 100 and 40 at stage 12 give (1200 + 480) / 24 = 70.
    const TCase Cases[] = {
        {32, -20, 24, 32}, // after 1. e4
        {-47, 0, 1, -1}, // -47 / 24 truncates to -1, not -2
        {47, 0, 1, 1}, //
        {100, -100, 30, 100}, // extra queens: stage treated as 24
        {100, 40, 0, 40}, // bare kings: end-game sum only
        {100, 40, 12, 70}, //
        {-25, 0, 1, -1}, // -25 / 24
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(BlendScore(Case.Middlegame, Case.Endgame, Case.Stage), Case.Expected)
            << Case.Middlegame << " " << Case.Endgame << " " << Case.Stage;
}
