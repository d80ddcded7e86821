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
    gmCount = 3, // every move, counted only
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

template <int C> bool TChessBoard::IsAttackedBy(int ASquare, TBitboard AOccupancy) const noexcept {
    using T = TColorTraits<C>;
    if (fPieceBitboard[T::Pawn] & T::PawnSourcesOf(ASquare)) return true;
    if (fPieceBitboard[T::Knight] & KnightAttacks[ASquare]) return true;
    if (fPieceBitboard[T::King] & KingAttacks[ASquare]) return true;
    const TBitboard Queens = fPieceBitboard[T::Queen];
    if ((fPieceBitboard[T::Bishop] | Queens) & BishopAttacksOf(ASquare, AOccupancy)) return true;
    return (fPieceBitboard[T::Rook] | Queens) & RookAttacksOf(ASquare, AOccupancy);
}

template bool TChessBoard::IsAttackedBy<White>(int, TBitboard) const noexcept;
template bool TChessBoard::IsAttackedBy<Black>(int, TBitboard) const noexcept;

template TBitboard TChessBoard::GetAttacksBy<White>(TBitboard) const noexcept;
template TBitboard TChessBoard::GetAttacksBy<Black>(TBitboard) const noexcept;

TBitboard TChessBoard::GetWhiteAttacks(TBitboard AOccupancy) const noexcept {
    return GetAttacksBy<White>(AOccupancy);
}

TBitboard TChessBoard::GetBlackAttacks(TBitboard AOccupancy) const noexcept {
    return GetAttacksBy<Black>(AOccupancy);
}

template <int C, int Mode> int TChessBoard::GenerateT(uint16_t* AOut) noexcept {
    using T = TColorTraits<C>;
    constexpr bool Counting = Mode == gmCount;
    constexpr bool Captures = Mode != gmQuiet;
    constexpr bool Quiets = Mode != gmCaptures;

    // Plain locals, not a structured binding: lambdas below use them, which clang 14 refuses.
    const TSideSetup Setup = SideSetup<C>();
    const TBitboard Enemy = Setup.Enemy;
    const TBitboard Occupied = Setup.Occupied;
    const TBitboard Empty = Setup.Empty;
    const int King = Setup.King;
    TMoveEmitter<C, Counting> Emit(AOut);

    // 1. Pieces pinned along a diagonal, by pinner: only the pawn capture of the pinner and the
    //    bishop or queen moves along the pin line remain.
    TBitboard Pinned = LoneBlockers(
        King, Setup.DiagonalPinners(), Occupied, Enemy, [&](int APinner, int ASquare) {
            const int Piece = fSquare[ASquare];
            const int Captured = fSquare[APinner];
            if (Piece == T::Pawn) {
                if constexpr (Captures) {
                    if (T::PawnAttacks(ASquare) & SquareBit(APinner)) {
                        if (T::PromotionRank & SquareBit(APinner)) {
                            Emit.AddPromotions(
                                SquareBit(APinner),
                                [&](int) -> const auto& {
                                    return PawnPromoteCaptureIndex[ASquare][APinner][Captured];
                                },
                                T::PinnedPromotionOrder);
                        } else {
                            Emit.AddOne(
                                [&] { return PawnCaptureIndex[ASquare][APinner][Captured]; });
                        }
                    }
                }
            } else if (Piece == T::Bishop || Piece == T::Queen) {
                const int Kind = PieceKind(Piece);
                if constexpr (Captures)
                    Emit.AddOne([&] { return T::CaptureIndex(Kind, ASquare, APinner, Captured); });
                if constexpr (Quiets) {
                    Emit.AddTargets(Between[King][APinner] & Empty,
                        [&](int ATo) { return T::QuietIndex(Kind, ASquare, ATo); });
                }
            }
        });

    // 2. Pieces pinned along a rank or file, by pinner: pawn pushes along a file, rook or queen
    //    moves along the pin line.
    Pinned |= LoneBlockers(
        King, Setup.OrthogonalPinners(), Occupied, Enemy, [&](int APinner, int ASquare) {
            const int Piece = fSquare[ASquare];
            if (Piece == T::Pawn) {
                if constexpr (Quiets) {
                    if (FileOf(APinner) == FileOf(ASquare)) {
                        const int Push = ASquare + T::Up;
                        if (fSquare[Push] == pcEmpty) {
                            Emit.AddOne([&] { return T::PawnMoveIndex(Push); });
                            if ((T::StartRank & SquareBit(ASquare))
                                && fSquare[Push + T::Up] == pcEmpty)
                                Emit.AddOne([&] { return T::DoublePawnMoveIndex(Push + T::Up); });
                        }
                    }
                }
            } else if (Piece == T::Rook || Piece == T::Queen) {
                const int Kind = PieceKind(Piece);
                if constexpr (Captures) {
                    Emit.AddOne(
                        [&] { return T::CaptureIndex(Kind, ASquare, APinner, fSquare[APinner]); });
                }
                if constexpr (Quiets) {
                    Emit.AddTargets(Between[King][APinner] & Empty,
                        [&](int ATo) { return T::QuietIndex(Kind, ASquare, ATo); });
                }
            }
        });

    // 3.-7. Pawns that are not pinned: pushes, double pushes, push promotions, then the two
    //       capture runs, each with its plain captures before its promotions.
    const TBitboard Pawns = fPieceBitboard[T::Pawn] & ~Pinned;
    const TBitboard SinglePushes = T::Push(Pawns) & Empty;
    if constexpr (Quiets) {
        Emit.AddTargets(
            SinglePushes & ~T::PromotionRank, [](int ATo) { return T::PawnMoveIndex(ATo); });
        Emit.AddTargets(T::Push(SinglePushes & T::DoublePushVia) & Empty,
            [](int ATo) { return T::DoublePawnMoveIndex(ATo); });
    }
    if constexpr (Captures) {
        Emit.AddPromotions(
            SinglePushes & T::PromotionRank,
            [](int ATo) -> const auto& { return PawnPromoteIndex[ATo]; });
        const auto CaptureRun = [&]<int Step>(TBitboard AExcluded) {
            const TBitboard Targets = T::template Shift<Step>(Pawns & ~AExcluded) & Enemy;
            Emit.AddTargets(Targets & ~T::PromotionRank,
                [&](int ATo) { return PawnCaptureIndex[ATo - Step][ATo][fSquare[ATo]]; });
            Emit.AddPromotions(
                Targets & T::PromotionRank, [&](int ATo) -> const auto& {
                    return PawnPromoteCaptureIndex[ATo - Step][ATo][fSquare[ATo]];
                });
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
                Emit.AddTargets(
                    Attacks & Empty, [&](int ATo) { return T::QuietIndex(AKind, Square, ATo); });
            }
            if constexpr (Captures) {
                Emit.AddTargets(Attacks & Enemy,
                    [&](int ATo) { return T::CaptureIndex(AKind, Square, ATo, fSquare[ATo]); });
            }
        }
    };
    PieceMoves(pkKnight);
    PieceMoves(pkBishop);
    PieceMoves(pkRook);
    PieceMoves(pkQueen);

    // 12. The king, onto squares the other side does not attack. Not being in check, the king
    //     hides no attack behind itself, so each square is tested on the board as it is: a few
    //     squares cost less one by one than the whole attack map.
    const auto Attacked = [&](int ASquare) { return IsAttackedBy<T::Them>(ASquare, Occupied); };
    const auto SafeSquares = [&](TBitboard ASquares) {
        TBitboard Safe = 0;
        for (TBitboard Bits = ASquares; Bits; Bits &= Bits - 1) {
            const int Square = BitScanForward(Bits);
            if (!Attacked(Square)) Safe |= SquareBit(Square);
        }
        return Safe;
    };
    if constexpr (Quiets) {
        Emit.AddTargets(SafeSquares(KingAttacks[King] & Empty),
            [&](int ATo) { return T::QuietIndex(pkKing, King, ATo); });
    }
    if constexpr (Captures) {
        Emit.AddTargets(SafeSquares(KingAttacks[King] & Enemy),
            [&](int ATo) { return KingCaptureIndex[King][ATo][fSquare[ATo]]; });
    }

    // 13. En passant, unless it uncovers the king.
    if constexpr (Captures) {
        if (fEP_Square) {
            AddEnPassantCaptures<C>(Emit, Setup, fEP_Square, fPieceBitboard[T::Pawn]);
        }
    }

    // 14. Castling, king-side first.
    if constexpr (Quiets) {
        if ((fCastling & T::CastleKingsideRight)
            && CastlingAllowed<C>(T::CastleKingsideEntry, Setup))
            Emit.Add(T::CastleKingsideMove);
        if ((fCastling & T::CastleQueensideRight)
            && CastlingAllowed<C>(T::CastleQueensideEntry, Setup))
            Emit.Add(T::CastleQueensideMove);
    }

    return Emit.Count();
}

void TChessBoard::GenerateWhiteMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateT<White, gmAll>(AMoveList.Move));
}
void TChessBoard::GenerateBlackMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateT<Black, gmAll>(AMoveList.Move));
}
void TChessBoard::GenerateWhiteCaptures(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateT<White, gmCaptures>(AMoveList.Move));
}
void TChessBoard::GenerateBlackCaptures(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateT<Black, gmCaptures>(AMoveList.Move));
}
void TChessBoard::GenerateWhiteQuietMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateT<White, gmQuiet>(AMoveList.Move));
}
void TChessBoard::GenerateBlackQuietMoves(TMoveList& AMoveList) noexcept {
    AMoveList.Count = uint8_t(GenerateT<Black, gmQuiet>(AMoveList.Move));
}
void TChessBoard::GenerateWhiteNotChecks(TMoveList&) noexcept { }
void TChessBoard::GenerateBlackNotChecks(TMoveList&) noexcept { }

// The side to move's moves of one kind, or its evasions when it is in check; a board with no
// side to move leaves the list as it is.
template <int Mode> void TChessBoard::GenerateOrEvade(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White) {
        if (fInCheck)
            GenerateWhiteEvadeCheckMoves(AMoveList);
        else
            AMoveList.Count = uint8_t(GenerateT<White, Mode>(AMoveList.Move));
    } else if (fSideToMove == Black) {
        if (fInCheck)
            GenerateBlackEvadeCheckMoves(AMoveList);
        else
            AMoveList.Count = uint8_t(GenerateT<Black, Mode>(AMoveList.Move));
    }
}

void TChessBoard::GenerateMoves(TMoveList& AMoveList) noexcept {
    GenerateOrEvade<gmAll>(AMoveList);
}

void TChessBoard::GenerateCaptures(TMoveList& AMoveList) noexcept {
    GenerateOrEvade<gmCaptures>(AMoveList);
}

void TChessBoard::GenerateQuietMoves(TMoveList& AMoveList) noexcept {
    GenerateOrEvade<gmQuiet>(AMoveList);
}

int TChessBoard::CountMoves() noexcept {
    if (fSideToMove == White)
        return fInCheck ? CountEvasions<White>() : GenerateT<White, gmCount>(nullptr);
    if (fSideToMove == Black)
        return fInCheck ? CountEvasions<Black>() : GenerateT<Black, gmCount>(nullptr);
    return 0;
}

void TChessBoard::GenerateNotChecks(TMoveList& AMoveList) noexcept {
    if (fSideToMove == White)
        GenerateWhiteNotChecks(AMoveList);
    else if (fSideToMove == Black)
        GenerateBlackNotChecks(AMoveList);
}

uint64_t TChessBoard::PerftCount(
    int APly, int ADepth, TMoveList* AMoveLists, TUnmakeMove* AUnmakeMoves) noexcept {
    // The last ply is counted in bulk: its moves are counted, neither listed nor made.
    if (ADepth <= 1) return uint64_t(CountMoves());
    TMoveList& List = AMoveLists[APly];
    GenerateMoves(List);
    uint64_t Nodes = 0;
    TUnmakeMove& Undo = AUnmakeMoves[APly];
    for (int Position = 0; Position < List.Count; ++Position) {
        MakeMove(List.Move[Position], Undo);
        Nodes += PerftCount(APly + 1, ADepth - 1, AMoveLists, AUnmakeMoves);
        UnMakeMove(Undo);
    }
    return Nodes;
}
