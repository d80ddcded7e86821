// Static exchange evaluation: the material outcome of the captures on one square that a move
// starts, each side recapturing with its least valuable piece and stopping when going on would
// lose.
#include "chess/board.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/bits.h"
#include "chess/movetable.h"

namespace {

constexpr int KingCaptured = 2000;

// Every piece takes part at most once, so a swap list as long as the board cannot overflow,
// whatever position a FEN describes.
constexpr int MaxSwaps = 66;

struct TExchange {
    TBitboard Attackers[16]; // by piece code: the pieces that may still capture on the target
    int Depth[MaxSwaps]; // entry k: the value captured by the k-th capture, entry 0 the move's own
                         // gain
};

// The move that opens an exchange: its target, its colour, the occupancy once it is played (en
// passant removes the captured pawn too), what it wins and the piece it leaves on the target.
struct TOpeningCapture {
    int Target;
    int Us;
    TBitboard Occupancy;
    int Gain;
    int OnTarget;
};

[[nodiscard]] TOpeningCapture OpeningCapture(
    const TMoveRecord& AMove, TBitboard AOccupied) noexcept {
    TOpeningCapture Capture;
    Capture.Target = AMove.ToSquare;
    Capture.Us = PieceColor(AMove.Piece);
    Capture.Occupancy = AOccupied & ~AMove.From64;
    if (AMove.MoveType == mtWhiteEnPassant) Capture.Occupancy &= ~SquareBit(Capture.Target - 8);
    if (AMove.MoveType == mtBlackEnPassant) Capture.Occupancy &= ~SquareBit(Capture.Target + 8);
    Capture.Gain = PieceValue[AMove.Captured];
    Capture.OnTarget = AMove.Piece;
    if (AMove.PromotedTo != pcEmpty) {
        Capture.Gain += PieceValue[AMove.PromotedTo] - PieceValue[pcWhitePawn];
        Capture.OnTarget = AMove.PromotedTo;
    }
    return Capture;
}

} // namespace

// The attackers of ATarget of one colour, by piece code; sliders are taken by their empty-board
// rays and checked for a clear path only when their turn comes, so x-rays need no special handling.
void TChessBoard::FillExchangeAttackers(
    TBitboard* AAttackers, int AColor, int ATarget, TBitboard AMask) const noexcept {
    const int Bit = ColorBit(AColor);
    AAttackers[pcWhitePawn + Bit]
        = (AColor == White ? BlackPawnAttacks[ATarget] : WhitePawnAttacks[ATarget])
        & fPieceBitboard[pcWhitePawn + Bit] & AMask;
    AAttackers[pcWhiteKnight + Bit]
        = KnightAttacks[ATarget] & fPieceBitboard[pcWhiteKnight + Bit] & AMask;
    AAttackers[pcWhiteBishop + Bit]
        = BishopRays[ATarget] & fPieceBitboard[pcWhiteBishop + Bit] & AMask;
    AAttackers[pcWhiteRook + Bit] = RookRays[ATarget] & fPieceBitboard[pcWhiteRook + Bit] & AMask;
    AAttackers[pcWhiteQueen + Bit]
        = QueenRays[ATarget] & fPieceBitboard[pcWhiteQueen + Bit] & AMask;
    AAttackers[pcWhiteKing + Bit]
        = KingAttacks[ATarget] & fPieceBitboard[pcWhiteKing + Bit] & AMask;
}

namespace {

[[nodiscard]] constexpr bool AnyAttacker(const TBitboard* AAttackers, int AColor) noexcept {
    const int Bit = AColor * BlackPieceBit;
    return (AAttackers[1 + Bit] | AAttackers[2 + Bit] | AAttackers[3 + Bit] | AAttackers[4 + Bit]
               | AAttackers[5 + Bit] | AAttackers[6 + Bit])
        != 0;
}

// Plays out the captures on ATarget, AColor capturing first, and folds the swap list into the value
// of the exchange for the side that made the first move.
int RunExchange(TExchange& AExchange, int AColor, int ATarget, int AOnTarget, TBitboard AOccupancy,
    int AWhiteKing, int ABlackKing) noexcept {
    int Count = 1;
    int Side = AColor;
    int OnTarget = AOnTarget;
    while (Count < MaxSwaps) {
        const int Bit = Side * BlackPieceBit;
        int Square = -1;
        int Piece = 0;
        for (int Kind = pkPawn; Kind <= pkKing && Square < 0; ++Kind) {
            TBitboard& Attackers = AExchange.Attackers[Kind + Bit];
            if (Attackers == 0) continue;
            if (Kind == pkPawn || Kind == pkKnight) {
                Square = BitScanForward(Attackers);
            } else if (Kind == pkKing) {
                Square = Side == White ? AWhiteKing : ABlackKing;
            } else {
                for (TBitboard Candidates = Attackers; Candidates; Candidates &= Candidates - 1) {
                    const int From = BitScanForward(Candidates);
                    if ((Between[From][ATarget] & AOccupancy) == 0) {
                        Square = From;
                        break;
                    }
                }
            }
            if (Square >= 0) Piece = Kind + Bit;
        }
        if (Square < 0) break;
        AOccupancy &= ~SquareBit(Square);
        AExchange.Attackers[Piece] &= ~SquareBit(Square);
        AExchange.Depth[Count] = PieceValue[OnTarget];
        OnTarget = Piece;
        ++Count;
        Side ^= 1;
        // A king was taken, so the king's capture before it was illegal.
        if (AExchange.Depth[Count - 1] == KingCaptured) break;
    }
    if (Count == 1) return AExchange.Depth[0];
    int Lost = AExchange.Depth[Count - 1];
    for (int Swap = Count - 2; Swap >= 1; --Swap) Lost = std::max(0, AExchange.Depth[Swap] - Lost);
    return AExchange.Depth[0] - Lost;
}

} // namespace

int TChessBoard::SEE(uint16_t AMoveIndex) const noexcept {
    if (AMoveIndex >= MoveTableSize) return 0;
    const auto [Target, Us, Occupancy, Gain, OnTarget]
        = OpeningCapture(MoveTable[AMoveIndex], fAllWhitePieces | fAllBlackPieces);
    TExchange Exchange;
    FillExchangeAttackers(Exchange.Attackers, Us ^ 1, Target, Occupancy);
    if (!AnyAttacker(Exchange.Attackers, Us ^ 1)) return Gain;
    FillExchangeAttackers(Exchange.Attackers, Us, Target, Occupancy);
    Exchange.Depth[0] = Gain;
    return RunExchange(
        Exchange, Us ^ 1, Target, OnTarget, Occupancy, fWhiteKingSquare, fBlackKingSquare);
}

bool TChessBoard::SEE(uint16_t AMoveIndex, int AThreshold) const noexcept {
    if (AMoveIndex >= MoveTableSize) return 0 >= AThreshold;
    const auto [Target, Us, Occupancy, Gain, OnTarget]
        = OpeningCapture(MoveTable[AMoveIndex], fAllWhitePieces | fAllBlackPieces);
    // Even losing the piece on the target leaves enough.
    if (Gain > 0 && Gain - PieceValue[OnTarget] >= AThreshold) return true;
    TExchange Exchange;
    FillExchangeAttackers(Exchange.Attackers, Us ^ 1, Target, Occupancy);
    if (!AnyAttacker(Exchange.Attackers, Us ^ 1)) return Gain >= AThreshold;
    FillExchangeAttackers(Exchange.Attackers, Us, Target, Occupancy);
    Exchange.Depth[0] = Gain;
    return RunExchange(
               Exchange, Us ^ 1, Target, OnTarget, Occupancy, fWhiteKingSquare, fBlackKingSquare)
        >= AThreshold;
}

// The same question after the move has been made: the side to move captures first.
bool TChessBoard::SEE_PostMove(uint16_t AMoveIndex, int AThreshold) const noexcept {
    if (AMoveIndex >= MoveTableSize) return 0 >= AThreshold;
    const TMoveRecord& Move = MoveTable[AMoveIndex];
    const int Target = Move.ToSquare;
    const int OnTarget = fSquare[Target];
    int Gain = PieceValue[Move.Captured];
    if (Move.PromotedTo != pcEmpty) Gain += PieceValue[Move.PromotedTo] - PieceValue[pcWhitePawn];
    if (Move.MoveType == mtWhiteEnPassant || Move.MoveType == mtBlackEnPassant)
        Gain = PieceValue[pcWhitePawn];
    if (Gain > 0 && Gain - PieceValue[OnTarget] >= AThreshold) return true;
    const TBitboard Occupancy = fAllWhitePieces | fAllBlackPieces;
    TExchange Exchange;
    const TBitboard Everything = ~TBitboard(0);
    FillExchangeAttackers(Exchange.Attackers, White, Target, Everything);
    FillExchangeAttackers(Exchange.Attackers, Black, Target, Everything);
    const int ToMove = fSideToMove & 1;
    if (!AnyAttacker(Exchange.Attackers, ToMove)) return Gain >= AThreshold;
    Exchange.Depth[0] = Gain;
    return RunExchange(
               Exchange, ToMove, Target, OnTarget, Occupancy, fWhiteKingSquare, fBlackKingSquare)
        >= AThreshold;
}
