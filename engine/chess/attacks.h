// Precomputed attack and geometry tables, indexed by square. Filled once by InitAttackTables()
// (from InitChessTables) before any board exists; read-only afterwards, shared by every thread.
#pragma once

#include <cstdint>

#include "chess/bits.h"
#include "chess/types.h"

extern TBitboard KnightAttacks[64];
extern TBitboard KingAttacks[64];
// s+7 (not on the a-file) and s+9 (not on the h-file); empty on the eighth rank. Read the other
// way: the squares from which a black pawn attacks s.
extern TBitboard WhitePawnAttacks[64];
// s-9 (not on the a-file) and s-7 (not on the h-file); empty on the first rank.
extern TBitboard BlackPawnAttacks[64];

// Empty-board attacks of the sliders.
extern TBitboard BishopRays[64];
extern TBitboard RookRays[64];
extern TBitboard QueenRays[64];

// All eight squares of the square's file.
extern TBitboard FileMask[64];

// Squares strictly between two aligned squares; empty when equal, adjacent or not aligned.
extern TBitboard Between[64][64];
// The whole rank, file or diagonal through two distinct aligned squares, edge to edge.
extern TBitboard Line[64][64];
// Walking from a through b to the edge: the squares after b (b excluded), when a and b share a
// diagonal (DiagonalBeyond) or a rank or file (OrthogonalBeyond); empty otherwise.
extern TBitboard DiagonalBeyond[64][64];
extern TBitboard OrthogonalBeyond[64][64];

// The three squares an en-passant capture changes (from, captured pawn, destination), for one
// exclusive-or on an occupancy; only entries whose files are one apart are filled.
// White: from 32 + from file, captured 32 + to file, destination 40 + to file.
extern TBitboard WhiteEnPassantChange[8][8];
// Black: from 24 + from file, captured 24 + to file, destination 16 + to file.
extern TBitboard BlackEnPassantChange[8][8];

// [colour][file]: squares from which a pawn of that colour could capture en passant onto the
// file (White: fifth rank, Black: fourth rank, neighbouring files).
extern TBitboard EnPassantCapturers[2][8];

// Squares ahead of s on its own and the neighbouring files up to the last rank: an enemy pawn
// there stops a pawn on s from being passed.
extern TBitboard WhitePassedPawnMask[64];
extern TBitboard BlackPassedPawnMask[64];

// Relevant occupancy of a slider on s: its rays without s and without the edge square of each ray.
extern TBitboard RookMask[64];
extern TBitboard BishopMask[64];

// Slider attacks by packed occupancy: column Pext(occupancy, mask of s). Columns at or beyond
// 2^PopCount(mask) stay empty.
extern TBitboard RookAttacks[64][4096];
extern TBitboard BishopAttacks[64][512];

// The one way to get slider attacks for an occupancy.
[[nodiscard]] inline TBitboard RookAttacksOf(int ASquare, TBitboard AOccupied) noexcept {
    return RookAttacks[ASquare][Pext(AOccupied, RookMask[ASquare])];
}
[[nodiscard]] inline TBitboard BishopAttacksOf(int ASquare, TBitboard AOccupied) noexcept {
    return BishopAttacks[ASquare][Pext(AOccupied, BishopMask[ASquare])];
}
[[nodiscard]] inline TBitboard QueenAttacksOf(int ASquare, TBitboard AOccupied) noexcept {
    return RookAttacksOf(ASquare, AOccupied) | BishopAttacksOf(ASquare, AOccupied);
}

// Fills every table above; called once from InitChessTables().
void InitAttackTables();
