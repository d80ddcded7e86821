// Generators of checking moves for a side that is not in check: the quiet checks that quiescence
// tries after the captures, and all checks including captures and promotions.
#include "chess/board.h"

#include "chess/attacks.h"
#include "chess/bits.h"
#include "chess/board_traits.h"
#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

[[nodiscard]] constexpr TBitboard ShiftBy(TBitboard ABits, int AStep) noexcept {
    return AStep > 0 ? ABits << AStep : ABits >> -AStep;
}

} // namespace

void TChessBoard::GenerateQuietChecks(TMoveList& AMoveList) const noexcept {
    if (fSideToMove == White)
        GenerateWhiteQuietChecks(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackQuietChecks(AMoveList);
}

void TChessBoard::GenerateChecks(TMoveList& AMoveList) const noexcept {
    if (fSideToMove == White)
        GenerateWhiteChecks(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackChecks(AMoveList);
}

void TChessBoard::GenerateWhiteQuietChecks(TMoveList& AMoveList) const noexcept {
    GenerateChecksOf<White, false>(AMoveList);
}

void TChessBoard::GenerateBlackQuietChecks(TMoveList& AMoveList) const noexcept {
    GenerateChecksOf<Black, false>(AMoveList);
}

void TChessBoard::GenerateWhiteChecks(TMoveList& AMoveList) const noexcept {
    GenerateChecksOf<White, true>(AMoveList);
}

void TChessBoard::GenerateBlackChecks(TMoveList& AMoveList) const noexcept {
    GenerateChecksOf<Black, true>(AMoveList);
}

// One body for both colours and both generators. The order is fixed: pieces pinned to the own king
// (diagonal pinners, then rank and file pinners, each by pinner square), then the unpinned pieces
// whose departure uncovers a check, by square, then every other piece for direct checks, by kind.
// Without captures only moves that neither capture nor promote are produced. Castling and en
// passant are never produced.
template <int C, bool AWithCaptures>
void TChessBoard::GenerateChecksOf(TMoveList& AMoveList) const noexcept {
    using S = TColorTraits<C>;
    constexpr int up = S::Up;
    constexpr int us = ColorBit(C);

    // Plain locals, not a structured binding: lambdas below use them, which clang 14 refuses.
    const TSideSetup Setup = SideSetup<C>();
    const TBitboard enemy = Setup.Enemy;
    const TBitboard occupancy = Setup.Occupied;
    const TBitboard empty = Setup.Empty;
    const int king = Setup.King;
    const int enemyKing = C == White ? fBlackKingSquare : fWhiteKingSquare;
    TMoveEmitter<C, false> emit(AMoveList.Move);
    // A king is never a capture target.
    const TBitboard prey = enemy & ~SquareBit(enemyKing);

    // Squares from which each kind checks the enemy king directly.
    const TBitboard pawnChecks = S::PawnSourcesOf(enemyKing);
    const TBitboard knightChecks = KnightAttacks[enemyKing];
    const TBitboard bishopChecks = BishopAttacksOf(enemyKing, occupancy);
    const TBitboard rookChecks = RookAttacksOf(enemyKing, occupancy);
    const TBitboard queenChecks = bishopChecks | rookChecks;
    const TBitboard checksOf[7]
        = {0, pawnChecks, knightChecks, bishopChecks, rookChecks, queenChecks, 0};

    const TBitboard ownQueens = fPieceBitboard[pcWhiteQueen + us];

    // Own pieces that stand alone between an own slider and the enemy king.
    const TBitboard candidates = LoneBlockers(enemyKing,
        (RookRays[enemyKing] & (fPieceBitboard[pcWhiteRook + us] | ownQueens))
            | (BishopRays[enemyKing] & (fPieceBitboard[pcWhiteBishop + us] | ownQueens)),
        occupancy, enemy);

    auto addQuiet = [&](int AKind, int AFrom, TBitboard ATargets) {
        emit.AddTargets(ATargets, [&](int ATo) { return S::QuietIndex(AKind, AFrom, ATo); });
    };
    auto addCaptures = [&](int AKind, int AFrom, TBitboard ATargets) {
        emit.AddTargets(
            ATargets, [&](int ATo) { return S::CaptureIndex(AKind, AFrom, ATo, fSquare[ATo]); });
    };
    auto promotionIndex = [&](int AFrom, int ATo, int APiece) -> uint16_t {
        const int captured = fSquare[ATo];
        return captured == pcEmpty ? PawnPromoteIndex[ATo][APiece]
                                   : PawnPromoteCaptureIndex[AFrom][ATo][captured][APiece];
    };
    // Promotions that check directly: queen and bishop on a diagonal to the king, queen and rook on
    // a line, knight on a knight square. The pawn's own square is vacated first, so a promotion
    // moving away from the king along the line it opens is found too.
    auto addPromotionChecks = [&](int AFrom, int ATo) {
        const TBitboard vacated = occupancy & ~SquareBit(AFrom);
        const TBitboard to = SquareBit(ATo);
        if (BishopAttacksOf(enemyKing, vacated) & to) {
            emit.Add(promotionIndex(AFrom, ATo, pcWhiteQueen + us));
            emit.Add(promotionIndex(AFrom, ATo, pcWhiteBishop + us));
        } else if (RookAttacksOf(enemyKing, vacated) & to) {
            emit.Add(promotionIndex(AFrom, ATo, pcWhiteQueen + us));
            emit.Add(promotionIndex(AFrom, ATo, pcWhiteRook + us));
        } else if (knightChecks & to) {
            emit.Add(promotionIndex(AFrom, ATo, pcWhiteKnight + us));
        }
    };

    // Pieces pinned on a diagonal move along it: bishops and queens, and a pawn taking its pinner.
    TBitboard pinned = LoneBlockers(king, Setup.DiagonalPinners(), occupancy, enemy,
        [&](int APinner, int ASquare) {
            const int kind = PieceKind(fSquare[ASquare]);
            const bool discovers = (candidates & SquareBit(ASquare)) != 0;
            const TBitboard pinnerBit = SquareBit(APinner);
            const TBitboard line = Between[king][APinner] & empty;
            if (kind == pkPawn) {
                if (!AWithCaptures || (S::PawnAttacks(ASquare) & pinnerBit) == 0) return;
                if (pinnerBit & S::PromotionRank) {
                    if (discovers) {
                        // Every promotion uncovers the check; all four are produced, queen first.
                        for (int piece : {pcWhiteQueen, pcWhiteKnight, pcWhiteRook, pcWhiteBishop})
                            emit.Add(promotionIndex(ASquare, APinner, piece + us));
                    } else {
                        addPromotionChecks(ASquare, APinner);
                    }
                } else if (discovers || (pinnerBit & pawnChecks)) {
                    emit.Add(S::CaptureIndex(pkPawn, ASquare, APinner, fSquare[APinner]));
                }
            } else if (kind == pkBishop || kind == pkQueen) {
                const TBitboard checks = discovers ? ~TBitboard(0) : checksOf[kind];
                if (AWithCaptures && (pinnerBit & checks)) addCaptures(kind, ASquare, pinnerBit);
                addQuiet(kind, ASquare, line & checks);
            }
        });

    // Pieces pinned on a rank or file: rooks and queens along it, a pawn pushing along its file.
    pinned |= LoneBlockers(king, Setup.OrthogonalPinners(), occupancy, enemy,
        [&](int APinner, int ASquare) {
            const int kind = PieceKind(fSquare[ASquare]);
            const bool discovers = (candidates & SquareBit(ASquare)) != 0;
            const TBitboard pinnerBit = SquareBit(APinner);
            if (kind == pkPawn) {
                if (FileOf(APinner) != FileOf(ASquare)) return;
                const int push = ASquare + up;
                if ((empty & SquareBit(push)) == 0) return;
                if (discovers || (pawnChecks & SquareBit(push))) emit.Add(S::PawnMoveIndex(push));
                const int doublePush = push + up;
                if ((SquareBit(ASquare) & S::StartRank) && (empty & SquareBit(doublePush))
                    && (discovers || (pawnChecks & SquareBit(doublePush))))
                    emit.Add(S::DoublePawnMoveIndex(doublePush));
            } else if (kind == pkRook || kind == pkQueen) {
                const TBitboard checks = discovers ? ~TBitboard(0) : checksOf[kind];
                if (AWithCaptures && (pinnerBit & checks)) addCaptures(kind, ASquare, pinnerBit);
                addQuiet(kind, ASquare, Between[king][APinner] & empty & checks);
            }
        });

    // Unpinned pieces that uncover a check by leaving the line to the enemy king.
    for (TBitboard movers = candidates & ~pinned; movers; movers &= movers - 1) {
        const int square = BitScanForward(movers);
        const int kind = PieceKind(fSquare[square]);
        const TBitboard offLine = ~Line[square][enemyKing];
        switch (kind) {
        case pkPawn: {
            const int push = square + up;
            const TBitboard pushBit = SquareBit(push);
            if (empty & offLine & pushBit) {
                if ((pushBit & S::PromotionRank) == 0) {
                    emit.Add(S::PawnMoveIndex(push));
                    const int doublePush = push + up;
                    if ((pushBit & S::DoublePushVia) && (empty & offLine & SquareBit(doublePush)))
                        emit.Add(S::DoublePawnMoveIndex(doublePush));
                } else if (AWithCaptures) {
                    emit.Add(PawnPromoteIndex[push][pcWhiteQueen + us]);
                }
            }
            if constexpr (AWithCaptures) {
                const TBitboard from = SquareBit(square);
                for (int step : {S::FirstCaptureStep, S::SecondCaptureStep}) {
                    const TBitboard blocked = step == S::FirstCaptureStep
                        ? S::FirstCaptureExcluded
                        : S::SecondCaptureExcluded;
                    if (from & blocked) continue;
                    const int to = square + step;
                    if ((prey & offLine & SquareBit(to)) == 0) continue;
                    if (SquareBit(to) & S::PromotionRank)
                        emit.Add(
                            PawnPromoteCaptureIndex[square][to][fSquare[to]][pcWhiteQueen + us]);
                    else
                        emit.Add(PawnCaptureIndex[square][to][fSquare[to]]);
                }
            }
            break;
        }
        case pkKing: {
            const TBitboard attacked
                = C == White ? GetBlackAttacks(occupancy) : GetWhiteAttacks(occupancy);
            const TBitboard targets = KingAttacks[square] & offLine & ~attacked;
            addQuiet(pkKing, square, targets & empty);
            if (AWithCaptures) addCaptures(pkKing, square, targets & prey);
            break;
        }
        default: {
            const TBitboard targets = S::Attacks(kind, square, occupancy) & offLine;
            addQuiet(kind, square, targets & empty);
            if (AWithCaptures) addCaptures(kind, square, targets & prey);
            break;
        }
        }
    }

    // Every other piece checks directly or not at all.
    const TBitboard free = ~pinned & ~candidates;
    const TBitboard pawns = fPieceBitboard[pcWhitePawn + us] & free;
    const TBitboard pushes = S::Push(pawns) & empty;
    emit.AddTargets(
        pushes & pawnChecks & ~S::PromotionRank, [](int ATo) { return S::PawnMoveIndex(ATo); });
    emit.AddTargets(S::Push(pushes & S::DoublePushVia) & empty & pawnChecks,
        [](int ATo) { return S::DoublePawnMoveIndex(ATo); });
    if constexpr (AWithCaptures) {
        for (TBitboard targets = pushes & S::PromotionRank; targets; targets &= targets - 1) {
            const int to = BitScanForward(targets);
            addPromotionChecks(to - up, to);
        }
        for (int step : {S::FirstCaptureStep, S::SecondCaptureStep}) {
            const TBitboard blocked
                = step == S::FirstCaptureStep ? S::FirstCaptureExcluded : S::SecondCaptureExcluded;
            const TBitboard targets = ShiftBy(pawns & ~blocked, step) & prey;
            emit.AddTargets(targets & pawnChecks & ~S::PromotionRank,
                [&](int ATo) { return PawnCaptureIndex[ATo - step][ATo][fSquare[ATo]]; });
            for (TBitboard promotions = targets & S::PromotionRank; promotions;
                 promotions &= promotions - 1) {
                const int to = BitScanForward(promotions);
                addPromotionChecks(to - step, to);
            }
        }
    }
    for (int kind = pkKnight; kind <= pkQueen; ++kind) {
        const TBitboard checks = checksOf[kind];
        for (TBitboard pieces = fPieceBitboard[kind + us] & free; pieces; pieces &= pieces - 1) {
            const int square = BitScanForward(pieces);
            const TBitboard targets = S::Attacks(kind, square, occupancy) & checks;
            addQuiet(kind, square, targets & empty);
            if (AWithCaptures) addCaptures(kind, square, targets & prey);
        }
    }
    AMoveList.Count = uint8_t(emit.Count());
}

template void TChessBoard::GenerateChecksOf<White, false>(TMoveList&) const noexcept;
template void TChessBoard::GenerateChecksOf<White, true>(TMoveList&) const noexcept;
template void TChessBoard::GenerateChecksOf<Black, false>(TMoveList&) const noexcept;
template void TChessBoard::GenerateChecksOf<Black, true>(TMoveList&) const noexcept;
