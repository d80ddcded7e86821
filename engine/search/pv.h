// The record of one root move: score, depth, nodes, principal variation and ponder move.
#pragma once

#include <cstdint>
#include <string>

class TChessPlyData;

enum TScoreBoundType : uint8_t {
    sbtExact = 0,
    sbtLowerBound = 1,
    sbtUpperBound = 2,
};

class TChessPV {
public:
    // AChess960 writes castling king-takes-rook in every text of the record.
    explicit TChessPV(uint16_t AMove, bool AChess960 = false);

    // Stores a finished search of this move: the line is the move itself followed by the root
    // record's line from ply 1 on.
    void StorePV(
        int32_t AScore, int32_t ADepth, const TChessPlyData& APlyData, TScoreBoundType AScoreBound);
    // The provisional line after a fail-high: the move alone.
    [[nodiscard]] std::string FailHighPV() const;
    // "bestmove <move>", with " ponder <move>" when a second move is known.
    [[nodiscard]] std::string BestMoveStr() const;

    [[nodiscard]] int32_t Score() const noexcept { return fScore; }
    [[nodiscard]] uint16_t Move() const noexcept { return fMove; }
    [[nodiscard]] int32_t Depth() const noexcept { return fDepth; }
    [[nodiscard]] uint64_t Nodes() const noexcept { return fNodes; }
    void AddNodes(uint64_t ANodes) noexcept { fNodes += ANodes; }
    void SetNodes(uint64_t ANodes) noexcept { fNodes = ANodes; }
    [[nodiscard]] uint16_t PonderMove() const noexcept { return fPonderMove; }
    [[nodiscard]] const std::string& PV() const noexcept { return fPV; }

private:
    int32_t fScore = 0;
    uint16_t fMove = 0;
    int32_t fDepth = 0;
    uint64_t fNodes = 0;
    uint16_t fPonderMove = 0;
    std::string fPV;
    bool fChess960 = false;
};
