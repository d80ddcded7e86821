// The search worker: its own board, history and per-ply records, the node searches (alpha-beta
// and quiescence), the root search with iterative deepening and multi-PV, and the reports the
// master sends while it thinks. It runs one job at a time for whoever calls RootSearch and knows
// nothing of threads: a search thread (threads/searchthread) owns one worker and runs its jobs,
// and the pool (threads/threadpool) coordinates them through a TSearchCoordinator. Where the design
// calls the search a thread object, the worker and its thread are two classes on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/movetable.h"
#include "chess/types.h"
#include "search/plydata.h"
#include "search/coordinator.h"
#include "search/info.h"
#include "search/pv.h"
#include "search/searchjob.h"
#include "search/searchtypes.h"
#include "search/timecontrol.h"
#include "tablebase/syzygy.h"

class THashTable;
class TChessHistory;

// Test hooks: where a search raises an error on purpose.
enum TSearchFailure : uint8_t {
    sfNone = 0,
    sfInSearch = 1, // at the first node check after the first iteration
    sfAfterBestMove = 2, // right after the master has written "bestmove"
};

class TChessSearch {
public:
    TChessSearch(TSearchCoordinator* APool, THashTable* AHashTable, bool AMainThread, int AIndex);
    ~TChessSearch();
    TChessSearch(const TChessSearch&) = delete;
    TChessSearch& operator=(const TChessSearch&) = delete;

    // Runs one job to its end: iterative deepening, the reports and (master) "bestmove". Every
    // way out, an exception aside, leaves the worker idle.
    void RootSearch(const TSearchJob& AJob);
    // After RootSearch failed with an exception: the master still gives the GUI its one answer
    // (the last result, or any legal move of the job's board) after the usual wait of a pondering
    // or unlimited search; every worker ends idle.
    void AnswerAfterFailure(TSearchJob& AJob);
    void ClearKillers() noexcept;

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
    [[nodiscard]] int32_t pvCount() const noexcept { return fOptions.PVCount; }
    [[nodiscard]] const std::vector<TChessPV>& RootMoves() const noexcept { return fMoves; }
    [[nodiscard]] uint16_t InfoDelay() const noexcept { return fInfoDelay; }
    void SetInfoDelay(uint16_t AValue) noexcept { fInfoDelay = AValue; }

    void SetOnSendCommand(TOnSendCommand AValue) { fOnSendCommand = std::move(AValue); }
    void SetFailureHook(TSearchFailure AValue) noexcept {
        fFailureHook.store(AValue, std::memory_order_relaxed);
    }

    // Both moves capture, onto the same square.
    [[nodiscard]] static bool IsRecapture(uint16_t AMove1, uint16_t AMove2) noexcept;

private:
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
    // The static evaluation, with the noise of a limited strength.
    [[nodiscard]] int32_t Evaluate() const noexcept {
        const int32_t Score = fBoard->Evaluation();
        return fNoisy ? Score + fStrength.Noise(fBoard->Hash()) : Score;
    }
    // Master: a limited strength has spent its nodes. The first iteration always completes: a
    // move played without a finished search would be no move a player makes.
    [[nodiscard]] bool OverNodeBudget() const {
        return fFirstIterationDone && TotalNodes() >= fNodeBudget;
    }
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
    // A limited strength: the stopwatch reading a search waits for before it answers (a share of
    // the move's normal time, within the time manager's limits; 0 for no wait), and the wait
    // itself, which ends early on a stop or a new search and waits out pondering first.
    [[nodiscard]] int64_t ThinkingTime() const noexcept;
    void WaitForThinkingTime();
    // At the lowest levels: one of the few best root moves, brought to the front.
    void PickWeakerMove();
    // Master: the generation the pool is in when only this search's own stop has moved it.
    [[nodiscard]] bool JobIsCurrent() const noexcept;
    // Master: stops the helpers of this search (never a newer search).
    void StopOwnSearch() noexcept;
    // The one end of every search: the wait of a pondering or unlimited search, the idle state,
    // and on the master the stop of its helpers, ALastInfo (when not empty), ABestMove and the
    // signal that the answer is out. AStopHelpersFirst stops the helpers before the wait.
    void EndSearch(bool AStopHelpersFirst, const std::string& ALastInfo, const std::string& ABestMove);
    void SendBestMove(const std::string& ALine);

    // ---- Output ----
    void Send(const std::string& ALine) const;
    // The node count of the whole search, every worker's nodes.
    [[nodiscard]] uint64_t TotalNodes() const { return fPool->SearchNodes(); }
    void PeriodicStatistics(int APly);
    void SendUpdateStatistics();
    void SendCurrentLine(int APly);
    void SendCurrMove(uint16_t AMove, int AIndex, int ADepth);
    void ShowRefutation(uint16_t AMove);
    // An info line's record of root move AMove: the depth, seldepth, score (as the tablebases
    // show it), multi-PV index (0 for none) and the search's statistics filled in.
    [[nodiscard]] TSearchInfo LineInfo(int ADepth, uint16_t AMove, int32_t AScore, int AMultiPV) const;
    // The line of root record AIndex at depth ADepth.
    void SendBestLine(int AIndex, int ADepth);
    // The multi-PV block, one line for each of the best moves.
    void SendMultiPV();
    // One of the multi-PV lines has changed within an iteration: the block, when the last one
    // is a while ago.
    void SendChangedMultiPV();
    void PrintBestLine();
    void SendPV();
    [[nodiscard]] std::string Text(uint16_t AMove) const {
        return MoveText(AMove, fOptions.Chess960);
    }

    TSearchCoordinator* fPool;
    uint32_t fLocalGeneration = 0;
    std::atomic<uint8_t> fState {ssIdle};
    THashTable* fHashTable;
    std::unique_ptr<TChessHistory> fHistory;
    std::unique_ptr<TChessBoard> fBoard;
    bool fMainThread;
    int fIndex;
    TOnSendCommand fOnSendCommand;
    // The job's limits and options, copied whole when a job starts.
    TSearchLimits fLimits;
    TSearchOptions fOptions;
    // The root position's material, which the win/draw/loss chances of its lines depend on.
    int fRootMaterial = 0;
    TTimeControl fTimeControl;
    // The strength in force for this job and what it sets.
    TStrength fStrength;
    bool fNoisy = false;
    uint64_t fNodeBudget = UINT64_MAX;
    uint64_t fCheckMask = 4095;
    int fFullWindows = 1;
    bool fFirstIterationDone = false;
    int64_t fThinkUntil = 0;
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
    int32_t fLastBroadcastScore = 0;
    // When the last multi-PV block was written, whether one was, and whether a line has
    // changed since.
    int64_t fLastMultiPVTime = 0;
    bool fMultiPVSent = false;
    bool fMultiPVChanged = false;
    std::string fLastBroadcastPV;
    std::atomic<uint8_t> fFailureHook {sfNone};
};
