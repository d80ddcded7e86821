#include "threads/threadpool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "chess/movetable.h"
#include "platform/platform.h"
#include "search/history.h"
#include "threads/searchjob.h"

namespace {

// A waiting master looks again at least this often, whatever wakes it.
constexpr auto WaitRecheck = std::chrono::milliseconds(5);

} // namespace

TThreadPool::TThreadPool(TOnSendCommand AOnSendCommand)
    : fBoard(std::make_unique<TChessBoard>(true))
    , fHashTable(std::make_unique<THashTable>(InitialHashMB))
    , fOnSendCommand(std::move(AOnSendCommand))
    , fOpeningBook(std::make_unique<TPolyglotOpeningBook>()) {
    fTimeControl = std::make_unique<TTimeControl>(
        fBoard.get(), fHashTable.get(), [this](const void*) { return GetNodes(); });
    SetCount(1);
}

TThreadPool::~TThreadPool() {
    StopAndWait();
    for (auto& Thread : fThreadList) Thread->Terminate();
    while (!fThreadList.empty()) fThreadList.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Threads

void TThreadPool::SetCount(int AValue) {
    int Count = std::min(AValue, ProcessorCount());
    if (Count < 1) Count = 1;
    if (Count == int(fThreadList.size())) return;
    StopAndWait();
    if (fThreadList.empty()) {
        fThreadList.push_back(std::make_unique<TChessSearch>(this, fHashTable.get(), true, 0));
        fMasterThread = fThreadList.front().get();
        fMasterThread->SetOnSendCommand(fOnSendCommand);
        fMasterThread->SetOnGetNodes([this](const void*) { return GetNodes(); });
    }
    while (int(fThreadList.size()) < Count) {
        const int Index = int(fThreadList.size());
        fThreadList.push_back(std::make_unique<TChessSearch>(this, fHashTable.get(), false, Index));
    }
    while (int(fThreadList.size()) > Count) {
        fThreadList.back()->Terminate();
        fThreadList.pop_back();
    }
}

uint64_t TThreadPool::GetNodes() const {
    uint64_t Nodes = 0;
    for (const auto& Thread : fThreadList) Nodes += Thread->AllNodes();
    return Nodes;
}

uint64_t TThreadPool::GetTBHits() const {
    uint64_t Hits = 0;
    for (const auto& Thread : fThreadList) Hits += Thread->TBHits();
    return Hits;
}

void TThreadPool::ClearHistory() {
    StopAndWait();
    for (auto& Thread : fThreadList) {
        Thread->History().Clear();
        Thread->History().Randomize();
    }
}

void TThreadPool::ClearKillers() {
    StopAndWait();
    for (auto& Thread : fThreadList) Thread->ClearKillers();
}

void TThreadPool::NewGame() {
    StopAndWait();
    fHashTable->Clear();
    ClearHistory();
    ClearKillers();
}

// ---------------------------------------------------------------------------------------------
// Searching

std::string TThreadPool::BookAnswer(bool IsPondering) {
    if (IsPondering || !fOwnBook || fTimeControl->GetSearchType() == stInfinity) return {};
    const std::string Text = fOpeningBook->GetBookMove(fBoard->Hash(), *fBoard);
    if (Text.empty()) return {};
    // The book's text may name castling as the king's standard destination, and a corrupt or
    // colliding entry may name an illegal move: only a legal move of the board is played.
    const uint16_t Move = fBoard->GetMove(Text);
    if (Move == 0 || !fBoard->IsMoveLegal(Move)) return {};
    if (!fSearchMoveList.empty()
        && std::find(fSearchMoveList.begin(), fSearchMoveList.end(), Move) == fSearchMoveList.end())
        return {};
    return MoveText(Move, Chess960Notation());
}

void TThreadPool::StartThinking(bool IsPondering) {
    StopAndWait();
    fSearchCompleteEvent.Reset();
    const std::string BookMove = BookAnswer(IsPondering);
    if (!BookMove.empty()) {
        if (fOnSendCommand) fOnSendCommand("bestmove " + BookMove);
        SignalSearchComplete();
        return;
    }

    // One generation for every job of this search.
    const uint32_t Generation = fGeneration.fetch_add(1) + 1;
    NotifyWaiters();
    fHashTable->NewSearch();
    const bool Chess960 = Chess960Notation();
    // The root ranking reads the DTZ tables, which only this thread may set up.
    const TTablebaseJob Tablebase = Tablebases().PrepareSearch(*fBoard, fSearchMoveList);
    for (int i = int(fThreadList.size()) - 1; i >= 0; --i) {
        auto* Job = new TSearchJob([this](const void*) { return GetNodes(); });
        Job->fBoard.Copy(*fBoard);
        Job->fTimeControl.Copy(*fTimeControl);
        Job->fPonder = IsPondering;
        Job->fGeneration = Generation;
        Job->fPVCount = fPVCount;
        Job->fChess960 = Chess960;
        Job->fShowCurrentLine = fShowCurrentLine;
        Job->fShowRefutations = fShowRefutations;
        Job->fSearchMoveList = fSearchMoveList;
        Job->fPreviousMove = fPreviousMove;
        Job->fPreviousMove2 = fPreviousMove2;
        Job->fTablebase = Tablebase;
        {
            std::lock_guard<std::mutex> Lock(fIdleMutex);
            ++fActiveJobs;
        }
        TChessSearch& Thread = *fThreadList[size_t(i)];
        Thread.JobQueue().Enqueue(Job);
        Thread.WakeUp();
    }
}

void TThreadPool::DoStop() {
    fGeneration.fetch_add(1);
    NotifyWaiters();
}

bool TThreadPool::StopGeneration(uint32_t AGeneration) noexcept {
    uint32_t Expected = AGeneration;
    if (!fGeneration.compare_exchange_strong(Expected, AGeneration + 1)) return false;
    NotifyWaiters();
    return true;
}

void TThreadPool::DoPonderHit() {
    fPonderHitGeneration.store(fGeneration.load());
    for (auto& Thread : fThreadList) Thread->PonderHit();
    NotifyWaiters();
}

void TThreadPool::NotifyWaiters() {
    // Taking the mutex orders the change the waiter is looking for before its next test.
    { std::lock_guard<std::mutex> Lock(fWaitMutex); }
    fWaitCondition.notify_all();
}

void TThreadPool::WaitWhile(const std::function<bool()>& AStillWaiting) {
    std::unique_lock<std::mutex> Lock(fWaitMutex);
    while (AStillWaiting()) fWaitCondition.wait_for(Lock, WaitRecheck);
}

void TThreadPool::SignalSearchComplete() {
    fSearchCompleteEvent.Set();
}

void TThreadPool::WaitForSearch() {
    fSearchCompleteEvent.Wait();
}

void TThreadPool::JobFinished() noexcept {
    std::lock_guard<std::mutex> Lock(fIdleMutex);
    if (--fActiveJobs == 0) fIdleCondition.notify_all();
}

bool TThreadPool::IsIdle() {
    std::lock_guard<std::mutex> Lock(fIdleMutex);
    return fActiveJobs == 0;
}

void TThreadPool::StopAndWait() {
    if (IsIdle()) return;
    DoStop();
    std::unique_lock<std::mutex> Lock(fIdleMutex);
    fIdleCondition.wait(Lock, [this] { return fActiveJobs == 0; });
}

// ---------------------------------------------------------------------------------------------
// Options

void TThreadPool::SetPVCount(int32_t AValue) {
    if (AValue == fPVCount) return;
    if (AValue < 1) AValue = 1;
    if (AValue > MaxPVCount) AValue = MaxPVCount;
    fPVCount = AValue;
}

void TThreadPool::SetSearchMoveList(int ASize) {
    fSearchMoveList.resize(ASize < 0 ? 0 : static_cast<size_t>(ASize), 0);
}
