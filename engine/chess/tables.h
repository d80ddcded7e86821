// The global chess tables are built once, before anything else runs, and are read-only after.
#pragma once

// Builds every global table of the chess model; call first in main and in the test set-up.
void InitChessTables();
