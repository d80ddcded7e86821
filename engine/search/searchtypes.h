// The small types the search, the threads and the front end share: a thread's search state, the
// node types of the alpha-beta search, the "go searchmoves" list and the output callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Moves given with "go searchmoves"; empty means every legal move.
using TSearchMoveList = std::vector<uint16_t>;

enum TSearchState : uint8_t {
    ssIdle = 0,
    ssSearching = 1,
    ssPondering = 2,
};

enum TNodeType : uint8_t {
    ntNone = 0,
    ntPV = 1,
    ntCut = 2,
    ntAll = 3,
};

// Writes one line of engine output (the text without its line end); shared by everything that
// reports to the GUI so that all output goes through the front end's single write routine.
using TOnSendCommand = std::function<void(const std::string& ALine)>;
