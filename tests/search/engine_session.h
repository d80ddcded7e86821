// An engine front end driven line by line, as the command loop would, with its output captured:
// for tests of the search and the threads seen through the UCI lines they produce.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frontend/uci.h"
#include "frontend/uci_test_support.h"

using TLines = std::vector<std::string>;

struct TEngineSession {
    TCapturedOutput Output;
    TUCI Engine {Output.Handle()};

    // Each line of ACommands goes through the dispatch as the loop would pass it.
    void Send(const std::string& ACommands) {
        size_t Start = 0;
        while (Start < ACommands.size()) {
            const size_t End = ACommands.find('\n', Start);
            Engine.HandleLine(std::string_view(ACommands).substr(Start, End - Start));
            Start = End == std::string::npos ? ACommands.size() : End + 1;
        }
    }
    [[nodiscard]] size_t Mark() const { return Output.Lines().size(); }
    [[nodiscard]] TLines Since(size_t AMark) const {
        TLines Lines = Output.Lines();
        return TLines(Lines.begin() + long(std::min(AMark, Lines.size())), Lines.end());
    }
    // Sends the commands, waits for the search's bestmove and returns the lines written since.
    TLines Search(const std::string& ACommands) {
        const size_t Before = Mark();
        Send(ACommands);
        Engine.ThreadPool().WaitForSearch();
        return Since(Before);
    }
    // Waits up to ASeconds for a line starting with APrefix written after AMark.
    bool WaitForLine(size_t AMark, const std::string& APrefix, double ASeconds) const {
        const auto Deadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(int64_t(ASeconds * 1000 * TestSlowdown));
        for (;;) {
            for (const std::string& Line : Since(AMark))
                if (Line.compare(0, APrefix.size(), APrefix) == 0) return true;
            if (std::chrono::steady_clock::now() > Deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    [[nodiscard]] static size_t Count(const TLines& ALines, const std::string& APrefix) {
        size_t Count = 0;
        for (const std::string& Line : ALines)
            if (Line.compare(0, APrefix.size(), APrefix) == 0) ++Count;
        return Count;
    }
};

// The value after AKey in an info line ("nodes" → "12345"); empty when absent.
inline std::string InfoField(const std::string& ALine, const std::string& AKey) {
    const std::string Key = " " + AKey + " ";
    const size_t At = ALine.find(Key);
    if (At == std::string::npos) return {};
    const size_t Start = At + Key.size();
    return ALine.substr(Start, ALine.find(' ', Start) - Start);
}
