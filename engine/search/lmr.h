// The late-move reduction table: how many plies a quiet move late in the order loses.
#pragma once

#include <cstdint>

#include "chess/types.h"
#include "search/searchtypes.h"

// One row of a plane, indexed by the number of moves played at the node.
using TReductionArray = uint8_t[256];

// [node type][remaining depth][moves played]; the ntNone plane, row 0 and column 0 stay zero.
extern TReductionArray LateMoveReductions[4][256];

// Quiet moves a node of depth 0..8 searches before late-move pruning sets in,
// [improving 0..1][depth].
extern uint8_t LateMovePruningCount[2][9];

// Fills both tables; called once at start-up beside InitChessTables.
void InitLateMoveReductions();

[[nodiscard]] inline int32_t LateMoveReduction(
    TNodeType ANodeType, int ADepth, int AMovesPlayed) noexcept {
    return LateMoveReductions[ANodeType][ADepth & 255][AMovesPlayed & 255];
}
