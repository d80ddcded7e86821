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
// PROVISIONAL: these are not fitted. They are a guess (a flat 150 cp for an even chance, a
// width of 70 cp) that keeps the output well-formed until tools/wdl_fit has been run on
// 5,000+ self-play games; its printed WdlA/WdlB lines replace the two below unchanged, with a
// comment naming the games they came from.
constexpr double WdlA[] = {0.0, 0.0, 0.0, 150.0};
constexpr double WdlB[] = {0.0, 0.0, 0.0, 70.0};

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
