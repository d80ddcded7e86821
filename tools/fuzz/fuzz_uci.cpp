// Fuzz target: the UCI command loop reading arbitrary bytes (as "quit" ends an engine, the next
// input gets a new one, which has answered "uci" once and works with a 16 MB table). Commands
// that run for a long time on the command thread ("test", "bench", deep perft, huge tables) are
// left out; everything else goes through unchanged, searches included: they run on the search
// threads while the next lines arrive, and whatever still runs is stopped when the input ends.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/numbers.h"
#include "frontend/uci.h"
#include "search/init.h"

namespace {

class TMemoryInput : public TInputSource {
public:
    TMemoryInput(const char* AData, size_t ASize)
        : fData(AData)
        , fSize(ASize) { }
    ptrdiff_t Read(char* ABuffer, size_t ASize) override {
        // Small, uneven pieces, so lines arrive split across reads.
        size_t Count = std::min({ASize, fSize - fPosition, size_t(7 + fPosition % 61)});
        std::copy(fData + fPosition, fData + fPosition + Count, ABuffer);
        fPosition += Count;
        return ptrdiff_t(Count);
    }

private:
    const char* fData;
    size_t fSize;
    size_t fPosition = 0;
};

bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::tolower((unsigned char)A[i]) != std::tolower((unsigned char)B[i])) return false;
    return true;
}

constexpr int64_t MaxFuzzHashMB = 64;

// Whether the line could keep the command thread busy for long: the self-test, the benchmark, a
// perft beyond 3, a table of more than 64 MB ("uci" builds one of 256 MB).
bool IsSlow(std::string_view ALine) {
    const TTokens Tokens = TUCI::Tokenize(TUCI::Trim(ALine));
    if (Tokens.empty()) return false;
    if (SameText(Tokens[0], "test") || SameText(Tokens[0], "bench")) return true;
    if (SameText(TUCI::Trim(ALine), "uci")) return true;
    for (size_t i = 0; i < Tokens.size(); ++i) {
        const int64_t Value = i + 1 < Tokens.size() ? ParseInt64(Tokens[i + 1], 0) : 0;
        if (SameText(Tokens[i], "perft") && (Value < 0 || Value > 3)) return true;
        if (SameText(Tokens[i], "Hash") && i + 2 < Tokens.size()) {
            const int64_t Size = ParseInt64(Tokens[i + 2], 0);
            if (Size < 0 || Size > MaxFuzzHashMB) return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitEngineTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const int Null = open("/dev/null", O_WRONLY);
    static std::unique_ptr<TUCI> Engine;
    if (!Engine || Engine->Terminated()) {
        Engine = std::make_unique<TUCI>(Null);
        Engine->HandleLine("uci");
        Engine->HandleLine("setoption name Hash value 16");
        Engine->HandleLine("ucinewgame");
    }

    // Drop the slow lines, keep every byte of the others (line ends included).
    const std::string_view Text(reinterpret_cast<const char*>(AData), ASize);
    std::string Kept;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        End = End == std::string_view::npos ? Text.size() : End + 1;
        const std::string_view Line = Text.substr(Start, End - Start);
        if (!IsSlow(Line)) Kept += Line;
        Start = End;
    }
    Engine->HandleLine("position startpos");
    // The loop's own steps over one engine: reads in uneven pieces, lines cut by the reader and
    // handled one by one, the unfinished last line at the end. Running Execute itself would end
    // the engine with the input, and a new engine for every input is too slow to fuzz with.
    TMemoryInput Input(Kept.data(), Kept.size());
    TLineReader Reader;
    char Buffer[256];
    const auto OnLine = [](std::string_view ALine) {
        Engine->HandleLine(ALine);
        return !Engine->Terminated();
    };
    for (;;) {
        const ptrdiff_t Count = Input.Read(Buffer, sizeof(Buffer));
        if (Count <= 0) break;
        Reader.Feed(Buffer, size_t(Count), OnLine);
        if (Engine->Terminated()) return 0;
    }
    Engine->HandleLine(Reader.TakePending());
    // A search still running (infinite, pondering, deep) ends with the input.
    if (!Engine->Terminated()) Engine->ThreadPool().StopAndWait();
    return 0;
}
