// Perft: the leaf count of the legal-move tree of a position to a fixed depth, with one line per
// root move and a total with the node rate. A developer tool for the move generator.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "chess/movelist.h"
#include "chess/types.h"

// Scratch of one perft ply: the ply's moves and the undo record of the move being searched.
struct TPerftPly {
    TMoveList MoveList;
    TUnmakeMove UnMakeMove;
};

constexpr int MaxPerftDepth = 20;

// Counts the leaves below AFEN to ADepth plies (0 counts as 1). With ADivide one line per root
// move ("e2e4: 13,160 = 1,234,567 nps") and the total ("Nodes: ..., Time: ..., NPS: ...") are
// written to AOutput. A depth above MaxPerftDepth throws std::invalid_argument.
uint64_t Perft(const std::string& AFEN, int ADepth, bool ADivide, std::ostream& AOutput);

// A whole number grouped in thousands with commas ("#,##0"): 1234567 -> "1,234,567".
[[nodiscard]] std::string FormatThousands(uint64_t AValue);
