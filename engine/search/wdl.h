// Win/draw/loss chances of a score, for UCI_ShowWDL: per mille for the side to move, from a
// logistic model of how this engine's scores turn into game results.
#pragma once

#include <cstdint>

class TChessBoard;

struct TWDL {
    int Win = 0;
    int Draw = 0;
    int Loss = 0;
    bool operator==(const TWDL&) const = default;
};

// A result known without the model (a tablebase hit); krNone leaves the score to the model.
enum TKnownResult : uint8_t { krNone, krWin, krDraw, krLoss };

// The material the model reads: pawns 1, knights and bishops 3, rooks 5, queens 9, both sides.
[[nodiscard]] int MaterialCount(const TChessBoard& ABoard) noexcept;

// The chances of AScore (side to move's view) with AMaterial on the board. Three integers
// >= 0 summing to exactly 1000 (the draw is the rest after rounding); a mate for the side to move
// is 1000 0 0, a mate against it 0 0 1000, and a known result is exact whatever the score.
[[nodiscard]] TWDL ScoreToWDL(
    int32_t AScore, int AMaterial, TKnownResult AKnown = krNone) noexcept;
