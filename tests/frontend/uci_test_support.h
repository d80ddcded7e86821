// Test doubles for the command loop: scripted reads, recorded handlers, captured output.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chess/board.h"
#include "frontend/uci.h"

// Sanitizer builds run several times slower (ThreadSanitizer most); time limits in tests scale
// by this factor.
#if defined(__SANITIZE_THREAD__)
constexpr int TestSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int TestSlowdown = 5;
#else
constexpr int TestSlowdown = 1;
#endif

// Hands out exactly the given chunks, one per read (split when longer than the buffer), then
// reports the end of the input. A chunk equal to ReadFailure makes that read fail.
class TScriptedInput : public TInputSource {
public:
    static inline const std::string ReadFailure = "\x01<read failure>";

    explicit TScriptedInput(std::vector<std::string> AChunks)
        : fChunks(AChunks.begin(), AChunks.end()) { }

    ptrdiff_t Read(char* ABuffer, size_t ASize) override {
        ++fReads;
        if (fChunks.empty()) {
            // A loop that keeps reading a finished input would spin for ever; fail it instead.
            if (++fReadsAfterEnd > 1000) throw std::runtime_error("input read after its end");
            return 0;
        }
        std::string& Chunk = fChunks.front();
        if (Chunk == ReadFailure) {
            fChunks.pop_front();
            return -1;
        }
        size_t Count = std::min(ASize, Chunk.size() - fOffset);
        std::memcpy(ABuffer, Chunk.data() + fOffset, Count);
        fOffset += Count;
        if (fOffset == Chunk.size()) {
            fChunks.pop_front();
            fOffset = 0;
        }
        return static_cast<ptrdiff_t>(Count);
    }

    [[nodiscard]] size_t ChunksLeft() const { return fChunks.size(); }
    [[nodiscard]] int Reads() const { return fReads; }

private:
    std::deque<std::string> fChunks;
    size_t fOffset = 0; // bytes of the front chunk already handed out
    int fReads = 0;
    int fReadsAfterEnd = 0;
};

// Records what the parameter commands receive instead of acting on them; a first parameter
// "throw" makes the handler fail with a message, "throw-other" with a non-standard exception.
class TRecordingUCI : public TUCI {
public:
    struct TCall {
        std::string Command;
        TTokens Tokens;
        bool operator==(const TCall&) const = default;
    };

    using TUCI::TUCI;

    std::vector<TCall> Calls;

    void RunBenchCli(int32_t AHashMB, int32_t AThreads) override {
        Calls.push_back({"bench", {std::to_string(AHashMB), std::to_string(AThreads)}});
    }

protected:
    void DoGo(const TTokens& ATokens) override { Record("go", ATokens); }
    void DoSetOption(const TTokens& ATokens) override { Record("setoption", ATokens); }
    void DoPosition(const TTokens& ATokens) override { Record("position", ATokens); }

private:
    void Record(const std::string& ACommand, const TTokens& ATokens) {
        Calls.push_back({ACommand, ATokens});
        if (ATokens.size() > 1 && ATokens[1] == "throw") throw std::runtime_error("boom");
        if (ATokens.size() > 1 && ATokens[1] == "throw-other") throw 42;
    }
};

// An anonymous file that collects the engine's output for reading back.
class TCapturedOutput {
public:
    TCapturedOutput()
        : fFile(std::tmpfile()) { }
    ~TCapturedOutput() {
        if (fFile != nullptr) std::fclose(fFile);
    }
    TCapturedOutput(const TCapturedOutput&) = delete;
    TCapturedOutput& operator=(const TCapturedOutput&) = delete;

    [[nodiscard]] int Handle() const { return fileno(fFile); }

    [[nodiscard]] std::string Text() const {
        std::string Result;
        char Buffer[65536];
        off_t Offset = 0;
        for (;;) {
            ssize_t Count = pread(Handle(), Buffer, sizeof(Buffer), Offset);
            if (Count <= 0) break;
            Result.append(Buffer, static_cast<size_t>(Count));
            Offset += Count;
        }
        return Result;
    }

    // The output cut at LF; text after the last LF (a line written without one) is a line too.
    [[nodiscard]] std::vector<std::string> Lines() const {
        std::vector<std::string> Result;
        std::string All = Text();
        size_t Start = 0;
        while (Start < All.size()) {
            size_t End = All.find('\n', Start);
            if (End == std::string::npos) {
                Result.push_back(All.substr(Start) + "<no LF>");
                break;
            }
            Result.push_back(All.substr(Start, End - Start));
            Start = End + 1;
        }
        return Result;
    }

private:
    std::FILE* fFile;
};

// The move of a "bestmove" line (without its ponder move); empty for any other line.
inline std::string BestMoveOf(const std::string& ALine) {
    if (ALine.rfind("bestmove ", 0) != 0) return {};
    return ALine.substr(9, ALine.find(' ', 9) - 9);
}

// A real engine front end whose output is captured; commands go through the command dispatch as
// the loop would pass them. The one driver of the tests that talk to a whole engine in-process.
struct TSession {
    TCapturedOutput Output;
    TUCI Engine {Output.Handle()};

    // Handles each line of ACommands and returns the lines written meanwhile.
    std::vector<std::string> Run(const std::string& ACommands) {
        const size_t Before = Mark();
        Send(ACommands);
        return Since(Before);
    }
    // The same without looking at the answer.
    void Send(const std::string& ACommands) {
        size_t Start = 0;
        while (Start < ACommands.size()) {
            const size_t End = ACommands.find('\n', Start);
            Engine.HandleLine(std::string_view(ACommands).substr(Start, End - Start));
            Start = End == std::string::npos ? ACommands.size() : End + 1;
        }
    }
    // The same for commands that start a search: waits for its bestmove first.
    std::vector<std::string> Search(const std::string& ACommands) {
        const size_t Before = Mark();
        Send(ACommands);
        Engine.ThreadPool().WaitForSearch();
        return Since(Before);
    }
    [[nodiscard]] size_t Mark() const { return Output.Lines().size(); }
    [[nodiscard]] std::vector<std::string> Since(size_t AMark) const {
        std::vector<std::string> Lines = Output.Lines();
        return std::vector<std::string>(
            Lines.begin() + std::ptrdiff_t(std::min(AMark, Lines.size())), Lines.end());
    }
    // Waits up to ASeconds (longer in sanitizer builds) for a line starting with APrefix written
    // after AMark.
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
    [[nodiscard]] static size_t Count(
        const std::vector<std::string>& ALines, const std::string& APrefix) {
        return size_t(std::count_if(ALines.begin(), ALines.end(), [&APrefix](const std::string& L) {
            return L.compare(0, APrefix.size(), APrefix) == 0;
        }));
    }
    TChessBoard& Board() { return Engine.ThreadPool().Board(); }
};
