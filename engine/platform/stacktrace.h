// Return-address traces for the crash report, and the engine's own error type, which records the
// stack of the thread that raises it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct TStackTrace {
    static constexpr int MaxFrames = 62;
    uint16_t Count = 0;
    uint64_t Addresses[MaxFrames] = {};
};

// The calling thread's return addresses, the ASkip innermost frames (this function's own frame
// not counted) left out.
[[nodiscard]] TStackTrace CaptureStackTrace(int ASkip) noexcept;

// One line per address, two spaces and 16 upper-case hexadecimal digits, each ended with CR LF;
// empty for an empty trace.
[[nodiscard]] std::string FormatStackTrace(const TStackTrace& ATrace);

// Raised by the engine's own code: carries the stack of the throwing thread, so that a crash
// report shows where the failure arose rather than where it was caught.
class EEngineError : public std::runtime_error {
public:
    explicit EEngineError(const std::string& AMessage);
    [[nodiscard]] const TStackTrace& StackTrace() const noexcept { return fStackTrace; }

private:
    TStackTrace fStackTrace;
};
