/*
 * Checks the precomputed attack and geometry tables and the bit helpers against independent
 * references. Bit helpers are tested on edge values and random inputs, with the software pext and
 * pdep as cross-checks. Slider attacks are compared for every square with WalkAttacks, a plain ray
 * walk. Between, Line and the two Beyond tables are then checked for every square pair against
 * those slider attacks, so all of them rest on the ray walk. Leaper, pawn, passed-pawn and
 * en-passant tables are compared with hand-written square sets built by Squares.
 */
#include <gtest/gtest.h>

#include <random>

#include "chess/attacks.h"
#include "chess/bits.h"

namespace {

// Bitboard from square names, for readable expectations.
TBitboard Squares(std::initializer_list<const char*> ANames) {
    TBitboard Result = 0;
    // Letters a to h give files 0 to 7 and digits 1 to 8 give ranks 0 to 7, so "e4" becomes
    // MakeSquare(4, 3). A repeated name is ORed in once, and an empty list gives 0.
    for (const char* Name : ANames) Result |= SquareBit(MakeSquare(Name[0] - 'a', Name[1] - '1'));
    return Result;
}

// Uses the same parsing as Squares with no range check, so every name must be a valid
// two-character square.
int Sq(const char* AName) {
    return MakeSquare(AName[0] - 'a', AName[1] - '1');
}

// Slider attacks by walking the rays square by square: the reference for the PEXT tables.
TBitboard WalkAttacks(int ASquare, TBitboard AOccupied, bool ADiagonal) {
    // Each pair is a (file, rank) step.
    static const int RookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    static const int BishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const auto& Dirs = ADiagonal ? BishopDirs : RookDirs;
    TBitboard Result = 0;
    for (const auto& Dir : Dirs) {
        // The walk starts one step away from the origin, so the origin itself is never attacked,
        // and it stops at the board edge.
        for (int File = FileOf(ASquare) + Dir[0], Rank = RankOf(ASquare) + Dir[1];
             File >= 0 && File < 8 && Rank >= 0 && Rank < 8; File += Dir[0], Rank += Dir[1]) {
            Result |= SquareBit(MakeSquare(File, Rank));
            // The occupied square is added before the break, whatever its colour, so a rook on a1
            // with a4 occupied attacks a2, a3 and a4 on the file.
            if (AOccupied & SquareBit(MakeSquare(File, Rank))) break;
        }
    }
    return Result;
}

} // namespace

TEST(Bits, OperationsOnEdgeValues) {
    struct TCase {
        uint64_t Value;
        int Count;
        int Lowest;
        uint64_t Swapped;
    };
    // An empty word expects a lowest bit of 64. SwapBytes reverses byte order, so bit 0 moves to
    // bit 56, and 0xFF00 (byte 1) becomes byte 6.
    const TCase Cases[] = {
        {0, 0, 64, 0},
        {1, 1, 0, uint64_t(1) << 56},
        {uint64_t(1) << 63, 1, 63, uint64_t(1) << 7},
        {~uint64_t(0), 64, 0, ~uint64_t(0)},
        {0x0000'0000'0000'FF00, 8, 8, 0x00FF'0000'0000'0000},
        {0x8000'0000'0001'0000, 2, 16, 0x0000'0100'0000'0080},
    };
    for (const TCase& Case : Cases) {
        // Failures inside the loop report which value was being tested.
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(PopCount(Case.Value), Case.Count);
        EXPECT_EQ(BitScanForward(Case.Value), Case.Lowest);
        EXPECT_EQ(SwapBytes(Case.Value), Case.Swapped);
    }
}

TEST(Bits, PextPacksMaskedBitsInMaskOrder) {
    // The mask selects bits 4 and 5, and both are set in 0xF0, so the packed result is 0b11 = 3.
    EXPECT_EQ(Pext(0xF0, 0x30), 3u);
    EXPECT_EQ(Pext(0b1010'0110, 0b1111'0000), 0b1010u);
    // An empty mask packs nothing, whatever the value.
    EXPECT_EQ(Pext(~uint64_t(0), 0), 0u);
    EXPECT_EQ(Pext(uint64_t(1) << 63, uint64_t(1) << 63), 1u);
    // The instruction (when built with it) and the software version agree, and the software
    // deposit is its inverse.
    std::mt19937_64 Random(2024);
    for (int Trial = 0; Trial < 20000; ++Trial) {
        const uint64_t Value = Random();
        // ANDing two random words sets about a quarter of the bits, so masks hold around 16 bits.
        const uint64_t Mask = Random() & Random();
        // ASSERT stops at the first mismatch instead of reporting up to 20000 failures.
        ASSERT_EQ(Pext(Value, Mask), SoftwarePext(Value, Mask)) << Value << " " << Mask;
        const uint64_t Packed = SoftwarePext(Value, Mask);
        // Depositing the packed bits back into the mask positions must give back exactly the
        // masked bits of the value.
        ASSERT_EQ(SoftwarePdep(Packed, Mask), Value & Mask);
    }
}

TEST(Attacks, SlidersMatchRayWalkOnRandomOccupancies) {
    std::mt19937_64 Random(7);
    for (int Square = 0; Square < 64; ++Square) {
        for (int Trial = 0; Trial < 300; ++Trial) {
            // Sparse and dense boards both occur.
            TBitboard Occupied = Random() & Random();
            // Every third trial ORs in a full random word, giving dense boards with about five
            // eighths of the squares occupied.
            if (Trial % 3 == 0) Occupied |= Random();
            // The first trial uses an empty board.
            if (Trial == 0) Occupied = 0;
            ASSERT_EQ(RookAttacksOf(Square, Occupied), WalkAttacks(Square, Occupied, false))
                << "rook " << Square << " " << Occupied;
            ASSERT_EQ(BishopAttacksOf(Square, Occupied), WalkAttacks(Square, Occupied, true))
                << "bishop " << Square << " " << Occupied;
            ASSERT_EQ(QueenAttacksOf(Square, Occupied),
                WalkAttacks(Square, Occupied, false) | WalkAttacks(Square, Occupied, true));
        }
        // On an empty board the attacks equal the stored empty-board rays.
        EXPECT_EQ(RookAttacksOf(Square, 0), RookRays[Square]);
        EXPECT_EQ(BishopAttacksOf(Square, 0), BishopRays[Square]);
        EXPECT_EQ(QueenRays[Square], RookRays[Square] | BishopRays[Square]);
        // Columns beyond the mask's subsets stay empty.
        for (int Column = 1 << PopCount(RookMask[Square]); Column < 4096; ++Column)
            ASSERT_EQ(RookAttacks[Square][Column], 0u);
        // A mask of n bits yields pext indices below 1 << n, so higher columns are never read and
        // must stay zero. A bishop on a1 has 6 mask bits, so its columns 64 to 511 must be zero.
        for (int Column = 1 << PopCount(BishopMask[Square]); Column < 512; ++Column)
            ASSERT_EQ(BishopAttacks[Square][Column], 0u);
    }
}

TEST(Attacks, SliderMasksAndBlockers) {
    // The mask leaves out the origin and the edge squares a8 and h1. Occupancy there cannot change
    // the attacks, because the walk always includes the last square.
    EXPECT_EQ(RookMask[Sq("a1")],
        Squares({"a2", "a3", "a4", "a5", "a6", "a7", "b1", "c1", "d1", "e1", "f1", "g1"}));
    // The nine squares are d3, c2, f5, g6, f3, g2, d5, c6 and b7; the edge squares b1, h7, h1 and
    // a8 are left out.
    EXPECT_EQ(PopCount(BishopMask[Sq("e4")]), 9);
    EXPECT_EQ(BishopMask[Sq("a1")], Squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    // The ten squares are e2, e3, e5, e6, e7 and b4, c4, d4, f4, g4.
    EXPECT_EQ(PopCount(RookMask[Sq("e4")]), 10);
    // FileMask includes a1 itself, so a1 is removed; with no blockers the attacks reach both
    // edges, a8 and h1.
    EXPECT_EQ(RookAttacksOf(Sq("a1"), 0),
        (FileMask[Sq("a1")] | Squares({"b1", "c1", "d1", "e1", "f1", "g1", "h1"}))
            & ~Squares({"a1"}));
    // The blocker a4 is attacked, but a5 to a8 behind it are not.
    EXPECT_EQ(RookAttacksOf(Sq("a1"), Squares({"a4"})),
        Squares({"a2", "a3", "a4", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
}

TEST(Attacks, LeaperAndPawnTables) {
    struct TCase {
        const char* Name;
        TBitboard Actual;
        TBitboard Expected;
    };
    // Edge squares clip leaper targets. A pawn on its final rank attacks nothing. Passed-pawn
    // masks cover the own and adjacent files strictly ahead, so they are empty on the last rank.
    const TCase Cases[] = {
        {"knight a1", KnightAttacks[Sq("a1")], Squares({"b3", "c2"})},
        {"knight h8", KnightAttacks[Sq("h8")], Squares({"g6", "f7"})},
        {"knight b7", KnightAttacks[Sq("b7")], Squares({"a5", "c5", "d6", "d8"})},
        {"king a1", KingAttacks[Sq("a1")], Squares({"a2", "b1", "b2"})},
        {"king h5", KingAttacks[Sq("h5")], Squares({"g4", "g5", "g6", "h4", "h6"})},
        {"white pawn a2", WhitePawnAttacks[Sq("a2")], Squares({"b3"})},
        {"white pawn h2", WhitePawnAttacks[Sq("h2")], Squares({"g3"})},
        {"white pawn e4", WhitePawnAttacks[Sq("e4")], Squares({"d5", "f5"})},
        {"white pawn e8", WhitePawnAttacks[Sq("e8")], 0},
        {"black pawn e4", BlackPawnAttacks[Sq("e4")], Squares({"d3", "f3"})},
        {"black pawn a7", BlackPawnAttacks[Sq("a7")], Squares({"b6"})},
        {"black pawn e1", BlackPawnAttacks[Sq("e1")], 0},
        {"file c5", FileMask[Sq("c5")], Squares({"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"})},
        {"white passed e7", WhitePassedPawnMask[Sq("e7")], Squares({"d8", "e8", "f8"})},
        {"white passed e8", WhitePassedPawnMask[Sq("e8")], 0},
        {"white passed a6", WhitePassedPawnMask[Sq("a6")], Squares({"a7", "a8", "b7", "b8"})},
        {"black passed h3", BlackPassedPawnMask[Sq("h3")], Squares({"g2", "g1", "h2", "h1"})},
        {"black passed d1", BlackPassedPawnMask[Sq("d1")], 0},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(Case.Actual, Case.Expected) << Case.Name;
}

TEST(Attacks, BetweenLineAndBeyond) {
    struct TCase {
        const char* Name;
        TBitboard Actual;
        TBitboard Expected;
    };
    const TBitboard LongDiagonal = Squares({"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8"});
    // Between excludes both ends, is the same in either order, and is empty for adjacent or
    // unaligned squares. Line runs edge to edge and includes both ends. A Beyond table holds the
    // squares past B, seen from A, on its own kind of line only.
    const TCase Cases[] = {
        {"between a1 h8", Between[Sq("a1")][Sq("h8")],
            Squares({"b2", "c3", "d4", "e5", "f6", "g7"})},
        {"between h8 a1", Between[Sq("h8")][Sq("a1")],
            Squares({"b2", "c3", "d4", "e5", "f6", "g7"})},
        {"between a1 b3", Between[Sq("a1")][Sq("b3")], 0},
        {"between e4 e5", Between[Sq("e4")][Sq("e5")], 0},
        {"between e4 e4", Between[Sq("e4")][Sq("e4")], 0},
        {"between h1 a1", Between[Sq("h1")][Sq("a1")],
            Squares({"b1", "c1", "d1", "e1", "f1", "g1"})},
        {"between a8 h1", Between[Sq("a8")][Sq("h1")],
            Squares({"b7", "c6", "d5", "e4", "f3", "g2"})},
        {"between h1 a2", Between[Sq("h1")][Sq("a2")], 0},
        {"line b2 c3", Line[Sq("b2")][Sq("c3")], LongDiagonal},
        {"line e4 e4", Line[Sq("e4")][Sq("e4")], 0},
        {"line e4 g4", Line[Sq("e4")][Sq("g4")],
            Squares({"a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4"})},
        {"line c1 a3", Line[Sq("c1")][Sq("a3")], Squares({"a3", "b2", "c1"})},
        {"line a1 b3", Line[Sq("a1")][Sq("b3")], 0},
        {"diagonal beyond a1 c3", DiagonalBeyond[Sq("a1")][Sq("c3")],
            Squares({"d4", "e5", "f6", "g7", "h8"})},
        {"diagonal beyond c3 a1", DiagonalBeyond[Sq("c3")][Sq("a1")], 0},
        {"diagonal beyond a1 a3", DiagonalBeyond[Sq("a1")][Sq("a3")], 0},
        {"orthogonal beyond a1 a3", OrthogonalBeyond[Sq("a1")][Sq("a3")],
            Squares({"a4", "a5", "a6", "a7", "a8"})},
        {"orthogonal beyond e4 c4", OrthogonalBeyond[Sq("e4")][Sq("c4")], Squares({"b4", "a4"})},
        {"orthogonal beyond a1 c3", OrthogonalBeyond[Sq("a1")][Sq("c3")], 0},
        {"orthogonal beyond e4 e4", OrthogonalBeyond[Sq("e4")][Sq("e4")], 0},
    };
    for (const TCase& Case : Cases) EXPECT_EQ(Case.Actual, Case.Expected) << Case.Name;

    // Every pair against the slider attacks (themselves checked against a ray walk): within
    // the line, A blocked by B and B blocked by A overlap exactly between them, and what B sees
    // past the blocker A but A does not see is the part beyond B.
    for (int A = 0; A < 64; ++A) {
        for (int B = 0; B < 64; ++B) {
            // Two squares are aligned when they differ and B lies on one of A's queen rays.
            const bool Aligned = A != B && (QueenRays[A] & SquareBit(B));
            ASSERT_EQ(Line[A][B] != 0, Aligned) << A << " " << B;
            if (!Aligned) {
                ASSERT_EQ(Between[A][B] | DiagonalBeyond[A][B] | OrthogonalBeyond[A][B], 0u);
                continue;
            }
            const bool Diagonal = BishopRays[A] & SquareBit(B);
            const TBitboard FromA = QueenAttacksOf(A, SquareBit(B)) & Line[A][B];
            // With only the other end occupied, each side sees up to and including the other end,
            // plus everything behind itself. For A = a1 and B = c3, FromA = b2, c3 and FromB = b2,
            // a1, d4 to h8.
            const TBitboard FromB = QueenAttacksOf(B, SquareBit(A)) & Line[A][B];
            // The empty-board rays of the right kind from both ends share the rest of the line.
            const TBitboard RaysA = Diagonal ? BishopRays[A] : RookRays[A];
            const TBitboard RaysB = Diagonal ? BishopRays[B] : RookRays[B];
            // For a1 and c3, the a1 diagonal rays and the c3 diagonal rays share the long diagonal
            // minus a1 and c3; adding both ends rebuilds it.
            ASSERT_EQ(Line[A][B], (RaysA & RaysB) | SquareBit(A) | SquareBit(B)) << A << " " << B;
            ASSERT_EQ(Between[A][B], FromA & FromB) << A << " " << B;
            const TBitboard Beyond = FromB & ~FromA & ~SquareBit(A);
            // Continuing a1 and c3: FromB & ~FromA & ~a1 leaves d4 to h8, which matches the
            // expected DiagonalBeyond value.
            ASSERT_EQ(Diagonal ? DiagonalBeyond[A][B] : OrthogonalBeyond[A][B], Beyond)
                << A << " " << B;
            // The table of the other line kind must stay empty for this pair.
            ASSERT_EQ(Diagonal ? OrthogonalBeyond[A][B] : DiagonalBeyond[A][B], 0u);
        }
    }
}

TEST(Attacks, EnPassantTables) {
    // Judging from the expected sets, the first index is the capturer's file and the second the
    // captured pawn's file. The entry holds the three squares whose contents change: e5 is left,
    // d5 is cleared and d6 is filled.
    EXPECT_EQ(WhiteEnPassantChange[4][3], Squares({"e5", "d5", "d6"}));
    EXPECT_EQ(WhiteEnPassantChange[0][1], Squares({"a5", "b5", "b6"}));
    EXPECT_EQ(BlackEnPassantChange[4][5], Squares({"e4", "f4", "f3"}));
    EXPECT_EQ(BlackEnPassantChange[7][6], Squares({"h4", "g4", "g3"}));
    // Files not one apart have no en-passant capture.
    EXPECT_EQ(WhiteEnPassantChange[4][4], 0u);
    EXPECT_EQ(WhiteEnPassantChange[4][6], 0u);
    EXPECT_EQ(BlackEnPassantChange[0][7], 0u);

    // Indexed by side and by the file of the pawn that can be taken, each entry holds the squares
    // from which that side's pawns can capture it. An edge file has a single capturer.
    EXPECT_EQ(EnPassantCapturers[White][0], Squares({"b5"}));
    EXPECT_EQ(EnPassantCapturers[White][7], Squares({"g5"}));
    EXPECT_EQ(EnPassantCapturers[White][3], Squares({"c5", "e5"}));
    EXPECT_EQ(EnPassantCapturers[Black][0], Squares({"b4"}));
    EXPECT_EQ(EnPassantCapturers[Black][5], Squares({"e4", "g4"}));
}
