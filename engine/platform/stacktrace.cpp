/*
 * Records return addresses with the execinfo backtrace call, leaving out this function's own frame
 * and ASkip more, and formats them as hexadecimal lines. EEngineError records its constructing
 * thread's trace this way.
 */
#include "platform/stacktrace.h"

#include <execinfo.h>

#include <cstdio>

TStackTrace CaptureStackTrace(int ASkip) noexcept {
    void* Frames[TStackTrace::MaxFrames + 16];
    // Asks for one frame for itself plus the skipped ones, clamped to the buffer. For example,
    // ASkip 3 wants 66 of 78 slots, and a negative ASkip counts as 0.
    const int Wanted = TStackTrace::MaxFrames + 1 + (ASkip > 0 ? ASkip : 0);
    const int Available
        = backtrace(Frames, Wanted < int(std::size(Frames)) ? Wanted : int(std::size(Frames)));
    TStackTrace Trace;
    // Frame 0 is this function itself.
    for (int Frame = 1 + (ASkip > 0 ? ASkip : 0);
         Frame < Available && Trace.Count < TStackTrace::MaxFrames; ++Frame)
        Trace.Addresses[Trace.Count++] = reinterpret_cast<uintptr_t>(Frames[Frame]);
    return Trace;
}

std::string FormatStackTrace(const TStackTrace& ATrace) {
    std::string Text;
    char Line[32];
    for (int Frame = 0; Frame < ATrace.Count; ++Frame) {
        std::snprintf(Line, sizeof(Line), "  %016llX\r\n",
            static_cast<unsigned long long>(ATrace.Addresses[Frame]));
        Text += Line;
    }
    return Text;
}

EEngineError::EEngineError(const std::string& AMessage)
    : std::runtime_error(AMessage)
    , fStackTrace(CaptureStackTrace(0)) { }
