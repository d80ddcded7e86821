// Every global table the engine reads is built by one call, before anything else runs; the
// tables are read-only after.
#pragma once

// Builds the chess model's tables (InitChessTables), then the search's (InitLateMoveReductions),
// which need none of each other. Called first in every program's main and in the test set-up.
void InitEngineTables();
