/*
 * Reads FEN lists from the perft suite files and Polyglot key cases from the test data folder, and
 * builds positions by playing seeded random games from every suite line. PlayoutPositions joins
 * the standard and Chess960 suites and replays GamesPerSeed games from each. All games draw from
 * one mt19937 seeded once, so the same options always give the same list.
 */
#include "playout_positions.h"

#include <fstream>
#include <random>

#include "chess/board.h"
#include "chess/movelist.h"

std::vector<std::string> SuiteFENs(const std::string& AFileName) {
    std::vector<std::string> result;
    std::ifstream file(std::string(KESTRUNE_TEST_DATA) + "/" + AFileName);
    std::string line;
    while (std::getline(file, line)) {
        // When " ;" is missing, end is npos and substr keeps the whole line; empty lines are
        // skipped.
        const auto end = line.find(" ;");
        if (!line.empty()) result.push_back(line.substr(0, end));
    }
    return result;
}

std::vector<TKeyCase> PolyglotKeyCases() {
    std::vector<TKeyCase> result;
    std::ifstream file(std::string(KESTRUNE_TEST_DATA) + "/keys.txt");
    std::string line;
    while (std::getline(file, line)) {
        const size_t bar = line.find(" | ");
        if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
        // The key is read as hex, so a malformed key makes stoull throw.
        result.push_back({line.substr(0, bar), std::stoull(line.substr(bar + 3), nullptr, 16)});
    }
    return result;
}

std::vector<std::string> PlayoutPositions(const TPlayoutOptions& AOptions) {
    std::vector<std::string> seeds = SuiteFENs("perft_standard.epd");
    const std::vector<std::string> chess960 = SuiteFENs("perft_chess960.epd");
    seeds.insert(seeds.end(), chess960.begin(), chess960.end());

    std::mt19937 random(AOptions.Seed);
    std::vector<std::string> result;
    TChessBoard board(false);
    TMoveList moves;
    for (const std::string& seed : seeds) {
        for (int game = 0; game < AOptions.GamesPerSeed; ++game) {
            board.SetFEN(seed);
            for (int ply = 0; ply < AOptions.MaxPlies; ++ply) {
                board.GenerateMoves(moves);
                // The position is recorded before the move is played, so ply 0 of every game is
                // always kept.
                if (board.InCheck() != 0 || ply % AOptions.KeepEvery == 0)
                    result.push_back(board.GetFEN());
                // With no legal moves the game ends, after the final position has already been
                // recorded.
                if (moves.Count == 0) break;
                board.MakeGameMove(moves.Move[random() % moves.Count]);
            }
        }
    }
    return result;
}
