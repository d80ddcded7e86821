// Events for threads, built on a mutex and a condition variable so that no wake-up is
// lost: an auto-reset event wakes one waiter and clears itself, a manual-reset event stays set
// until it is reset.
#pragma once

#include <condition_variable>
#include <mutex>

class TEvent {
public:
    explicit TEvent(bool AManualReset, bool AInitiallySet = false)
        : fManualReset(AManualReset)
        , fSet(AInitiallySet) { }
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> Lock(fMutex);
            fSet = true;
        }
        if (fManualReset)
            fCondition.notify_all();
        else
            fCondition.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> Lock(fMutex);
        fSet = false;
    }
    // Waits without time limit until the event is set; an auto-reset event is cleared again.
    void Wait() {
        std::unique_lock<std::mutex> Lock(fMutex);
        fCondition.wait(Lock, [this] { return fSet; });
        if (!fManualReset) fSet = false;
    }
    [[nodiscard]] bool IsSet() {
        std::lock_guard<std::mutex> Lock(fMutex);
        return fSet;
    }

private:
    std::mutex fMutex;
    std::condition_variable fCondition;
    const bool fManualReset;
    bool fSet;
};
