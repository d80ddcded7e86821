// What the workers of one search share with the pool that starts and stops them: the search
// generation (a worker whose job carries an older one stops at its next check), the generation
// of the last ponderhit, the wait at the end of a pondering or unlimited search, the event that
// the master's "bestmove" is out, and the node and tablebase hit counts of the whole search.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/events.h"

class TSearchCoordinator {
public:
    TSearchCoordinator() = default;
    TSearchCoordinator(const TSearchCoordinator&) = delete;
    TSearchCoordinator& operator=(const TSearchCoordinator&) = delete;

    [[nodiscard]] uint32_t Generation() const noexcept {
        return fGeneration.load(std::memory_order_seq_cst);
    }
    // Moves to a new generation, which ends every running search; returns it.
    uint32_t NewGeneration();
    // Ends the search of generation AGeneration, and nothing newer (the master's own stop);
    // false when the generation had already moved on.
    bool StopGeneration(uint32_t AGeneration) noexcept;

    // The generation in which the last "ponderhit" arrived; a job that starts later still sees
    // it.
    [[nodiscard]] uint32_t PonderHitGeneration() const noexcept {
        return fPonderHitGeneration.load(std::memory_order_seq_cst);
    }
    void NotePonderHit() noexcept { fPonderHitGeneration.store(fGeneration.load()); }

    // Blocks until AStillWaiting answers false; asked again after every stop, ponderhit and new
    // search (NotifyWaiters), and at least every few milliseconds.
    void WaitWhile(const std::function<bool()>& AStillWaiting);
    void NotifyWaiters();

    // The master has written its "bestmove"; WaitForSearch returns at once until the next
    // search starts (ResetSearchComplete).
    void SignalSearchComplete() { fSearchComplete.Set(); }
    void ResetSearchComplete() { fSearchComplete.Reset(); }
    void WaitForSearch() { fSearchComplete.Wait(); }

    // Nodes of the running (or last) search over every worker: the one count the search reports
    // and limits by.
    [[nodiscard]] uint64_t SearchNodes() const { return fNodeCounter ? fNodeCounter() : 0; }
    void SetNodeCounter(std::function<uint64_t()> ACounter) { fNodeCounter = std::move(ACounter); }
    // Successful tablebase probes of the running (or last) search over every worker.
    [[nodiscard]] uint64_t SearchTBHits() const { return fTBHitCounter ? fTBHitCounter() : 0; }
    void SetTBHitCounter(std::function<uint64_t()> ACounter) { fTBHitCounter = std::move(ACounter); }

private:
    std::atomic<uint32_t> fGeneration {0};
    std::atomic<uint32_t> fPonderHitGeneration {UINT32_MAX};
    // Wakes a master waiting at the end of a pondering or unlimited search.
    std::mutex fWaitMutex;
    std::condition_variable fWaitCondition;
    TEvent fSearchComplete {true, true};
    std::function<uint64_t()> fNodeCounter;
    std::function<uint64_t()> fTBHitCounter;
};
