#include "search/wdl.h"

#include <algorithm>
#include <cmath>

#include "chess/bits.h"
#include "chess/board.h"
#include "search/score.h"

namespace {

// W = 1 / (1 + exp((a - x) / b)), L = 1 / (1 + exp((a + x) / b)), x the score in centipawns,
// a (the score of an even chance to win) and b (the width) cubics in
// m = clamp(material, 17, 78) / 58, highest power first: a = ((A0 m + A1) m + A2) m + A3. This
// is the form of Stockfish's published WDL model (official-stockfish/WDL_model).
//
// Fitted by tools/wdl_fit (maximum likelihood, degree 3) on 492,617 positions of 5,040 self-play
// games at 0.5+0.005 (tools/wdl_selfplay, the 200 openings of tests/data/openings.epd, one thread,
// Hash 16, played out without adjudication; scores beyond 400 cp and mates left out). Checked on
// 93,751 positions of 960 further games: the largest gap between predicted and observed rates in
// a 25 cp bucket is 12.9 points (docs/wdl_calibration.png). Over the whole material range a is
// 63..216 cp and b 85..123 cp, so the win chance rises and the loss chance falls with the score.
constexpr double WdlA[] = {-555.53973595, 1597.40098234, -1490.92553507, 530.16062983};
constexpr double WdlB[] = {-227.15906828, 612.53207090, -468.06553051, 194.87546917};

constexpr int MaterialLow = 17;
constexpr int MaterialHigh = 78;
constexpr double MaterialAnchor = 58.0;
// Beyond this the chances no longer move by a per mille; it also keeps exp() finite.
constexpr int32_t ScoreLimit = 4000;
constexpr int PerMille = 1000;

double Cubic(const double (&ACoefficients)[4], double AM) noexcept {
    return ((ACoefficients[0] * AM + ACoefficients[1]) * AM + ACoefficients[2]) * AM
        + ACoefficients[3];
}

} // namespace

int MaterialCount(const TChessBoard& ABoard) noexcept {
    const auto Both = [&ABoard](int AKind) {
        return PopCount(ABoard.Bitboard(MakePiece(White, AKind)))
            + PopCount(ABoard.Bitboard(MakePiece(Black, AKind)));
    };
    return Both(pkPawn) + 3 * Both(pkKnight) + 3 * Both(pkBishop) + 5 * Both(pkRook)
        + 9 * Both(pkQueen);
}

TWDL ScoreToWDL(int32_t AScore, int AMaterial, TKnownResult AKnown) noexcept {
    switch (AKnown) {
    case krWin: return {PerMille, 0, 0};
    case krDraw: return {0, PerMille, 0};
    case krLoss: return {0, 0, PerMille};
    case krNone: break;
    }
    if (AScore >= MateBound) return {PerMille, 0, 0};
    if (AScore <= -MateBound) return {0, 0, PerMille};

    const double M = std::clamp(AMaterial, MaterialLow, MaterialHigh) / MaterialAnchor;
    const double A = Cubic(WdlA, M);
    const double B = Cubic(WdlB, M);
    const double X = std::clamp(AScore, -ScoreLimit, ScoreLimit);
    const auto Chance = [A, B](double AX) {
        return int(std::lround(PerMille / (1.0 + std::exp((A - AX) / B))));
    };
    TWDL Result;
    Result.Win = Chance(X);
    // With a fitted a > 0 the two never reach 1000 together; the clamp keeps the draw >= 0 for
    // any constants.
    Result.Loss = std::min(Chance(-X), PerMille - Result.Win);
    Result.Draw = PerMille - Result.Win - Result.Loss;
    return Result;
}
