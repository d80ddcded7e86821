// Check evasions: every legal reply when the side to move is in check, and nothing else. King
// moves first; in double check nothing else; otherwise blocks and captures of the checker by
// pieces that are not pinned.
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/board_traits.h"

template <int C, class TEmitter> int TChessBoard::GenerateEvasionsT(TEmitter AEmit) const noexcept {
    using T = TColorTraits<C>;
    // Plain locals, not a structured binding: lambdas below use them, which clang 14 refuses.
    const TSideSetup Setup = SideSetup<C>();
    const TBitboard Own = Setup.Own;
    const TBitboard Enemy = Setup.Enemy;
    const TBitboard Occupied = Setup.Occupied;
    const TBitboard Empty = Setup.Empty;
    const int King = Setup.King;

    // 1.-3. King moves. The attack map is built without the king, so that the squares behind it
    //       on a checking slider's line count as attacked.
    //       Each square is tested on its own, which costs less than the whole map.
    const TBitboard WithoutKing = Occupied ^ SquareBit(King);
    TBitboard KingTargets = 0;
    for (TBitboard Bits = KingAttacks[King] & ~Own; Bits; Bits &= Bits - 1) {
        const int Square = BitScanForward(Bits);
        if (!IsAttackedBy<T::Them>(Square, WithoutKing)) KingTargets |= SquareBit(Square);
    }
    AEmit.AddTargets(KingTargets & Empty, [&](int ATo) { return T::QuietIndex(pkKing, King, ATo); });
    AEmit.AddTargets(
        KingTargets & Enemy, [&](int ATo) { return KingCaptureIndex[King][ATo][fSquare[ATo]]; });

    // 4. In double check only the king can move.
    if (fInCheck & (fInCheck - 1)) return AEmit.Count();

    // 5. Pinned pieces can neither block nor capture the checker.
    const TBitboard Pinned = Setup.Pinned();

    // 6. The checker, the squares that block it, and both together.
    const int Checker = BitScanForward(fInCheck);
    const TBitboard Blocks = Between[King][Checker];
    const TBitboard Targets = Blocks | fInCheck;

    // 7. Pawn pushes into the line of the check.
    const TBitboard Pawns = fPieceBitboard[T::Pawn] & ~Pinned;
    const TBitboard SinglePushes = T::Push(Pawns) & Empty;
    AEmit.AddTargets(
        SinglePushes & Blocks & ~T::PromotionRank, [](int ATo) { return T::PawnMoveIndex(ATo); });
    AEmit.AddTargets(T::Push(SinglePushes & T::DoublePushVia) & Empty & Blocks,
        [](int ATo) { return T::DoublePawnMoveIndex(ATo); });
    AEmit.AddPromotions(
        SinglePushes & Blocks & T::PromotionRank,
        [](int ATo) -> const auto& { return PawnPromoteIndex[ATo]; });

    // 8. Pawn captures of the checker, one run per capture direction.
    const int Captured = fSquare[Checker];
    const auto CaptureRun = [&]<int Step>(TBitboard AExcluded) {
        if (!(T::template Shift<Step>(Pawns & ~AExcluded) & fInCheck)) return;
        const int From = Checker - Step;
        if (T::PromotionRank & fInCheck) {
            AEmit.AddPromotions(
                fInCheck, [&](int) -> const auto& {
                    return PawnPromoteCaptureIndex[From][Checker][Captured];
                });
        } else {
            AEmit.AddOne([&] { return PawnCaptureIndex[From][Checker][Captured]; });
        }
    };
    CaptureRun.template operator()<T::FirstCaptureStep>(T::FirstCaptureExcluded);
    CaptureRun.template operator()<T::SecondCaptureStep>(T::SecondCaptureExcluded);

    // 9. En passant, when the checker is the pawn that has just made a double push, unless it
    //    uncovers the king.
    if (fEP_Square && fEP_Square == Checker + T::Up) {
        AddEnPassantCaptures<C>(AEmit, Setup, fEP_Square, fPieceBitboard[T::Pawn]);
    }

    // 10.-13. Knights, bishops, rooks and queens that are not pinned: blocks, then the capture.
    const auto PieceEvasions = [&](int AKind) {
        for (TBitboard From = fPieceBitboard[MakePiece(C, AKind)] & ~Pinned; From;
             From &= From - 1) {
            const int Square = BitScanForward(From);
            const TBitboard Reach = T::Attacks(AKind, Square, Occupied) & Targets;
            AEmit.AddTargets(
                Reach & Blocks, [&](int ATo) { return T::QuietIndex(AKind, Square, ATo); });
            if (Reach & fInCheck)
                AEmit.AddOne([&] { return T::CaptureIndex(AKind, Square, Checker, Captured); });
        }
    };
    PieceEvasions(pkKnight);
    PieceEvasions(pkBishop);
    PieceEvasions(pkRook);
    PieceEvasions(pkQueen);

    return AEmit.Count();
}

void TChessBoard::GenerateWhiteEvadeCheckMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateEvasionsT<White>(TMoveEmitter<White, false>(AMoveList.Move)));
}

void TChessBoard::GenerateBlackEvadeCheckMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateEvasionsT<Black>(TMoveEmitter<Black, false>(AMoveList.Move)));
}

void TChessBoard::GenerateEvadeCheck(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White)
        GenerateWhiteEvadeCheckMoves(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackEvadeCheckMoves(AMoveList);
}

template <int C> int TChessBoard::CountEvasions() const noexcept {
    return GenerateEvasionsT<C>(TMoveEmitter<C, true>(nullptr));
}

template int TChessBoard::CountEvasions<White>() const noexcept;
template int TChessBoard::CountEvasions<Black>() const noexcept;

// The evasions are counted with the four promotions of a pawn move as one.
template <int C> bool TChessBoard::InCheckAndForcedOf() const noexcept {
    return GenerateEvasionsT<C>(TMoveEmitter<C, true, 1>(nullptr)) <= 1;
}

template bool TChessBoard::InCheckAndForcedOf<White>() const noexcept;
template bool TChessBoard::InCheckAndForcedOf<Black>() const noexcept;
