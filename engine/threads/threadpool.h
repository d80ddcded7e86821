// The search coordinator: it owns the game board, the limits of the next search, the shared
// transposition table, the opening book and the search threads (the first is the master), and
// keeps the options the GUI sets. A search is stopped by moving the generation on: every thread
// compares its job's generation with the pool's.
//
// A running search owns the shared state. Everything that changes the table, the thread list,
// the histories, the book or the castling records first stops the search and waits until every
// thread is idle (StopAndWait).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "book/polyglot.h"
#include "chess/board.h"
#include "chess/types.h"
#include "search/coordinator.h"
#include "search/hashtable.h"
#include "search/searchtypes.h"
#include "threads/searchthread.h"

class TThreadPool {
public:
    explicit TThreadPool(TOnSendCommand AOnSendCommand);
    ~TThreadPool();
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
    void WaitForSearch() { fCoordinator.WaitForSearch(); }
    // Waits for the "bestmove" of a search that has been told to stop; returns at once while a
    // search runs on that nobody stopped.
    void WaitForStoppedSearch() {
        if (fStopSent) WaitForSearch();
    }
    // Nodes of the running (or last) search, summed over all threads.
    [[nodiscard]] uint64_t GetNodes() const;
    // Tablebase hits of the running (or last) search, summed over all threads.
    [[nodiscard]] uint64_t GetTBHits() const;

    // The search generation: every stop and every new search moves it on.
    [[nodiscard]] uint32_t Generation() const noexcept { return fCoordinator.Generation(); }

    [[nodiscard]] const TOnSendCommand& OnSendCommand() const { return fOnSendCommand; }

    // The game position: set by the position command, searched by go, created in the start
    // position.
    [[nodiscard]] TChessBoard& Board() { return *fBoard; }
    // The limits of the next search, filled by the go command.
    [[nodiscard]] TSearchLimits& Limits() { return fLimits; }
    // The options every search starts with; the GUI sets them.
    [[nodiscard]] TSearchOptions& Options() { return fOptions; }

    // The transposition table every search thread shares; created with 4 MB.
    [[nodiscard]] THashTable& HashTable() { return *fHashTable; }

    // The opening book, which found its files in the engine's folder when the pool was created.
    [[nodiscard]] TPolyglotOpeningBook& OpeningBook() { return *fOpeningBook; }
    [[nodiscard]] const TPolyglotOpeningBook& OpeningBook() const { return *fOpeningBook; }

    // Number of search threads, 1 to the processor count; the master is never removed.
    [[nodiscard]] int Count() const { return int(fThreadList.size()); }
    void SetCount(int AValue);
    [[nodiscard]] TSearchThread& MasterThread() { return *fMasterThread; }
    [[nodiscard]] TSearchThread& Thread(int AIndex) { return *fThreadList[size_t(AIndex)]; }

    [[nodiscard]] bool OwnBook() const { return fOptions.OwnBook; }
    void SetOwnBook(bool AValue) { fOptions.OwnBook = AValue; }

    // Number of principal variations searched, 1 to 255.
    [[nodiscard]] int32_t pvCount() const { return fOptions.PVCount; }
    void SetPVCount(int32_t AValue) { fOptions.PVCount = std::clamp(AValue, 1, MaxPVCount); }

    // The UCI_Chess960 option as the GUI set it.
    [[nodiscard]] bool Chess960() const { return fOptions.Chess960; }
    void SetChess960(bool AValue) { fOptions.Chess960 = AValue; }
    // The notation of the game on the board: Chess960 (castling king-takes-rook) when the GUI
    // asked for it or the castling setup is not the standard one.
    [[nodiscard]] bool Chess960Notation() const {
        return fOptions.Chess960 || fBoard->CastlingSetup().Chess960();
    }
    [[nodiscard]] bool ShowCurrentLine() const { return fOptions.ShowCurrentLine; }
    void SetShowCurrentLine(bool AValue) { fOptions.ShowCurrentLine = AValue; }
    [[nodiscard]] bool ShowRefutations() const { return fOptions.ShowRefutations; }
    void SetShowRefutations(bool AValue) { fOptions.ShowRefutations = AValue; }

    // Root-move restriction of the next search; empty means every legal move.
    [[nodiscard]] TSearchMoveList& SearchMoveList() { return fLimits.SearchMoves; }

    // The last two moves the position command played (0 = none), newest first.
    [[nodiscard]] uint16_t PreviousMove() const { return fPreviousMove; }
    void SetPreviousMove(uint16_t AMove) { fPreviousMove = AMove; }
    [[nodiscard]] uint16_t PreviousMove2() const { return fPreviousMove2; }
    void SetPreviousMove2(uint16_t AMove) { fPreviousMove2 = AMove; }

    // Plies played in the game on the board (from the position command), for leaving the book.
    [[nodiscard]] int32_t GamePly() const { return fGamePly; }
    void SetGamePly(int32_t AValue) { fGamePly = AValue; }

    // The strength the next search plays at: the GUI's limit, except that "go infinite" always
    // analyses at full strength. Its UseTablebases() says whether tablebases may be probed.
    [[nodiscard]] TStrength Strength() const;
    // The limit as the GUI set it.
    [[nodiscard]] TStrengthSettings& StrengthSettings() { return fOptions.Strength; }

    // The book move for the board when the book may answer this search, in the game's
    // notation; empty when the search must run.
    [[nodiscard]] std::string BookAnswer(bool IsPondering);

    static constexpr int32_t MaxPVCount = 255;
    static constexpr int32_t InitialHashMB = 4;

private:
    std::unique_ptr<TChessBoard> fBoard;
    TSearchLimits fLimits;
    TSearchOptions fOptions;
    TSearchCoordinator fCoordinator;
    TJobCounter fJobs;
    std::unique_ptr<THashTable> fHashTable;
    std::vector<std::unique_ptr<TSearchThread>> fThreadList;
    TSearchThread* fMasterThread = nullptr;
    TOnSendCommand fOnSendCommand;
    // A stop has been sent since the last search started (only the command loop uses it).
    bool fStopSent = false;
    std::unique_ptr<TPolyglotOpeningBook> fOpeningBook;
    uint16_t fPreviousMove = 0;
    uint16_t fPreviousMove2 = 0;
    int32_t fGamePly = 0;

    // A fresh seed for the evaluation noise and random picks of a limited strength.
    [[nodiscard]] static uint64_t NewGameSeed();
};
