// Positions from seeded random games, started from every line of the perft suites (standard and
// Chess960), for property tests that compare a board query with a slow reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPlayoutOptions {
    int GamesPerSeed = 3;
    int MaxPlies = 160;
    // Every position in check is kept; of the others every Nth ply.
    int KeepEvery = 12;
    unsigned Seed = 20261212;
};

// The FENs of the kept positions (Chess960 ones carry their castling letters, so reading a FEN
// back also restores the castling setup).
[[nodiscard]] std::vector<std::string> PlayoutPositions(const TPlayoutOptions& AOptions = {});

// The FEN part (before " ;") of every line of a perft suite file in the test data folder.
[[nodiscard]] std::vector<std::string> SuiteFENs(const std::string& AFileName);

// One line of the Polyglot key file: what follows "position " in a UCI command, and its key.
struct TKeyCase {
    std::string Position;
    uint64_t Key;
};
// Every entry of "keys.txt" in the test data folder (comment lines left out).
[[nodiscard]] std::vector<TKeyCase> PolyglotKeyCases();
