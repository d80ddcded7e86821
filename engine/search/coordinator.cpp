#include "search/coordinator.h"

#include <chrono>

namespace {

// A waiting master looks again at least this often, whatever wakes it.
constexpr auto WaitRecheck = std::chrono::milliseconds(5);

} // namespace

uint32_t TSearchCoordinator::NewGeneration() {
    const uint32_t Generation = fGeneration.fetch_add(1) + 1;
    NotifyWaiters();
    return Generation;
}

bool TSearchCoordinator::StopGeneration(uint32_t AGeneration) noexcept {
    uint32_t Expected = AGeneration;
    if (!fGeneration.compare_exchange_strong(Expected, AGeneration + 1)) return false;
    NotifyWaiters();
    return true;
}

void TSearchCoordinator::NotifyWaiters() {
    // Taking the mutex orders the change the waiter is looking for before its next test.
    { std::lock_guard<std::mutex> Lock(fWaitMutex); }
    fWaitCondition.notify_all();
}

void TSearchCoordinator::WaitWhile(const std::function<bool()>& AStillWaiting) {
    std::unique_lock<std::mutex> Lock(fWaitMutex);
    while (AStillWaiting()) fWaitCondition.wait_for(Lock, WaitRecheck);
}
