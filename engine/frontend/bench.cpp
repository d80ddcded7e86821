/*
 * Runs the fixed benchmark on a thread pool. RunBench fills in defaults and snapshots the pool's
 * hash size, thread count, board, limits and options in a TBenchSettings. Run then switches off
 * the own book, resets strength to full, clears searchmoves and the hash, and searches each
 * position in turn to its depth, printing node counts and times. The snapshot is put back after a
 * normal end and also when Run throws, before the exception is rethrown.
 */
#include "frontend/bench.h"

#include <algorithm>
#include <string>

#include "frontend/perft.h"
#include "platform/platform.h"
#include "threads/threadpool.h"

namespace {

// A benchmark position and the depth it is searched to before any reduction.
struct TBenchPosition {
    const char* FEN;
    int Depth;
};

constexpr TBenchPosition BenchPositions[] = {
    {"r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq - 0 6", 14},
    {"rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6", 14},
    {"1r3rk1/p1p1npbp/1p2p1p1/3qP3/3P4/P1NQB3/1P3PPP/R3R1K1 w - - 0 16", 17},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 13},
    {"r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 0 10", 15},
    {"r1bq1rk1/ppp2ppp/2n2n2/2bpp3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 6", 14},
    {"8/p3kp1p/1pn1p1p1/2bp4/2P5/P1NB1P2/1P2KP1P/8 w - - 0 1", 18},
    {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", 38},
    {"r3k2r/pp1nbppp/2p1pn2/q7/3P4/2N1PN2/PPQ1BPPP/R1B1K2R w KQkq - 0 9", 16},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 16},
};
constexpr int BenchPositionCount = int(std::size(BenchPositions));
constexpr int32_t DefaultHashMB = 16;

// What the benchmark changes, put back however it ends.
class TBenchSettings {
public:
    // RunBench stops the pool before taking this snapshot, so it copies a board and settings that
    // no search is changing.
    explicit TBenchSettings(TThreadPool& APool)
        : fPool(APool)
        , fHashMB(APool.HashTable().GetSize())
        , fCount(APool.Count())
        , fFEN(APool.Board().GetFEN())
        , fBoard(APool.Board())
        , fLimits(APool.Limits())
        , fOptions(APool.Options()) { }

    // Stops the pool first: setting up a position rewrites the shared castling records, which no
    // running search may be reading at that moment.
    void Restore() {
        fPool.StopAndWait();
        fPool.HashTable().SetSize(fHashMB);
        fPool.SetCount(fCount);
        // The FEN puts the castling records back; the copy keeps the game's repetition history.
        fPool.Board().SetFEN(fFEN);
        fPool.Board().Copy(fBoard);
        fPool.Limits() = fLimits;
        fPool.Options() = fOptions;
    }

private:
    TThreadPool& fPool;
    uint64_t fHashMB;
    int fCount;
    std::string fFEN;
    TChessBoard fBoard;
    TSearchLimits fLimits;
    TSearchOptions fOptions;
};

void Run(TThreadPool& APool, int32_t AHashMB, int32_t AThreads, const TOnSendCommand& AOutput,
    int ADepthReduction) {
    APool.StopAndWait();
    APool.SetOwnBook(false);
    // The signature is full strength's, whatever limit the game in progress plays at.
    APool.StrengthSettings() = TStrengthSettings();
    // The positions are searched whole, whatever "go searchmoves" asked for last.
    APool.Limits().SearchMoves.clear();
    // This call can throw when the size cannot be allocated; RunBench then restores the saved
    // settings and rethrows.
    APool.HashTable().SetSize(uint64_t(AHashMB));
    APool.SetCount(AThreads);
    // The table is cleared after resizing, so every run starts from an empty table whatever
    // earlier games left in it.
    APool.HashTable().Clear();
    AOutput("info string Bench: " + std::to_string(BenchPositionCount) + " positions, hash="
        + std::to_string(AHashMB) + "MB, threads=" + std::to_string(AThreads));

    TStopwatch Overall;
    uint64_t Total = 0;
    for (int i = 0; i < BenchPositionCount; ++i) {
        const TBenchPosition& Position = BenchPositions[i];
        // At least one ply is searched: depth 14 with reduction 3 searches 11 plies, and a
        // reduction of 20 still searches 1.
        const int Depth = std::max(1, Position.Depth - ADepthReduction);
        // The previous search's helpers may still be stopping; nothing may set up a position
        // while they read the castling records.
        APool.StopAndWait();
        APool.Board().SetFEN(Position.FEN);
        APool.Limits().SetDepth(Depth);
        AOutput("info string Position " + std::to_string(i + 1) + "/"
            + std::to_string(BenchPositionCount) + " (depth " + std::to_string(Depth)
            + "): " + Position.FEN);
        TStopwatch Watch;
        APool.StartThinking(false);
        APool.WaitForSearch();
        // Timed from the start to the end of the search, so the printed milliseconds cover only
        // this position.
        const uint64_t Milliseconds = Watch.ElapsedMilliseconds();
        const uint64_t Nodes = APool.GetNodes();
        Total += Nodes;
        AOutput("info string  -> " + std::to_string(Nodes) + " nodes in "
            + std::to_string(Milliseconds) + " ms");
    }
    APool.StopAndWait();
    const uint64_t Milliseconds = Overall.ElapsedMilliseconds();
    // Zero for a run under one millisecond, which avoids dividing by zero; 5,000,000 nodes in
    // 2,500 ms gives 2,000,000.
    const uint64_t Rate = Milliseconds > 0 ? Total * 1000 / Milliseconds : 0;
    const std::string Ruler(27, '=');
    AOutput("");
    AOutput(Ruler);
    AOutput("Total time (ms) : " + FormatThousands(Milliseconds));
    AOutput("Nodes searched  : " + FormatThousands(Total));
    AOutput("Nodes/second    : " + FormatThousands(Rate));
    AOutput(Ruler);
}

} // namespace

void RunBench(TThreadPool& APool, int32_t AHashMB, int32_t AThreads, const TOnSendCommand& AOutput,
    int ADepthReduction) {
    if (AHashMB <= 0) AHashMB = DefaultHashMB;
    if (AThreads <= 0) AThreads = 1;
    APool.StopAndWait();
    TBenchSettings Saved(APool);
    // Settings are restored on both paths: the catch puts them back before rethrowing, and the
    // normal path does so after Run returns.
    try {
        Run(APool, AHashMB, AThreads, AOutput, ADepthReduction);
    } catch (...) {
        Saved.Restore();
        throw;
    }
    Saved.Restore();
}
