// The search coordinator: it owns the game board, the limits of the next search, the shared
// transposition table, the opening book and the search threads (the first is the master), and
// keeps the options the GUI sets. A search is stopped by moving the generation on: every thread
// compares its job's generation with the pool's.
//
// A running search owns the shared state. Everything that changes the table, the thread list,
// the histories, the book or the castling records first stops the search and waits until every
// thread is idle (StopAndWait).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "book/polyglot.h"
#include "chess/board.h"
#include "chess/types.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/searchtypes.h"
#include "search/timecontrol.h"
#include "threads/events.h"

class TThreadPool : public TSearchCoordinator {
public:
    explicit TThreadPool(TOnSendCommand AOnSendCommand);
    ~TThreadPool() override;
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Starts a search of the board with the prepared limits, or answers from the book.
    void StartThinking(bool IsPondering);
    // Ends every running search at its next check by moving to a new generation.
    void DoStop();
    // Turns pondering searches into normal ones.
    void DoPonderHit();
    // Forgets everything learnt in the previous game; the board and the options stay.
    void NewGame();
    void ClearHistory();
    void ClearKillers();
    // Stops any running search and waits until no job is queued or running.
    void StopAndWait();
    // Waits until the last search has written its "bestmove" (at once when none runs).
    void WaitForSearch();
    // Nodes of the running (or last) search, summed over all threads.
    [[nodiscard]] uint64_t GetNodes() const;
    // Tablebase hits of the running (or last) search, summed over all threads.
    [[nodiscard]] uint64_t GetTBHits() const;

    // ---- What the search threads ask of the pool ----
    [[nodiscard]] uint32_t Generation() const noexcept override {
        return fGeneration.load(std::memory_order_seq_cst);
    }
    bool StopGeneration(uint32_t AGeneration) noexcept override;
    [[nodiscard]] uint32_t PonderHitGeneration() const noexcept override {
        return fPonderHitGeneration.load(std::memory_order_seq_cst);
    }
    void WaitWhile(const std::function<bool()>& AStillWaiting) override;
    void SignalSearchComplete() override;
    void JobFinished() noexcept override;

    [[nodiscard]] const TOnSendCommand& OnSendCommand() const { return fOnSendCommand; }

    // The game position: set by the position command, searched by go, created in the start
    // position.
    [[nodiscard]] TChessBoard& Board() { return *fBoard; }
    // The limits of the next search, filled by the go command.
    [[nodiscard]] TTimeControl& TimeControl() { return *fTimeControl; }

    // The transposition table every search thread shares; created with 4 MB.
    [[nodiscard]] THashTable& HashTable() { return *fHashTable; }

    // The opening book, which found its files in the engine's folder when the pool was created.
    [[nodiscard]] TPolyglotOpeningBook& OpeningBook() { return *fOpeningBook; }
    [[nodiscard]] const TPolyglotOpeningBook& OpeningBook() const { return *fOpeningBook; }

    // Number of search threads, 1 to the processor count; the master is never removed.
    [[nodiscard]] int Count() const { return int(fThreadList.size()); }
    void SetCount(int AValue);
    [[nodiscard]] TChessSearch& MasterThread() { return *fMasterThread; }
    [[nodiscard]] TChessSearch& Thread(int AIndex) { return *fThreadList[size_t(AIndex)]; }

    [[nodiscard]] bool OwnBook() const { return fOwnBook; }
    void SetOwnBook(bool AValue) { fOwnBook = AValue; }

    // Number of principal variations searched, 1 to 255.
    [[nodiscard]] int32_t pvCount() const { return fPVCount; }
    void SetPVCount(int32_t AValue);

    // The UCI_Chess960 option as the GUI set it.
    [[nodiscard]] bool Chess960() const { return fChess960; }
    void SetChess960(bool AValue) { fChess960 = AValue; }
    // The notation of the game on the board: Chess960 (castling king-takes-rook) when the GUI
    // asked for it or the castling setup is not the standard one.
    [[nodiscard]] bool Chess960Notation() const {
        return fChess960 || fBoard->CastlingSetup().Chess960();
    }
    [[nodiscard]] bool ShowCurrentLine() const { return fShowCurrentLine; }
    void SetShowCurrentLine(bool AValue) { fShowCurrentLine = AValue; }
    [[nodiscard]] bool ShowRefutations() const { return fShowRefutations; }
    void SetShowRefutations(bool AValue) { fShowRefutations = AValue; }

    // Root-move restriction of the next search; empty means every legal move.
    [[nodiscard]] TSearchMoveList& SearchMoveList() { return fSearchMoveList; }
    // Resizes the restriction list; new entries are 0.
    void SetSearchMoveList(int ASize);

    // The last two moves the position command played (0 = none), newest first.
    [[nodiscard]] uint16_t PreviousMove() const { return fPreviousMove; }
    void SetPreviousMove(uint16_t AMove) { fPreviousMove = AMove; }
    [[nodiscard]] uint16_t PreviousMove2() const { return fPreviousMove2; }
    void SetPreviousMove2(uint16_t AMove) { fPreviousMove2 = AMove; }

    // The book move for the board when the book may answer this search, in the game's
    // notation; empty when the search must run.
    [[nodiscard]] std::string BookAnswer(bool IsPondering);

    static constexpr int32_t MaxPVCount = 255;
    static constexpr int32_t InitialHashMB = 4;

private:
    void NotifyWaiters();
    [[nodiscard]] bool IsIdle();

    std::unique_ptr<TChessBoard> fBoard;
    std::unique_ptr<TTimeControl> fTimeControl;
    std::atomic<uint32_t> fGeneration {0};
    std::unique_ptr<THashTable> fHashTable;
    std::vector<std::unique_ptr<TChessSearch>> fThreadList;
    TChessSearch* fMasterThread = nullptr;
    TOnSendCommand fOnSendCommand;
    TEvent fSearchCompleteEvent {true, true};
    bool fOwnBook = false;
    std::unique_ptr<TPolyglotOpeningBook> fOpeningBook;
    int32_t fPVCount = 1;
    bool fChess960 = false;
    bool fShowCurrentLine = false;
    bool fShowRefutations = false;
    TSearchMoveList fSearchMoveList;
    uint16_t fPreviousMove = 0;
    uint16_t fPreviousMove2 = 0;

    // Generation in which the last ponderhit came; a job that starts later still sees it.
    std::atomic<uint32_t> fPonderHitGeneration {UINT32_MAX};
    // Jobs queued or running; the pool is idle at 0.
    std::mutex fIdleMutex;
    std::condition_variable fIdleCondition;
    int fActiveJobs = 0;
    // Wakes a master waiting at the end of a pondering or unlimited search.
    std::mutex fWaitMutex;
    std::condition_variable fWaitCondition;
};
