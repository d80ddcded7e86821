// Check evasions: every legal reply when the side to move is in check, and nothing else. King
// moves first; in double check nothing else; otherwise blocks and captures of the checker by
// pieces that are not pinned.
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/board_traits.h"

template <int C, bool Counting> int TChessBoard::GenerateEvasionsT(uint16_t* AOut) noexcept {
    using T = TColorTraits<C>;
    const TBitboard Own = C == White ? fAllWhitePieces : fAllBlackPieces;
    const TBitboard Enemy = C == White ? fAllBlackPieces : fAllWhitePieces;
    const TBitboard Occupied = Own | Enemy;
    const TBitboard Empty = ~Occupied;
    const int King = C == White ? fWhiteKingSquare : fBlackKingSquare;
    const TBitboard EnemyQueens = fPieceBitboard[T::EnemyQueen];
    const TBitboard EnemyDiagonal = fPieceBitboard[T::EnemyBishop] | EnemyQueens;
    const TBitboard EnemyOrthogonal = fPieceBitboard[T::EnemyRook] | EnemyQueens;
    uint16_t* Out = AOut;
    int Count = 0;
    const auto AddOne = [&](auto AIndex) {
        if constexpr (Counting)
            ++Count;
        else
            *Out++ = AIndex();
    };
    const auto AddTargets = [&](TBitboard ATargets, auto AIndexOf) {
        if constexpr (Counting) {
            Count += PopCount(ATargets);
        } else {
            for (; ATargets; ATargets &= ATargets - 1) *Out++ = AIndexOf(BitScanForward(ATargets));
        }
    };
    // Four promotions per target square: queen, knight, bishop, rook.
    const auto AddPromotions = [&](TBitboard ATargets, auto AIndexes) {
        if constexpr (Counting) {
            Count += 4 * PopCount(ATargets);
        } else {
            for (; ATargets; ATargets &= ATargets - 1) {
                const auto& Index = AIndexes(BitScanForward(ATargets));
                *Out++ = Index[T::Queen];
                *Out++ = Index[T::Knight];
                *Out++ = Index[T::Bishop];
                *Out++ = Index[T::Rook];
            }
        }
    };
    const auto Result = [&]() {
        if constexpr (Counting)
            return Count;
        else
            return int(Out - AOut);
    };

    // 1.-3. King moves. The attack map is built without the king, so that the squares behind it
    //       on a checking slider's line count as attacked.
    //       Each square is tested on its own, which costs less than the whole map.
    const TBitboard WithoutKing = Occupied ^ SquareBit(King);
    TBitboard KingTargets = 0;
    for (TBitboard Bits = KingAttacks[King] & ~Own; Bits; Bits &= Bits - 1) {
        const int Square = BitScanForward(Bits);
        if (!IsAttackedBy<T::Them>(Square, WithoutKing)) KingTargets |= SquareBit(Square);
    }
    AddTargets(KingTargets & Empty, [&](int ATo) { return T::QuietIndex(pkKing, King, ATo); });
    AddTargets(
        KingTargets & Enemy, [&](int ATo) { return KingCaptureIndex[King][ATo][fSquare[ATo]]; });

    // 4. In double check only the king can move.
    if (fInCheck & (fInCheck - 1)) return Result();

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
    AddTargets(
        SinglePushes & Blocks & ~T::PromotionRank, [](int ATo) { return T::PawnMoveIndex(ATo); });
    AddTargets(T::Push(SinglePushes & T::DoublePushVia) & Empty & Blocks,
        [](int ATo) { return T::DoublePawnMoveIndex(ATo); });
    AddPromotions(
        SinglePushes & Blocks & T::PromotionRank,
        [](int ATo) -> const auto& { return PawnPromoteIndex[ATo]; });

    // 8. Pawn captures of the checker, one run per capture direction.
    const int Captured = fSquare[Checker];
    const auto CaptureRun = [&]<int Step>(TBitboard AExcluded) {
        if (!(T::template Shift<Step>(Pawns & ~AExcluded) & fInCheck)) return;
        const int From = Checker - Step;
        if (T::PromotionRank & fInCheck) {
            AddPromotions(
                fInCheck, [&](int) -> const auto& {
                    return PawnPromoteCaptureIndex[From][Checker][Captured];
                });
        } else {
            AddOne([&] { return PawnCaptureIndex[From][Checker][Captured]; });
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
            AddOne([&] { return T::EnPassantIndex(FromFile, File); });
        }
    }

    // 10.-13. Knights, bishops, rooks and queens that are not pinned: blocks, then the capture.
    const auto PieceEvasions = [&](int AKind) {
        for (TBitboard From = fPieceBitboard[MakePiece(C, AKind)] & ~Pinned; From;
             From &= From - 1) {
            const int Square = BitScanForward(From);
            const TBitboard Reach = T::Attacks(AKind, Square, Occupied) & Targets;
            AddTargets(Reach & Blocks, [&](int ATo) { return T::QuietIndex(AKind, Square, ATo); });
            if (Reach & fInCheck)
                AddOne([&] { return T::CaptureIndex(AKind, Square, Checker, Captured); });
        }
    };
    PieceEvasions(pkKnight);
    PieceEvasions(pkBishop);
    PieceEvasions(pkRook);
    PieceEvasions(pkQueen);

    return Result();
}

void TChessBoard::GenerateWhiteEvadeCheckMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateEvasionsT<White, false>(AMoveList.Move));
}

void TChessBoard::GenerateBlackEvadeCheckMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateEvasionsT<Black, false>(AMoveList.Move));
}

void TChessBoard::GenerateEvadeCheck(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White)
        GenerateWhiteEvadeCheckMoves(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackEvadeCheckMoves(AMoveList);
}

template int TChessBoard::GenerateEvasionsT<White, true>(uint16_t*) noexcept;
template int TChessBoard::GenerateEvasionsT<Black, true>(uint16_t*) noexcept;
