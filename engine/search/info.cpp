/*
 * Writes the UCI "info" lines: FormatScore turns a score into "cp" or a mate count, FormatInfo
 * appends the optional fields only when set, and NodesPerSecond supplies the speed figure.
 */
#include "search/info.h"

#include <algorithm>
#include <cmath>

#include "search/score.h"

std::string FormatScore(int32_t AScore) {
    // MateScore minus the score is the distance to mate in plies: 1 gives "mate 1" and 3 gives
    // "mate 2".
    if (AScore >= MateBound) return "mate " + std::to_string((MateScore - AScore) / 2 + 1);
    // A score of -MateScore + 2 gives "mate -1".
    if (AScore <= -MateBound) return "mate -" + std::to_string((AScore + MateScore) / 2);
    return "cp " + std::to_string(AScore);
}

std::string FormatInfo(const TSearchInfo& AInfo) {
    std::string Line = "info depth " + std::to_string(AInfo.Depth);
    if (AInfo.SelDepth >= 0) Line += " seldepth " + std::to_string(AInfo.SelDepth);
    Line += " score " + FormatScore(AInfo.Score);
    if (AInfo.LowerBound) Line += " lowerbound";
    if (AInfo.ShowWDL) {
        const TWDL WDL = ScoreToWDL(AInfo.Score, AInfo.Material, AInfo.Known);
        Line += " wdl " + std::to_string(WDL.Win) + " " + std::to_string(WDL.Draw) + " "
            + std::to_string(WDL.Loss);
    }
    if (AInfo.MultiPV > 0) Line += " multipv " + std::to_string(AInfo.MultiPV);
    Line += " nodes " + std::to_string(AInfo.Nodes) + " nps " + std::to_string(AInfo.NodesPerSecond)
        + " hashfull " + std::to_string(AInfo.HashFull);
    if (AInfo.TBHits >= 0) Line += " tbhits " + std::to_string(AInfo.TBHits);
    Line += " time " + std::to_string(AInfo.Time);
    if (!AInfo.PV.empty()) Line += " pv " + AInfo.PV;
    return Line;
}

uint64_t NodesPerSecond(uint64_t ANodes, int64_t AMilliseconds) {
    // Rounded to the nearest integer; 5000 nodes in 0 ms divides by 1 and reports 5000000.
    return uint64_t(std::nearbyint(double(ANodes) * 1000.0 / double(std::max<int64_t>(1, AMilliseconds))));
}
