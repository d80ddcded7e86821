// Score constants shared by the search blocks.
#pragma once

#include <cstdint>

// Scores are centipawns from the side to move's view in 16 bits. MateScore is both the infinite
// bound and the value of giving mate at the root; anything beyond MateBound is a mate score.
constexpr int32_t MateScore = 32767;
constexpr int32_t MateBound = 32512;
