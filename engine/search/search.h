// One search thread: its own board, history and per-ply records, the node searches (alpha-beta
// and quiescence), the root search with iterative deepening and multi-PV, and the reports the
// master thread sends while it thinks. The thread's life (job loop, wake-up, termination, crash
// report) is in threads/searchthread.cpp; the pool that owns the threads in threads/threadpool.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chess/board.h"
#include "chess/movetable.h"
#include "chess/types.h"
#include "search/plydata.h"
#include "search/pv.h"
#include "search/searchtypes.h"
#include "search/timecontrol.h"
#include "tablebase/syzygy.h"
#include "threads/events.h"
#include "threads/lockfreequeue.h"
#include "threads/searchjob.h"

class THashTable;
class TChessHistory;

// What a search thread needs from the pool that owns it.
class TSearchCoordinator {
public:
    virtual ~TSearchCoordinator() = default;
    // The search generation: a search whose job carries another one must end.
    [[nodiscard]] virtual uint32_t Generation() const noexcept = 0;
    // Ends the search of generation AGeneration, and nothing newer (the master's own stop);
    // false when the generation had already moved on.
    virtual bool StopGeneration(uint32_t AGeneration) noexcept = 0;
    // The generation in which the last "ponderhit" arrived.
    [[nodiscard]] virtual uint32_t PonderHitGeneration() const noexcept = 0;
    // Blocks until AStillWaiting answers false; asked again after every stop, ponderhit and
    // new search, and at least every few milliseconds.
    virtual void WaitWhile(const std::function<bool()>& AStillWaiting) = 0;
    // The master has written its "bestmove".
    virtual void SignalSearchComplete() = 0;
    // A job has been run (or dropped) and freed.
    virtual void JobFinished() noexcept = 0;
};

// Test hooks: where a search raises an error on purpose.
enum TSearchFailure : uint8_t {
    sfNone = 0,
    sfInSearch = 1, // at the first node check after the first iteration
    sfAfterBestMove = 2, // right after the master has written "bestmove"
};

class TChessSearch {
public:
    // Starts the thread; it sleeps until a job arrives.
    TChessSearch(TSearchCoordinator* APool, THashTable* AHashTable, bool AMainThread, int AIndex);
    // Asks the thread to end and waits for it; the pool stops the search first.
    ~TChessSearch();
    TChessSearch(const TChessSearch&) = delete;
    TChessSearch& operator=(const TChessSearch&) = delete;

    // ---- Thread life (threads/searchthread.cpp) ----
    void WakeUp();
    // Asks the thread to leave its loop between jobs and waits until it has; jobs still queued
    // are freed unrun.
    void Terminate();
    [[nodiscard]] TLockFreeQueue<TSearchJob>& JobQueue() noexcept { return fJobQueue; }

    // ---- Search (search/search.cpp) ----
    // Runs one job to its end: iterative deepening, the reports and (master) "bestmove".
    void RootSearch(TSearchJob& AJob);
    void ClearKillers() noexcept;
    // Copies another search's board and time control into this one.
    void Copy(const TChessSearch& ASearch);

    [[nodiscard]] uint64_t AllNodes() const noexcept {
        return fNodes.load(std::memory_order_relaxed) + fQNodes.load(std::memory_order_relaxed);
    }
    [[nodiscard]] uint64_t Nodes() const noexcept { return fNodes.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t QNodes() const noexcept {
        return fQNodes.load(std::memory_order_relaxed);
    }
    // Successful tablebase probes of this thread's running (or last) search.
    [[nodiscard]] uint64_t TBHits() const noexcept { return fTablebase.Hits(); }
    [[nodiscard]] TSearchState SearchState() const noexcept {
        return TSearchState(fState.load(std::memory_order_relaxed));
    }
    void SetSearchState(TSearchState AValue) noexcept {
        fState.store(AValue, std::memory_order_relaxed);
    }
    // Ponderhit: a pondering search becomes a normal one; an idle or searching thread stays.
    void PonderHit() noexcept;
    [[nodiscard]] bool MainThread() const noexcept { return fMainThread; }
    [[nodiscard]] TChessHistory& History() noexcept { return *fHistory; }
    [[nodiscard]] TChessBoard& Board() noexcept { return *fBoard; }
    [[nodiscard]] TTimeControl& TimeControl() noexcept { return fTimeControl; }
    [[nodiscard]] int32_t pvCount() const noexcept { return fpvCount; }
    [[nodiscard]] const std::vector<TChessPV>& RootMoves() const noexcept { return fMoves; }
    [[nodiscard]] uint16_t InfoDelay() const noexcept { return fInfoDelay; }
    void SetInfoDelay(uint16_t AValue) noexcept { fInfoDelay = AValue; }

    void SetOnSendCommand(TOnSendCommand AValue) { fOnSendCommand = std::move(AValue); }
    void SetOnGetNodes(TOnGetNodesEvent AValue) {
        fOnGetNodes = AValue;
        fTimeControl.SetOnGetNodes(std::move(AValue));
    }
    void SetFailureHook(TSearchFailure AValue) noexcept {
        fFailureHook.store(AValue, std::memory_order_relaxed);
    }
    // Folder of "exception.txt" (with a trailing '/'); the engine's own folder by default.
    void SetCrashReportFolder(std::string AFolder) { fCrashReportFolder = std::move(AFolder); }

    // "mate N", "mate -N" or "cp N".
    [[nodiscard]] static std::string FormatScore(int32_t AScore);
    // Both moves capture, onto the same square.
    [[nodiscard]] static bool IsRecapture(uint16_t AMove1, uint16_t AMove2) noexcept;

private:
    // ---- Thread life ----
    void Execute();
    void RunJob(TSearchJob& AJob);
    // The crash report, then (master) the last result and one "bestmove".
    void HandleFailure(TSearchJob* AJob, const std::exception* AError, const std::string& AClass,
        const std::string& AMessage, const std::string& AStackTrace);
    void WriteCrashReport(TSearchJob* AJob, const std::string& AClass, const std::string& AMessage,
        const std::string& AStackTrace);

    // ---- Node searches ----
    int32_t AlphaBeta(int APly, int ADepth, int AAlpha, int ABeta, uint16_t AMove,
        uint16_t APreviousMove, uint16_t ASkipMove);
    int32_t Quiesce(int APly, int AAlpha, int ABeta);
    int32_t QuiesceCaptures(int APly, int AAlpha, int ABeta);
    // Both quiescence searches in one body; AFirstPly adds the quiet checks, the deeper plies
    // report their depth.
    template <bool AFirstPly> int32_t QuiesceT(int APly, int AAlpha, int ABeta);
    // Every 4096 nodes: has the search been stopped (or, on the master, has time run out)?
    void CheckAbort(int APly);
    [[nodiscard]] bool Aborted() const noexcept { return fAbortSearch; }
    void MakeMove(TChessPlyData& ARecord, uint16_t AMove, bool APrefetch) noexcept;
    // Passed-pawn push or direct check, judged before the move is made.
    [[nodiscard]] bool IsPushOrCheck(uint16_t AMove) const noexcept;

    // ---- Root ----
    void CreateRootMoves();
    void GetWindow(int AIndex, int32_t& AAlpha, int32_t& ABeta) noexcept;
    void FailHigh(int AIndex, int32_t& ABeta, int32_t AScore, int ADepth);
    void StoreRootResult(int ADepth, int AIndex, int32_t AScore);
    void SortRootMoves(int ALow, int AHigh) noexcept;
    // The end-of-search wait: while pondering or searching without limit, until a stop,
    // ponderhit or new search comes from outside.
    void WaitForRelease();
    // Master: the generation the pool is in when only this search's own stop has moved it.
    [[nodiscard]] bool JobIsCurrent() const noexcept;
    // Master: stops the helpers of this search (never a newer search).
    void StopOwnSearch() noexcept;
    void SendBestMove(const std::string& ALine);

    // ---- Output ----
    void Send(const std::string& ALine) const;
    [[nodiscard]] uint64_t TotalNodes() const;
    void PeriodicStatistics(int APly);
    void SendUpdateStatistics();
    void SendCurrentLine(int APly);
    void SendCurrMove(uint16_t AMove, int AIndex, int ADepth);
    void ShowRefutation(uint16_t AMove);
    // "info depth … score … [multipv 1] nodes … pv …" for root record AIndex at depth ADepth.
    void SendBestLine(int AIndex, int ADepth);
    void SendMultiPV(int ADepth);
    void PrintBestLine();
    void SendPV();
    [[nodiscard]] std::string Text(uint16_t AMove) const { return MoveText(AMove, fChess960); }

    TSearchCoordinator* fPool;
    uint32_t fLocalGeneration = 0;
    std::atomic<uint8_t> fState {ssIdle};
    THashTable* fHashTable;
    std::unique_ptr<TChessHistory> fHistory;
    std::unique_ptr<TChessBoard> fBoard;
    bool fMainThread;
    int fIndex;
    TOnSendCommand fOnSendCommand;
    int32_t fpvCount = 1;
    TTimeControl fTimeControl;
    TOnGetNodesEvent fOnGetNodes;
    // Written only by this thread; other threads read them for the node sums. On a line of
    // their own, away from the neighbouring thread's fields.
    alignas(64) std::atomic<uint64_t> fNodes {0};
    std::atomic<uint64_t> fQNodes {0};
    TTablebaseProbe fTablebase;
    alignas(64) uint8_t fDeepestSelective = 0;
    std::vector<std::unique_ptr<TChessPlyData>> fPlyData;
    std::vector<TChessPV> fMoves;
    int32_t fFailHighCount = 0;
    int32_t fFailLowCount = 0;
    int32_t fFailLowBound = 0;
    uint16_t fInfoDelay = 300;
    bool fAbortSearch = true;
    // The master stopped its own search (time, nodes); only the pool's stops count as outside.
    bool fStoppedItself = false;
    bool fBestMoveSent = false;
    TLockFreeQueue<TSearchJob> fJobQueue;
    TEvent fJobAvailable {false};
    bool fShowRefutations = false;
    bool fShowCurrentLine = false;
    bool fChess960 = false;
    TSearchMoveList fSearchMoves;
    int32_t fLastBroadcastScore = 0;
    std::string fLastBroadcastPV;
    TSearchJob* fJob = nullptr;
    std::atomic<uint8_t> fFailureHook {sfNone};
    std::string fCrashReportFolder;
    std::atomic<bool> fTerminated {false};
    std::thread fThread;
};

// Sleeps about ANanoseconds on the monotonic clock; false when no sleep took place.
bool SleepNanoseconds(uint64_t ANanoseconds);
