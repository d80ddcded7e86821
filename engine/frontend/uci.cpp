#include "frontend/uci.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "build_info.h"
#include "chess/board.h"
#include "frontend/bench.h"
#include "frontend/debugcommands.h"
#include "frontend/numbers.h"
#include "frontend/perft.h"
#include "frontend/selftest.h"
#include "platform/platform.h"
#include "tablebase/syzygy.h"

namespace {

constexpr size_t InputBufferSize = 8192;
// A pending line that once held more than this gives its memory back when it is done.
constexpr size_t PendingKeepCapacity = 64 * 1024;

constexpr int32_t DefaultBenchHashMB = 16;
constexpr int32_t DefaultBenchThreads = 1;
constexpr int32_t DefaultHashMB = 256;
constexpr int32_t DefaultHashBuckets = 4;

char LowerAscii(char AChar) {
    return (AChar >= 'A' && AChar <= 'Z') ? static_cast<char>(AChar - 'A' + 'a') : AChar;
}

// Only the ASCII letters fold; every other byte must match exactly.
bool SameTextAscii(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
    return true;
}

// Hash option maximum: half the physical memory in MiB.
int32_t MaxHashMB() {
    uint64_t Bytes = PhysicalMemoryBytes();
    if (Bytes == 0) return DefaultHashMB;
    uint64_t Half = Bytes >> 21;
    return Half > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(Half);
}

// The UTF-16 code units of a UTF-8 text; a byte that starts no valid sequence counts as itself.
std::vector<uint32_t> Utf16Units(const std::string& AText) {
    std::vector<uint32_t> Units;
    const size_t Size = AText.size();
    for (size_t i = 0; i < Size;) {
        const auto Byte = [&](size_t AIndex) { return static_cast<unsigned char>(AText[AIndex]); };
        const unsigned char Lead = Byte(i);
        int Length = Lead < 0x80 ? 1
            : (Lead >> 5) == 6   ? 2
            : (Lead >> 4) == 14  ? 3
            : (Lead >> 3) == 30  ? 4
                                 : 0;
        uint32_t Code = Length == 1 ? Lead
            : Length == 2           ? (Lead & 0x1F)
            : Length == 3           ? (Lead & 0x0F)
                                    : (Lead & 0x07);
        for (int k = 1; k < Length; ++k) {
            if (i + k >= Size || (Byte(i + k) >> 6) != 2) {
                Length = 0;
                break;
            }
            Code = (Code << 6) | (Byte(i + k) & 0x3F);
        }
        if (Length == 0) {
            Units.push_back(Lead);
            ++i;
            continue;
        }
        if (Code >= 0x10000) {
            Code -= 0x10000;
            Units.push_back(0xD800 + (Code >> 10));
            Units.push_back(0xDC00 + (Code & 0x3FF));
        } else {
            Units.push_back(Code);
        }
        i += size_t(Length);
    }
    return Units;
}

} // namespace

// clang-format off
// Compared with the whole trimmed line, in this order. "quit" is handled before these.
const TUCI::TCommand TUCI::LineCommands[] = {
    { "UCI",        &TUCI::DoUci },
    { "IsReady",    &TUCI::DoIsReady },
    { "uciNewGame", &TUCI::DoUciNewGame },
    { "ponderhit",  &TUCI::DoPonderHit },
    { "Stop",       &TUCI::DoStop },
    { "copyfen",    &TUCI::DoCopyFEN },
    { "copyhash",   &TUCI::DoCopyHash },
    { "test",       &TUCI::DoTest },
    { "d",          &TUCI::DoShowBoard },
    { "eval",       &TUCI::DoEval },
    { "flip",       &TUCI::DoFlip },
};

// Compared with the first token of a line no whole-line command matched.
const TUCI::TCommand TUCI::TokenCommands[] = {
    { "Go",        &TUCI::DoGo },
    { "SetOption", &TUCI::DoSetOption },
    { "Position",  &TUCI::DoPosition },
    { "bench",     &TUCI::DoBench },
};
// clang-format on

namespace {

// "true"/"false" in any letter case, or a number (0 is false); AFallback for other text.
bool ParseBoolean(const std::string& AText, bool AFallback) {
    if (SameTextAscii(AText, "true")) return true;
    if (SameTextAscii(AText, "false")) return false;
    if (std::optional<int64_t> Number = ParseInt64(AText)) return *Number != 0;
    return AFallback;
}

std::string BooleanText(bool AValue) {
    return AValue ? "True" : "False";
}

std::string Check(bool ADefault) {
    return ADefault ? "type check default true" : "type check default false";
}

std::string Spin(int32_t ADefault, int32_t AMin, int32_t AMax) {
    return "type spin default " + std::to_string(ADefault) + " min " + std::to_string(AMin)
        + " max " + std::to_string(AMax);
}

constexpr int32_t MinHashMB = 2;
constexpr int32_t DefaultMoveOverhead = 10;
constexpr int32_t MaxMoveOverhead = 5000;
constexpr int32_t DefaultRandomness = 50;
// The book's randomness is announced up to 100 (%, the book's own weights) and taken up to 200.
constexpr int32_t MaxAnnouncedRandomness = 100;
// MultiPV is announced up to 256; the pool takes at most TThreadPool::MaxPVCount.
constexpr int32_t MaxAnnouncedPVCount = 256;

} // namespace

// clang-format off
// Every option, in the order the uci reply announces them. Text that is no number keeps the
// current setting (the book's randomness goes back to its default); each setting is confirmed
// with the value it kept.
const TUCI::TOption TUCI::Options[] = {
    { .Name = "Hash",
        .Announcement = [](TUCI&) { return Spin(DefaultHashMB, MinHashMB, MaxHashMB()); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            TThreadPool& Pool = AEngine.ThreadPool();
            Pool.StopAndWait();
            THashTable& Table = Pool.HashTable();
            // Never an empty or one-slot table; a size that cannot be had raises an error and
            // the old table stays.
            const int32_t Megabytes = std::max(ParseInt32(AValue, int32_t(Table.GetSize())), MinHashMB);
            Table.SetSize(uint64_t(Megabytes));
            return "Hash Table set to " + std::to_string(Table.GetSize()) + " MB";
        },
        // A GUI that asks for the options gets the announced default: the table is rebuilt
        // empty. When the memory is not there the old table stays, and the reply still ends
        // with "uciok".
        .ApplyDefault = [](TUCI& AEngine) {
            AEngine.ThreadPool().StopAndWait();
            try {
                AEngine.ThreadPool().HashTable().SetSize(DefaultHashMB);
            } catch (const std::exception& Error) {
                AEngine.SendErrorLine(AEngine.LastCommand(), Error.what());
            }
        } },
    { .Name = "Hash Buckets",
        .Announcement = [](TUCI&) { return std::string("type combo default 4 var 1 var 2 var 4 var 8"); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            TThreadPool& Pool = AEngine.ThreadPool();
            Pool.StopAndWait();
            THashTable& Table = Pool.HashTable();
            // A number that is not one of the choices leaves the buckets as they are.
            Table.SetBuckets(ParseInt32(AValue, Table.GetBuckets()));
            Table.Clear();
            return "Hash Buckets set to " + std::to_string(Table.GetBuckets());
        },
        .ApplyDefault = [](TUCI& AEngine) { AEngine.ThreadPool().HashTable().SetBuckets(DefaultHashBuckets); } },
    // A button: "setoption name Clear Hash", with or without a value. Waits for an idle engine
    // (NewGame stops the search first), then empties the table and the histories.
    { .Name = "Clear Hash",
        .Announcement = [](TUCI&) { return std::string("type button"); },
        .Apply = [](TUCI& AEngine, const std::string&) {
            AEngine.ThreadPool().NewGame();
            return std::string("Hash table and histories cleared");
        },
        .Button = true },
    { .Name = "UCI_Chess960", .Flag = &TSearchOptions::Chess960,
        .Confirmation = "Chess960 game is set to " },
    { .Name = "UCI_ShowCurrLine", .Flag = &TSearchOptions::ShowCurrentLine,
        .Confirmation = "Show current line of thinking is set to " },
    { .Name = "UCI_ShowRefutations", .Flag = &TSearchOptions::ShowRefutations,
        .Confirmation = "Show refutations is set to " },
    { .Name = "OwnBook", .Flag = &TSearchOptions::OwnBook,
        .Confirmation = "Use own opening book set to ", .BookOption = true },
    { .Name = "Opening Book",
        .Announcement = [](TUCI& AEngine) { return "type combo " + AEngine.ThreadPool().OpeningBook().uciBookOptions(); },
        // Only a name the uci reply offered is accepted, never a path of the GUI's choosing.
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            TThreadPool& Pool = AEngine.ThreadPool();
            TPolyglotOpeningBook& Book = Pool.OpeningBook();
            const auto& Books = Book.OpeningBooks();
            if (std::none_of(Books.begin(), Books.end(),
                    [&AValue](const TPolyglotBookFile& F) { return F.FileName == AValue; }))
                throw std::runtime_error("no opening book named \"" + AValue + "\"");
            Pool.StopAndWait();
            Book.SetOpeningBook(Book.Folder() + AValue);
            return "Opening book set to " + AValue;
        },
        .WholeValue = true, .BookOption = true },
    { .Name = "Opening Book Randomness",
        .Announcement = [](TUCI&) { return Spin(DefaultRandomness, 0, MaxAnnouncedRandomness); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            // Held to 0 .. 200 % by the book.
            TPolyglotOpeningBook& Book = AEngine.ThreadPool().OpeningBook();
            Book.SetRandomness(ParseInt32(AValue, DefaultRandomness) / 100.0);
            return "Opening book randomness set to " + std::to_string(std::lround(Book.Randomness() * 100)) + "%";
        },
        .BookOption = true },
    { .Name = "In-Memory Opening Book",
        .Announcement = [](TUCI&) { return Check(true); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            TThreadPool& Pool = AEngine.ThreadPool();
            Pool.StopAndWait();
            TPolyglotOpeningBook& Book = Pool.OpeningBook();
            Book.SetInMemory(ParseBoolean(AValue, Book.InMemory()));
            return "Opening book loaded into memory is " + BooleanText(Book.InMemory());
        },
        .BookOption = true },
    // Announced so that GUIs offer pondering; the engine ponders on "go ponder" whatever it
    // says, and takes the option without a confirmation.
    { .Name = "Ponder",
        .Announcement = [](TUCI&) { return Check(false); },
        .Apply = [](TUCI&, const std::string&) { return std::string(); } },
    { .Name = "Threads",
        .Announcement = [](TUCI&) { return Spin(1, 1, ProcessorCount()); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            // Held to 1 .. the processor count by the pool.
            TThreadPool& Pool = AEngine.ThreadPool();
            Pool.SetCount(ParseInt32(AValue, Pool.Count()));
            return "Number of threads set to " + std::to_string(Pool.Count());
        } },
    { .Name = "MultiPV",
        .Announcement = [](TUCI&) { return Spin(1, 1, MaxAnnouncedPVCount); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            // Held to 1 .. TThreadPool::MaxPVCount by the pool.
            TThreadPool& Pool = AEngine.ThreadPool();
            Pool.SetPVCount(ParseInt32(AValue, Pool.pvCount()));
            return "Number of multi-pv lines set to " + std::to_string(Pool.pvCount());
        } },
    { .Name = "Move Overhead",
        .Announcement = [](TUCI&) { return Spin(DefaultMoveOverhead, 0, MaxMoveOverhead); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            uint32_t& Overhead = AEngine.ThreadPool().Options().MoveOverhead;
            Overhead = uint32_t(std::clamp(ParseInt32(AValue, int32_t(Overhead)), 0, MaxMoveOverhead));
            return "Move overhead set to " + std::to_string(Overhead) + " ms";
        } },
    { .Name = "UCI_ShowWDL", .Flag = &TSearchOptions::ShowWDL,
        .Confirmation = "Show win/draw/loss chances is set to " },
    // The strength limit (search/strength.h): UCI_LimitStrength on lets UCI_Elo decide; off,
    // a Skill Level below 20 limits on the same scale. Skill Level k is internal level k, which
    // is how the calibration runs set a level.
    { .Name = "UCI_LimitStrength",
        .Announcement = [](TUCI&) { return Check(false); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            bool& Limit = AEngine.ThreadPool().StrengthSettings().LimitStrength;
            Limit = ParseBoolean(AValue, Limit);
            return "Limit strength set to " + BooleanText(Limit);
        } },
    { .Name = "UCI_Elo",
        .Announcement = [](TUCI&) {
            return Spin(TStrengthSettings::MinElo, TStrengthSettings::MinElo, TStrengthSettings::MaxElo());
        },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            int32_t& Elo = AEngine.ThreadPool().StrengthSettings().Elo;
            Elo = TStrengthSettings::ClampElo(ParseInt64(AValue, Elo));
            return "UCI_Elo set to " + std::to_string(Elo);
        } },
    { .Name = "Skill Level",
        .Announcement = [](TUCI&) {
            return Spin(TStrengthSettings::MaxSkillLevel, TStrengthSettings::MinSkillLevel,
                TStrengthSettings::MaxSkillLevel);
        },
        .Apply = [](TUCI& AEngine, const std::string& AValue) {
            int32_t& Level = AEngine.ThreadPool().StrengthSettings().SkillLevel;
            Level = TStrengthSettings::ClampSkillLevel(ParseInt64(AValue, Level));
            return "Skill Level set to " + std::to_string(Level);
        } },
    // The tablebases' options, announced only in a build with Fathom; the module confirms them.
    { .Name = "SyzygyPath",
        .Announcement = [](TUCI&) { return TablebaseOptionAnnouncement("SyzygyPath"); },
        // Loading stops the search and waits first; an empty value turns the tables off.
        .Apply = [](TUCI& AEngine, const std::string& AValue) { return AEngine.SetTablebaseOption("SyzygyPath", AValue); },
        .WholeValue = true, .TablebaseOption = true, .EmptyValue = true },
    { .Name = "SyzygyProbeDepth",
        .Announcement = [](TUCI&) { return TablebaseOptionAnnouncement("SyzygyProbeDepth"); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) { return AEngine.SetTablebaseOption("SyzygyProbeDepth", AValue); },
        .TablebaseOption = true },
    { .Name = "Syzygy50MoveRule",
        .Announcement = [](TUCI&) { return TablebaseOptionAnnouncement("Syzygy50MoveRule"); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) { return AEngine.SetTablebaseOption("Syzygy50MoveRule", AValue); },
        .TablebaseOption = true },
    { .Name = "SyzygyProbeLimit",
        .Announcement = [](TUCI&) { return TablebaseOptionAnnouncement("SyzygyProbeLimit"); },
        .Apply = [](TUCI& AEngine, const std::string& AValue) { return AEngine.SetTablebaseOption("SyzygyProbeLimit", AValue); },
        .TablebaseOption = true },
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Input

ptrdiff_t TFileInput::Read(char* ABuffer, size_t ASize) {
    ssize_t Count = ::read(fHandle, ABuffer, ASize);
    if (Count >= 0) return Count;
    if (errno == EINTR) return -1;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking handle: wait for input instead of spinning on the retry.
        pollfd Wait {fHandle, POLLIN, 0};
        (void)::poll(&Wait, 1, -1);
        return -1;
    }
    // Any other failure (a closed or invalid handle) will not heal: treat it as the end.
    return 0;
}

std::string TLineReader::TakePending() {
    std::string Line;
    Line.swap(fPending);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return Line;
}

void TLineReader::Consume(size_t ACount) {
    fPending.erase(0, ACount);
    if (fPending.capacity() > PendingKeepCapacity && fPending.size() <= PendingKeepCapacity / 2)
        fPending.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------
// Front end

TUCI::TUCI(int AOutputHandle)
    : fOutputHandle(AOutputHandle) {
    fThreadPool
        = std::make_unique<TThreadPool>([this](const std::string& ALine) { SendCommand(ALine); });
    SendCommand("Kestrune, a chess engine written in Vantara");
}

TUCI::~TUCI() = default;

void TUCI::Execute() {
    TFileInput StandardInput(0);
    Execute(StandardInput);
}

void TUCI::Execute(TInputSource& AInput) {
    TLineReader Reader;
    char Buffer[InputBufferSize];
    auto OnLine = [this](std::string_view ALine) {
        HandleLine(ALine);
        return !fTerminate;
    };
    while (!fTerminate) {
        ptrdiff_t Count = AInput.Read(Buffer, sizeof(Buffer));
        if (Count < 0) continue;
        if (Count == 0) {
            // The GUI closed our input: finish a last line sent without its line end, then stop
            // as "quit" does. Reading on would only spin on a closed handle.
            std::string Last = Reader.TakePending();
            HandleLine(Last);
            fTerminate = true;
            break;
        }
        Reader.Feed(Buffer, static_cast<size_t>(Count), OnLine);
    }
}

void TUCI::HandleLine(std::string_view ALine) {
    std::string_view Line = Trim(ALine);
    if (Line.empty()) return;
    fLastCommand.assign(Line);
    Dispatch(fLastCommand);
}

void TUCI::Dispatch(const std::string& ALine) {
    if (SameTextAscii(ALine, "Quit")) {
        fTerminate = true;
        return;
    }
    try {
        const TCommand* Command = FindCommand(ALine);
        if (Command == nullptr) return;
        (this->*(Command->Handler))(Tokenize(ALine));
    } catch (const std::exception& Error) {
        SendErrorLine(ALine, Error.what());
    } catch (...) {
        SendErrorLine(ALine, "unknown error");
    }
}

const TUCI::TCommand* TUCI::FindCommand(std::string_view ALine) {
    for (const TCommand& Command : LineCommands)
        if (SameTextAscii(ALine, Command.Name)) return &Command;
    std::string_view Word = ALine.substr(0, ALine.find(' '));
    for (const TCommand& Command : TokenCommands)
        if (SameTextAscii(Word, Command.Name)) return &Command;
    return nullptr;
}

std::string_view TUCI::Trim(std::string_view AText) {
    // Compare as unsigned bytes: UTF-8 and code-page letters above 127 are text, not blanks.
    auto IsBlank = [](char AChar) { return static_cast<unsigned char>(AChar) <= 32; };
    while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
    return AText;
}

TTokens TUCI::Tokenize(std::string_view ALine) {
    TTokens Tokens;
    for (;;) {
        size_t Space = ALine.find(' ');
        Tokens.emplace_back(ALine.substr(0, Space));
        if (Space == std::string_view::npos) break;
        ALine.remove_prefix(Space + 1);
    }
    return Tokens;
}

TUCI::TBenchArguments TUCI::BenchArguments(const TTokens& ATokens, size_t AFirst) {
    TBenchArguments Arguments {DefaultBenchHashMB, DefaultBenchThreads};
    if (ATokens.size() > AFirst) Arguments.HashMB = ParseInt32(ATokens[AFirst], DefaultBenchHashMB);
    if (ATokens.size() > AFirst + 1)
        Arguments.Threads = ParseInt32(ATokens[AFirst + 1], DefaultBenchThreads);
    return Arguments;
}

void TUCI::SendErrorLine(const std::string& ACommand, const std::string& AMessage) const {
    SendCommand("info string error processing command \"" + ACommand + "\": " + AMessage);
}

void TUCI::SendCommand(const std::string& ALine) const {
    // Line and LF leave in one write so that lines from the search threads and the command loop
    // never interleave inside a line. A short write (a full pipe, a signal) is finished rather
    // than losing the rest of the line; a failed one is dropped, as nobody is listening.
    std::string Bytes;
    Bytes.reserve(ALine.size() + 1);
    Bytes.append(ALine);
    Bytes.push_back('\n');
    // One writer at a time: a write to a pipe stays whole only up to 4 KB, and multi-PV lines or
    // the illegal-move report can be longer.
    std::lock_guard<std::mutex> Lock(fOutputMutex);
    const char* Data = Bytes.data();
    size_t Left = Bytes.size();
    while (Left > 0) {
        ssize_t Written = ::write(fOutputHandle, Data, Left);
        if (Written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        Data += Written;
        Left -= static_cast<size_t>(Written);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void TUCI::DoUci(const TTokens&) {
    SendCommand("id name Kestrune " KESTRUNE_VERSION);
    SendCommand("id author Tavemor");
    // The book options are offered only when the book found at least one file.
    const bool HasBooks = !fThreadPool->OpeningBook().OpeningBooks().empty();
    for (const TOption& Option : Options) {
        if (Option.BookOption && !HasBooks) continue;
        if (Option.TablebaseOption && !TSyzygyTablebases::Available()) continue;
        // An option of the search's on/off flags is a check box that starts off.
        const std::string Announcement
            = Option.Announcement != nullptr ? Option.Announcement(*this) : Check(false);
        SendCommand(std::string("option name ") + Option.Name + " " + Announcement);
        if (Option.ApplyDefault != nullptr) Option.ApplyDefault(*this);
    }
    SendCommand("uciok");
}

void TUCI::DoIsReady(const TTokens&) {
    // Answered at once while a search runs. A search that was told to stop answers first: a GUI
    // that sends "stop" and "isready" takes the next "bestmove" after "readyok" as the answer
    // to its next "go", so the stopped search's must come before it.
    fThreadPool->WaitForStoppedSearch();
    SendCommand("readyok");
}

void TUCI::DoUciNewGame(const TTokens&) {
    fThreadPool->NewGame();
    SendCommand("info string New Game");
}

void TUCI::DoPonderHit(const TTokens&) {
    fThreadPool->DoPonderHit();
}

void TUCI::DoStop(const TTokens&) {
    fThreadPool->DoStop();
}

// A console engine has no clipboard a GUI could read: the text also goes out as an info line.
void TUCI::DoCopyFEN(const TTokens&) {
    const TChessBoard& Board = fThreadPool->Board();
    Board.CopyFEN();
    SendCommand("info string " + Board.GetFEN());
}

void TUCI::DoCopyHash(const TTokens&) {
    const TChessBoard& Board = fThreadPool->Board();
    Board.CopyHash();
    SendCommand("info string " + std::to_string(Board.Hash()));
}

void TUCI::DoTest(const TTokens&) {
    // The self-test sets up positions, which rewrites the castling records a search reads.
    fThreadPool->StopAndWait();
    RunCheckGenTest();
}

namespace {

// The keywords of "go"; "searchmoves" takes the move texts up to the next of them.
constexpr const char* GoKeywords[] = {"ponder", "wtime", "winc", "btime", "binc", "movestogo",
    "depth", "nodes", "mate", "movetime", "infinite", "perft", "searchmoves"};

bool IsGoKeyword(const std::string& AToken) {
    for (const char* Keyword : GoKeywords)
        if (SameTextAscii(AToken, Keyword)) return true;
    return false;
}

// A number of "go": GUIs can send negative clocks after a flag fall and values of any size;
// negatives read as 0, values beyond 64 bits as the largest, text that is no number as 0.
int64_t ReadLimit(const TTokens& ATokens, size_t AIndex) {
    if (AIndex >= ATokens.size()) return 0;
    const std::string& Text = ATokens[AIndex];
    if (std::optional<int64_t> Value = ParseInt64(Text)) return *Value < 0 ? 0 : *Value;
    std::string_view Digits = Text;
    if (!Digits.empty() && Digits.front() == '+') Digits.remove_prefix(1);
    const bool AllDigits = !Digits.empty()
        && std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; });
    return AllDigits ? INT64_MAX : 0;
}

constexpr int64_t MaxSearchDepth = 255;

// Plies played before the FEN's position, from its side to move and move number (0 when absent).
int32_t GamePlyOfFEN(const std::string& AFEN) {
    const TTokens Fields = TUCI::Tokenize(TUCI::Trim(AFEN));
    const int64_t MoveNumber = Fields.size() > 5 ? ParseInt64(Fields[5], 1) : 1;
    const bool BlackToMove = Fields.size() > 1 && SameTextAscii(Fields[1], "b");
    return int32_t(std::clamp<int64_t>(2 * (MoveNumber - 1), 0, 100000)) + (BlackToMove ? 1 : 0);
}

} // namespace

void TUCI::DoGo(const TTokens& ATokens) {
    TThreadPool& Pool = *fThreadPool;
    TSearchLimits& Limits = Pool.Limits();
    TChessBoard& Board = Pool.Board();
    Limits.Clear();
    bool Ponder = false;
    bool HasLimit = false;
    size_t i = 1;
    while (i < ATokens.size()) {
        const std::string& Token = ATokens[i];
        const int64_t Value = ReadLimit(ATokens, i + 1);
        size_t Step = 2;
        if (SameTextAscii(Token, "ponder")) {
            Ponder = true;
            Step = 1;
        } else if (SameTextAscii(Token, "wtime")) {
            Limits.SetWhiteTime(Value);
        } else if (SameTextAscii(Token, "winc")) {
            Limits.SetWhiteIncrement(Value);
        } else if (SameTextAscii(Token, "btime")) {
            Limits.SetBlackTime(Value);
        } else if (SameTextAscii(Token, "binc")) {
            Limits.SetBlackIncrement(Value);
        } else if (SameTextAscii(Token, "movestogo")) {
            Limits.SetMovesToGo(Value);
        } else if (SameTextAscii(Token, "depth")) {
            Limits.SetDepth(std::min(Value, MaxSearchDepth));
        } else if (SameTextAscii(Token, "nodes")) {
            Limits.SetNodes(Value);
        } else if (SameTextAscii(Token, "mate")) {
            Limits.SetMate(Value);
        } else if (SameTextAscii(Token, "movetime")) {
            Limits.SetMoveTime(Value);
        } else if (SameTextAscii(Token, "infinite")) {
            Limits.SearchType = stInfinity;
            Step = 1;
        } else if (SameTextAscii(Token, "perft")) {
            Limits.SetDepth(Value);
            Limits.SearchType = stPerft;
        } else if (SameTextAscii(Token, "searchmoves")) {
            // The move texts run to the next keyword; each legal move enters once, in the order
            // given. Nothing legal left means every move.
            TSearchMoveList& Moves = Limits.SearchMoves;
            size_t k = i + 1;
            for (; k < ATokens.size() && !IsGoKeyword(ATokens[k]); ++k) {
                const uint16_t Move = Board.GetMove(ATokens[k]);
                if (Move != 0 && Board.IsMoveLegal(Move)
                    && std::find(Moves.begin(), Moves.end(), Move) == Moves.end())
                    Moves.push_back(Move);
            }
            i = k;
            continue;
        } else {
            Step = 1;
        }
        if (Step == 2 || SameTextAscii(Token, "infinite")) HasLimit = true;
        i += Step;
    }

    if (Limits.SearchType == stPerft) {
        if (HasLimit) {
            Pool.StopAndWait();
            const int Depth = Limits.Depth == 0 ? 1 : Limits.Depth;
            Perft(Board.GetFEN(), Depth, true, [this](const std::string& ALine) { SendCommand(ALine); });
            return;
        }
        // A bare "go" after a perft searches, as "go infinite" does.
        Limits.SearchType = stInfinity;
    }
    Pool.StartThinking(Ponder);
}

void TUCI::DoSetOption(const TTokens& ATokens) {
    // "setoption name <name> value <value>": the name is every word between the two keywords,
    // the value the word after "value" (the rest of the line for a book's file name or a
    // tablebase path).
    size_t ValueIndex = 0;
    while (ValueIndex < ATokens.size() && !SameTextAscii(ATokens[ValueIndex], "value"))
        ++ValueIndex;
    std::string Name;
    for (size_t i = 2; i < ValueIndex; ++i) Name += (i > 2 ? " " : "") + ATokens[i];
    const TOption* Option = FindOption(Name);
    if (Option == nullptr) return;
    // A button takes no value; an option that takes an empty value may go without one; any
    // other option needs one.
    const bool HasValue = ValueIndex + 1 < ATokens.size() && !ATokens[ValueIndex + 1].empty();
    if (!HasValue && !Option->Button && !Option->EmptyValue) return;
    std::string Value = HasValue ? ATokens[ValueIndex + 1] : std::string();
    if (Option->WholeValue)
        for (size_t i = ValueIndex + 2; i < ATokens.size(); ++i) Value += " " + ATokens[i];
    if (Option->Flag != nullptr) {
        bool& Flag = fThreadPool->Options().*(Option->Flag);
        Flag = ParseBoolean(Value, Flag);
        SendCommand("info string " + std::string(Option->Confirmation) + BooleanText(Flag));
        return;
    }
    const std::string Confirmation = Option->Apply(*this, Value);
    if (!Confirmation.empty()) SendCommand("info string " + Confirmation);
}

std::string TUCI::SetTablebaseOption(const char* AName, const std::string& AValue) {
    bool Handled = false;
    const std::vector<std::string> Lines
        = ::SetTablebaseOption(AName, AValue, [this] { fThreadPool->StopAndWait(); }, Handled);
    for (const std::string& Line : Lines) SendCommand(Line);
    return {};
}

const TUCI::TOption* TUCI::FindOption(std::string_view AName) {
    for (const TOption& Option : Options)
        if (SameTextAscii(AName, Option.Name)) return &Option;
    return nullptr;
}

void TUCI::DoPosition(const TTokens& ATokens) {
    if (ATokens.size() < 2) return;
    TThreadPool& Pool = *fThreadPool;
    TChessBoard& Board = Pool.Board();
    // Setting up a position rewrites the castling records every search thread reads.
    Pool.StopAndWait();

    std::string FEN;
    int MoveNumber = 1;
    if (SameTextAscii(ATokens[1], "FEN")) {
        for (size_t i = 2; i < ATokens.size() && !SameTextAscii(ATokens[i], "moves"); ++i) {
            FEN += " " + ATokens[i];
            // The sixth field; a missing or unreadable one counts as move 1.
            if (i == 7) MoveNumber = std::max(ParseInt32(ATokens[i], 1), 1);
        }
    } else if (SameTextAscii(ATokens[1], "startpos")) {
        FEN = StartPositionFEN;
    }
    // The notation follows from the setup and the UCI_Chess960 option (Chess960Notation); the
    // option itself stays as the GUI set it.
    Board.SetFEN(FEN);
    fMoveNumber = MoveNumber;
    Pool.SetGamePly(GamePlyOfFEN(FEN));
    Pool.SetPreviousMove(0);
    Pool.SetPreviousMove2(0);

    size_t Moves = 0;
    while (Moves < ATokens.size() && !SameTextAscii(ATokens[Moves], "moves")) ++Moves;
    for (size_t i = Moves + 1; i < ATokens.size(); ++i) {
        const uint16_t Move = Board.GetMove(ATokens[i]);
        if (!Board.IsMoveLegal(Move)) {
            ReportIllegalMove(ATokens[i], Move);
            return;
        }
        if (Board.SideToMove() == Black) ++fMoveNumber;
        Board.MakeGameMove(Move);
        Pool.SetGamePly(Pool.GamePly() + 1);
        Pool.SetPreviousMove2(Pool.PreviousMove());
        Pool.SetPreviousMove(Move);
    }
}

void TUCI::ReportIllegalMove(const std::string& AToken, uint16_t AMove) {
    const std::vector<uint32_t> Units = Utf16Units(AToken);
    std::string Codes;
    for (size_t i = 0; i < Units.size(); ++i) {
        if (i > 0) Codes += ", ";
        Codes += '#';
        Codes += std::to_string(Units[i]);
    }
    const TChessBoard& Board = fThreadPool->Board();
    SendCommand("info string Last command: " + fLastCommand);
    SendCommand("info string Illegal move in position command: " + AToken);
    SendCommand("info string Illegal move length: " + std::to_string(Units.size()));
    SendCommand("info string Illegal move index: " + std::to_string(AMove));
    SendCommand("info string Move String: " + Codes);
    SendCommand("info string FEN: " + Board.GetFEN());
    SendCommand(
        std::string("info string Position is valid: ") + (Board.Integrity() ? "True" : "False"));
}

void TUCI::DoBench(const TTokens& ATokens) {
    TBenchArguments Arguments = BenchArguments(ATokens, 1);
    RunBenchCli(Arguments.HashMB, Arguments.Threads);
}

// "d" and "eval" read only the command loop's board, which a search never touches: they answer
// at once, also while a search runs.
void TUCI::DoShowBoard(const TTokens&) {
    for (const std::string& Line : BoardLines(fThreadPool->Board(), fMoveNumber)) SendCommand(Line);
    // With tablebases loaded and few enough pieces, their result for the board. The DTZ tables
    // are read on this thread only, so this is safe during a search too.
    if (const std::string Verdict = Tablebases().Verdict(fThreadPool->Board()); !Verdict.empty())
        SendCommand("Tablebase: " + Verdict);
}

void TUCI::DoEval(const TTokens&) {
    for (const std::string& Line : EvalLines(fThreadPool->Board())) SendCommand(Line);
}

void TUCI::DoFlip(const TTokens&) {
    // Flipping rewrites the castling records every search thread reads.
    TThreadPool& Pool = *fThreadPool;
    Pool.StopAndWait();
    Pool.Board().Flip();
    // The moves that led here belong to the other colours now.
    Pool.SetPreviousMove(0);
    Pool.SetPreviousMove2(0);
}

void TUCI::RunBenchCli(int32_t AHashMB, int32_t AThreads) {
    RunBench(*fThreadPool, AHashMB, AThreads, [this](const std::string& ALine) { SendCommand(ALine); });
}

// ---------------------------------------------------------------------------------------------
// Program entry

int RunCommandLine(TUCI& AEngine, int argc, char** argv, TInputSource& AInput) {
    if (argc >= 2 && SameTextAscii(argv[1], "bench")) {
        TTokens Arguments(argv + 1, argv + argc);
        TUCI::TBenchArguments Bench = TUCI::BenchArguments(Arguments, 1);
        try {
            AEngine.RunBenchCli(Bench.HashMB, Bench.Threads);
        } catch (const std::exception& Error) {
            std::string Command;
            for (const std::string& Argument : Arguments)
                Command += (Command.empty() ? "" : " ") + Argument;
            AEngine.SendErrorLine(Command, Error.what());
            return 1;
        }
    } else {
        AEngine.Execute(AInput);
    }
    return 0;
}

int RunEngine(int argc, char** argv) {
    // A GUI that goes away must not kill us in the middle of a write; the write just fails.
    signal(SIGPIPE, SIG_IGN);
    RaiseProcessPriority();

    TUCI Engine;
    TFileInput StandardInput(0);
    return RunCommandLine(Engine, argc, argv, StandardInput);
}
