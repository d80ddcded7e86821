// The "info" lines that carry a score: the search fills a TSearchInfo for every kind (a line of
// a finished iteration, a multi-PV line, a fail-high, the last line before "bestmove", the line
// after a failed search) and FormatInfo writes them all in one layout.
#pragma once

#include <cstdint>
#include <string>

#include "search/wdl.h"

struct TSearchInfo {
    int Depth = 0;
    // The deepest ply reached; not written when negative.
    int SelDepth = -1;
    int32_t Score = 0;
    // The score is only a lower bound (a fail-high).
    bool LowerBound = false;
    // "wdl W D L" after the score and its bound (UCI_ShowWDL): the chances of Score with
    // Material on the board, or exactly those of a Known result.
    bool ShowWDL = false;
    int Material = 0;
    TKnownResult Known = krNone;
    // The line's index in a multi-PV report; not written when 0.
    int MultiPV = 0;
    // The search's statistics at the moment of the line: every line with a score and a pv
    // carries them (GUIs such as ChessX drop analysis lines without nodes and time, and Scid
    // reads its time and speed from them).
    uint64_t Nodes = 0;
    uint64_t NodesPerSecond = 0;
    int HashFull = 0;
    // Successful tablebase probes over every thread; not written when negative (no tables are
    // set, so a line without them stays as it always was).
    int64_t TBHits = -1;
    int64_t Time = 0;
    // The moves of the line; not written when empty.
    std::string PV;
};

// "info depth D [seldepth S] score X [lowerbound] [wdl W D L] [multipv K] nodes N nps R
// hashfull H [tbhits B] time T [pv ...]". The pv goes last: GUIs read it to the end of the line.
[[nodiscard]] std::string FormatInfo(const TSearchInfo& AInfo);
// "mate N", "mate -N" or "cp N".
[[nodiscard]] std::string FormatScore(int32_t AScore);
// Nodes per second over AMilliseconds (a search younger than a millisecond counts as one).
[[nodiscard]] uint64_t NodesPerSecond(uint64_t ANodes, int64_t AMilliseconds);
