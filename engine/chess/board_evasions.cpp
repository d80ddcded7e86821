// Check evasions: every legal reply when the side to move is in check, and nothing else. King
// moves first; in double check nothing else; otherwise blocks and captures of the checker by
// pieces that are not pinned.
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/board_traits.h"

template <int C> void TChessBoard::GenerateEvasionsT(TMoveList& AMoveList) noexcept {
    using T = TColorTraits<C>;
    const TBitboard Own = C == White ? fAllWhitePieces : fAllBlackPieces;
    const TBitboard Enemy = C == White ? fAllBlackPieces : fAllWhitePieces;
    const TBitboard Occupied = Own | Enemy;
    const TBitboard Empty = ~Occupied;
    const int King = C == White ? fWhiteKingSquare : fBlackKingSquare;
    const TBitboard EnemyQueens = fPieceBitboard[T::EnemyQueen];
    const TBitboard EnemyDiagonal = fPieceBitboard[T::EnemyBishop] | EnemyQueens;
    const TBitboard EnemyOrthogonal = fPieceBitboard[T::EnemyRook] | EnemyQueens;
    uint16_t* Out = AMoveList.Move;

    // 1.-3. King moves. The attack map is built without the king, so that the squares behind it
    //       on a checking slider's line count as attacked.
    const TBitboard Danger = GetAttacksBy<T::Them>(Occupied ^ SquareBit(King));
    const TBitboard KingTargets = KingAttacks[King] & ~Own & ~Danger;
    for (TBitboard To = KingTargets & Empty; To; To &= To - 1)
        *Out++ = T::QuietIndex(pkKing, King, BitScanForward(To));
    for (TBitboard To = KingTargets & Enemy; To; To &= To - 1) {
        const int Target = BitScanForward(To);
        *Out++ = KingCaptureIndex[King][Target][fSquare[Target]];
    }

    // 4. In double check only the king can move.
    if (fInCheck & (fInCheck - 1)) {
        AMoveList.Count = uint8_t(Out - AMoveList.Move);
        return;
    }

    // 5. Pinned pieces can neither block nor capture the checker.
    TBitboard Pinned = 0;
    for (TBitboard Pinners
         = (BishopRays[King] & EnemyDiagonal) | (RookRays[King] & EnemyOrthogonal);
         Pinners; Pinners &= Pinners - 1) {
        const TBitboard Blockers = Between[King][BitScanForward(Pinners)] & Occupied;
        if (Blockers && !(Blockers & (Blockers - 1))) Pinned |= Blockers;
    }

    // 6. The checker, the squares that block it, and both together.
    const int Checker = BitScanForward(fInCheck);
    const TBitboard Blocks = Between[King][Checker];
    const TBitboard Targets = Blocks | fInCheck;

    // 7. Pawn pushes into the line of the check.
    const TBitboard Pawns = fPieceBitboard[T::Pawn] & ~Pinned;
    const TBitboard SinglePushes = T::Push(Pawns) & Empty;
    for (TBitboard To = SinglePushes & Blocks & ~T::PromotionRank; To; To &= To - 1)
        *Out++ = T::PawnMoveIndex(BitScanForward(To));
    for (TBitboard To = T::Push(SinglePushes & T::DoublePushVia) & Empty & Blocks; To; To &= To - 1)
        *Out++ = T::DoublePawnMoveIndex(BitScanForward(To));
    for (TBitboard To = SinglePushes & Blocks & T::PromotionRank; To; To &= To - 1) {
        const int Square = BitScanForward(To);
        *Out++ = PawnPromoteIndex[Square][T::Queen];
        *Out++ = PawnPromoteIndex[Square][T::Knight];
        *Out++ = PawnPromoteIndex[Square][T::Bishop];
        *Out++ = PawnPromoteIndex[Square][T::Rook];
    }

    // 8. Pawn captures of the checker, one run per capture direction.
    const int Captured = fSquare[Checker];
    const auto CaptureRun = [&]<int Step>(TBitboard AExcluded) {
        if (!(T::template Shift<Step>(Pawns & ~AExcluded) & fInCheck)) return;
        const int From = Checker - Step;
        if (T::PromotionRank & fInCheck) {
            const auto& Index = PawnPromoteCaptureIndex[From][Checker][Captured];
            *Out++ = Index[T::Queen];
            *Out++ = Index[T::Knight];
            *Out++ = Index[T::Bishop];
            *Out++ = Index[T::Rook];
        } else {
            *Out++ = PawnCaptureIndex[From][Checker][Captured];
        }
    };
    CaptureRun.template operator()<T::FirstCaptureStep>(T::FirstCaptureExcluded);
    CaptureRun.template operator()<T::SecondCaptureStep>(T::SecondCaptureExcluded);

    // 9. En passant, when the checker is the pawn that has just made a double push. The capture
    //    must not uncover the king, neither along a rank or file nor along a diagonal (the
    //    captured pawn may have stood on a diagonal to the king).
    if (fEP_Square && fEP_Square == Checker + T::Up) {
        const int File = FileOf(fEP_Square);
        for (TBitboard From = EnPassantCapturers[C][File] & fPieceBitboard[T::Pawn]; From;
             From &= From - 1) {
            const int FromFile = FileOf(BitScanForward(From));
            const TBitboard After = Occupied ^ T::EnPassantChange(FromFile, File);
            if (RookAttacksOf(King, After) & EnemyOrthogonal) continue;
            if (BishopAttacksOf(King, After) & EnemyDiagonal) continue;
            *Out++ = T::EnPassantIndex(FromFile, File);
        }
    }

    // 10.-13. Knights, bishops, rooks and queens that are not pinned: blocks, then the capture.
    const auto PieceEvasions = [&](int AKind) {
        for (TBitboard From = fPieceBitboard[MakePiece(C, AKind)] & ~Pinned; From;
             From &= From - 1) {
            const int Square = BitScanForward(From);
            const TBitboard Reach = T::Attacks(AKind, Square, Occupied) & Targets;
            for (TBitboard To = Reach & Blocks; To; To &= To - 1)
                *Out++ = T::QuietIndex(AKind, Square, BitScanForward(To));
            if (Reach & fInCheck) *Out++ = T::CaptureIndex(AKind, Square, Checker, Captured);
        }
    };
    PieceEvasions(pkKnight);
    PieceEvasions(pkBishop);
    PieceEvasions(pkRook);
    PieceEvasions(pkQueen);

    AMoveList.Count = uint8_t(Out - AMoveList.Move);
}

void TChessBoard::GenerateWhiteEvadeCheckMoves(TMoveList& AMoveList) noexcept {
    GenerateEvasionsT<White>(AMoveList);
}

void TChessBoard::GenerateBlackEvadeCheckMoves(TMoveList& AMoveList) noexcept {
    GenerateEvasionsT<Black>(AMoveList);
}

void TChessBoard::GenerateEvadeCheck(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White)
        GenerateWhiteEvadeCheckMoves(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackEvadeCheckMoves(AMoveList);
}
