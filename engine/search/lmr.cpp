#include "search/lmr.h"

#include <cmath>
#include <cstring>

TReductionArray LateMoveReductions[4][256];
uint8_t LateMovePruningCount[2][9];

void InitLateMoveReductions() {
    for (int Depth = 0; Depth <= 8; ++Depth) {
        // Nearest integer, halves to the even neighbour (the default rounding mode).
        LateMovePruningCount[0][Depth] = uint8_t(std::nearbyint(0.5 * Depth * Depth + 1.5));
        LateMovePruningCount[1][Depth] = uint8_t(std::nearbyint(double(Depth * Depth) + 3.0));
    }

    std::memset(LateMoveReductions, 0, sizeof(LateMoveReductions));
    // PV nodes reduce least and cut nodes most.
    struct TPlane {
        TNodeType NodeType;
        double Divisor;
    };
    constexpr TPlane Planes[] = {{ntPV, 3.0}, {ntCut, 2.25}, {ntAll, 2.5}};
    for (const TPlane& plane : Planes) {
        for (int depth = 1; depth < 256; ++depth) {
            for (int moves = 1; moves < 256; ++moves) {
                int32_t r = 1;
                if (moves > 1) {
                    // No entry of the formula falls on a half, so the rounding mode is moot;
                    // nearbyint keeps the default round-half-to-even anyway.
                    const double x
                        = std::log(double(depth)) * std::log(double(moves)) / plane.Divisor + 0.75;
                    r = int32_t(std::nearbyint(x));
                    if (r < 1) r = 1;
                }
                LateMoveReductions[plane.NodeType][depth][moves] = uint8_t(r);
            }
        }
    }
}
