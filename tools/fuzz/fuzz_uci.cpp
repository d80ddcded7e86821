// Fuzz target: the UCI command loop reading arbitrary bytes (as "quit" ends an engine, the next
// input gets a new one, which has answered "uci" and "ucinewgame" once). Commands that run for a
// long time
// ("test", "bench", deep perft) are left out; everything else goes through unchanged.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chess/tables.h"
#include "frontend/numbers.h"
#include "frontend/uci.h"
#include "search/lmr.h"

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

// Whether the line could start a long run: the self-test, the benchmark or a perft beyond 3.
bool IsSlow(std::string_view ALine) {
    const TTokens Tokens = TUCI::Tokenize(TUCI::Trim(ALine));
    if (Tokens.empty()) return false;
    if (SameText(Tokens[0], "test") || SameText(Tokens[0], "bench")) return true;
    // "uci" rebuilds a 256 MB table, "ucinewgame" clears it: run once per engine, not per input.
    const std::string_view Line = TUCI::Trim(ALine);
    if (SameText(Line, "uci") || SameText(Line, "ucinewgame")) return true;
    for (size_t i = 0; i < Tokens.size(); ++i) {
        if (!SameText(Tokens[i], "perft") && !SameText(Tokens[i], "depth")) continue;
        const int32_t Depth = i + 1 < Tokens.size() ? ParseInt32(Tokens[i + 1], 0) : 0;
        if (uint16_t(Depth) % 256 > 3) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitChessTables();
    InitLateMoveReductions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const int Null = open("/dev/null", O_WRONLY);
    static std::unique_ptr<TUCI> Engine;
    if (!Engine || Engine->Terminated()) {
        Engine = std::make_unique<TUCI>(Null);
        Engine->HandleLine("uci");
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
    return 0;
}
