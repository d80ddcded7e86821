#include "chess/attacks.h"

#include <bit>
#include <cmath>

TBitboard KnightAttacks[64];
TBitboard KingAttacks[64];
TBitboard WhitePawnAttacks[64];
TBitboard BlackPawnAttacks[64];
TBitboard BishopRays[64];
TBitboard RookRays[64];
TBitboard QueenRays[64];
TBitboard FileMask[64];
TBitboard Between[64][64];
TBitboard Line[64][64];
TBitboard DiagonalBeyond[64][64];
TBitboard OrthogonalBeyond[64][64];
TBitboard WhiteEnPassantChange[8][8];
TBitboard BlackEnPassantChange[8][8];
TBitboard EnPassantCapturers[2][8];
TBitboard WhitePassedPawnMask[64];
TBitboard BlackPassedPawnMask[64];
TBitboard RookMask[64];
TBitboard BishopMask[64];
TBitboard RookAttacks[64][4096];
TBitboard BishopAttacks[64][512];

namespace {

struct TStep {
    int FileStep;
    int RankStep;
};

constexpr TStep RookSteps[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
constexpr TStep BishopSteps[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr TStep KnightSteps[8]
    = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr TStep KingSteps[8]
    = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

bool OnBoard(int AFile, int ARank) {
    return AFile >= 0 && AFile < 8 && ARank >= 0 && ARank < 8;
}

// Squares reached from ASquare along the steps, stopping after the first occupied square.
TBitboard WalkRays(int ASquare, const TStep (&ASteps)[4], TBitboard AOccupied) {
    TBitboard Result = 0;
    for (const TStep& Step : ASteps) {
        int File = FileOf(ASquare) + Step.FileStep;
        int Rank = RankOf(ASquare) + Step.RankStep;
        while (OnBoard(File, Rank)) {
            const TBitboard Bit = SquareBit(MakeSquare(File, Rank));
            Result |= Bit;
            if (AOccupied & Bit) break;
            File += Step.FileStep;
            Rank += Step.RankStep;
        }
    }
    return Result;
}

// Rays without their last square: the occupancy that can change a slider's attacks.
TBitboard RelevantMask(int ASquare, const TStep (&ASteps)[4]) {
    TBitboard Result = 0;
    for (const TStep& Step : ASteps) {
        int File = FileOf(ASquare) + Step.FileStep;
        int Rank = RankOf(ASquare) + Step.RankStep;
        while (OnBoard(File + Step.FileStep, Rank + Step.RankStep)) {
            Result |= SquareBit(MakeSquare(File, Rank));
            File += Step.FileStep;
            Rank += Step.RankStep;
        }
    }
    return Result;
}

TBitboard Jumps(int ASquare, const TStep (&ASteps)[8]) {
    TBitboard Result = 0;
    for (const TStep& Step : ASteps) {
        const int File = FileOf(ASquare) + Step.FileStep;
        const int Rank = RankOf(ASquare) + Step.RankStep;
        if (OnBoard(File, Rank)) Result |= SquareBit(MakeSquare(File, Rank));
    }
    return Result;
}

// The whole line through ASquare in one direction pair, ASquare included.
TBitboard FullLine(int ASquare, const TStep& AStep) {
    TBitboard Result = SquareBit(ASquare);
    for (int Sign : {1, -1}) {
        int File = FileOf(ASquare) + Sign * AStep.FileStep;
        int Rank = RankOf(ASquare) + Sign * AStep.RankStep;
        while (OnBoard(File, Rank)) {
            Result |= SquareBit(MakeSquare(File, Rank));
            File += Sign * AStep.FileStep;
            Rank += Sign * AStep.RankStep;
        }
    }
    return Result;
}

void InitLeaperTables() {
    for (int Square = 0; Square < 64; ++Square) {
        KnightAttacks[Square] = Jumps(Square, KnightSteps);
        KingAttacks[Square] = Jumps(Square, KingSteps);
        const int File = FileOf(Square);
        const int Rank = RankOf(Square);
        TBitboard Up = 0;
        TBitboard Down = 0;
        if (Rank < 7) {
            if (File > 0) Up |= SquareBit(Square + 7);
            if (File < 7) Up |= SquareBit(Square + 9);
        }
        if (Rank > 0) {
            if (File > 0) Down |= SquareBit(Square - 9);
            if (File < 7) Down |= SquareBit(Square - 7);
        }
        WhitePawnAttacks[Square] = Up;
        BlackPawnAttacks[Square] = Down;
        RookRays[Square] = WalkRays(Square, RookSteps, 0);
        BishopRays[Square] = WalkRays(Square, BishopSteps, 0);
        QueenRays[Square] = RookRays[Square] | BishopRays[Square];
        FileMask[Square] = FullLine(Square, {0, 1});
    }
}

// Between, Line and both Beyond tables, by walking from each square in each of the eight
// directions; the full lines come from complete rank, file and diagonal sets. The tables start
// zeroed (static storage) and only the entries on a line are written.
void InitLineTables() {
    for (int From = 0; From < 64; ++From) {
        for (int Direction = 0; Direction < 8; ++Direction) {
            const bool Diagonal = Direction >= 4;
            const TStep Step = Diagonal ? BishopSteps[Direction - 4] : RookSteps[Direction];
            const TBitboard Full = FullLine(From, Step);
            TBitboard Passed = 0;
            int File = FileOf(From) + Step.FileStep;
            int Rank = RankOf(From) + Step.RankStep;
            while (OnBoard(File, Rank)) {
                const int To = MakeSquare(File, Rank);
                Between[From][To] = Passed;
                Line[From][To] = Full;
                // Everything further along the direction than To.
                TBitboard Beyond = 0;
                for (int F = File + Step.FileStep, R = Rank + Step.RankStep; OnBoard(F, R);
                     F += Step.FileStep, R += Step.RankStep)
                    Beyond |= SquareBit(MakeSquare(F, R));
                (Diagonal ? DiagonalBeyond : OrthogonalBeyond)[From][To] = Beyond;
                Passed |= SquareBit(To);
                File += Step.FileStep;
                Rank += Step.RankStep;
            }
        }
    }
}

void InitPawnTables() {
    for (int FromFile = 0; FromFile < 8; ++FromFile) {
        for (int ToFile = 0; ToFile < 8; ++ToFile) {
            if (FromFile - ToFile != 1 && ToFile - FromFile != 1) continue;
            WhiteEnPassantChange[FromFile][ToFile]
                = SquareBit(32 + FromFile) | SquareBit(32 + ToFile) | SquareBit(40 + ToFile);
            BlackEnPassantChange[FromFile][ToFile]
                = SquareBit(24 + FromFile) | SquareBit(24 + ToFile) | SquareBit(16 + ToFile);
        }
    }
    for (int File = 0; File < 8; ++File) {
        TBitboard FifthRank = 0;
        TBitboard FourthRank = 0;
        if (File > 0) {
            FifthRank |= SquareBit(32 + File - 1);
            FourthRank |= SquareBit(24 + File - 1);
        }
        if (File < 7) {
            FifthRank |= SquareBit(32 + File + 1);
            FourthRank |= SquareBit(24 + File + 1);
        }
        EnPassantCapturers[White][File] = FifthRank;
        EnPassantCapturers[Black][File] = FourthRank;
    }
    for (int Square = 0; Square < 64; ++Square) {
        const int File = FileOf(Square);
        const int Rank = RankOf(Square);
        TBitboard Ahead = 0;
        TBitboard Behind = 0;
        for (int F = File - 1; F <= File + 1; ++F) {
            if (F < 0 || F > 7) continue;
            for (int R = Rank + 1; R < 8; ++R) Ahead |= SquareBit(MakeSquare(F, R));
            for (int R = Rank - 1; R >= 0; --R) Behind |= SquareBit(MakeSquare(F, R));
        }
        WhitePassedPawnMask[Square] = Ahead;
        BlackPassedPawnMask[Square] = Behind;
    }
}

// Every occupancy subset of each mask is laid out at the column Pext gives it, so lookups and
// filling go through the same Pext and a build without BMI2 cannot drift from one with it.
// Each ray is cut behind its nearest blocker with the Beyond table (filled before), which is
// much quicker at start-up than walking every ray of every subset; WalkRays stays the reference
// for the empty board.
template <int Width>
void InitSliderTable(TBitboard (&AMasks)[64], TBitboard (&AAttacks)[64][Width],
    const TStep (&ASteps)[4], const TBitboard (&ABeyond)[64][64]) {
    for (int Square = 0; Square < 64; ++Square) {
        AMasks[Square] = RelevantMask(Square, ASteps);
        TBitboard Rays[4];
        bool Upward[4];
        for (int Direction = 0; Direction < 4; ++Direction) {
            const TStep& Step = ASteps[Direction];
            Rays[Direction] = WalkRays(Square, {Step, Step, Step, Step}, 0);
            Upward[Direction] = Step.RankStep * 8 + Step.FileStep > 0;
        }
        // Every subset of the mask once, counting through its bits (the carry ripples over
        // the bits outside the mask).
        const TBitboard Mask = AMasks[Square];
        TBitboard Occupied = 0;
        do {
            TBitboard Attacks = 0;
            for (int Direction = 0; Direction < 4; ++Direction) {
                const TBitboard Blockers = Rays[Direction] & Occupied;
                TBitboard Ray = Rays[Direction];
                if (Blockers != 0) {
                    const int Nearest = Upward[Direction] ? std::countr_zero(Blockers)
                                                          : 63 - std::countl_zero(Blockers);
                    Ray &= ~ABeyond[Square][Nearest];
                }
                Attacks |= Ray;
            }
            AAttacks[Square][Pext(Occupied, Mask)] = Attacks;
            Occupied = (Occupied - Mask) & Mask;
        } while (Occupied != 0);
    }
}

} // namespace

void InitAttackTables() {
    InitLeaperTables();
    InitLineTables();
    InitPawnTables();
    InitSliderTable(RookMask, RookAttacks, RookSteps, OrthogonalBeyond);
    InitSliderTable(BishopMask, BishopAttacks, BishopSteps, DiagonalBeyond);
}
