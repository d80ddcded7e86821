/*
 * Drives the searches for the command thread. It keeps the game board, the limits and the options,
 * creates and removes search threads, and turns each go into one job per thread or into a book
 * reply. StartThinking, the clearing methods and a count change all begin with StopAndWait.
 * StopAndWait moves the coordinator to a new generation and blocks on the shared job counter until
 * every posted job has been freed. The coordinator gets callbacks that sum nodes and tablebase
 * hits over the current thread list.
 */
#include "threads/threadpool.h"

#include <algorithm>
#include <random>
#include <utility>

#include "chess/movetable.h"
#include "platform/platform.h"
#include "search/history.h"
#include "search/searchjob.h"
#include "tablebase/syzygy.h"

TThreadPool::TThreadPool(TOnSendCommand AOnSendCommand)
    : fBoard(std::make_unique<TChessBoard>(true))
    , fHashTable(std::make_unique<THashTable>(InitialHashMB))
    , fOnSendCommand(std::move(AOnSendCommand))
    , fOpeningBook(std::make_unique<TPolyglotOpeningBook>()) {
    // The counters capture this and walk fThreadList, so they read whatever threads exist at the
    // time of the call.
    fCoordinator.SetNodeCounter([this] { return GetNodes(); });
    fOptions.Strength.GameSeed = NewGameSeed();
    fCoordinator.SetTBHitCounter([this] { return GetTBHits(); });
    // Creates the master thread, since the list starts empty.
    SetCount(1);
}

TThreadPool::~TThreadPool() {
    // No search may still run when the threads are terminated. Each Terminate joins its thread
    // before the list is emptied.
    StopAndWait();
    for (auto& Thread : fThreadList) Thread->Terminate();
    while (!fThreadList.empty()) fThreadList.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Threads

void TThreadPool::SetCount(int AValue) {
    // The count is clamped to the range 1 to the processor count: 64 on 8 processors gives 8, and
    // 0 gives 1. An unchanged count returns without stopping a search.
    int Count = std::min(AValue, ProcessorCount());
    if (Count < 1) Count = 1;
    if (Count == int(fThreadList.size())) return;
    StopAndWait();
    // Only the master, at index 0, gets the main flag and the output callback. Helpers take their
    // list position as index, and removal works from the back, so the master stays.
    if (fThreadList.empty()) {
        fThreadList.push_back(
            std::make_unique<TSearchThread>(&fCoordinator, &fJobs, fHashTable.get(), true, 0));
        fMasterThread = fThreadList.front().get();
        fMasterThread->Search().SetOnSendCommand(fOnSendCommand);
    }
    while (int(fThreadList.size()) < Count) {
        const int Index = int(fThreadList.size());
        fThreadList.push_back(
            std::make_unique<TSearchThread>(&fCoordinator, &fJobs, fHashTable.get(), false, Index));
    }
    while (int(fThreadList.size()) > Count) {
        fThreadList.back()->Terminate();
        fThreadList.pop_back();
    }
}

uint64_t TThreadPool::GetNodes() const {
    uint64_t Nodes = 0;
    for (const auto& Thread : fThreadList) Nodes += Thread->Search().AllNodes();
    return Nodes;
}

uint64_t TThreadPool::GetTBHits() const {
    uint64_t Hits = 0;
    for (const auto& Thread : fThreadList) Hits += Thread->Search().TBHits();
    return Hits;
}

void TThreadPool::ClearHistory() {
    StopAndWait();
    for (auto& Thread : fThreadList) {
        Thread->Search().History().Clear();
        Thread->Search().History().Randomize();
    }
}

void TThreadPool::ClearKillers() {
    StopAndWait();
    for (auto& Thread : fThreadList) Thread->Search().ClearKillers();
}

void TThreadPool::NewGame() {
    StopAndWait();
    fHashTable->Clear();
    fOptions.Strength.GameSeed = NewGameSeed();
    // ClearHistory and ClearKillers call StopAndWait again, which returns at once because the pool
    // is already idle.
    ClearHistory();
    ClearKillers();
}

// ---------------------------------------------------------------------------------------------
// Searching

uint64_t TThreadPool::NewGameSeed() {
    std::random_device Device;
    // The first draw is shifted left by 32 and the second is XORed in, giving one 64-bit seed.
    return (uint64_t(Device()) << 32) ^ Device();
}

TStrength TThreadPool::Strength() const {
    return fLimits.SearchType == stInfinity ? TStrength() : fOptions.Strength.Resolve();
}

std::string TThreadPool::BookAnswer(bool IsPondering) {
    if (IsPondering || !fOptions.OwnBook || fLimits.SearchType == stInfinity) return {};
    // A limited strength leaves the book earlier.
    const int BookPlies = Strength().BookPlies();
    // A negative ply count means no limit. With 8 book plies, the book answers only at game plies
    // 0 to 7.
    if (BookPlies >= 0 && fGamePly >= BookPlies) return {};
    const std::string Text = fOpeningBook->GetBookMove(fBoard->Hash(), *fBoard);
    if (Text.empty()) return {};
    // The book's text may name castling as the king's standard destination, and a corrupt or
    // colliding entry may name an illegal move: only a legal move of the board is played.
    const uint16_t Move = fBoard->GetMove(Text);
    if (Move == 0 || !fBoard->IsMoveLegal(Move)) return {};
    const TSearchMoveList& Listed = fLimits.SearchMoves;
    // With a searchmoves list, a book move outside it is refused, so the search keeps to the list.
    if (!Listed.empty() && std::find(Listed.begin(), Listed.end(), Move) == Listed.end())
        return {};
    return MoveText(Move, Chess960Notation());
}

void TThreadPool::StartThinking(bool IsPondering) {
    StopAndWait();
    // The stop flag and the completion signal are reset only after the previous search has fully
    // ended.
    fStopSent = false;
    fCoordinator.ResetSearchComplete();
    const TStrength InForce = Strength();
    if (fOnSendCommand) {
        if (InForce.Limited())
            fOnSendCommand("info string " + InForce.Describe());
        else if (fOptions.Strength.Resolve().Limited())
            fOnSendCommand("info string Strength limit off for analysis (go infinite): full strength");
    }
    const std::string BookMove = BookAnswer(IsPondering);
    if (!BookMove.empty()) {
        if (fOnSendCommand) fOnSendCommand("bestmove " + BookMove);
        // The book reply counts as a finished search, so WaitForSearch returns although no job was
        // posted.
        fCoordinator.SignalSearchComplete();
        return;
    }

    // One generation for every job of this search.
    const uint32_t Generation = fCoordinator.NewGeneration();
    fHashTable->NewSearch();
    TSearchOptions Options = fOptions;
    Options.Chess960 = Chess960Notation();
    // The root ranking reads the DTZ tables, which only this thread may set up: once, for every
    // job. A strength limited below the tablebases' level plays without them.
    const TTablebaseJob Tablebase = InForce.UseTablebases()
        ? Tablebases().PrepareSearch(*fBoard, fLimits.SearchMoves)
        : TTablebaseJob {};
    // A limited strength searches with the master alone: more threads would play stronger.
    const int Threads = InForce.Limited() ? 1 : int(fThreadList.size());
    // Jobs are posted from the last thread down, so the master at index 0 is queued last. Under a
    // limited strength only the master gets a job.
    for (int i = Threads - 1; i >= 0; --i) {
        auto* Job = new TSearchJob;
        Job->Board.Copy(*fBoard);
        Job->Limits = fLimits;
        Job->Options = Options;
        Job->Generation = Generation;
        Job->Ponder = IsPondering;
        Job->PreviousMove = fPreviousMove;
        Job->PreviousMove2 = fPreviousMove2;
        Job->Tablebase = Tablebase;
        fThreadList[size_t(i)]->Post(Job);
    }
}

void TThreadPool::DoStop() {
    fStopSent = true;
    // Only the generation changes; nothing here waits for the threads to notice.
    fCoordinator.NewGeneration();
}

void TThreadPool::DoPonderHit() {
    fCoordinator.NotePonderHit();
    for (auto& Thread : fThreadList) Thread->Search().PonderHit();
    fCoordinator.NotifyWaiters();
}

void TThreadPool::StopAndWait() {
    // When the pool is idle, this returns without moving the generation. Otherwise it blocks until
    // every posted job, whether run or dropped, has been counted finished.
    if (fJobs.Idle()) return;
    DoStop();
    fJobs.WaitUntilIdle();
}
