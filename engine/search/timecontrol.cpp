#include "search/timecontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chess/movetable.h"
#include "search/score.h"

namespace {

// A clock without moves to go is spread over this many moves.
constexpr int64_t DefaultMovesLeft = 25;
// Share of the increment spent on this move: 4/5.
constexpr int64_t IncrementNumerator = 4;
constexpr int64_t IncrementDenominator = 5;
// Panic time = 3/2 of the target.
constexpr int64_t PanicNumerator = 3;
constexpr int64_t PanicDenominator = 2;

constexpr double RecaptureFactor = 0.5;
constexpr double HashMoveFactor = 0.9;
constexpr double SingleMoveFactor = 1500;
constexpr double ManyMovesFactor = 10000;
constexpr double FactorScale = 10000;
constexpr double OneFailFactor = 1.2;
constexpr double ManyFailsFactor = 1.4;
constexpr double NewBestMoveFactor = 1.3;
constexpr double StableMoveFactor = 7000;
constexpr double UnstableMoveFactor = 12000;
constexpr double StableScoreFactor = 8000;
constexpr double UnstableScoreFactor = 13000;
constexpr double MinFactor = 0.15;
constexpr double MaxFactor = 2.0;
constexpr double TargetMargin = 1.5;
// Iterations looked back on for stability, and the score swing still called stable.
constexpr int StabilityWindow = 6;
constexpr int StableScoreSwing = 25;
constexpr int MaxIterationDepth = 255;
// The branching factor is guessed as the depth-th root of the nodes, which the first iterations
// overstate wildly (at depth 1 it is the whole node count, and a search that took a millisecond
// would end there with the clock nearly full): the projection ends no search before this depth.
// The panic time still bounds every move.
constexpr int MinProjectedDepth = 4;

} // namespace

void TTimeControl::StartSearch(const TSearchLimits& ALimits, uint32_t AMoveOverhead,
    uint8_t ASideToMove, uint16_t AHashMove, uint16_t APreviousMove, uint8_t AMoveCount) noexcept {
    fStopWatch.Start();
    fLastUpdate = 0;
    fLimits = ALimits;
    fMoveOverhead = AMoveOverhead;
    fPanicTime = 0;
    fTargetTime = 0;
    if (fLimits.SearchType != stAverageTime) return;

    fHashMove = AHashMove;
    fPreviousMove = APreviousMove;
    fMoveCount = AMoveCount;

    const bool WhiteToMove = ASideToMove == White;
    const int64_t Own = WhiteToMove ? fLimits.WhiteTime : fLimits.BlackTime;
    const int64_t Opponent = WhiteToMove ? fLimits.BlackTime : fLimits.WhiteTime;
    const int64_t Increment = WhiteToMove ? fLimits.WhiteIncrement : fLimits.BlackIncrement;
    const int64_t Overhead = fMoveOverhead;

    const int64_t MovesLeft = fLimits.MovesToGo > 0 ? int64_t(fLimits.MovesToGo) : DefaultMovesLeft;
    int64_t Target
        = Own / MovesLeft + Increment * IncrementNumerator / IncrementDenominator - Overhead;
    if (Target < 1) Target = 1;
    // Without moves to go and with equal increments, the side with less time than its opponent
    // spends less per move.
    if (fLimits.MovesToGo == 0 && fLimits.WhiteIncrement == fLimits.BlackIncrement
        && Opponent > 0 && Own > 0)
        Target
            = int64_t(std::nearbyint(std::sqrt(double(Own) / double(Opponent)) * double(Target)));
    fTargetTime = Target;
    fPanicTime = std::min(Own - 2 * Overhead, PanicNumerator * Target / PanicDenominator);
}

bool TTimeControl::ShouldExit(TSearchState AState, uint64_t ASearchNodes) const noexcept {
    switch (fLimits.SearchType) {
    case stAverageTime:
        if (AState == ssPondering) return false;
        return Elapsed() >= fPanicTime;
    case stExactTime:
        if (AState == ssPondering) return false;
        return Elapsed() >= std::max<int64_t>(1, int64_t(fLimits.MoveTime) - int64_t(fMoveOverhead));
    case stNodes:
        return ASearchNodes >= fLimits.Nodes;
    default:
        return false;
    }
}

bool TTimeControl::ShouldExit(uint16_t ADepth, int32_t AScore, uint16_t ABestMove,
    uint8_t AFailHighLow, uint64_t ANodes, uint64_t ASearchNodes,
    TSearchState ASearchState) noexcept {
    if (ADepth >= MaxIterationDepth) return true;
    switch (fLimits.SearchType) {
    case stAverageTime: {
        if (ASearchState == ssPondering) return false;
        fFailHighLow = AFailHighLow;
        fBestMove[ADepth] = ABestMove;
        fBestScore[ADepth] = int16_t(AScore);

        double Factor = 1.0;
        if (ABestMove == fHashMove)
            Factor *= MoveTable[fPreviousMove].ToSquare == MoveTable[ABestMove].ToSquare
                ? RecaptureFactor
                : HashMoveFactor;
        Factor = Factor * (fMoveCount == 1 ? SingleMoveFactor : ManyMovesFactor) / FactorScale;
        if (fFailHighLow == 1)
            Factor *= OneFailFactor;
        else if (fFailHighLow >= 2)
            Factor *= ManyFailsFactor;

        // Whether AHolds(iteration) is true for each of the last StabilityWindow iterations.
        const auto HeldOverWindow = [ADepth](auto AHolds) {
            if (ADepth <= StabilityWindow) return false;
            for (int Iteration = ADepth - StabilityWindow; Iteration < ADepth; ++Iteration)
                if (!AHolds(Iteration)) return false;
            return true;
        };
        if (ADepth > 0 && ABestMove != fBestMove[ADepth - 1]) {
            Factor *= NewBestMoveFactor;
        } else {
            const bool StableMove = HeldOverWindow(
                [&](int AIteration) { return fBestMove[AIteration] == ABestMove; });
            Factor = Factor * (StableMove ? StableMoveFactor : UnstableMoveFactor) / FactorScale;
        }

        const int Score = int16_t(AScore);
        const bool StableScore = HeldOverWindow([&](int AIteration) {
            return std::abs(fBestScore[AIteration] - Score) <= StableScoreSwing;
        });
        Factor = Factor * (StableScore ? StableScoreFactor : UnstableScoreFactor) / FactorScale;

        Factor = std::clamp(Factor, MinFactor, MaxFactor);
        if (ADepth < MinProjectedDepth) return false;
        // Projects the next iteration's cost by the effective branching factor so far.
        const double BranchingFactor
            = ADepth > 0 ? std::pow(double(ANodes), 1.0 / double(ADepth)) : 1.0;
        return double(Elapsed()) * BranchingFactor >= double(fTargetTime) * TargetMargin * Factor;
    }
    case stExactTime:
        if (ASearchState == ssPondering) return false;
        return Elapsed() >= int64_t(fLimits.MoveTime);
    case stDepth:
        return ADepth >= fLimits.Depth;
    case stNodes:
        return ASearchNodes >= fLimits.Nodes;
    case stMate:
        return AScore >= MateScore + 1 - 2 * int32_t(fLimits.Mate);
    default:
        return false;
    }
}
