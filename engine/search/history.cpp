#include "search/history.h"

#include <algorithm>
#include <cstring>

#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

// Indexes 0..5 are no move, the null move and the castles; they carry no continuation.
constexpr uint16_t LastSpecialMove = 5;

constexpr uint8_t RealPieces[]
    = {pcWhitePawn, pcWhiteKnight, pcWhiteBishop, pcWhiteRook, pcWhiteQueen, pcWhiteKing,
        pcBlackPawn, pcBlackKnight, pcBlackBishop, pcBlackRook, pcBlackQueen, pcBlackKing};

[[nodiscard]] bool IsQuiet(uint16_t AMove) noexcept {
    const TMoveRecord& record = MoveTable[AMove];
    return record.Captured == 0 && record.PromotedTo == 0;
}

// Saturating updates: an entry at the limit stays there, and C++ division truncates toward zero
// as the formulas need.
[[nodiscard]] int32_t Reward(int32_t AEntry, int32_t ABonus, int32_t ALimit) noexcept {
    return AEntry + ABonus - AEntry * ABonus / ALimit;
}
[[nodiscard]] int32_t Penalty(int32_t AEntry, int32_t ABonus, int32_t ALimit) noexcept {
    return AEntry - ABonus - AEntry * ABonus / ALimit;
}

[[nodiscard]] int32_t DepthBonus(int32_t ADepth) noexcept {
    const int64_t square = int64_t(ADepth) * ADepth;
    return int32_t(std::min<int64_t>(square, HistoryMax));
}

} // namespace

TChessHistory::TChessHistory() noexcept {
    Clear();
    Randomize();
}

int TChessHistory::PieceSquare(uint16_t AMove) noexcept {
    const TMoveRecord& record = MoveTable[AMove];
    return record.Piece * 64 + record.ToSquare;
}

bool TChessHistory::HasContinuation(uint16_t APreviousMove, uint16_t AMove) noexcept {
    return APreviousMove > LastSpecialMove && MoveTable[APreviousMove].Piece != 0
        && AMove > LastSpecialMove && MoveTable[AMove].Piece != 0;
}

void TChessHistory::Clear() noexcept {
    std::memset(History, 0, sizeof(History));
    std::memset(InCheckHistory, 0, sizeof(InCheckHistory));
    std::memset(ContinuationHistory, 0, sizeof(ContinuationHistory));
    std::memset(CounterMove, 0, sizeof(CounterMove));
}

void TChessHistory::Randomize() noexcept {
    // Starts every real piece's history at zero; no random numbers are drawn.
    for (uint8_t piece : RealPieces)
        for (int square = 0; square < 64; ++square) History[piece * 64 + square] = 0;
}

void TChessHistory::Decay() noexcept {
    for (uint8_t piece : RealPieces) {
        for (int square = 0; square < 64; ++square) {
            History[piece * 64 + square] /= 2;
            InCheckHistory[piece * 64 + square] /= 2;
        }
    }
    for (uint8_t previous : RealPieces)
        for (int previousSquare = 0; previousSquare < 64; ++previousSquare) {
            int16_t* row = ContinuationHistory[previous * 64 + previousSquare];
            for (uint8_t piece : RealPieces)
                for (int square = 0; square < 64; ++square) row[piece * 64 + square] /= 2;
        }
}

int32_t TChessHistory::MoveScore(uint16_t moveIndex) const noexcept {
    return History[PieceSquare(moveIndex)];
}

int32_t TChessHistory::MoveScore(uint16_t moveIndex, uint16_t APreviousMove) const noexcept {
    int32_t score = History[PieceSquare(moveIndex)];
    if (HasContinuation(APreviousMove, moveIndex))
        score += ContinuationHistory[PieceSquare(APreviousMove)][PieceSquare(moveIndex)] / 2;
    return score;
}

int32_t TChessHistory::InCheckMoveScore(uint16_t moveIndex) const noexcept {
    return InCheckHistory[PieceSquare(moveIndex)];
}

void TChessHistory::Update(uint8_t APiece, uint8_t AToSquare, uint16_t APreviousMove,
    int32_t ADepth, const TMoveList& AMoveList) noexcept {
    const int32_t bonus = DepthBonus(ADepth);
    const int32_t continuationBonus = std::min(bonus / 2, ContinuationHistoryMax);
    const int cutoffIndex = APiece * 64 + AToSquare;
    int32_t& entry = History[cutoffIndex];
    entry = Reward(entry, bonus, HistoryMax);

    const int count = AMoveList.Count;
    const bool hasPrevious = APreviousMove > LastSpecialMove && MoveTable[APreviousMove].Piece != 0;
    int16_t* continuation = hasPrevious ? ContinuationHistory[PieceSquare(APreviousMove)] : nullptr;
    if (continuation != nullptr && count > 0
        && HasContinuation(APreviousMove, AMoveList.Move[count - 1])) {
        int16_t& c = continuation[cutoffIndex];
        c = int16_t(Reward(c, continuationBonus, ContinuationHistoryMax));
    }

    for (int i = count - 2; i >= 0; --i) {
        const uint16_t move = AMoveList.Move[i];
        if (!IsQuiet(move)) continue;
        const int index = PieceSquare(move);
        History[index] = Penalty(History[index], bonus, HistoryMax);
        if (continuation != nullptr && HasContinuation(APreviousMove, move))
            continuation[index]
                = int16_t(Penalty(continuation[index], continuationBonus, ContinuationHistoryMax));
    }
}

void TChessHistory::UpdateInCheck(
    uint8_t APiece, uint8_t AToSquare, int32_t ADepth, const TMoveList& AMoveList) noexcept {
    const int32_t bonus = DepthBonus(ADepth);
    int32_t& entry = InCheckHistory[APiece * 64 + AToSquare];
    entry = Reward(entry, bonus, HistoryMax);
    for (int i = int(AMoveList.Count) - 2; i >= 0; --i) {
        const uint16_t move = AMoveList.Move[i];
        if (!IsQuiet(move)) continue;
        const int index = PieceSquare(move);
        InCheckHistory[index] = Penalty(InCheckHistory[index], bonus, HistoryMax);
    }
}

void TChessHistory::UpdateCounterMove(uint16_t APreviousMove, uint16_t ACounterMove) noexcept {
    if (APreviousMove <= LastSpecialMove || ACounterMove <= LastSpecialMove) return;
    CounterMove[PieceSquare(APreviousMove)] = ACounterMove;
}
