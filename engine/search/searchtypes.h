// The small types the search, the threads and the front end share: a worker's search state,
// the node types of the alpha-beta search, the limits and the options of one search (plain
// values, copied by assignment from the pool into each job and from the job into the worker)
// and the output callback.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "search/strength.h"

// Moves given with "go searchmoves"; empty means every legal move.
using TSearchMoveList = std::vector<uint16_t>;

enum TSearchType : uint8_t {
    stAverageTime = 0,
    stExactTime = 1,
    stDepth = 2,
    stInfinity = 3,
    stNodes = 4,
    stMate = 5,
    stPerft = 6,
};

// What "go" asks for: the kind of search and its limits. Writing a limit through its setter also
// selects the search type that uses it. Clock values from a GUI can be negative or too large:
// the setters hold them within 0 .. the field's maximum.
struct TSearchLimits {
    TSearchType SearchType = stAverageTime;
    uint32_t WhiteTime = 0;
    uint32_t WhiteIncrement = 0;
    uint32_t BlackTime = 0;
    uint32_t BlackIncrement = 0;
    uint32_t MoveTime = 0;
    uint16_t MovesToGo = 0;
    uint16_t Depth = 0;
    uint64_t Nodes = 0;
    uint8_t Mate = 0;
    TSearchMoveList SearchMoves;

    // Zeroes every limit and empties the move list; the search type stays as it is.
    void Clear() {
        const TSearchType Kept = SearchType;
        *this = TSearchLimits();
        SearchType = Kept;
    }

    void SetWhiteTime(int64_t AValue) noexcept { Set(WhiteTime, AValue, stAverageTime); }
    void SetWhiteIncrement(int64_t AValue) noexcept { Set(WhiteIncrement, AValue, stAverageTime); }
    void SetBlackTime(int64_t AValue) noexcept { Set(BlackTime, AValue, stAverageTime); }
    void SetBlackIncrement(int64_t AValue) noexcept { Set(BlackIncrement, AValue, stAverageTime); }
    void SetMovesToGo(int64_t AValue) noexcept { Set(MovesToGo, AValue, stAverageTime); }
    void SetMoveTime(int64_t AValue) noexcept { Set(MoveTime, AValue, stExactTime); }
    void SetDepth(int64_t AValue) noexcept { Set(Depth, AValue, stDepth); }
    void SetNodes(int64_t AValue) noexcept { Set(Nodes, AValue, stNodes); }
    void SetMate(int64_t AValue) noexcept { Set(Mate, AValue, stMate); }

    // AValue held within 0 .. the largest value of T.
    template <typename T> [[nodiscard]] static T Clamped(int64_t AValue) noexcept {
        if (AValue < 0) return 0;
        if constexpr (sizeof(T) >= sizeof(int64_t)) return T(AValue);
        else return T(std::min(AValue, int64_t(std::numeric_limits<T>::max())));
    }

private:
    template <typename T> void Set(T& AField, int64_t AValue, TSearchType AType) noexcept {
        AField = Clamped<T>(AValue);
        SearchType = AType;
    }
};

// The options of the moment that shape a search and its output.
struct TSearchOptions {
    // Principal variations searched and reported, 1 to 255.
    int32_t PVCount = 1;
    // Castling is written king-takes-rook (Chess960 notation).
    bool Chess960 = false;
    bool ShowCurrentLine = false;
    bool ShowRefutations = false;
    // Score lines carry "wdl W D L" (UCI_ShowWDL).
    bool ShowWDL = false;
    // Kept back from each move's time budget, in milliseconds.
    uint32_t MoveOverhead = 10;
    // The opening book may answer "go" (the pool reads it; a search never does).
    bool OwnBook = false;
    // The strength limit as the GUI set it (search/strength.h); off by default.
    TStrengthSettings Strength;
};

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
