// Position keys: exactly the Polyglot opening-book keys, so that a board's key can be looked up
// in a book unchanged. The derived tables are filled once by InitKeyTables() (from
// InitChessTables) and read-only afterwards.
#pragma once

#include <cstdint>

// The 781 numbers of the Polyglot format, in its order: 768 piece-square numbers
// (64 * polyglot piece kind + square), 4 castling, 8 en-passant files, 1 side to move.
constexpr int Random64Count = 781;
extern const uint64_t Random64[Random64Count];

constexpr int Random64CastlingOffset = 768;
constexpr int Random64EnPassantOffset = 772;
constexpr int Random64TurnOffset = 780;

// [piece code][square]; rows 0, 7, 8 and 15 are zero.
extern uint64_t PieceKeys[16][64];
// [castling rights]: xor over the set rights, so a change from a to b is CastlingKeys[a ^ b].
extern uint64_t CastlingKeys[16];
// [file] of the en-passant square.
extern uint64_t EnPassantKeys[8];
// Present in the key when White is to move.
extern uint64_t SideKey;

// Fills the derived key tables; called once from InitChessTables().
void InitKeyTables();
