/*
 * Keeps one search thread's move-ordering statistics. Update and UpdateInCheck reward the cutoff
 * move and penalise the quiet moves tried before it, MoveScore and InCheckMoveScore read the
 * scores back, and Decay halves them. The same piece*64+square index from PieceSquare addresses
 * every table, and each continuation row is selected by the previous move's index. Clear zeroes
 * everything; Randomize then zeroes the real pieces' history again.
 */
#include "search/history.h"

#include <algorithm>
#include <cstring>

#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

// Indexes 0..5 are no move, the null move and the castles; they carry no continuation.
constexpr uint16_t LastSpecialMove = 5;

// Decay and Randomize walk only these twelve codes, not all sixteen 64-square rows that the
// 1024-entry tables hold.
constexpr uint8_t RealPieces[]
    = {pcWhitePawn, pcWhiteKnight, pcWhiteBishop, pcWhiteRook, pcWhiteQueen, pcWhiteKing,
        pcBlackPawn, pcBlackKnight, pcBlackBishop, pcBlackRook, pcBlackQueen, pcBlackKing};

// A move is quiet only when it neither captures nor promotes, so captures keep their history when
// a later move cuts off.
[[nodiscard]] bool IsQuiet(uint16_t AMove) noexcept {
    const TMoveRecord& Record = MoveTable[AMove];
    return Record.Captured == 0 && Record.PromotedTo == 0;
}

// Saturating updates: an entry at the limit stays there, and C++ division truncates toward zero
// as the formulas need.
[[nodiscard]] int32_t Reward(int32_t AEntry, int32_t ABonus, int32_t ALimit) noexcept {
    // For example, entry 8000 with bonus 100 and limit 16384 gives 8100 - 800000/16384 = 8100 - 48
    // = 8052; at 16384 the subtraction cancels the bonus exactly.
    return AEntry + ABonus - AEntry * ABonus / ALimit;
}
[[nodiscard]] int32_t Penalty(int32_t AEntry, int32_t ABonus, int32_t ALimit) noexcept {
    // Mirror of Reward: an entry at -16384 with bonus 100 gives -16384 - 100 + 100 = -16384.
    return AEntry - ABonus - AEntry * ABonus / ALimit;
}

[[nodiscard]] int32_t DepthBonus(int32_t ADepth) noexcept {
    // Squared in 64 bits, so even an absurd depth cannot overflow before the cap; depth 10 gives
    // 100, depth 200 gives 40000, capped to 16384.
    const int64_t Squared = int64_t(ADepth) * ADepth;
    return int32_t(std::min<int64_t>(Squared, HistoryMax));
}

} // namespace

TChessHistory::TChessHistory() noexcept {
    Clear();
    Randomize();
}

// For example, piece code 3 moving to square 28 gives 3*64+28 = 220.
int TChessHistory::PieceSquare(uint16_t AMove) noexcept {
    const TMoveRecord& Record = MoveTable[AMove];
    return Record.Piece * 64 + Record.ToSquare;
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
    for (uint8_t Piece : RealPieces)
        for (int Square = 0; Square < 64; ++Square) History[Piece * 64 + Square] = 0;
}

// Integer halving truncates toward zero, so -3 becomes -1 and 1 becomes 0.
void TChessHistory::Decay() noexcept {
    for (uint8_t Piece : RealPieces) {
        for (int Square = 0; Square < 64; ++Square) {
            History[Piece * 64 + Square] /= 2;
            InCheckHistory[Piece * 64 + Square] /= 2;
        }
    }
    for (uint8_t Previous : RealPieces)
        for (int PreviousSquare = 0; PreviousSquare < 64; ++PreviousSquare) {
            int16_t* Row = ContinuationHistory[Previous * 64 + PreviousSquare];
            for (uint8_t Piece : RealPieces)
                for (int Square = 0; Square < 64; ++Square) Row[Piece * 64 + Square] /= 2;
        }
}

int32_t TChessHistory::MoveScore(uint16_t AMoveIndex) const noexcept {
    return History[PieceSquare(AMoveIndex)];
}

int32_t TChessHistory::MoveScore(uint16_t AMoveIndex, uint16_t APreviousMove) const noexcept {
    // The continuation part counts half as much as the plain history.
    int32_t Score = History[PieceSquare(AMoveIndex)];
    if (HasContinuation(APreviousMove, AMoveIndex))
        Score += ContinuationHistory[PieceSquare(APreviousMove)][PieceSquare(AMoveIndex)] / 2;
    return Score;
}

int32_t TChessHistory::InCheckMoveScore(uint16_t AMoveIndex) const noexcept {
    return InCheckHistory[PieceSquare(AMoveIndex)];
}

void TChessHistory::Update(uint8_t APiece, uint8_t AToSquare, uint16_t APreviousMove,
    int32_t ADepth, const TMoveList& AMoveList) noexcept {
    const int32_t Bonus = DepthBonus(ADepth);
    // Depth 10 gives a bonus of 100 and a continuation bonus of 50.
    const int32_t ContinuationBonus = std::min(Bonus / 2, ContinuationHistoryMax);
    const int CutoffIndex = APiece * 64 + AToSquare;
    int32_t& Entry = History[CutoffIndex];
    Entry = Reward(Entry, Bonus, HistoryMax);

    const int Count = AMoveList.Count;
    const bool HasPrevious = APreviousMove > LastSpecialMove && MoveTable[APreviousMove].Piece != 0;
    // Without a real previous move, no continuation row is touched.
    int16_t* Continuation = HasPrevious ? ContinuationHistory[PieceSquare(APreviousMove)] : nullptr;
    // The continuation entry is rewarded only when the list's last move also passes
    // HasContinuation.
    if (Continuation != nullptr && Count > 0
        && HasContinuation(APreviousMove, AMoveList.Move[Count - 1])) {
        int16_t& ContinuationEntry = Continuation[CutoffIndex];
        ContinuationEntry
            = int16_t(Reward(ContinuationEntry, ContinuationBonus, ContinuationHistoryMax));
    }

    // Starts at Count-2 because the cutoff move sits at Count-1 and was just rewarded.
    for (int Position = Count - 2; Position >= 0; --Position) {
        const uint16_t Move = AMoveList.Move[Position];
        if (!IsQuiet(Move)) continue;
        const int Index = PieceSquare(Move);
        History[Index] = Penalty(History[Index], Bonus, HistoryMax);
        if (Continuation != nullptr && HasContinuation(APreviousMove, Move))
            Continuation[Index]
                = int16_t(Penalty(Continuation[Index], ContinuationBonus, ContinuationHistoryMax));
    }
}

void TChessHistory::UpdateInCheck(
    uint8_t APiece, uint8_t AToSquare, int32_t ADepth, const TMoveList& AMoveList) noexcept {
    const int32_t Bonus = DepthBonus(ADepth);
    int32_t& Entry = InCheckHistory[APiece * 64 + AToSquare];
    Entry = Reward(Entry, Bonus, HistoryMax);
    // Count is widened to int, so an empty list gives -2 and the loop does not run.
    for (int Position = int(AMoveList.Count) - 2; Position >= 0; --Position) {
        const uint16_t Move = AMoveList.Move[Position];
        if (!IsQuiet(Move)) continue;
        const int Index = PieceSquare(Move);
        InCheckHistory[Index] = Penalty(InCheckHistory[Index], Bonus, HistoryMax);
    }
}

void TChessHistory::UpdateCounterMove(uint16_t APreviousMove, uint16_t ACounterMove) noexcept {
    // Special indexes have no piece square to key on, so they record nothing.
    if (APreviousMove <= LastSpecialMove || ACounterMove <= LastSpecialMove) return;
    CounterMove[PieceSquare(APreviousMove)] = ACounterMove;
}
