#include "search/lmr.h"

#include <cmath>

TReductionArray LateMoveReductions[4][256];
uint8_t LateMovePruningCount[2][9];

void InitLateMoveReductions() {
    for (int Depth = 0; Depth <= 8; ++Depth) {
        // Nearest integer, halves to the even neighbour (the default rounding mode).
        LateMovePruningCount[0][Depth] = uint8_t(std::nearbyint(0.5 * Depth * Depth + 1.5));
        LateMovePruningCount[1][Depth] = uint8_t(std::nearbyint(double(Depth * Depth) + 3.0));
    }

    // The table is static (zero from the start) and filled once; the logarithms are taken
    // once per number rather than twice per entry.
    double Logarithm[256];
    for (int Number = 1; Number < 256; ++Number) Logarithm[Number] = std::log(double(Number));
    // PV nodes reduce least and cut nodes most.
    struct TPlane {
        TNodeType NodeType;
        double Divisor;
    };
    constexpr TPlane Planes[] = {{ntPV, 3.0}, {ntCut, 2.25}, {ntAll, 2.5}};
    for (const TPlane& Plane : Planes) {
        for (int Depth = 1; Depth < 256; ++Depth) {
            for (int Moves = 1; Moves < 256; ++Moves) {
                int32_t Reduction = 1;
                if (Moves > 1) {
                    // No entry of the formula falls on a half, so the rounding mode is moot;
                    // nearbyint keeps the default round-half-to-even anyway.
                    const double Exact
                        = Logarithm[Depth] * Logarithm[Moves] / Plane.Divisor + 0.75;
                    Reduction = int32_t(std::nearbyint(Exact));
                    if (Reduction < 1) Reduction = 1;
                }
                LateMoveReductions[Plane.NodeType][Depth][Moves] = uint8_t(Reduction);
            }
        }
    }
}
