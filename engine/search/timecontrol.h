// The limits of one search and the decisions when to stop it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "chess/types.h"
#include "search/searchtypes.h"

class TChessBoard;
class THashTable;

enum TSearchType : uint8_t {
    stAverageTime = 0,
    stExactTime = 1,
    stDepth = 2,
    stInfinity = 3,
    stNodes = 4,
    stMate = 5,
    stPerft = 6,
};

// The node count of the whole search (all threads); the argument is the asking object.
using TOnGetNodesEvent = std::function<uint64_t(const void* ASender)>;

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
    TTimeControl(TChessBoard* ABoard, THashTable* AHashTable, TOnGetNodesEvent AOnGetNodes);
    explicit TTimeControl(TOnGetNodesEvent AOnGetNodes);

    // Zeroes every limit; the search type stays as it is.
    void Clear(bool AIncludeMoveOverhead) noexcept;
    void Copy(const TTimeControl& ATimeControl) noexcept;

    void StartSearch(uint16_t APreviousMove, uint8_t AMoveCount) noexcept;
    // The periodic test inside the search.
    [[nodiscard]] bool ShouldExit(TSearchState AState) const noexcept;
    // The test after a completed iteration: is another one worth starting?
    [[nodiscard]] bool ShouldExit(uint16_t ADepth, int32_t AScore, uint16_t ABestMove,
        uint8_t AFailHighLow, uint64_t ANodes, TSearchState ASearchState) noexcept;

    // Writing a limit also selects the search type that uses it. Clock values from a GUI can be
    // negative or too large: they are held within 0 .. the field's maximum.
    [[nodiscard]] TSearchType GetSearchType() const noexcept { return fSearchType; }
    void SetSearchType(TSearchType AValue) noexcept { fSearchType = AValue; }
    [[nodiscard]] uint32_t GetMoveOverhead() const noexcept { return fMoveOverhead; }
    void SetMoveOverhead(int64_t AValue) noexcept;
    [[nodiscard]] uint32_t GetWhiteTime() const noexcept { return fWhiteTime; }
    void SetWhiteTime(int64_t AValue) noexcept;
    [[nodiscard]] uint32_t GetWhiteIncrement() const noexcept { return fWhiteIncrement; }
    void SetWhiteIncrement(int64_t AValue) noexcept;
    [[nodiscard]] uint32_t GetBlackTime() const noexcept { return fBlackTime; }
    void SetBlackTime(int64_t AValue) noexcept;
    [[nodiscard]] uint32_t GetBlackIncrement() const noexcept { return fBlackIncrement; }
    void SetBlackIncrement(int64_t AValue) noexcept;
    [[nodiscard]] uint32_t GetMoveTime() const noexcept { return fMoveTime; }
    void SetMoveTime(int64_t AValue) noexcept;
    [[nodiscard]] uint16_t GetMovesToGo() const noexcept { return fMovesToGo; }
    void SetMovesToGo(int64_t AValue) noexcept;
    [[nodiscard]] uint16_t GetDepth() const noexcept { return fDepth; }
    void SetDepth(int64_t AValue) noexcept;
    [[nodiscard]] uint64_t GetNodes() const noexcept { return fNodes; }
    void SetNodes(int64_t AValue) noexcept;
    [[nodiscard]] uint8_t GetMate() const noexcept { return fMate; }
    void SetMate(int64_t AValue) noexcept;
    [[nodiscard]] const TOnGetNodesEvent& GetOnGetNodes() const noexcept { return fOnGetNodes; }
    void SetOnGetNodes(TOnGetNodesEvent AValue) { fOnGetNodes = std::move(AValue); }
    [[nodiscard]] int64_t GetLastUpdate() const noexcept { return fLastUpdate; }
    void SetLastUpdate(int64_t AValue) noexcept { fLastUpdate = AValue; }
    // The board whose side to move and key StartSearch reads (a search thread points it at its
    // own copy of the root position).
    void SetBoard(TChessBoard* ABoard) noexcept { fBoard = ABoard; }
    [[nodiscard]] TSearchStopwatch& Stopwatch() noexcept { return fStopWatch; }
    [[nodiscard]] const TSearchStopwatch& Stopwatch() const noexcept { return fStopWatch; }

    // Whole milliseconds since StartSearch.
    [[nodiscard]] int64_t Elapsed() const noexcept { return fStopWatch.ElapsedMilliseconds(); }
    [[nodiscard]] int64_t GetTargetTime() const noexcept { return fTargetTime; }
    [[nodiscard]] int64_t GetPanicTime() const noexcept { return fPanicTime; }
    [[nodiscard]] uint16_t GetHashMove() const noexcept { return fHashMove; }

private:
    [[nodiscard]] uint64_t CurrentNodes() const;
    // A limit of "go": AValue kept within the field's range (negative values as 0), and the
    // kind of search it asks for.
    template <typename T>
    void SetLimit(T& AField, int64_t AValue, TSearchType ASearchType) noexcept;

    TSearchStopwatch fStopWatch;
    uint32_t fBlackIncrement = 0;
    uint32_t fMoveTime = 0;
    TSearchType fSearchType = stAverageTime;
    uint32_t fWhiteIncrement = 0;
    uint32_t fBlackTime = 0;
    uint16_t fDepth = 0;
    TOnGetNodesEvent fOnGetNodes;
    uint64_t fNodes = 0;
    uint8_t fMate = 0;
    uint16_t fMovesToGo = 0;
    uint32_t fWhiteTime = 0;
    int64_t fPanicTime = 0;
    int64_t fTargetTime = 0;
    uint32_t fMoveOverhead = 10;
    int64_t fLastUpdate = 0;
    TChessBoard* fBoard = nullptr;
    THashTable* fHashTable = nullptr;
    uint8_t fFailHighLow = 0;
    uint8_t fHashFlag = 0;
    uint8_t fHashDepth = 0;
    int32_t fHashScore = 0;
    uint16_t fHashMove = 0;
    uint16_t fPreviousMove = 0;
    uint8_t fMoveCount = 0;
    uint16_t fBestMove[256] = {};
    int16_t fBestScore[256] = {};
};
