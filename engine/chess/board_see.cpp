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
    const int bit = ColorBit(AColor);
    AAttackers[pcWhitePawn + bit]
        = (AColor == White ? BlackPawnAttacks[ATarget] : WhitePawnAttacks[ATarget])
        & fPieceBitboard[pcWhitePawn + bit] & AMask;
    AAttackers[pcWhiteKnight + bit]
        = KnightAttacks[ATarget] & fPieceBitboard[pcWhiteKnight + bit] & AMask;
    AAttackers[pcWhiteBishop + bit]
        = BishopRays[ATarget] & fPieceBitboard[pcWhiteBishop + bit] & AMask;
    AAttackers[pcWhiteRook + bit] = RookRays[ATarget] & fPieceBitboard[pcWhiteRook + bit] & AMask;
    AAttackers[pcWhiteQueen + bit]
        = QueenRays[ATarget] & fPieceBitboard[pcWhiteQueen + bit] & AMask;
    AAttackers[pcWhiteKing + bit]
        = KingAttacks[ATarget] & fPieceBitboard[pcWhiteKing + bit] & AMask;
}

namespace {

[[nodiscard]] constexpr bool AnyAttacker(const TBitboard* AAttackers, int AColor) noexcept {
    const int bit = AColor * BlackPieceBit;
    return (AAttackers[1 + bit] | AAttackers[2 + bit] | AAttackers[3 + bit] | AAttackers[4 + bit]
               | AAttackers[5 + bit] | AAttackers[6 + bit])
        != 0;
}

// Plays out the captures on ATarget, AColor capturing first, and folds the swap list into the value
// of the exchange for the side that made the first move.
int RunExchange(TExchange& AExchange, int AColor, int ATarget, int AOnTarget, TBitboard AOccupancy,
    int AWhiteKing, int ABlackKing) noexcept {
    int count = 1;
    int side = AColor;
    int onTarget = AOnTarget;
    while (count < MaxSwaps) {
        const int bit = side * BlackPieceBit;
        int square = -1;
        int piece = 0;
        for (int kind = pkPawn; kind <= pkKing && square < 0; ++kind) {
            TBitboard& set = AExchange.Attackers[kind + bit];
            if (set == 0) continue;
            if (kind == pkPawn || kind == pkKnight) {
                square = BitScanForward(set);
            } else if (kind == pkKing) {
                square = side == White ? AWhiteKing : ABlackKing;
            } else {
                for (TBitboard candidates = set; candidates; candidates &= candidates - 1) {
                    const int from = BitScanForward(candidates);
                    if ((Between[from][ATarget] & AOccupancy) == 0) {
                        square = from;
                        break;
                    }
                }
            }
            if (square >= 0) piece = kind + bit;
        }
        if (square < 0) break;
        AOccupancy &= ~SquareBit(square);
        AExchange.Attackers[piece] &= ~SquareBit(square);
        AExchange.Depth[count] = PieceValue[onTarget];
        onTarget = piece;
        ++count;
        side ^= 1;
        // A king was taken, so the king's capture before it was illegal.
        if (AExchange.Depth[count - 1] == KingCaptured) break;
    }
    if (count == 1) return AExchange.Depth[0];
    int lost = AExchange.Depth[count - 1];
    for (int k = count - 2; k >= 1; --k) lost = std::max(0, AExchange.Depth[k] - lost);
    return AExchange.Depth[0] - lost;
}

} // namespace

int TChessBoard::SEE(uint16_t AMoveIndex) const noexcept {
    if (AMoveIndex >= MoveTableSize) return 0;
    const auto [target, us, occupancy, gain, onTarget]
        = OpeningCapture(MoveTable[AMoveIndex], fAllWhitePieces | fAllBlackPieces);
    TExchange exchange;
    FillExchangeAttackers(exchange.Attackers, us ^ 1, target, occupancy);
    if (!AnyAttacker(exchange.Attackers, us ^ 1)) return gain;
    FillExchangeAttackers(exchange.Attackers, us, target, occupancy);
    exchange.Depth[0] = gain;
    return RunExchange(
        exchange, us ^ 1, target, onTarget, occupancy, fWhiteKingSquare, fBlackKingSquare);
}

bool TChessBoard::SEE(uint16_t AMoveIndex, int AThreshold) const noexcept {
    if (AMoveIndex >= MoveTableSize) return 0 >= AThreshold;
    const auto [target, us, occupancy, gain, onTarget]
        = OpeningCapture(MoveTable[AMoveIndex], fAllWhitePieces | fAllBlackPieces);
    // Even losing the piece on the target leaves enough.
    if (gain > 0 && gain - PieceValue[onTarget] >= AThreshold) return true;
    TExchange exchange;
    FillExchangeAttackers(exchange.Attackers, us ^ 1, target, occupancy);
    if (!AnyAttacker(exchange.Attackers, us ^ 1)) return gain >= AThreshold;
    FillExchangeAttackers(exchange.Attackers, us, target, occupancy);
    exchange.Depth[0] = gain;
    return RunExchange(
               exchange, us ^ 1, target, onTarget, occupancy, fWhiteKingSquare, fBlackKingSquare)
        >= AThreshold;
}

// The same question after the move has been made: the side to move captures first.
bool TChessBoard::SEE_PostMove(uint16_t AMoveIndex, int AThreshold) const noexcept {
    if (AMoveIndex >= MoveTableSize) return 0 >= AThreshold;
    const TMoveRecord& move = MoveTable[AMoveIndex];
    const int target = move.ToSquare;
    const int onTarget = fSquare[target];
    int gain = PieceValue[move.Captured];
    if (move.PromotedTo != pcEmpty) gain += PieceValue[move.PromotedTo] - PieceValue[pcWhitePawn];
    if (move.MoveType == mtWhiteEnPassant || move.MoveType == mtBlackEnPassant)
        gain = PieceValue[pcWhitePawn];
    if (gain > 0 && gain - PieceValue[onTarget] >= AThreshold) return true;
    const TBitboard occupancy = fAllWhitePieces | fAllBlackPieces;
    TExchange exchange;
    const TBitboard everything = ~TBitboard(0);
    FillExchangeAttackers(exchange.Attackers, White, target, everything);
    FillExchangeAttackers(exchange.Attackers, Black, target, everything);
    const int toMove = fSideToMove & 1;
    if (!AnyAttacker(exchange.Attackers, toMove)) return gain >= AThreshold;
    exchange.Depth[0] = gain;
    return RunExchange(
               exchange, toMove, target, onTarget, occupancy, fWhiteKingSquare, fBlackKingSquare)
        >= AThreshold;
}
