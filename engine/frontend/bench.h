// The fixed benchmark: ten positions searched to fixed depths. With one thread its node total is
// the search's signature: any change that alters the search changes it.
#pragma once

#include <cstdint>

#include "search/searchtypes.h"

class TThreadPool;

// Runs the ten searches on APool with AHashMB megabytes and AThreads threads (0 or less: 16 MB
// and one thread) and writes the lines through AOutput. The pool's settings are restored
// afterwards, also when the run fails (a hash size that cannot be allocated); the error is then
// raised again for the caller's error line. ADepthReduction shortens every search by that many
// plies (at least one ply stays): a quicker signature for slow builds; the commands use 0.
void RunBench(TThreadPool& APool, int32_t AHashMB, int32_t AThreads, const TOnSendCommand& AOutput,
    int ADepthReduction = 0);
