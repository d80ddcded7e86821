// Perft: the leaf count of the legal-move tree of a position to a fixed depth, with one line per
// root move and a total with the node rate. A developer tool for the move generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chess/movelist.h"
#include "chess/types.h"

// Scratch of one perft ply: the ply's moves and the undo record of the move being searched.
struct TPerftPly {
    TMoveList MoveList;
    TUnmakeMove UnMakeMove;
};

constexpr int MaxPerftDepth = 20;

// Receives the output lines of a perft run, one at a time, without line ends.
using TPerftOutput = std::function<void(const std::string& ALine)>;

// Counts the leaves below AFEN to ADepth plies (0 counts as 1). With ADivide one line per root
// move ("e2e4: 13,160 = 1,234,567 nps"), an empty line and the total ("Nodes: ..., Time: ...,
// NPS: ...") go to AOutput. A depth above MaxPerftDepth throws std::invalid_argument.
uint64_t Perft(const std::string& AFEN, int ADepth, bool ADivide, const TPerftOutput& AOutput);

// A whole number grouped in thousands with commas ("#,##0"): 1234567 -> "1,234,567".
[[nodiscard]] std::string FormatThousands(uint64_t AValue);
