/*
 * Connects the engine's boards to Syzygy tables through Fathom: it turns a board into Fathom's
 * bitboards, loads tables from a colon-separated path option, ranks root moves before a search and
 * probes WDL values during it, and answers the UCI tablebase options. One process-wide
 * TSyzygyTablebases holds the loaded path, the table names, the largest piece count and the probe
 * options. Load cleans the path, scans the folders for WDL files, then LoadTables starts Fathom
 * and probes each table once; on failure the previous tables are reloaded. PrepareSearch builds a
 * TTablebaseJob that each thread's TTablebaseProbe copies in Start, so in-search probes read only
 * that copy. Built without KESTRUNE_FATHOM, every probe fails and no option is offered.
 */
#include "tablebase/syzygy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "chess/bits.h"
#include "chess/movelist.h"
#include "search/score.h"

#ifdef KESTRUNE_FATHOM
#include <tbprobe.h>
#endif

// Probe scores never exceed TablebaseWinScore, so this gap below MateBound keeps the mate tests in
// ShownScore and ShowsRootResult (|score| >= MateBound) from ever taking a table score for a mate.
static_assert(TablebaseWinScore + 256 < MateBound, "a tablebase win at any ply stays below the mates");

namespace {

#ifdef KESTRUNE_FATHOM
// ProbeFathomWDL casts Fathom's result straight to TTablebaseWDL, so both enums must share these
// values.
static_assert(wdlLoss == TB_LOSS && wdlBlessedLoss == TB_BLESSED_LOSS && wdlDraw == TB_DRAW
    && wdlCursedWin == TB_CURSED_WIN && wdlWin == TB_WIN);
// FathomPosition copies the board's castling bits to Fathom unchanged, which is only right while
// these match.
static_assert(crWhiteKingside == TB_CASTLING_K && crWhiteQueenside == TB_CASTLING_Q
    && crBlackKingside == TB_CASTLING_k && crBlackQueenside == TB_CASTLING_q);
// The score Fathom gives a root move that wins (TB_VALUE_MATE - TB_MAX_MATE_PLY - 1 in its
// tbconfig.h); smaller scores are draws, cursed wins and blessed losses in centipawns.
constexpr int32_t FathomWinScore = TB_VALUE_MATE - TB_MAX_MATE_PLY - 1;
#endif

// Only files with this suffix are scanned; the DTZ files are never listed.
constexpr const char* WdlSuffix = ".rtbw";
// Bounds the names TablePieces accepts and so the size of the Squares array in SetupMaterial.
constexpr int32_t MaxPieces = 7;

#ifdef KESTRUNE_FATHOM
// Fathom's tb_init with the standard error stream closed: unloading tables whose DTZ part was
// never opened makes it print "munmap: ..." lines that mean nothing to a GUI. Only while no
// search runs, so nothing else writes there meanwhile.
bool FathomInit(const std::string& APath) {
    // Buffered text written before the redirect still goes to the real stream.
    std::fflush(stderr);
    // A copy of the original stream, so it can be put back after tb_init.
    const int Saved = ::dup(STDERR_FILENO);
    // If /dev/null cannot be opened, tb_init runs with the stream as it is.
    const int Null = ::open("/dev/null", O_WRONLY);
    if (Null >= 0) {
        ::dup2(Null, STDERR_FILENO);
        ::close(Null);
    }
    const bool Result = tb_init(APath.c_str());
    if (Saved >= 0) {
        ::dup2(Saved, STDERR_FILENO);
        ::close(Saved);
    }
    return Result;
}
#endif

[[nodiscard]] TTablebaseWDL ProbeFathomWDL(const TFathomPosition& APosition) noexcept {
#ifdef KESTRUNE_FATHOM
    // Fathom refuses a non-zero counter: the WDL value does not depend on it.
    const unsigned Result = tb_probe_wdl(APosition.White, APosition.Black, APosition.Kings,
        APosition.Queens, APosition.Rooks, APosition.Bishops, APosition.Knights, APosition.Pawns,
        0, APosition.Castling, APosition.EnPassant, APosition.WhiteToMove);
    return Result == TB_RESULT_FAILED ? wdlFailed : TTablebaseWDL(Result);
#else
    (void)APosition;
    return wdlFailed;
#endif
}

// Counts both sides' pieces, kings included, which is how table names count them.
[[nodiscard]] int PieceCount(const TChessBoard& ABoard) noexcept {
    return PopCount(ABoard.AllWhitePieces() | ABoard.AllBlackPieces());
}

[[nodiscard]] char LowerAscii(char AChar) noexcept {
    return (AChar >= 'A' && AChar <= 'Z') ? char(AChar - 'A' + 'a') : AChar;
}

// Letter case is ignored only for A–Z, so "syzygypath" matches "SyzygyPath"; strings of different
// length never match.
[[nodiscard]] bool SameTextAscii(std::string_view A, std::string_view B) noexcept {
    return A.size() == B.size()
        && std::equal(A.begin(), A.end(), B.begin(),
            [](char X, char Y) { return LowerAscii(X) == LowerAscii(Y); });
}

[[nodiscard]] std::string_view TrimBlanks(std::string_view AText) noexcept {
    // Every byte up to 32 counts as blank: space, tab, CR and LF alike.
    const auto IsBlank = [](char AChar) { return static_cast<unsigned char>(AChar) <= 32; };
    while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
    return AText;
}

// The pieces of a table's name ("KRPvKR"): White's letters before the 'v', Black's after; 0 for a
// name that is no table.
[[nodiscard]] int TablePieces(std::string_view AName) noexcept {
    const size_t V = AName.find('v');
    // Rejects a name with no 'v', one starting with 'v', or one ending in it.
    if (V == std::string_view::npos || V == 0 || V + 1 >= AName.size()) return 0;
    if (AName[0] != 'K' || AName[V + 1] != 'K') return 0;
    // Only the first 'v' is skipped here, so a second 'v' fails the letter test.
    for (size_t i = 0; i < AName.size(); ++i)
        if (i != V && std::string_view("KQRBNP").find(AName[i]) == std::string_view::npos) return 0;
    // The 'v' is no piece. Example: "KRPvKR" has V = 3, a 'K' at 0 and at 4, six characters, so 5
    // pieces.
    const int Count = int(AName.size()) - 1;
    return Count <= MaxPieces ? Count : 0;
}

// The placement field of a FEN with every piece of the table's name on the squares given.
[[nodiscard]] std::string Placement(std::string_view AName, const int* ASquares) {
    // A zero entry marks an empty square.
    char Grid[64] = {};
    const size_t V = AName.find('v');
    for (size_t i = 0, k = 0; i < AName.size(); ++i) {
        if (i == V) continue;
        // Squares are used in the order of the name's letters, skipping the 'v'; White's letters
        // stay upper case and Black's are lowered, as FEN wants.
        Grid[ASquares[k++]] = i < V ? AName[i] : LowerAscii(AName[i]);
    }
    std::string Text;
    // FEN lists rank 8 first and writes each run of empty squares as a digit, so a rank holding
    // only a king on the e-file gives "4K3".
    for (int Rank = 7; Rank >= 0; --Rank) {
        int Empty = 0;
        for (int File = 0; File < 8; ++File) {
            const char Piece = Grid[MakeSquare(File, Rank)];
            if (Piece == 0) {
                ++Empty;
                continue;
            }
            if (Empty > 0) Text += char('0' + Empty);
            Empty = 0;
            Text += Piece;
        }
        if (Empty > 0) Text += char('0' + Empty);
        if (Rank > 0) Text += '/';
    }
    return Text;
}

// A quiet position of the table's material: nobody in check, no capture for either side, White
// to move. Probing it reaches the table itself (a capture could answer first).
[[nodiscard, maybe_unused]] bool SetupMaterial(std::string_view AName, TChessBoard& ABoard) {
    const int Pieces = TablePieces(AName);
    if (Pieces == 0) return false;
    // A fixed seed makes each table name get the same placement on every load.
    uint32_t Seed = 12345;
    const auto Random = [&Seed](int ARange) {
        Seed = Seed * 1103515245u + 12345u;
        // A linear congruential step; the value comes from bit 16 upward.
        return int((Seed >> 16) % uint32_t(ARange));
    };
    const size_t V = AName.find('v');
    // Gives up after 10000 placements with no quiet one.
    for (int Attempt = 0; Attempt < 10000; ++Attempt) {
        int Squares[MaxPieces];
        uint64_t Used = 0;
        int k = 0;
        for (size_t i = 0; i < AName.size(); ++i) {
            if (i == V) continue;
            int Square;
            do {
                // Pawns stay on the second to sixth rank: no promotion to try.
                Square = AName[i] == 'P' ? MakeSquare(Random(8), 1 + Random(5)) : Random(64);
            } while ((Used >> Square) & 1);
            Used |= uint64_t(1) << Square;
            Squares[k++] = Square;
        }
        const std::string Field = Placement(AName, Squares);
        bool Quiet = true;
        // Tests both sides to move; " w " comes last, so a quiet board is left with White to move.
        for (const char* Side : {" b ", " w "}) {
            ABoard.SetFEN(Field + Side + "- - 0 1");
            // A refused setup leaves the board as it was.
            TMoveList Captures;
            // A refused FEN leaves a board whose FEN no longer starts with the requested fields,
            // which this test rejects along with any check.
            if (!ABoard.GetFEN().starts_with(Field + Side) || ABoard.InCheck() != 0) {
                Quiet = false;
                break;
            }
            ABoard.GenerateCaptures(Captures);
            if (Captures.Count != 0) Quiet = false;
        }
        if (Quiet) return true;
    }
    return false;
}

#ifdef KESTRUNE_FATHOM
// Our move for a move of Fathom's ranking; 0 when the board has no such legal move.
[[nodiscard]] uint16_t OurMove(const TChessBoard& ABoard, TbMove AMove) noexcept {
    // Zero stands for no promotion.
    int Promoted = 0;
    const int Side = ABoard.SideToMove();
    switch (TB_MOVE_PROMOTES(AMove)) {
    case TB_PROMOTES_QUEEN: Promoted = MakePiece(Side, pkQueen); break;
    case TB_PROMOTES_ROOK: Promoted = MakePiece(Side, pkRook); break;
    case TB_PROMOTES_BISHOP: Promoted = MakePiece(Side, pkBishop); break;
    case TB_PROMOTES_KNIGHT: Promoted = MakePiece(Side, pkKnight); break;
    default: break;
    }
    const uint16_t Move = ABoard.GetMove(int(TB_MOVE_FROM(AMove)), int(TB_MOVE_TO(AMove)), Promoted);
    // The legality test also turns a from/to pair our board reads differently into 0, which makes
    // RankRootMoves drop the whole ranking.
    return Move != 0 && ABoard.IsMoveLegal(Move) ? Move : 0;
}
#endif

} // namespace

// ---------------------------------------------------------------------------------------------
// Positions

TFathomPosition FathomPosition(const TChessBoard& ABoard) noexcept {
    // Fathom takes one bitboard per kind with both colours together; the colours come from White
    // and Black.
    const auto Both = [&ABoard](int AKind) {
        return ABoard.Bitboard(MakePiece(White, AKind)) | ABoard.Bitboard(MakePiece(Black, AKind));
    };
    TFathomPosition Position;
    Position.White = ABoard.AllWhitePieces();
    Position.Black = ABoard.AllBlackPieces();
    Position.Kings = Both(pkKing);
    Position.Queens = Both(pkQueen);
    Position.Rooks = Both(pkRook);
    Position.Bishops = Both(pkBishop);
    Position.Knights = Both(pkKnight);
    Position.Pawns = Both(pkPawn);
    Position.Rule50 = ABoard.MoveCount50();
    // Our castling bits are Fathom's (checked above).
    Position.Castling = ABoard.Castling();
    // Per the header, 0 means no en-passant square.
    Position.EnPassant = ABoard.EP_Square();
    Position.WhiteToMove = ABoard.SideToMove() == White;
    return Position;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool TSyzygyTablebases::Available() noexcept {
#ifdef KESTRUNE_FATHOM
    return true;
#else
    return false;
#endif
}

// Example: " /tb : /tb:<empty>::/more" gives {"/tb", "/more"}: parts are trimmed, empty and
// "<empty>" parts dropped, and a repeated folder kept only at its first place.
std::vector<std::string> TSyzygyTablebases::CleanPath(std::string_view APath) {
    std::vector<std::string> Folders;
    for (;;) {
        const size_t Colon = APath.find(':');
        // With no colon left, substr takes the whole rest as the last part.
        const std::string_view Part = TrimBlanks(APath.substr(0, Colon));
        if (!Part.empty() && Part != "<empty>"
            && std::find(Folders.begin(), Folders.end(), Part) == Folders.end())
            Folders.emplace_back(Part);
        if (Colon == std::string_view::npos) break;
        APath.remove_prefix(Colon + 1);
    }
    return Folders;
}

void TSyzygyTablebases::Unload() {
    // Zeroing fLargest first makes every probe through ProbeWDL, Verdict and RankRootMoves fail at
    // once.
    fLargest = 0;
    fPath.clear();
    fTables.clear();
#ifdef KESTRUNE_FATHOM
    // Never tb_free(): Debian's Fathom frees its table lists there and uses them again on the
    // next load. An empty path unmaps the tables and keeps the lists.
    FathomInit("");
#endif
}

bool TSyzygyTablebases::LoadTables(
    const std::string& APath, const std::vector<std::string>& ATables, std::string& AError) {
    // Kept at 0 while Fathom's state changes; Load sets the real count after success.
    fLargest = 0;
#ifdef KESTRUNE_FATHOM
    // A successful tb_init that finds no table leaves TB_LARGEST at 0, which counts as failure
    // here too.
    if (!FathomInit(APath) || TB_LARGEST == 0) {
        AError = "Fathom found no tables in \"" + APath + "\"";
        FathomInit("");
        return false;
    }
    // One probe per WDL table sets it up now, on this thread, not in a race of search threads.
    TChessBoard Board;
    // Each probe needs a quiet position: with no capture available, the probe is answered by this
    // table rather than by a smaller one reached through a capture.
    for (const std::string& Table : ATables) {
        if (!SetupMaterial(Table, Board) || ProbeFathomWDL(FathomPosition(Board)) == wdlFailed) {
            AError = "the table " + Table + " cannot be read";
            FathomInit("");
            // Fathom writes its own complaint through stdio; it goes out before our reply.
            std::fflush(stdout);
            return false;
        }
    }
    return true;
#else
    (void)APath;
    (void)ATables;
    AError = "built without Syzygy tablebases (libfathom-dev)";
    return false;
#endif
}

// Steps: clean the path, list the WDL tables of every folder, load them all through Fathom, and on
// failure return to the previous path.
std::vector<std::string> TSyzygyTablebases::Load(std::string_view APath) {
    const std::vector<std::string> Folders = CleanPath(APath);
    if (Folders.empty()) {
        Unload();
        return {"info string Syzygy tablebases off"};
    }
    std::vector<std::string> Lines;
    std::vector<std::string> Tables;
    int32_t Largest = 0;
    for (const std::string& Folder : Folders) {
        std::error_code Error;
        // The error-code form reports an unreadable folder instead of throwing; the other folders
        // are still scanned.
        std::filesystem::directory_iterator Entry(Folder, Error);
        if (Error) {
            Lines.push_back("info string error: cannot read the Syzygy folder \"" + Folder
                + "\": " + Error.message());
            continue;
        }
        for (; Entry != std::filesystem::directory_iterator(); Entry.increment(Error)) {
            const std::string Name = Entry->path().filename().string();
            // Example: "KQvK.rtbw" passes and becomes the table "KQvK"; a bare ".rtbw" is skipped.
            if (Name.size() <= std::string_view(WdlSuffix).size() || !Name.ends_with(WdlSuffix))
                continue;
            const std::string Table = Name.substr(0, Name.size() - std::string_view(WdlSuffix).size());
            const int Pieces = TablePieces(Table);
            if (Pieces == 0) continue;
            Tables.push_back(Table);
            Largest = std::max(Largest, Pieces);
        }
    }
    // The same table found in two folders is listed once.
    std::sort(Tables.begin(), Tables.end());
    Tables.erase(std::unique(Tables.begin(), Tables.end()), Tables.end());

    std::string Path;
    // The cleaned folders joined again with ':' are what Fathom reads and what fPath keeps.
    for (const std::string& Folder : Folders) Path += (Path.empty() ? "" : ":") + Folder;
    // The message used when no table was found; LoadTables replaces it when it fails.
    std::string Error = "no Syzygy tables in \"" + Path + "\"";
    // With no tables found, LoadTables is never called, so Fathom and fLargest keep the previous
    // tables untouched.
    if (Tables.empty() || !LoadTables(Path, Tables, Error)) {
        Lines.push_back("info string error: " + Error + "; the tablebases stay as they were");
        // Back to the tables loaded before (Fathom has let them go).
        std::string Ignored;
        // Here LoadTables failed and reset Fathom, so the previous path is loaded again and
        // fLargest is restored, because LoadTables leaves it at 0; with nothing before, or a
        // failed reload, everything is turned off.
        if (!fPath.empty() && !Tables.empty() && LoadTables(fPath, fTables, Ignored))
            fLargest = fLargestLoaded;
        else if (!Tables.empty())
            Unload();
        return Lines;
    }
    fPath = Path;
    fTables = Tables;
#ifdef KESTRUNE_FATHOM
    // Our own count: Fathom's TB_LARGEST outlives the tables it counts.
    fLargest = std::min(Largest, int32_t(TB_LARGEST));
#endif
    // Saved so that a later failed load can restore it.
    fLargestLoaded = fLargest;
    Lines.push_back("info string Syzygy tablebases loaded: " + std::to_string(fTables.size())
        + " tables, up to " + std::to_string(fLargest) + " pieces");
    return Lines;
}

void TSyzygyTablebases::SetProbeDepth(int32_t AValue) noexcept {
    // Example: 0 becomes 1 and 500 becomes 100.
    fProbeDepth = std::clamp(AValue, int32_t(1), MaxProbeDepth);
}

void TSyzygyTablebases::SetProbeLimit(int32_t AValue) noexcept {
    // A limit of 0 makes PrepareSearch's Cardinality 0, which turns off both in-search probes and
    // root ranking.
    fProbeLimit = std::clamp(AValue, int32_t(0), MaxProbeLimit);
}

TSyzygyTablebases& Tablebases() {
    // A function-local static is built on first call, with thread-safe initialisation.
    static TSyzygyTablebases Instance;
    return Instance;
}

// ---------------------------------------------------------------------------------------------
// Probes

TTablebaseWDL TSyzygyTablebases::ProbeWDL(const TChessBoard& ABoard) const noexcept {
    // A position with castling rights fails before Fathom is asked.
    if (fLargest == 0 || PieceCount(ABoard) > fLargest || ABoard.Castling() != 0) return wdlFailed;
    return ProbeFathomWDL(FathomPosition(ABoard));
}

std::string TSyzygyTablebases::Verdict(const TChessBoard& ABoard) const {
    if (fLargest == 0 || PieceCount(ABoard) > fLargest) return {};
    if (ABoard.Castling() != 0) return "none (castling rights)";
    // Fathom's root probe needs two kings on the board, the same test as in RankRootMoves.
    if (PopCount(ABoard.Bitboard(pcWhiteKing) | ABoard.Bitboard(pcBlackKing)) != 2)
        return "none (not one king a side)";
#ifdef KESTRUNE_FATHOM
    const TFathomPosition P = FathomPosition(ABoard);
    // Unlike the WDL probe, the root probe takes the real fifty-move counter; nullptr asks for no
    // per-move results.
    const unsigned Result = tb_probe_root(P.White, P.Black, P.Kings, P.Queens, P.Rooks,
        P.Bishops, P.Knights, P.Pawns, P.Rule50, P.Castling, P.EnPassant, P.WhiteToMove, nullptr);
    if (Result == TB_RESULT_FAILED) return "none (no table answers)";
    // Fathom's codes for a board without moves carry no move and no distance.
    if (Result == TB_RESULT_CHECKMATE) return "loss (checkmated)";
    if (Result == TB_RESULT_STALEMATE) return "draw (stalemate)";
    // Indexed by the WDL value 0 to 4, the order of TTablebaseWDL.
    static constexpr const char* Names[] = {"loss", "blessed loss", "draw", "cursed win", "win"};
    const unsigned WDL = TB_GET_WDL(Result);
    // Keeps the index inside Names.
    if (WDL > TB_WIN) return "none (no table answers)";
    return std::string(Names[WDL]) + ", DTZ " + std::to_string(TB_GET_DTZ(Result));
#else
    return {};
#endif
}

bool TSyzygyTablebases::RankRootMoves(const TChessBoard& ABoard, bool AUseDTZ, bool ARule50,
    bool AHasRepeated, std::vector<TTablebaseRootMove>& AMoves) const {
    // Cleared first, so every false return leaves AMoves empty.
    AMoves.clear();
    if (fLargest == 0 || PieceCount(ABoard) > fLargest || ABoard.Castling() != 0) return false;
    // Fathom asserts on a board without both kings (a test's empty board).
    if (PopCount(ABoard.Bitboard(pcWhiteKing) | ABoard.Bitboard(pcBlackKing)) != 2) return false;
#ifdef KESTRUNE_FATHOM
    // About 100 KB: not for the stack.
    const auto Ranking = std::make_unique<TbRootMoves>();
    const TFathomPosition P = FathomPosition(ABoard);
    int Ranked = 0;
    // DTZ is tried first when asked for; a result of 0 means failure and falls back to the WDL
    // ranking.
    if (AUseDTZ)
        Ranked = tb_probe_root_dtz(P.White, P.Black, P.Kings, P.Queens, P.Rooks, P.Bishops,
            P.Knights, P.Pawns, P.Rule50, P.Castling, P.EnPassant, P.WhiteToMove, AHasRepeated,
            ARule50, Ranking.get());
    if (Ranked == 0)
        Ranked = tb_probe_root_wdl(P.White, P.Black, P.Kings, P.Queens, P.Rooks, P.Bishops,
            P.Knights, P.Pawns, P.Rule50, P.Castling, P.EnPassant, P.WhiteToMove, ARule50,
            Ranking.get());
    // The moves of a failed ranking are not to be read.
    if (Ranked == 0 || Ranking->size == 0 || Ranking->size > TB_MAX_MOVES) return false;
    for (unsigned i = 0; i < Ranking->size; ++i) {
        const TbRootMove& Ranked1 = Ranking->moves[i];
        // If any of Fathom's moves has no legal counterpart on our board, no ranking is returned
        // at all.
        const uint16_t Move = OurMove(ABoard, Ranked1.move);
        if (Move == 0) {
            AMoves.clear();
            return false;
        }
        // Fathom shows a cursed win as up to half a queen; ours is the draw it is, just above 0.
        const int32_t Fathom = Ranked1.tbScore;
        // A win becomes TablebaseWinScore - 1 = 29999, the score ProbeTables gives a win at ply 1,
        // one move from the root; a loss becomes -29999, cursed and blessed results +1 and -1, a
        // draw 0.
        const int32_t Score = Fathom >= FathomWinScore ? TablebaseWinScore - 1
            : Fathom <= -FathomWinScore                ? 1 - TablebaseWinScore
            : Fathom > 0                               ? TablebaseCursedScore
            : Fathom < 0                               ? -TablebaseCursedScore
                                                       : 0;
        AMoves.push_back({Move, Ranked1.tbRank, Score});
    }
    return true;
#else
    (void)AUseDTZ;
    (void)ARule50;
    (void)AHasRepeated;
    return false;
#endif
}

TTablebaseJob TSyzygyTablebases::PrepareSearch(
    TChessBoard& ABoard, const std::vector<uint16_t>& ASearchMoves) const {
    TTablebaseJob Job;
    // Set whenever tables are loaded, even if the probe limit allows no probe.
    Job.TablesSet = fLargest > 0;
    // Example: six-piece tables with a limit of 5 give 5; a limit of 0 gives 0.
    Job.Cardinality = std::min(fLargest, fProbeLimit);
    Job.ProbeDepth = fProbeDepth;
    Job.Rule50 = fRule50;
    // Such a job has no root ranking; the search uses every move.
    if (Job.Cardinality == 0 || PieceCount(ABoard) > Job.Cardinality || ABoard.Castling() != 0)
        return Job;
    std::vector<TTablebaseRootMove> Moves;
    // With the counter at zero every move's WDL value is its result; a running counter needs
    // the distances.
    const bool UseDTZ = ABoard.MoveCount50() > 0;
    // Repetition is passed on so Fathom's DTZ ranking can take it into account.
    if (!RankRootMoves(ABoard, UseDTZ, fRule50, ABoard.IsRepetitionDraw(), Moves)) return Job;
    // With searchmoves given, only those moves stay in the ranking.
    if (!ASearchMoves.empty())
        std::erase_if(Moves, [&ASearchMoves](const TTablebaseRootMove& AMove) {
            return std::find(ASearchMoves.begin(), ASearchMoves.end(), AMove.Move)
                == ASearchMoves.end();
        });
    if (Moves.empty()) return Job;
    // Keeps only the best-ranked moves: ranks {5, 5, 0} leave the two moves of rank 5, so the
    // search chooses among moves that keep the tables' best result.
    int32_t Best = Moves.front().Rank;
    for (const TTablebaseRootMove& Move : Moves) Best = std::max(Best, Move.Rank);
    std::erase_if(Moves, [Best](const TTablebaseRootMove& AMove) { return AMove.Rank < Best; });
    Job.RootRanked = true;
    Job.RootMoves = std::move(Moves);
    return Job;
}

// ---------------------------------------------------------------------------------------------
// One search thread

void TTablebaseProbe::Start(const TTablebaseJob& AJob, bool ACountRoot) {
    // Each thread keeps its own copy, so probes need no lock on the shared tables object.
    fJob = AJob;
    fHits.store(0, std::memory_order_relaxed);
    // The root ranking counts one hit per ranked move, after the searchmoves filter.
    if (ACountRoot && fJob.RootRanked) AddHits(fJob.RootMoves.size());
}

bool TTablebaseProbe::ProbeTables(
    const TChessBoard& ABoard, int APly, int32_t& AScore, TTablebaseBound& ABound) noexcept {
    // ProbeNode has already tested depth and a zero fifty-move counter; this adds the tests that
    // need the board.
    if (ABoard.Castling() != 0 || PieceCount(ABoard) > fJob.Cardinality) return false;
    const TTablebaseWDL Result = ProbeFathomWDL(FathomPosition(ABoard));
    if (Result == wdlFailed) return false;
    AddHits(1);
    // With the fifty-move rule off, a cursed win is a plain win and a blessed loss a plain loss.
    const bool Win = Result == wdlWin || (Result == wdlCursedWin && !fJob.Rule50);
    const bool Loss = Result == wdlLoss || (Result == wdlBlessedLoss && !fJob.Rule50);
    if (Win) {
        // Example: a win at ply 5 scores 29995, so nearer wins score higher; it is only a lower
        // bound, since the search may still find a mate above it.
        AScore = TablebaseWinScore - APly;
        ABound = tbbLower;
    } else if (Loss) {
        AScore = APly - TablebaseWinScore;
        ABound = tbbUpper;
    } else {
        // With the rule on these results are draws, kept one point off 0 so the side with the
        // better result still prefers it.
        AScore = Result == wdlCursedWin ? TablebaseCursedScore
            : Result == wdlBlessedLoss  ? -TablebaseCursedScore
                                        : 0;
        ABound = tbbExact;
    }
    return true;
}

bool TTablebaseProbe::KeepsRootResult(uint16_t AMove) const noexcept {
    if (!fJob.RootRanked) return true;
    return std::any_of(fJob.RootMoves.begin(), fJob.RootMoves.end(),
        [AMove](const TTablebaseRootMove& ARanked) { return ARanked.Move == AMove; });
}

int32_t TTablebaseProbe::ShownScore(uint16_t AMove, int32_t AScore) const noexcept {
    // A mate the search found is shown as is; it beats any table score.
    if (!fJob.RootRanked || AScore >= MateBound || AScore <= -MateBound) return AScore;
    for (const TTablebaseRootMove& Ranked : fJob.RootMoves)
        if (Ranked.Move == AMove) return Ranked.Score;
    // A move outside the ranking keeps its search score.
    return AScore;
}

bool TTablebaseProbe::ShowsRootResult(uint16_t AMove, int32_t AScore) const noexcept {
    // True exactly for the moves whose score ShownScore replaces with the tables' score.
    if (!fJob.RootRanked || AScore >= MateBound || AScore <= -MateBound) return false;
    return std::any_of(fJob.RootMoves.begin(), fJob.RootMoves.end(),
        [AMove](const TTablebaseRootMove& ARanked) { return ARanked.Move == AMove; });
}

// ---------------------------------------------------------------------------------------------
// Options

std::string TablebaseOptionAnnouncement(std::string_view AName) {
    const auto Spin = [](int32_t ADefault, int32_t AMin, int32_t AMax) {
        return "type spin default " + std::to_string(ADefault) + " min " + std::to_string(AMin)
            + " max " + std::to_string(AMax);
    };
    // Each answer is a type with its default and range; the probe limit defaults to its maximum,
    // 7.
    if (SameTextAscii(AName, "SyzygyPath")) return "type string default <empty>";
    if (SameTextAscii(AName, "SyzygyProbeDepth")) return Spin(1, 1, TSyzygyTablebases::MaxProbeDepth);
    if (SameTextAscii(AName, "Syzygy50MoveRule")) return "type check default true";
    if (SameTextAscii(AName, "SyzygyProbeLimit"))
        return Spin(TSyzygyTablebases::MaxProbeLimit, 0, TSyzygyTablebases::MaxProbeLimit);
    return {};
}

std::vector<std::string> TablebaseOptionLines() {
    // Without Fathom no tablebase option is announced.
    if (!TSyzygyTablebases::Available()) return {};
    std::vector<std::string> Lines;
    // Follows the order of TablebaseOptionNames.
    for (const char* Name : TablebaseOptionNames)
        Lines.push_back(std::string("option name ") + Name + " " + TablebaseOptionAnnouncement(Name));
    return Lines;
}

std::vector<std::string> SetTablebaseOption(const std::string& AName, const std::string& AValue,
    const std::function<void()>& AStopSearch, bool& AHandled) {
    // Without Fathom the option is reported as not handled.
    AHandled = TSyzygyTablebases::Available();
    if (!AHandled) return {};
    TSyzygyTablebases& Tables = Tablebases();
    const std::string_view Value = TrimBlanks(AValue);
    int32_t Number = 0;
    // from_chars reads a leading number and stops there, so "12abc" counts as 12; "abc" leaves the
    // option as it was, though the reply still shows its current value.
    const bool IsNumber
        = std::from_chars(Value.data(), Value.data() + Value.size(), Number).ec == std::errc();
    if (SameTextAscii(AName, "SyzygyPath")) {
        // Load rebuilds Fathom's process globals, so no search may be probing while it runs; the
        // raw value is passed because CleanPath trims each part itself.
        AStopSearch();
        return Tables.Load(AValue);
    }
    if (SameTextAscii(AName, "SyzygyProbeDepth")) {
        if (IsNumber) Tables.SetProbeDepth(Number);
        return {"info string Syzygy probe depth set to " + std::to_string(Tables.ProbeDepth())};
    }
    if (SameTextAscii(AName, "SyzygyProbeLimit")) {
        if (IsNumber) Tables.SetProbeLimit(Number);
        return {"info string Syzygy probe limit set to " + std::to_string(Tables.ProbeLimit())};
    }
    if (SameTextAscii(AName, "Syzygy50MoveRule")) {
        // Any value other than true or false (in any case) leaves the setting unchanged.
        if (SameTextAscii(Value, "true") || SameTextAscii(Value, "false"))
            Tables.SetRule50(SameTextAscii(Value, "true"));
        return {std::string("info string Syzygy 50-move rule set to ")
            + (Tables.Rule50() ? "True" : "False")};
    }
    // The name is no tablebase option; the caller is left to handle it.
    AHandled = false;
    return {};
}
