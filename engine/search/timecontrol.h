// The time manager of one search: given the limits of "go", it sets the time budget when the
// search starts and decides when to stop it, inside the search and between iterations.
#pragma once

#include <chrono>
#include <cstdint>

#include "chess/types.h"
#include "search/searchtypes.h"

// Monotonic millisecond stopwatch of the time control. It reads 0 until it is first started.
class TSearchStopwatch {
public:
    void Start() noexcept {
        fStart = std::chrono::steady_clock::now();
        fRunning = true;
    }
    [[nodiscard]] int64_t ElapsedMilliseconds() const noexcept {
        if (fFixedElapsed >= 0) return fFixedElapsed;
        if (!fRunning) return 0;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - fStart)
            .count();
    }
    // Makes the stopwatch report AMilliseconds from now on, whatever the clock says (for tests
    // of the stop decisions); a negative value returns it to the clock.
    void SetFixedElapsed(int64_t AMilliseconds) noexcept { fFixedElapsed = AMilliseconds; }

private:
    std::chrono::steady_clock::time_point fStart {};
    bool fRunning = false;
    int64_t fFixedElapsed = -1;
};

class TTimeControl {
public:
    // Starts the stopwatch; for a search on the clock also sets the target and panic times from
    // the side to move's clock. AHashMove is the table's move for the root at the start, and
    // APreviousMove the opponent's last move: both shorten the allowance of a recapture.
    void StartSearch(const TSearchLimits& ALimits, uint32_t AMoveOverhead, uint8_t ASideToMove,
        uint16_t AHashMove, uint16_t APreviousMove, uint8_t AMoveCount) noexcept;
    // The periodic test inside the search; ASearchNodes counts every worker's nodes.
    [[nodiscard]] bool ShouldExit(TSearchState AState, uint64_t ASearchNodes) const noexcept;
    // The test after a completed iteration: is another one worth starting? ANodes are this
    // worker's nodes (for the branching factor), ASearchNodes every worker's (for a node limit).
    [[nodiscard]] bool ShouldExit(uint16_t ADepth, int32_t AScore, uint16_t ABestMove,
        uint8_t AFailHighLow, uint64_t ANodes, uint64_t ASearchNodes,
        TSearchState ASearchState) noexcept;

    // The limits of the search started last.
    [[nodiscard]] const TSearchLimits& Limits() const noexcept { return fLimits; }
    [[nodiscard]] int64_t GetLastUpdate() const noexcept { return fLastUpdate; }
    void SetLastUpdate(int64_t AValue) noexcept { fLastUpdate = AValue; }
    [[nodiscard]] TSearchStopwatch& Stopwatch() noexcept { return fStopWatch; }
    [[nodiscard]] const TSearchStopwatch& Stopwatch() const noexcept { return fStopWatch; }

    // Whole milliseconds since StartSearch.
    [[nodiscard]] int64_t Elapsed() const noexcept { return fStopWatch.ElapsedMilliseconds(); }
    [[nodiscard]] int64_t GetTargetTime() const noexcept { return fTargetTime; }
    [[nodiscard]] int64_t GetPanicTime() const noexcept { return fPanicTime; }

private:
    TSearchStopwatch fStopWatch;
    TSearchLimits fLimits;
    uint32_t fMoveOverhead = 0;
    int64_t fPanicTime = 0;
    int64_t fTargetTime = 0;
    int64_t fLastUpdate = 0;
    uint8_t fFailHighLow = 0;
    uint16_t fHashMove = 0;
    uint16_t fPreviousMove = 0;
    uint8_t fMoveCount = 0;
    uint16_t fBestMove[256] = {};
    int16_t fBestScore[256] = {};
};
