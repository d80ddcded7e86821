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
    using T = TColorTraits<C>;
    constexpr int Up = T::Up;
    constexpr int UsBit = ColorBit(C);

    // Plain locals, not a structured binding: lambdas below use them, which clang 14 refuses.
    const TSideSetup Setup = SideSetup<C>();
    const TBitboard Enemy = Setup.Enemy;
    const TBitboard Occupancy = Setup.Occupied;
    const TBitboard Empty = Setup.Empty;
    const int King = Setup.King;
    const int EnemyKing = C == White ? fBlackKingSquare : fWhiteKingSquare;
    TMoveEmitter<C, false> Emit(AMoveList.Move);
    // A king is never a capture target.
    const TBitboard Prey = Enemy & ~SquareBit(EnemyKing);

    // Squares from which each kind checks the enemy king directly.
    const TBitboard PawnChecks = T::PawnSourcesOf(EnemyKing);
    const TBitboard KnightChecks = KnightAttacks[EnemyKing];
    const TBitboard BishopChecks = BishopAttacksOf(EnemyKing, Occupancy);
    const TBitboard RookChecks = RookAttacksOf(EnemyKing, Occupancy);
    const TBitboard QueenChecks = BishopChecks | RookChecks;
    const TBitboard ChecksOf[7]
        = {0, PawnChecks, KnightChecks, BishopChecks, RookChecks, QueenChecks, 0};

    const TBitboard OwnQueens = fPieceBitboard[pcWhiteQueen + UsBit];

    // Own pieces that stand alone between an own slider and the enemy king.
    const TBitboard Candidates = LoneBlockers(EnemyKing,
        (RookRays[EnemyKing] & (fPieceBitboard[pcWhiteRook + UsBit] | OwnQueens))
            | (BishopRays[EnemyKing] & (fPieceBitboard[pcWhiteBishop + UsBit] | OwnQueens)),
        Occupancy, Enemy);

    auto AddQuiet = [&](int AKind, int AFrom, TBitboard ATargets) {
        Emit.AddTargets(ATargets, [&](int ATo) { return T::QuietIndex(AKind, AFrom, ATo); });
    };
    auto AddCaptures = [&](int AKind, int AFrom, TBitboard ATargets) {
        Emit.AddTargets(
            ATargets, [&](int ATo) { return T::CaptureIndex(AKind, AFrom, ATo, fSquare[ATo]); });
    };
    auto PromotionIndex = [&](int AFrom, int ATo, int APiece) -> uint16_t {
        const int Captured = fSquare[ATo];
        return Captured == pcEmpty ? PawnPromoteIndex[ATo][APiece]
                                   : PawnPromoteCaptureIndex[AFrom][ATo][Captured][APiece];
    };
    // Promotions that check directly: queen and bishop on a diagonal to the king, queen and rook on
    // a line, knight on a knight square. The pawn's own square is vacated first, so a promotion
    // moving away from the king along the line it opens is found too.
    auto AddPromotionChecks = [&](int AFrom, int ATo) {
        const TBitboard Vacated = Occupancy & ~SquareBit(AFrom);
        const TBitboard To = SquareBit(ATo);
        if (BishopAttacksOf(EnemyKing, Vacated) & To) {
            Emit.Add(PromotionIndex(AFrom, ATo, pcWhiteQueen + UsBit));
            Emit.Add(PromotionIndex(AFrom, ATo, pcWhiteBishop + UsBit));
        } else if (RookAttacksOf(EnemyKing, Vacated) & To) {
            Emit.Add(PromotionIndex(AFrom, ATo, pcWhiteQueen + UsBit));
            Emit.Add(PromotionIndex(AFrom, ATo, pcWhiteRook + UsBit));
        } else if (KnightChecks & To) {
            Emit.Add(PromotionIndex(AFrom, ATo, pcWhiteKnight + UsBit));
        }
    };

    // Pieces pinned on a diagonal move along it: bishops and queens, and a pawn taking its pinner.
    TBitboard Pinned = LoneBlockers(
        King, Setup.DiagonalPinners(), Occupancy, Enemy, [&](int APinner, int ASquare) {
            const int Kind = PieceKind(fSquare[ASquare]);
            const bool Discovers = (Candidates & SquareBit(ASquare)) != 0;
            const TBitboard PinnerBit = SquareBit(APinner);
            const TBitboard PinLine = Between[King][APinner] & Empty;
            if (Kind == pkPawn) {
                if (!AWithCaptures || (T::PawnAttacks(ASquare) & PinnerBit) == 0) return;
                if (PinnerBit & T::PromotionRank) {
                    if (Discovers) {
                        // Every promotion uncovers the check; all four are produced, queen first.
                        for (int Piece : {pcWhiteQueen, pcWhiteKnight, pcWhiteRook, pcWhiteBishop})
                            Emit.Add(PromotionIndex(ASquare, APinner, Piece + UsBit));
                    } else {
                        AddPromotionChecks(ASquare, APinner);
                    }
                } else if (Discovers || (PinnerBit & PawnChecks)) {
                    Emit.Add(T::CaptureIndex(pkPawn, ASquare, APinner, fSquare[APinner]));
                }
            } else if (Kind == pkBishop || Kind == pkQueen) {
                const TBitboard Checks = Discovers ? ~TBitboard(0) : ChecksOf[Kind];
                if (AWithCaptures && (PinnerBit & Checks)) AddCaptures(Kind, ASquare, PinnerBit);
                AddQuiet(Kind, ASquare, PinLine & Checks);
            }
        });

    // Pieces pinned on a rank or file: rooks and queens along it, a pawn pushing along its file.
    Pinned |= LoneBlockers(
        King, Setup.OrthogonalPinners(), Occupancy, Enemy, [&](int APinner, int ASquare) {
            const int Kind = PieceKind(fSquare[ASquare]);
            const bool Discovers = (Candidates & SquareBit(ASquare)) != 0;
            const TBitboard PinnerBit = SquareBit(APinner);
            if (Kind == pkPawn) {
                if (FileOf(APinner) != FileOf(ASquare)) return;
                const int Push = ASquare + Up;
                if ((Empty & SquareBit(Push)) == 0) return;
                if (Discovers || (PawnChecks & SquareBit(Push))) Emit.Add(T::PawnMoveIndex(Push));
                const int DoublePush = Push + Up;
                if ((SquareBit(ASquare) & T::StartRank) && (Empty & SquareBit(DoublePush))
                    && (Discovers || (PawnChecks & SquareBit(DoublePush))))
                    Emit.Add(T::DoublePawnMoveIndex(DoublePush));
            } else if (Kind == pkRook || Kind == pkQueen) {
                const TBitboard Checks = Discovers ? ~TBitboard(0) : ChecksOf[Kind];
                if (AWithCaptures && (PinnerBit & Checks)) AddCaptures(Kind, ASquare, PinnerBit);
                AddQuiet(Kind, ASquare, Between[King][APinner] & Empty & Checks);
            }
        });

    // Unpinned pieces that uncover a check by leaving the line to the enemy king.
    for (TBitboard Movers = Candidates & ~Pinned; Movers; Movers &= Movers - 1) {
        const int Square = BitScanForward(Movers);
        const int Kind = PieceKind(fSquare[Square]);
        const TBitboard OffLine = ~Line[Square][EnemyKing];
        switch (Kind) {
        case pkPawn: {
            const int Push = Square + Up;
            const TBitboard PushBit = SquareBit(Push);
            if (Empty & OffLine & PushBit) {
                if ((PushBit & T::PromotionRank) == 0) {
                    Emit.Add(T::PawnMoveIndex(Push));
                    const int DoublePush = Push + Up;
                    if ((PushBit & T::DoublePushVia) && (Empty & OffLine & SquareBit(DoublePush)))
                        Emit.Add(T::DoublePawnMoveIndex(DoublePush));
                } else if (AWithCaptures) {
                    Emit.Add(PawnPromoteIndex[Push][pcWhiteQueen + UsBit]);
                }
            }
            if constexpr (AWithCaptures) {
                const TBitboard FromBit = SquareBit(Square);
                for (int Step : {T::FirstCaptureStep, T::SecondCaptureStep}) {
                    const TBitboard Blocked = Step == T::FirstCaptureStep
                        ? T::FirstCaptureExcluded
                        : T::SecondCaptureExcluded;
                    if (FromBit & Blocked) continue;
                    const int To = Square + Step;
                    if ((Prey & OffLine & SquareBit(To)) == 0) continue;
                    if (SquareBit(To) & T::PromotionRank)
                        Emit.Add(
                            PawnPromoteCaptureIndex[Square][To][fSquare[To]][pcWhiteQueen + UsBit]);
                    else
                        Emit.Add(PawnCaptureIndex[Square][To][fSquare[To]]);
                }
            }
            break;
        }
        case pkKing: {
            const TBitboard Attacked
                = C == White ? GetBlackAttacks(Occupancy) : GetWhiteAttacks(Occupancy);
            const TBitboard Targets = KingAttacks[Square] & OffLine & ~Attacked;
            AddQuiet(pkKing, Square, Targets & Empty);
            if (AWithCaptures) AddCaptures(pkKing, Square, Targets & Prey);
            break;
        }
        default: {
            const TBitboard Targets = T::Attacks(Kind, Square, Occupancy) & OffLine;
            AddQuiet(Kind, Square, Targets & Empty);
            if (AWithCaptures) AddCaptures(Kind, Square, Targets & Prey);
            break;
        }
        }
    }

    // Every other piece checks directly or not at all.
    const TBitboard Free = ~Pinned & ~Candidates;
    const TBitboard Pawns = fPieceBitboard[pcWhitePawn + UsBit] & Free;
    const TBitboard Pushes = T::Push(Pawns) & Empty;
    Emit.AddTargets(
        Pushes & PawnChecks & ~T::PromotionRank, [](int ATo) { return T::PawnMoveIndex(ATo); });
    Emit.AddTargets(T::Push(Pushes & T::DoublePushVia) & Empty & PawnChecks,
        [](int ATo) { return T::DoublePawnMoveIndex(ATo); });
    if constexpr (AWithCaptures) {
        for (TBitboard Targets = Pushes & T::PromotionRank; Targets; Targets &= Targets - 1) {
            const int To = BitScanForward(Targets);
            AddPromotionChecks(To - Up, To);
        }
        for (int Step : {T::FirstCaptureStep, T::SecondCaptureStep}) {
            const TBitboard Blocked
                = Step == T::FirstCaptureStep ? T::FirstCaptureExcluded : T::SecondCaptureExcluded;
            const TBitboard Targets = ShiftBy(Pawns & ~Blocked, Step) & Prey;
            Emit.AddTargets(Targets & PawnChecks & ~T::PromotionRank,
                [&](int ATo) { return PawnCaptureIndex[ATo - Step][ATo][fSquare[ATo]]; });
            for (TBitboard Promotions = Targets & T::PromotionRank; Promotions;
                 Promotions &= Promotions - 1) {
                const int To = BitScanForward(Promotions);
                AddPromotionChecks(To - Step, To);
            }
        }
    }
    for (int Kind = pkKnight; Kind <= pkQueen; ++Kind) {
        const TBitboard Checks = ChecksOf[Kind];
        for (TBitboard Pieces = fPieceBitboard[Kind + UsBit] & Free; Pieces; Pieces &= Pieces - 1) {
            const int Square = BitScanForward(Pieces);
            const TBitboard Targets = T::Attacks(Kind, Square, Occupancy) & Checks;
            AddQuiet(Kind, Square, Targets & Empty);
            if (AWithCaptures) AddCaptures(Kind, Square, Targets & Prey);
        }
    }
    AMoveList.Count = uint8_t(Emit.Count());
}

template void TChessBoard::GenerateChecksOf<White, false>(TMoveList&) const noexcept;
template void TChessBoard::GenerateChecksOf<White, true>(TMoveList&) const noexcept;
template void TChessBoard::GenerateChecksOf<Black, false>(TMoveList&) const noexcept;
template void TChessBoard::GenerateChecksOf<Black, true>(TMoveList&) const noexcept;
