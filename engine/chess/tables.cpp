#include "chess/tables.h"

#include "chess/attacks.h"
#include "platform/cpucheck.h"
#include "chess/keys.h"
#include "chess/movetable.h"

void InitChessTables() {
    // Already done at start-up; the call also keeps the check linked into every program.
    RequireProcessorFeatures();
    // The move table reads the keys (and the compile-time piece-square tables), so it comes last.
    InitAttackTables();
    InitKeyTables();
    InitMoveTable();
}
