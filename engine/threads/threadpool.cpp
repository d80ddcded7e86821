#include "threads/threadpool.h"

#include <utility>

TThreadPool::TThreadPool(TOnSendCommand AOnSendCommand)
    : fBoard(std::make_unique<TChessBoard>(true))
    , fOnSendCommand(std::move(AOnSendCommand))
    , fHashTable(std::make_unique<THashTable>(InitialHashMB))
    , fOpeningBook(std::make_unique<TPolyglotOpeningBook>()) { }

TThreadPool::~TThreadPool() = default;

void TThreadPool::DoStop() {
    fGeneration.fetch_add(1, std::memory_order_relaxed);
}

void TThreadPool::DoPonderHit() {
    // No search thread exists yet, so no thread can be pondering.
}

void TThreadPool::NewGame() {
    // The history and killer tables will belong to the search threads, which do not exist yet.
    fHashTable->Clear();
}

void TThreadPool::SetPVCount(int32_t AValue) {
    if (AValue == fPVCount) return;
    if (AValue < 1) AValue = 1;
    if (AValue > MaxPVCount) AValue = MaxPVCount;
    fPVCount = AValue;
}

void TThreadPool::SetSearchMoveList(int ASize) {
    fSearchMoveList.resize(ASize < 0 ? 0 : static_cast<size_t>(ASize), 0);
}
