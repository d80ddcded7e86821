#pragma once

// Runs the engine: the banner, then the command-line benchmark or the UCI command loop.
int RunEngine(int argc, char** argv);
