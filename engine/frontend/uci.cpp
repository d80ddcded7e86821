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

#include "chess/board.h"
#include "frontend/bench.h"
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
};

// Compared with the first token of a line no whole-line command matched.
const TUCI::TCommand TUCI::TokenCommands[] = {
    { "Go",        &TUCI::DoGo },
    { "SetOption", &TUCI::DoSetOption },
    { "Position",  &TUCI::DoPosition },
    { "bench",     &TUCI::DoBench },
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
    SendCommand("id name Kestrune 2.01");
    SendCommand("id author Tavemor");
    SendCommand("option name Hash type spin default " + std::to_string(DefaultHashMB)
        + " min 2 max " + std::to_string(MaxHashMB()));
    // A GUI that asks for the options gets the announced defaults: the table is rebuilt empty.
    // When the memory is not there the old table stays, and the reply still ends with "uciok".
    fThreadPool->StopAndWait();
    try {
        fThreadPool->HashTable().SetSize(DefaultHashMB);
    } catch (const std::exception& Error) {
        SendErrorLine(fLastCommand, Error.what());
    }
    SendCommand("option name Hash Buckets type combo default 4 var 1 var 2 var 4 var 8");
    fThreadPool->HashTable().SetBuckets(DefaultHashBuckets);
    SendCommand("option name UCI_Chess960 type check default false");
    SendCommand("option name UCI_ShowCurrLine type check default false");
    SendCommand("option name UCI_ShowRefutations type check default false");
    for (const std::string& Line : BookOptionLines()) SendCommand(Line);
    SendCommand("option name Ponder type check default false");
    SendCommand(
        "option name Threads type spin default 1 min 1 max " + std::to_string(ProcessorCount()));
    SendCommand("option name MultiPV type spin default 1 min 1 max 256");
    SendCommand("option name Move Overhead type spin default 10 min 0 max 5000");
    for (const std::string& Line : TablebaseOptionLines()) SendCommand(Line);
    SendCommand("uciok");
}

std::vector<std::string> TUCI::BookOptionLines() const {
    // Announced only when the book found at least one file to offer.
    const TPolyglotOpeningBook& Book = fThreadPool->OpeningBook();
    if (Book.OpeningBooks().empty()) return {};
    return {
        "option name OwnBook type check default false",
        "option name Opening Book type combo " + Book.uciBookOptions(),
        "option name Opening Book Randomness type spin default 50 min 0 max 100",
        "option name In-Memory Opening Book type check default true",
    };
}

void TUCI::DoIsReady(const TTokens&) {
    // Answered at once, also while a search runs: the search never holds up the command loop.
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

} // namespace

void TUCI::DoGo(const TTokens& ATokens) {
    TThreadPool& Pool = *fThreadPool;
    TTimeControl& TimeControl = Pool.TimeControl();
    TChessBoard& Board = Pool.Board();
    TimeControl.Clear(false);
    Pool.SetSearchMoveList(0);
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
            TimeControl.SetWhiteTime(Value);
        } else if (SameTextAscii(Token, "winc")) {
            TimeControl.SetWhiteIncrement(Value);
        } else if (SameTextAscii(Token, "btime")) {
            TimeControl.SetBlackTime(Value);
        } else if (SameTextAscii(Token, "binc")) {
            TimeControl.SetBlackIncrement(Value);
        } else if (SameTextAscii(Token, "movestogo")) {
            TimeControl.SetMovesToGo(Value);
        } else if (SameTextAscii(Token, "depth")) {
            TimeControl.SetDepth(std::min(Value, MaxSearchDepth));
        } else if (SameTextAscii(Token, "nodes")) {
            TimeControl.SetNodes(Value);
        } else if (SameTextAscii(Token, "mate")) {
            TimeControl.SetMate(Value);
        } else if (SameTextAscii(Token, "movetime")) {
            TimeControl.SetMoveTime(Value);
        } else if (SameTextAscii(Token, "infinite")) {
            TimeControl.SetSearchType(stInfinity);
            Step = 1;
        } else if (SameTextAscii(Token, "perft")) {
            TimeControl.SetDepth(Value);
            TimeControl.SetSearchType(stPerft);
        } else if (SameTextAscii(Token, "searchmoves")) {
            // The move texts run to the next keyword; each legal move enters once, in the order
            // given. Nothing legal left means every move.
            TSearchMoveList& Moves = Pool.SearchMoveList();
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

    if (TimeControl.GetSearchType() == stPerft) {
        if (HasLimit) {
            Pool.StopAndWait();
            const int Depth = TimeControl.GetDepth() == 0 ? 1 : TimeControl.GetDepth();
            Perft(Board.GetFEN(), Depth, true, [this](const std::string& ALine) { SendCommand(ALine); });
            return;
        }
        // A bare "go" after a perft searches, as "go infinite" does.
        TimeControl.SetSearchType(stInfinity);
    }
    Pool.StartThinking(Ponder);
}

namespace {

// "true"/"false" in any letter case, or a number (0 is false); nothing for other text.
std::optional<bool> ParseBoolean(const std::string& AText) {
    if (SameTextAscii(AText, "true")) return true;
    if (SameTextAscii(AText, "false")) return false;
    if (std::optional<int64_t> Number = ParseInt64(AText)) return *Number != 0;
    return std::nullopt;
}

std::string BooleanText(bool AValue) {
    return AValue ? "True" : "False";
}

constexpr int32_t MaxMoveOverhead = 5000;
constexpr int32_t MinHashMB = 2;

} // namespace

void TUCI::DoSetOption(const TTokens& ATokens) {
    TThreadPool& Pool = *fThreadPool;
    size_t ValueIndex = 0;
    while (ValueIndex < ATokens.size() && !SameTextAscii(ATokens[ValueIndex], "value"))
        ++ValueIndex;
    const std::string Value = ValueIndex + 1 < ATokens.size() ? ATokens[ValueIndex + 1] : "";
    if (SetTablebaseOptionLine(ATokens, ValueIndex)) return;
    if (Value.empty()) return;
    const size_t Count = ATokens.size();
    const auto Is = [&ATokens](size_t AIndex, const char* AName) {
        return AIndex < ATokens.size() && SameTextAscii(ATokens[AIndex], AName);
    };
    const auto Integer = [&Value](int32_t AFallback) { return ParseInt32(Value, AFallback); };
    const auto Boolean
        = [&Value](bool AFallback) { return ParseBoolean(Value).value_or(AFallback); };

    if (Count >= 6 && Is(2, "Move") && Is(3, "Overhead")) {
        TTimeControl& TimeControl = Pool.TimeControl();
        const int32_t Overhead = Integer(int32_t(TimeControl.GetMoveOverhead()));
        TimeControl.SetMoveOverhead(std::clamp(Overhead, 0, MaxMoveOverhead));
        SendCommand("info string Move overhead set to "
            + std::to_string(TimeControl.GetMoveOverhead()) + " ms");
    } else if (Count >= 6 && Is(2, "Hash") && Is(3, "Buckets")) {
        Pool.StopAndWait();
        THashTable& Table = Pool.HashTable();
        Table.SetBuckets(Integer(Table.GetBuckets()));
        Table.Clear();
        SendCommand("info string Hash Buckets set to " + std::to_string(Table.GetBuckets()));
    } else if (Count >= 5 && Is(2, "Hash") && Is(3, "value")) {
        Pool.StopAndWait();
        THashTable& Table = Pool.HashTable();
        // The smallest table the option announces; never an empty or one-slot table.
        const int32_t Megabytes = std::max(Integer(int32_t(Table.GetSize())), MinHashMB);
        Table.SetSize(uint64_t(Megabytes));
        SendCommand("info string Hash Table set to " + std::to_string(Table.GetSize()) + " MB");
    } else if (Count >= 5 && Is(2, "OwnBook")) {
        Pool.SetOwnBook(Boolean(Pool.OwnBook()));
        SendCommand("info string Use own opening book set to " + BooleanText(Pool.OwnBook()));
    } else if (Count >= 6 && Is(4, "Randomness")) {
        TPolyglotOpeningBook& Book = Pool.OpeningBook();
        Book.SetRandomness(Integer(50) / 100.0);
        SendCommand("info string Opening book randomness set to "
            + std::to_string(std::lround(Book.Randomness() * 100)) + "%");
    } else if (Count >= 6 && Is(2, "In-Memory")) {
        Pool.StopAndWait();
        TPolyglotOpeningBook& Book = Pool.OpeningBook();
        Book.SetInMemory(Boolean(Book.InMemory()));
        SendCommand("info string Opening book loaded into memory is " + BooleanText(Book.InMemory()));
    } else if (Count >= 5 && Is(2, "Threads")) {
        Pool.SetCount(Integer(Pool.Count()));
        SendCommand("info string Number of threads set to " + std::to_string(Pool.Count()));
    } else if (Count >= 5 && Is(2, "MultiPV")) {
        Pool.SetPVCount(Integer(Pool.pvCount()));
        SendCommand("info string Number of multi-pv lines set to " + std::to_string(Pool.pvCount()));
    } else if (Count >= 5 && Is(2, "UCI_Chess960")) {
        Pool.SetChess960(Boolean(Pool.Chess960()));
        SendCommand("info string Chess960 game is set to " + BooleanText(Pool.Chess960()));
    } else if (Count >= 5 && Is(2, "UCI_ShowCurrLine")) {
        Pool.SetShowCurrentLine(Boolean(Pool.ShowCurrentLine()));
        SendCommand("info string Show current line of thinking is set to "
            + BooleanText(Pool.ShowCurrentLine()));
    } else if (Count >= 5 && Is(2, "UCI_ShowRefutations")) {
        Pool.SetShowRefutations(Boolean(Pool.ShowRefutations()));
        SendCommand("info string Show refutations is set to " + BooleanText(Pool.ShowRefutations()));
    } else if (Count >= 6 && Is(2, "Opening") && Is(3, "Book") && Is(4, "value")) {
        SelectOpeningBook(ATokens);
    }
}

bool TUCI::SetTablebaseOptionLine(const TTokens& ATokens, size_t AValueIndex) {
    // The name and the value run to the end of their part of the line: a path may hold spaces,
    // and an empty value turns the tables off.
    const auto Join = [&ATokens](size_t AFirst, size_t AEnd) {
        std::string Text;
        for (size_t i = AFirst; i < std::min(AEnd, ATokens.size()); ++i)
            Text += (i > AFirst ? " " : "") + ATokens[i];
        return Text;
    };
    bool Handled = false;
    const std::vector<std::string> Lines = SetTablebaseOption(Join(2, AValueIndex),
        Join(AValueIndex + 1, ATokens.size()), [this] { fThreadPool->StopAndWait(); }, Handled);
    for (const std::string& Line : Lines) SendCommand(Line);
    return Handled;
}

void TUCI::SelectOpeningBook(const TTokens& ATokens) {
    // The value is the rest of the line, so a name with spaces arrives whole; only the names
    // the uci reply offered are accepted, never a path of the GUI's choosing.
    std::string Name;
    for (size_t i = 5; i < ATokens.size(); ++i) {
        if (i > 5) Name += ' ';
        Name += ATokens[i];
    }
    TThreadPool& Pool = *fThreadPool;
    TPolyglotOpeningBook& Book = Pool.OpeningBook();
    const auto& Books = Book.OpeningBooks();
    const bool Offered = std::any_of(
        Books.begin(), Books.end(), [&Name](const TPolyglotBookFile& F) { return F.FileName == Name; });
    if (!Offered) throw std::runtime_error("no opening book named \"" + Name + "\"");
    Pool.StopAndWait();
    Book.SetOpeningBook(Book.Folder() + Name);
    SendCommand("info string Opening book set to " + Name);
}

void TUCI::DoPosition(const TTokens& ATokens) {
    if (ATokens.size() < 2) return;
    TThreadPool& Pool = *fThreadPool;
    TChessBoard& Board = Pool.Board();
    // Setting up a position rewrites the castling records every search thread reads.
    Pool.StopAndWait();

    std::string FEN;
    if (SameTextAscii(ATokens[1], "FEN")) {
        for (size_t i = 2; i < ATokens.size() && !SameTextAscii(ATokens[i], "moves"); ++i)
            FEN += " " + ATokens[i];
    } else if (SameTextAscii(ATokens[1], "startpos")) {
        FEN = StartPositionFEN;
    }
    // The notation follows from the setup and the UCI_Chess960 option (Chess960Notation); the
    // option itself stays as the GUI set it.
    Board.SetFEN(FEN);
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
        Board.MakeGameMove(Move);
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
