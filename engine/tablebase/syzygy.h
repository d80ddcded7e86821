// Syzygy endgame tablebases, read through Fathom (Debian's libfathom-dev). Fathom keeps its tables
// in process globals, so there is one set of tables per process (Tablebases()); it is loaded and
// changed only while no search runs, and read by every search thread at once afterwards.
//
// Debian's Fathom is built without its thread locks: a table is set up by its first probe. Loading
// therefore probes every WDL table once on the loading thread, and the DTZ tables are read only
// at the root, on the command thread, before the search threads get their jobs.
//
// Built without Fathom, Available() is false, nothing is announced and no table is ever loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board.h"

// Scores the tables give the search: above any evaluation, below any mate (search/score.h
// starts the mates at 32512), less the ply so that a nearer win is preferred.
constexpr int32_t TablebaseWinScore = 30000;
// A cursed win (won, but drawn by the fifty-move rule) or a blessed loss, with the rule on.
constexpr int32_t TablebaseCursedScore = 1;

// A probe's result from the side to move's view; the values are Fathom's (TB_LOSS .. TB_WIN).
enum TTablebaseWDL : uint8_t {
    wdlLoss = 0,
    wdlBlessedLoss = 1,
    wdlDraw = 2,
    wdlCursedWin = 3,
    wdlWin = 4,
    wdlFailed = 255,
};

// How a node's tablebase score bounds its true score.
enum TTablebaseBound : uint8_t {
    tbbExact = 0,
    tbbLower = 1,
    tbbUpper = 2,
};

// A position as Fathom's probes take it: squares a1 = 0 .. h8 = 63 (our numbering), one bitboard
// per colour and per kind, the side to move, the en-passant square (0 for none), castling rights
// in Fathom's bits and the fifty-move counter.
struct TFathomPosition {
    uint64_t White = 0;
    uint64_t Black = 0;
    uint64_t Kings = 0;
    uint64_t Queens = 0;
    uint64_t Rooks = 0;
    uint64_t Bishops = 0;
    uint64_t Knights = 0;
    uint64_t Pawns = 0;
    unsigned Rule50 = 0;
    unsigned Castling = 0;
    unsigned EnPassant = 0;
    bool WhiteToMove = true;
};
[[nodiscard]] TFathomPosition FathomPosition(const TChessBoard& ABoard) noexcept;

// One root move as the tables rank it: a higher rank is a better result (Fathom's ranks).
struct TTablebaseRootMove {
    uint16_t Move = 0;
    int32_t Rank = 0;
    // The score that shows the move's result.
    int32_t Score = 0;
};

// What one search takes along from the tables: the probe limits of the moment and the root
// ranking, made once by the command thread.
struct TTablebaseJob {
    // A tablebase path is set (the info lines then count the probes, even when the probe limit
    // allows none).
    bool TablesSet = false;
    // Nodes with at most this many pieces are probed; 0: no probes at all.
    int32_t Cardinality = 0;
    int32_t ProbeDepth = 1;
    bool Rule50 = true;
    // The root was ranked: only the moves listed here are searched.
    bool RootRanked = false;
    std::vector<TTablebaseRootMove> RootMoves;
};

// The loaded tables and the options that govern them.
class TSyzygyTablebases {
public:
    // Built with Fathom.
    [[nodiscard]] static bool Available() noexcept;
    // The folders of a path option: split on ':', each part trimmed, empty parts and "<empty>"
    // dropped. Fathom reads out of bounds on a trailing ':' and finds nothing behind a space.
    [[nodiscard]] static std::vector<std::string> CleanPath(std::string_view APath);

    // Loads the tables of APath (the option's value); an empty path turns them off. Returns the
    // "info string" lines to send. A path with no tables, or one that cannot be read, changes
    // nothing. Only while no search runs.
    std::vector<std::string> Load(std::string_view APath);
    // Turns the tables off.
    void Unload();
    // Pieces of the largest table loaded; 0 when none is.
    [[nodiscard]] int32_t Largest() const noexcept { return fLargest; }
    // The cleaned path of the tables loaded.
    [[nodiscard]] const std::string& Path() const noexcept { return fPath; }

    [[nodiscard]] int32_t ProbeDepth() const noexcept { return fProbeDepth; }
    void SetProbeDepth(int32_t AValue) noexcept;
    [[nodiscard]] bool Rule50() const noexcept { return fRule50; }
    void SetRule50(bool AValue) noexcept { fRule50 = AValue; }
    [[nodiscard]] int32_t ProbeLimit() const noexcept { return fProbeLimit; }
    void SetProbeLimit(int32_t AValue) noexcept;

    // The WDL value of the position (any fifty-move counter is read as zero); wdlFailed when the
    // tables cannot answer (castling rights, too many pieces, a table missing).
    [[nodiscard]] TTablebaseWDL ProbeWDL(const TChessBoard& ABoard) const noexcept;
    // The tables' verdict on ABoard for the "d" command, from the side to move's view: "win",
    // "cursed win", "draw", "blessed loss" or "loss" with the distance to the next capture or
    // pawn move in plies ("DTZ n"), or why there is none; empty when no table covers that many
    // pieces. Reads the DTZ tables, so only on the command thread, like the root ranking.
    [[nodiscard]] std::string Verdict(const TChessBoard& ABoard) const;
    // Ranks the legal moves of ABoard: by DTZ when AUseDTZ (falling back on WDL when the DTZ
    // tables cannot answer), by WDL otherwise. False (and AMoves empty) when the tables cannot
    // rank them all.
    bool RankRootMoves(const TChessBoard& ABoard, bool AUseDTZ, bool ARule50, bool AHasRepeated,
        std::vector<TTablebaseRootMove>& AMoves) const;
    // The job of a search of ABoard limited to ASearchMoves (empty: every move). The root is
    // ranked by DTZ when the fifty-move counter is running, by WDL when it is zero.
    [[nodiscard]] TTablebaseJob PrepareSearch(
        TChessBoard& ABoard, const std::vector<uint16_t>& ASearchMoves) const;

    static constexpr int32_t MaxProbeDepth = 100;
    static constexpr int32_t MaxProbeLimit = 7;

private:
    // Fathom's own load; false when it fails or finds no table.
    bool LoadTables(const std::string& APath, const std::vector<std::string>& ATables,
        std::string& AError);

    std::string fPath;
    // The tables of fPath, by name ("KQvK").
    std::vector<std::string> fTables;
    // Probes are limited to this many pieces; 0 while Fathom's state changes or nothing is loaded.
    int32_t fLargest = 0;
    // fLargest of the tables of fPath, for a failed load to return to.
    int32_t fLargestLoaded = 0;
    int32_t fProbeDepth = 1;
    bool fRule50 = true;
    int32_t fProbeLimit = MaxProbeLimit;
};

// The tables of this process.
[[nodiscard]] TSyzygyTablebases& Tablebases();

// One search thread's side of the tables: its copy of the job, the in-search probe and its count
// of successful probes.
class TTablebaseProbe {
public:
    // At the start of a search; ACountRoot adds the root ranking's probes to this thread's hits.
    void Start(const TTablebaseJob& AJob, bool ACountRoot);
    // True when the node may be probed and the tables answer: AScore and ABound are set. The
    // first test is all a search without tables pays.
    bool ProbeNode(const TChessBoard& ABoard, int ADepth, int APly, int32_t& AScore,
        TTablebaseBound& ABound) noexcept {
        if (fJob.Cardinality == 0 || ADepth < fJob.ProbeDepth || ABoard.MoveCount50() != 0)
            return false;
        return ProbeTables(ABoard, APly, AScore, ABound);
    }
    // A root move keeps the best result the tables found (every move does without a ranking).
    [[nodiscard]] bool KeepsRootResult(uint16_t AMove) const noexcept;
    // The score to show for a root move: its tablebase score, unless the search has found a mate.
    [[nodiscard]] int32_t ShownScore(uint16_t AMove, int32_t AScore) const noexcept;
    // The score ShownScore gives for AMove is the tables' result, not the search's.
    [[nodiscard]] bool ShowsRootResult(uint16_t AMove, int32_t AScore) const noexcept;
    [[nodiscard]] uint64_t Hits() const noexcept { return fHits.load(std::memory_order_relaxed); }
    // The search's job came with tables loaded.
    [[nodiscard]] bool TablesSet() const noexcept { return fJob.TablesSet; }

private:
    bool ProbeTables(const TChessBoard& ABoard, int APly, int32_t& AScore,
        TTablebaseBound& ABound) noexcept;
    void AddHits(uint64_t ACount) noexcept {
        fHits.store(fHits.load(std::memory_order_relaxed) + ACount, std::memory_order_relaxed);
    }

    TTablebaseJob fJob;
    // Written only by the owning thread; the pool sums them for "tbhits".
    std::atomic<uint64_t> fHits {0};
};

// Whether a node's tablebase score settles it within the window.
[[nodiscard]] constexpr bool TablebaseCuts(
    int32_t AScore, TTablebaseBound ABound, int32_t AAlpha, int32_t ABeta) noexcept {
    return ABound == tbbExact || (ABound == tbbLower && AScore >= ABeta)
        || (ABound == tbbUpper && AScore <= AAlpha);
}

// ---- The options, as engines commonly name them ----

// The names of the tablebase options, in the order the uci reply announces them.
inline constexpr const char* TablebaseOptionNames[]
    = {"SyzygyPath", "SyzygyProbeDepth", "Syzygy50MoveRule", "SyzygyProbeLimit"};
// What the uci reply announces after "option name <AName> ": the type, the default and the
// range; empty for a name that is no tablebase option.
[[nodiscard]] std::string TablebaseOptionAnnouncement(std::string_view AName);
// The "option name ..." lines of the uci reply; none without Fathom.
[[nodiscard]] std::vector<std::string> TablebaseOptionLines();
// Sets the tablebase option AName (as the GUI sent it, any letter case) to AValue, the rest of
// the line after "value"; returns the "info string" lines to send, or false in AHandled for any
// other option. AStopSearch is called before the tables change.
std::vector<std::string> SetTablebaseOption(const std::string& AName, const std::string& AValue,
    const std::function<void()>& AStopSearch, bool& AHandled);
