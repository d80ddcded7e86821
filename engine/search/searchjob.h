// One search's input: a private copy of the position, the limits and the options of the moment.
// The pool builds one per search thread; the thread that runs it frees it.
#pragma once

#include <cstdint>

#include "chess/board.h"
#include "search/searchtypes.h"
#include "tablebase/syzygy.h"

struct TSearchJob {
    TChessBoard Board;
    TSearchLimits Limits;
    TSearchOptions Options;
    uint32_t Generation = 0;
    bool Ponder = false;
    // The last two moves the position command played (0 = none), newest first.
    uint16_t PreviousMove = 0;
    uint16_t PreviousMove2 = 0;
    // The probe limits and the root ranking of the tablebases, made once for every thread.
    TTablebaseJob Tablebase;
};
