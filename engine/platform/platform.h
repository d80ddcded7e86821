// The few operating-system services the engine needs, behind one small interface so that the
// rest of the code stays portable: machine size, the engine's own folder, a stopwatch, priority.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Total physical memory of the machine in bytes; 0 when the system cannot tell.
[[nodiscard]] uint64_t PhysicalMemoryBytes();

// Number of logical processors, taken once at the first call and never less than 1.
[[nodiscard]] int ProcessorCount();

// Folder of the running executable, with a trailing '/'; the current folder ("./") when the
// executable's path cannot be found.
[[nodiscard]] std::string ExecutableFolder();

// Raises the priority of the process and of the calling thread where the system allows it.
// Failing (no permission) is silent: the engine just runs at normal priority.
void RaiseProcessPriority();

// Monotonic millisecond stopwatch; wall-clock changes do not move it.
class TStopwatch {
public:
    TStopwatch()
        : fStart(std::chrono::steady_clock::now()) { }

    void Start() { fStart = std::chrono::steady_clock::now(); }

    // Whole milliseconds since construction or the last Start.
    [[nodiscard]] uint64_t ElapsedMilliseconds() const {
        auto Elapsed = std::chrono::steady_clock::now() - fStart;
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed).count());
    }

private:
    std::chrono::steady_clock::time_point fStart;
};
