// Legal move generation: all moves, captures (with every promotion and en passant) and quiet
// moves (with castling). Pins are found first, the king avoids the attacked squares, en passant
// is tested for an uncovered king, and castling is tested completely, Chess960 included, so no
// generated move needs a legality test. The order of the moves is fixed (perft divide and the
// search depend on it): pieces and squares are always visited lowest square first.
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/board_traits.h"

namespace {

enum : int {
    gmAll = 0,
    gmCaptures = 1,
    gmQuiet = 2,
};

} // namespace

template <int C> TBitboard TChessBoard::GetAttacksBy(TBitboard AOccupancy) const noexcept {
    using T = TColorTraits<C>;
    const TBitboard Pawns = fPieceBitboard[T::Pawn];
    TBitboard Attacks = T::template Shift<T::FirstCaptureStep>(Pawns & ~T::FirstCaptureExcluded)
        | T::template Shift<T::SecondCaptureStep>(Pawns & ~T::SecondCaptureExcluded);
    Attacks |= KingAttacks[C == White ? fWhiteKingSquare : fBlackKingSquare];
    for (TBitboard Bits = fPieceBitboard[T::Knight]; Bits; Bits &= Bits - 1)
        Attacks |= KnightAttacks[BitScanForward(Bits)];
    const TBitboard Queens = fPieceBitboard[T::Queen];
    for (TBitboard Bits = fPieceBitboard[T::Bishop] | Queens; Bits; Bits &= Bits - 1)
        Attacks |= BishopAttacksOf(BitScanForward(Bits), AOccupancy);
    for (TBitboard Bits = fPieceBitboard[T::Rook] | Queens; Bits; Bits &= Bits - 1)
        Attacks |= RookAttacksOf(BitScanForward(Bits), AOccupancy);
    return Attacks;
}

template TBitboard TChessBoard::GetAttacksBy<White>(TBitboard) const noexcept;
template TBitboard TChessBoard::GetAttacksBy<Black>(TBitboard) const noexcept;

TBitboard TChessBoard::GetWhiteAttacks(TBitboard AOccupancy) const noexcept {
    return GetAttacksBy<White>(AOccupancy);
}

TBitboard TChessBoard::GetBlackAttacks(TBitboard AOccupancy) const noexcept {
    return GetAttacksBy<Black>(AOccupancy);
}

template <int C, int Mode> void TChessBoard::GenerateT(TMoveList& AMoveList) noexcept {
    using T = TColorTraits<C>;
    constexpr bool Captures = Mode != gmQuiet;
    constexpr bool Quiets = Mode != gmCaptures;

    const TBitboard Own = C == White ? fAllWhitePieces : fAllBlackPieces;
    const TBitboard Enemy = C == White ? fAllBlackPieces : fAllWhitePieces;
    const TBitboard Occupied = Own | Enemy;
    const TBitboard Empty = ~Occupied;
    const int King = C == White ? fWhiteKingSquare : fBlackKingSquare;
    const TBitboard EnemyQueens = fPieceBitboard[T::EnemyQueen];
    const TBitboard EnemyDiagonal = fPieceBitboard[T::EnemyBishop] | EnemyQueens;
    const TBitboard EnemyOrthogonal = fPieceBitboard[T::EnemyRook] | EnemyQueens;

    // The moves are written through a local pointer: the count is stored once at the end.
    uint16_t* Out = AMoveList.Move;
    TBitboard Pinned = 0;

    // 1. Pieces pinned along a diagonal, by pinner: only the pawn capture of the pinner and the
    //    bishop or queen moves along the pin line remain.
    for (TBitboard Pinners = BishopRays[King] & EnemyDiagonal; Pinners; Pinners &= Pinners - 1) {
        const int Pinner = BitScanForward(Pinners);
        const TBitboard Blockers = Between[King][Pinner] & Occupied;
        if (!Blockers || (Blockers & (Blockers - 1)) || (Blockers & Enemy)) continue;
        Pinned |= Blockers;
        const int Square = BitScanForward(Blockers);
        const int Piece = fSquare[Square];
        const int Captured = fSquare[Pinner];
        if (Piece == T::Pawn) {
            if constexpr (Captures) {
                if (T::PawnAttacks(Square) & SquareBit(Pinner)) {
                    if (T::PromotionRank & SquareBit(Pinner)) {
                        *Out++ = PawnPromoteCaptureIndex[Square][Pinner][Captured][T::Queen];
                        *Out++ = PawnPromoteCaptureIndex[Square][Pinner][Captured][T::Knight];
                        *Out++ = PawnPromoteCaptureIndex[Square][Pinner][Captured][T::Rook];
                        *Out++ = PawnPromoteCaptureIndex[Square][Pinner][Captured][T::Bishop];
                    } else {
                        *Out++ = PawnCaptureIndex[Square][Pinner][Captured];
                    }
                }
            }
        } else if (Piece == T::Bishop || Piece == T::Queen) {
            const int Kind = PieceKind(Piece);
            if constexpr (Captures) *Out++ = T::CaptureIndex(Kind, Square, Pinner, Captured);
            if constexpr (Quiets) {
                for (TBitboard To = Between[King][Pinner] & Empty; To; To &= To - 1)
                    *Out++ = T::QuietIndex(Kind, Square, BitScanForward(To));
            }
        }
    }

    // 2. Pieces pinned along a rank or file, by pinner: pawn pushes along a file, rook or queen
    //    moves along the pin line.
    for (TBitboard Pinners = RookRays[King] & EnemyOrthogonal; Pinners; Pinners &= Pinners - 1) {
        const int Pinner = BitScanForward(Pinners);
        const TBitboard Blockers = Between[King][Pinner] & Occupied;
        if (!Blockers || (Blockers & (Blockers - 1)) || (Blockers & Enemy)) continue;
        Pinned |= Blockers;
        const int Square = BitScanForward(Blockers);
        const int Piece = fSquare[Square];
        if (Piece == T::Pawn) {
            if constexpr (Quiets) {
                if (FileOf(Pinner) == FileOf(Square)) {
                    const int Push = Square + T::Up;
                    if (fSquare[Push] == pcEmpty) {
                        *Out++ = T::PawnMoveIndex(Push);
                        if ((T::StartRank & SquareBit(Square)) && fSquare[Push + T::Up] == pcEmpty)
                            *Out++ = T::DoublePawnMoveIndex(Push + T::Up);
                    }
                }
            }
        } else if (Piece == T::Rook || Piece == T::Queen) {
            const int Kind = PieceKind(Piece);
            if constexpr (Captures) *Out++ = T::CaptureIndex(Kind, Square, Pinner, fSquare[Pinner]);
            if constexpr (Quiets) {
                for (TBitboard To = Between[King][Pinner] & Empty; To; To &= To - 1)
                    *Out++ = T::QuietIndex(Kind, Square, BitScanForward(To));
            }
        }
    }

    // 3.-7. Pawns that are not pinned.
    const TBitboard Pawns = fPieceBitboard[T::Pawn] & ~Pinned;
    const TBitboard SinglePushes = T::Push(Pawns) & Empty;
    if constexpr (Quiets) {
        for (TBitboard To = SinglePushes & ~T::PromotionRank; To; To &= To - 1)
            *Out++ = T::PawnMoveIndex(BitScanForward(To));
        for (TBitboard To = T::Push(SinglePushes & T::DoublePushVia) & Empty; To; To &= To - 1)
            *Out++ = T::DoublePawnMoveIndex(BitScanForward(To));
    }
    if constexpr (Captures) {
        for (TBitboard To = SinglePushes & T::PromotionRank; To; To &= To - 1) {
            const int Square = BitScanForward(To);
            *Out++ = PawnPromoteIndex[Square][T::Queen];
            *Out++ = PawnPromoteIndex[Square][T::Knight];
            *Out++ = PawnPromoteIndex[Square][T::Bishop];
            *Out++ = PawnPromoteIndex[Square][T::Rook];
        }
        const auto CaptureRun = [&]<int Step>(TBitboard AExcluded) {
            const TBitboard Targets = T::template Shift<Step>(Pawns & ~AExcluded) & Enemy;
            for (TBitboard To = Targets & ~T::PromotionRank; To; To &= To - 1) {
                const int Square = BitScanForward(To);
                *Out++ = PawnCaptureIndex[Square - Step][Square][fSquare[Square]];
            }
            for (TBitboard To = Targets & T::PromotionRank; To; To &= To - 1) {
                const int Square = BitScanForward(To);
                const auto& Index = PawnPromoteCaptureIndex[Square - Step][Square][fSquare[Square]];
                *Out++ = Index[T::Queen];
                *Out++ = Index[T::Knight];
                *Out++ = Index[T::Bishop];
                *Out++ = Index[T::Rook];
            }
        };
        CaptureRun.template operator()<T::FirstCaptureStep>(T::FirstCaptureExcluded);
        CaptureRun.template operator()<T::SecondCaptureStep>(T::SecondCaptureExcluded);
    }

    // 8.-11. Knights, bishops, rooks and queens that are not pinned: quiet moves, then captures.
    const auto PieceMoves = [&](int AKind) {
        for (TBitboard From = fPieceBitboard[MakePiece(C, AKind)] & ~Pinned; From;
             From &= From - 1) {
            const int Square = BitScanForward(From);
            const TBitboard Attacks = T::Attacks(AKind, Square, Occupied);
            if constexpr (Quiets) {
                for (TBitboard To = Attacks & Empty; To; To &= To - 1)
                    *Out++ = T::QuietIndex(AKind, Square, BitScanForward(To));
            }
            if constexpr (Captures) {
                for (TBitboard To = Attacks & Enemy; To; To &= To - 1) {
                    const int Target = BitScanForward(To);
                    *Out++ = T::CaptureIndex(AKind, Square, Target, fSquare[Target]);
                }
            }
        }
    };
    PieceMoves(pkKnight);
    PieceMoves(pkBishop);
    PieceMoves(pkRook);
    PieceMoves(pkQueen);

    // 12. The king, onto squares the other side does not attack. The attack map is built only
    //     when some king move or castling needs it.
    TBitboard Danger = 0;
    bool HaveDanger = false;
    const auto GetDanger = [&]() {
        if (!HaveDanger) {
            Danger = GetAttacksBy<T::Them>(Occupied);
            HaveDanger = true;
        }
        return Danger;
    };
    if constexpr (Quiets) {
        if (KingAttacks[King] & Empty) {
            for (TBitboard To = KingAttacks[King] & Empty & ~GetDanger(); To; To &= To - 1)
                *Out++ = T::QuietIndex(pkKing, King, BitScanForward(To));
        }
    }
    if constexpr (Captures) {
        if (KingAttacks[King] & Enemy) {
            for (TBitboard To = KingAttacks[King] & Enemy & ~GetDanger(); To; To &= To - 1) {
                const int Target = BitScanForward(To);
                *Out++ = KingCaptureIndex[King][Target][fSquare[Target]];
            }
        }
    }

    // 13. En passant: the capturing pawn, the captured pawn and the destination change the
    //     occupancy at once; the capture is refused when that uncovers the king to a slider
    //     (a pinned capturer, or both pawns leaving the king's rank).
    if constexpr (Captures) {
        if (fEP_Square) {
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
    }

    // 14. Castling, king-side first. When the castling rook is attacked and an enemy rook or
    //     queen stands on the back rank, the rook may be shielding the king's path: look through
    //     its square from the king.
    if constexpr (Quiets) {
        const auto TryCastle = [&](uint8_t ARight, int AEntry, uint16_t AMove) {
            if (!(fCastling & ARight)) return;
            const TCastlingMove& Castle = CastlingMoves[AEntry];
            if (Castle.EmptySquares & Occupied) return;
            if (Castle.SafeSquares & GetDanger()) return;
            if (!(EnemyOrthogonal & T::BackRank) || !(GetDanger() & SquareBit(Castle.RookFrom))
                || !(RookAttacksOf(King, Occupied ^ SquareBit(Castle.RookFrom)) & EnemyOrthogonal))
                *Out++ = AMove;
        };
        TryCastle(T::CastleKingsideRight, T::CastleKingsideEntry, T::CastleKingsideMove);
        TryCastle(T::CastleQueensideRight, T::CastleQueensideEntry, T::CastleQueensideMove);
    }

    AMoveList.Count = uint8_t(Out - AMoveList.Move);
}

void TChessBoard::GenerateWhiteMoves(TMoveList& AMoveList) noexcept {
    GenerateT<White, gmAll>(AMoveList);
}
void TChessBoard::GenerateBlackMoves(TMoveList& AMoveList) noexcept {
    GenerateT<Black, gmAll>(AMoveList);
}
void TChessBoard::GenerateWhiteCaptures(TMoveList& AMoveList) noexcept {
    GenerateT<White, gmCaptures>(AMoveList);
}
void TChessBoard::GenerateBlackCaptures(TMoveList& AMoveList) noexcept {
    GenerateT<Black, gmCaptures>(AMoveList);
}
void TChessBoard::GenerateWhiteQuietMoves(TMoveList& AMoveList) noexcept {
    GenerateT<White, gmQuiet>(AMoveList);
}
void TChessBoard::GenerateBlackQuietMoves(TMoveList& AMoveList) noexcept {
    GenerateT<Black, gmQuiet>(AMoveList);
}
void TChessBoard::GenerateWhiteNotChecks(TMoveList&) noexcept { }
void TChessBoard::GenerateBlackNotChecks(TMoveList&) noexcept { }

void TChessBoard::GenerateMoves(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White) {
        if (fInCheck)
            GenerateWhiteEvadeCheckMoves(AMoveList);
        else
            GenerateWhiteMoves(AMoveList);
    } else if (fSideToMove == Black) {
        if (fInCheck)
            GenerateBlackEvadeCheckMoves(AMoveList);
        else
            GenerateBlackMoves(AMoveList);
    }
}

void TChessBoard::GenerateCaptures(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White) {
        if (fInCheck)
            GenerateWhiteEvadeCheckMoves(AMoveList);
        else
            GenerateWhiteCaptures(AMoveList);
    } else if (fSideToMove == Black) {
        if (fInCheck)
            GenerateBlackEvadeCheckMoves(AMoveList);
        else
            GenerateBlackCaptures(AMoveList);
    }
}

void TChessBoard::GenerateQuietMoves(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White) {
        if (fInCheck)
            GenerateWhiteEvadeCheckMoves(AMoveList);
        else
            GenerateWhiteQuietMoves(AMoveList);
    } else if (fSideToMove == Black) {
        if (fInCheck)
            GenerateBlackEvadeCheckMoves(AMoveList);
        else
            GenerateBlackQuietMoves(AMoveList);
    }
}

void TChessBoard::GenerateNotChecks(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White)
        GenerateWhiteNotChecks(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackNotChecks(AMoveList);
}

uint64_t TChessBoard::PerftCount(
    int APly, int ADepth, TMoveList* AMoveLists, TUnmakeMove* AUnmakeMoves) noexcept {
    TMoveList& List = AMoveLists[APly];
    GenerateMoves(List);
    if (ADepth <= 1) return List.Count;
    uint64_t Nodes = 0;
    TUnmakeMove& Undo = AUnmakeMoves[APly];
    for (int i = 0; i < List.Count; ++i) {
        MakeMove(List.Move[i], Undo);
        Nodes += PerftCount(APly + 1, ADepth - 1, AMoveLists, AUnmakeMoves);
        UnMakeMove(Undo);
    }
    return Nodes;
}
