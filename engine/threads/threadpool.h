// The search coordinator: the settings the GUI chooses, the game's search restrictions and the
// search generation that stops running searches. It grows the board, the transposition table,
// the opening book and the search threads as those are built.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "book/polyglot.h"
#include "chess/board.h"
#include "chess/types.h"
#include "search/hashtable.h"

class TThreadPool {
public:
    explicit TThreadPool(TOnSendCommand AOnSendCommand);
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Ends every running search at its next check by moving to a new generation.
    void DoStop();
    // Turns pondering searches into normal ones.
    void DoPonderHit();
    // Forgets everything learnt in the previous game; the board and the options stay.
    void NewGame();

    // Search threads compare their job's generation with this one to notice a stop.
    [[nodiscard]] uint32_t Generation() const {
        return fGeneration.load(std::memory_order_relaxed);
    }

    [[nodiscard]] const TOnSendCommand& OnSendCommand() const { return fOnSendCommand; }

    // The game position: set by the position command, searched by go, created in the start
    // position.
    [[nodiscard]] TChessBoard& Board() { return *fBoard; }

    // The transposition table every search thread shares; created with 4 MB.
    [[nodiscard]] THashTable& HashTable() { return *fHashTable; }

    // The opening book, which found its files in the engine's folder when the pool was created.
    [[nodiscard]] TPolyglotOpeningBook& OpeningBook() { return *fOpeningBook; }
    [[nodiscard]] const TPolyglotOpeningBook& OpeningBook() const { return *fOpeningBook; }

    [[nodiscard]] bool OwnBook() const { return fOwnBook; }
    void SetOwnBook(bool AValue) { fOwnBook = AValue; }

    // Number of principal variations searched, 1 to 255.
    [[nodiscard]] int32_t pvCount() const { return fPVCount; }
    void SetPVCount(int32_t AValue);

    [[nodiscard]] bool Chess960() const { return fChess960; }
    void SetChess960(bool AValue) { fChess960 = AValue; }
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

    static constexpr int32_t MaxPVCount = 255;
    static constexpr int32_t InitialHashMB = 4;

private:
    std::unique_ptr<TChessBoard> fBoard;
    TOnSendCommand fOnSendCommand;
    std::atomic<uint32_t> fGeneration {0};
    std::unique_ptr<THashTable> fHashTable;
    bool fOwnBook = false;
    std::unique_ptr<TPolyglotOpeningBook> fOpeningBook;
    int32_t fPVCount = 1;
    bool fChess960 = false;
    bool fShowCurrentLine = false;
    bool fShowRefutations = false;
    TSearchMoveList fSearchMoveList;
    uint16_t fPreviousMove = 0;
    uint16_t fPreviousMove2 = 0;
};
