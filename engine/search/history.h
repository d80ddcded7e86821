// Move-ordering statistics one search thread learns: history, in-check history, continuation
// history and counter-moves, all indexed by piece code * 64 + square.
#pragma once

#include <cstdint>

class TMoveList;

constexpr int32_t HistoryMax = 16384;
constexpr int32_t ContinuationHistoryMax = 8192;
constexpr int PieceSquareCount = 1024;

// Owned by one search thread; 2 MiB, so create it on the heap.
class TChessHistory {
public:
    TChessHistory() noexcept;

    void Clear() noexcept;
    void Randomize() noexcept;
    void Decay() noexcept;

    [[nodiscard]] int32_t MoveScore(uint16_t AMoveIndex) const noexcept;
    [[nodiscard]] int32_t MoveScore(uint16_t AMoveIndex, uint16_t APreviousMove) const noexcept;
    [[nodiscard]] int32_t InCheckMoveScore(uint16_t AMoveIndex) const noexcept;

    // Rewards the last move of AMoveList (the cutoff move, APiece to AToSquare) and penalises the
    // quiet moves played before it at the node.
    void Update(uint8_t APiece, uint8_t AToSquare, uint16_t APreviousMove, int32_t ADepth,
        const TMoveList& AMoveList) noexcept;
    void UpdateInCheck(
        uint8_t APiece, uint8_t AToSquare, int32_t ADepth, const TMoveList& AMoveList) noexcept;
    void UpdateCounterMove(uint16_t APreviousMove, uint16_t ACounterMove) noexcept;

    [[nodiscard]] static int PieceSquare(uint16_t AMove) noexcept;
    // Both moves are real piece moves (not a special index, not castling).
    [[nodiscard]] static bool HasContinuation(uint16_t APreviousMove, uint16_t AMove) noexcept;

    int32_t History[PieceSquareCount];
    int32_t InCheckHistory[PieceSquareCount];
    int16_t ContinuationHistory[PieceSquareCount][PieceSquareCount];
    uint16_t CounterMove[PieceSquareCount];
};
