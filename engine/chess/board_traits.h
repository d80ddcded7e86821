// Colour traits of the move generators: one generator body per colour-independent rule,
// instantiated for White and Black with their own directions, ranks and lookup arrays.
#pragma once

#include <cassert>

#include "chess/attacks.h"
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/movetable.h"
#include "chess/types.h"

constexpr TBitboard FileABits = 0x0101010101010101ull;
constexpr TBitboard FileHBits = FileABits << 7;
constexpr TBitboard RankBits(int ARank) noexcept {
    return TBitboard(0xFF) << (8 * ARank);
}

template <int C> struct TColorTraits {
    static constexpr int Them = C ^ 1;
    static constexpr int Up = C == White ? 8 : -8;
    // The two pawn capture runs in generation order: White +9 then +7, Black -9 then -7; each run
    // leaves out the pawns on the file it would wrap from.
    static constexpr int FirstCaptureStep = C == White ? 9 : -9;
    static constexpr int SecondCaptureStep = C == White ? 7 : -7;
    static constexpr TBitboard FirstCaptureExcluded = C == White ? FileHBits : FileABits;
    static constexpr TBitboard SecondCaptureExcluded = C == White ? FileABits : FileHBits;
    static constexpr TBitboard PromotionRank = RankBits(C == White ? 7 : 0);
    // The rank a single push from the start rank lands on.
    static constexpr TBitboard DoublePushVia = RankBits(C == White ? 2 : 5);
    static constexpr TBitboard StartRank = RankBits(C == White ? 1 : 6);
    // The rank the other side's castling-relevant back rank sits on (our first rank).
    static constexpr TBitboard BackRank = RankBits(C == White ? 0 : 7);

    static constexpr uint8_t Pawn = MakePiece(C, pkPawn);
    static constexpr uint8_t Knight = MakePiece(C, pkKnight);
    static constexpr uint8_t Bishop = MakePiece(C, pkBishop);
    static constexpr uint8_t Rook = MakePiece(C, pkRook);
    static constexpr uint8_t Queen = MakePiece(C, pkQueen);
    static constexpr uint8_t King = MakePiece(C, pkKing);
    static constexpr uint8_t EnemyBishop = MakePiece(C ^ 1, pkBishop);
    static constexpr uint8_t EnemyRook = MakePiece(C ^ 1, pkRook);
    static constexpr uint8_t EnemyQueen = MakePiece(C ^ 1, pkQueen);

    // The order of the four promotions of a pawn move: queen, knight, bishop, rook; a pawn that
    // captures the piece pinning it along a diagonal writes queen, knight, rook, bishop.
    static constexpr uint8_t PromotionOrder[4] = {Queen, Knight, Bishop, Rook};
    static constexpr uint8_t PinnedPromotionOrder[4] = {Queen, Knight, Rook, Bishop};

    static constexpr uint8_t CastleKingsideRight = C == White ? crWhiteKingside : crBlackKingside;
    static constexpr uint8_t CastleQueensideRight
        = C == White ? crWhiteQueenside : crBlackQueenside;
    static constexpr uint16_t CastleKingsideMove
        = C == White ? WhiteCastleKingsideMove : BlackCastleKingsideMove;
    static constexpr uint16_t CastleQueensideMove
        = C == White ? WhiteCastleQueensideMove : BlackCastleQueensideMove;
    static constexpr int CastleKingsideEntry = C * 2;
    static constexpr int CastleQueensideEntry = C * 2 + 1;

    template <int Step> [[nodiscard]] static constexpr TBitboard Shift(TBitboard ABits) noexcept {
        if constexpr (Step > 0)
            return ABits << Step;
        else
            return ABits >> -Step;
    }
    [[nodiscard]] static constexpr TBitboard Push(TBitboard ABits) noexcept {
        return Shift<Up>(ABits);
    }

    [[nodiscard]] static const TBitboard& PawnAttacks(int ASquare) noexcept {
        return C == White ? WhitePawnAttacks[ASquare] : BlackPawnAttacks[ASquare];
    }
    // The squares from which a pawn of colour C attacks ASquare.
    [[nodiscard]] static const TBitboard& PawnSourcesOf(int ASquare) noexcept {
        return C == White ? BlackPawnAttacks[ASquare] : WhitePawnAttacks[ASquare];
    }
    [[nodiscard]] static const TBitboard& EnPassantChange(int AFromFile, int AToFile) noexcept {
        return C == White ? WhiteEnPassantChange[AFromFile][AToFile]
                          : BlackEnPassantChange[AFromFile][AToFile];
    }
    [[nodiscard]] static uint16_t EnPassantIndex(int AFromFile, int AToFile) noexcept {
        return C == White ? WhiteEnPassantIndex[AFromFile][AToFile]
                          : BlackEnPassantIndex[AFromFile][AToFile];
    }
    [[nodiscard]] static uint16_t PawnMoveIndex(int ATo) noexcept {
        return C == White ? WhitePawnMoveIndex[ATo] : BlackPawnMoveIndex[ATo];
    }
    [[nodiscard]] static uint16_t DoublePawnMoveIndex(int ATo) noexcept {
        return C == White ? WhiteDoublePawnMoveIndex[ATo] : BlackDoublePawnMoveIndex[ATo];
    }
    // Quiet-move arrays by piece kind.
    [[nodiscard]] static uint16_t QuietIndex(int AKind, int AFrom, int ATo) noexcept {
        switch (AKind) {
        case pkKnight:
            return C == White ? WhiteKnightMoveIndex[AFrom][ATo] : BlackKnightMoveIndex[AFrom][ATo];
        case pkBishop:
            return C == White ? WhiteBishopMoveIndex[AFrom][ATo] : BlackBishopMoveIndex[AFrom][ATo];
        case pkRook:
            return C == White ? WhiteRookMoveIndex[AFrom][ATo] : BlackRookMoveIndex[AFrom][ATo];
        case pkQueen:
            return C == White ? WhiteQueenMoveIndex[AFrom][ATo] : BlackQueenMoveIndex[AFrom][ATo];
        default:
            return C == White ? WhiteKingMoveIndex[AFrom][ATo] : BlackKingMoveIndex[AFrom][ATo];
        }
    }
    [[nodiscard]] static uint16_t CaptureIndex(
        int AKind, int AFrom, int ATo, int ACaptured) noexcept {
        switch (AKind) {
        case pkPawn:
            return PawnCaptureIndex[AFrom][ATo][ACaptured];
        case pkKnight:
            return KnightCaptureIndex[AFrom][ATo][ACaptured];
        case pkBishop:
            return BishopCaptureIndex[AFrom][ATo][ACaptured];
        case pkRook:
            return RookCaptureIndex[AFrom][ATo][ACaptured];
        case pkQueen:
            return QueenCaptureIndex[AFrom][ATo][ACaptured];
        default:
            return KingCaptureIndex[AFrom][ATo][ACaptured];
        }
    }
    // Attacks of a piece kind from a square for an occupancy.
    [[nodiscard]] static TBitboard Attacks(int AKind, int ASquare, TBitboard AOccupied) noexcept {
        switch (AKind) {
        case pkKnight:
            return KnightAttacks[ASquare];
        case pkBishop:
            return BishopAttacksOf(ASquare, AOccupied);
        case pkRook:
            return RookAttacksOf(ASquare, AOccupied);
        case pkQueen:
            return QueenAttacksOf(ASquare, AOccupied);
        default:
            return KingAttacks[ASquare];
        }
    }
};

// The pieces that stand alone between ASquare and a slider of ASliders, none of them of
// AExcluded, each slider on a line it moves along from ASquare. AOnBlocker(slider, blocker
// square) is called for each, by slider square. Seen from the own king with the enemy's sliders
// (the own pieces excluded from nothing but the enemy's) these are the pinned pieces and their
// pinners; seen from the enemy king with the own sliders, the pieces whose departure uncovers a
// check.
template <class F>
[[gnu::always_inline]] inline TBitboard LoneBlockers(int ASquare, TBitboard ASliders,
    TBitboard AOccupied, TBitboard AExcluded, F AOnBlocker) noexcept {
    TBitboard Blocked = 0;
    for (; ASliders; ASliders &= ASliders - 1) {
        const int Slider = BitScanForward(ASliders);
        const TBitboard Blockers = Between[ASquare][Slider] & AOccupied;
        if (!Blockers || MoreThanOne(Blockers) || (Blockers & AExcluded)) continue;
        Blocked |= Blockers;
        AOnBlocker(Slider, BitScanForward(Blockers));
    }
    return Blocked;
}

[[nodiscard]] inline TBitboard LoneBlockers(
    int ASquare, TBitboard ASliders, TBitboard AOccupied, TBitboard AExcluded) noexcept {
    return LoneBlockers(ASquare, ASliders, AOccupied, AExcluded, [](int, int) {});
}

// What every generator of colour C starts from.
struct TSideSetup {
    TBitboard Own;
    TBitboard Enemy;
    TBitboard Occupied;
    TBitboard Empty;
    int King;
    // The other side's sliders by the lines they move on, queens in both.
    TBitboard EnemyDiagonal;
    TBitboard EnemyOrthogonal;

    // The enemy sliders on the lines through the king they move along: the possible pinners.
    [[nodiscard]] TBitboard DiagonalPinners() const noexcept {
        return BishopRays[King] & EnemyDiagonal;
    }
    [[nodiscard]] TBitboard OrthogonalPinners() const noexcept {
        return RookRays[King] & EnemyOrthogonal;
    }
    // The own pieces pinned to the king.
    [[nodiscard]] TBitboard Pinned() const noexcept {
        return LoneBlockers(King, DiagonalPinners() | OrthogonalPinners(), Occupied, Enemy);
    }
};

template <int C> TSideSetup TChessBoard::SideSetup() const noexcept {
    using T = TColorTraits<C>;
    TSideSetup Setup;
    Setup.Own = C == White ? fAllWhitePieces : fAllBlackPieces;
    Setup.Enemy = C == White ? fAllBlackPieces : fAllWhitePieces;
    Setup.Occupied = Setup.Own | Setup.Enemy;
    Setup.Empty = ~Setup.Occupied;
    Setup.King = C == White ? fWhiteKingSquare : fBlackKingSquare;
    const TBitboard EnemyQueens = fPieceBitboard[T::EnemyQueen];
    Setup.EnemyDiagonal = fPieceBitboard[T::EnemyBishop] | EnemyQueens;
    Setup.EnemyOrthogonal = fPieceBitboard[T::EnemyRook] | EnemyQueens;
    return Setup;
}

// Castling of CastlingMoves entry AEntry by colour C, the right aside: the path empty, the king's
// squares not attacked. When the castling rook is attacked and an enemy rook or queen stands on
// the back rank, the rook may be shielding the king's path: look through its square from the
// king. Each square is tested on its own; a few squares cost less than the whole attack map.
// Forced inline: the generators try it at nearly every node of a game's opening.
template <int C>
[[gnu::always_inline]] inline bool TChessBoard::CastlingAllowed(
    int AEntry, const TSideSetup& ASide) const noexcept {
    using T = TColorTraits<C>;
    // The castling geometry is global: it must agree with this board's setup wherever its rights
    // read it.
    assert(InstalledCastlingSetup().Serves(fCastlingSetup, fCastling));
    const TCastlingMove& Castle = CastlingMoves[AEntry];
    if (Castle.EmptySquares & ASide.Occupied) return false;
    for (TBitboard Bits = Castle.SafeSquares; Bits; Bits &= Bits - 1)
        if (IsAttackedBy<T::Them>(BitScanForward(Bits), ASide.Occupied)) return false;
    if (!(ASide.EnemyOrthogonal & T::BackRank)) return true;
    if (!IsAttackedBy<T::Them>(Castle.RookFrom, ASide.Occupied)) return true;
    return !(RookAttacksOf(ASide.King, ASide.Occupied & ~SquareBit(Castle.RookFrom))
        & ASide.EnemyOrthogonal);
}

// Where the generators of colour C put their moves: written through a pointer, or, when Counting,
// only added up, without looking their indexes up. The index functions are called only to write.
// A count takes the four promotions of one pawn move as PromotionWeight moves: 4 counts the moves
// as a list would hold them, 1 counts the different pawn moves.
template <int C, bool Counting, int PromotionWeight = 4> class TMoveEmitter {
    static_assert(Counting || PromotionWeight == 4, "a written list holds every promotion");

public:
    explicit TMoveEmitter(uint16_t* AOut) noexcept
        : fOut(AOut)
        , fBegin(AOut) { }

    // One move; AIndex() gives its index.
    template <class F> void AddOne(F AIndex) noexcept {
        if constexpr (Counting)
            ++fCount;
        else
            *fOut++ = AIndex();
    }

    // One move whose index is at hand.
    void Add(uint16_t AMove) noexcept {
        AddOne([AMove] { return AMove; });
    }

    // A move to each target square, lowest square first; AIndexOf(square) gives its index.
    template <class F> void AddTargets(TBitboard ATargets, F AIndexOf) noexcept {
        if constexpr (Counting) {
            fCount += PopCount(ATargets);
        } else {
            for (; ATargets; ATargets &= ATargets - 1) *fOut++ = AIndexOf(BitScanForward(ATargets));
        }
    }

    // Four promotions to each target square, in AOrder; AIndexes(square) gives the promotion
    // indexes of the move by promoted piece.
    template <class F>
    void AddPromotions(TBitboard ATargets, F AIndexes,
        const uint8_t (&AOrder)[4] = TColorTraits<C>::PromotionOrder) noexcept {
        if constexpr (Counting) {
            fCount += PromotionWeight * PopCount(ATargets);
        } else {
            for (; ATargets; ATargets &= ATargets - 1) {
                const auto& Index = AIndexes(BitScanForward(ATargets));
                *fOut++ = Index[AOrder[0]];
                *fOut++ = Index[AOrder[1]];
                *fOut++ = Index[AOrder[2]];
                *fOut++ = Index[AOrder[3]];
            }
        }
    }

    // How many moves were added.
    [[nodiscard]] int Count() const noexcept {
        if constexpr (Counting)
            return fCount;
        else
            return int(fOut - fBegin);
    }

private:
    uint16_t* fOut;
    uint16_t* const fBegin;
    int fCount = 0;
};

// The en passant captures of colour C onto AEnPassantSquare by APawns. The capturing pawn, the
// captured pawn and the destination change the occupancy at once; a capture is left out when that
// uncovers the king to a slider (a pinned capturer, both pawns leaving the king's rank, or the
// captured pawn leaving a diagonal to the king). Forced inline: as a call of its own it costs the
// generators a few per cent of their speed.
template <int C, class TEmitter>
[[gnu::always_inline]] inline void AddEnPassantCaptures(
    TEmitter& AEmit, const TSideSetup& ASide, int AEnPassantSquare, TBitboard APawns) noexcept {
    using T = TColorTraits<C>;
    const int File = FileOf(AEnPassantSquare);
    for (TBitboard From = EnPassantCapturers[C][File] & APawns; From; From &= From - 1) {
        const int FromFile = FileOf(BitScanForward(From));
        const TBitboard After = ASide.Occupied ^ T::EnPassantChange(FromFile, File);
        if (RookAttacksOf(ASide.King, After) & ASide.EnemyOrthogonal) continue;
        if (BishopAttacksOf(ASide.King, After) & ASide.EnemyDiagonal) continue;
        AEmit.AddOne([&] { return T::EnPassantIndex(FromFile, File); });
    }
}
