// Questions about a move or a position that need no move list: legality of an outside move,
// checks, checkmate, forced replies and small material and pawn-structure tests.
#include "chess/board.h"

#include "chess/attacks.h"
#include "chess/bits.h"
#include "chess/board_traits.h"
#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

// The colour whose move types are [White 2..19] and [Black 20..37].
[[nodiscard]] constexpr int MoveTypeColor(int AType) noexcept {
    return AType >= mtBlackPawnMove ? Black : White;
}

// Squares from which a pawn of AColor attacks ASquare.
[[nodiscard]] inline TBitboard PawnAttackersFrom(int AColor, int ASquare) noexcept {
    return AColor == White ? BlackPawnAttacks[ASquare] : WhitePawnAttacks[ASquare];
}

} // namespace

// The pieces of colour AEnemy that attack ASquare through AOccupancy; a piece on ARemoved (one
// about to be captured) does not count.
TBitboard TChessBoard::AttackersOf(
    int AEnemy, int ASquare, TBitboard AOccupancy, TBitboard ARemoved) const noexcept {
    const int Bit = ColorBit(AEnemy);
    const TBitboard Queens = fPieceBitboard[pcWhiteQueen + Bit];
    const TBitboard Diagonal = (fPieceBitboard[pcWhiteBishop + Bit] | Queens) & ~ARemoved;
    const TBitboard Straight = (fPieceBitboard[pcWhiteRook + Bit] | Queens) & ~ARemoved;
    TBitboard Result = (BishopAttacksOf(ASquare, AOccupancy) & Diagonal)
        | (RookAttacksOf(ASquare, AOccupancy) & Straight);
    Result |= PawnAttackersFrom(AEnemy, ASquare) & fPieceBitboard[pcWhitePawn + Bit] & ~ARemoved;
    Result |= KnightAttacks[ASquare] & fPieceBitboard[pcWhiteKnight + Bit] & ~ARemoved;
    Result |= KingAttacks[ASquare] & fPieceBitboard[pcWhiteKing + Bit];
    return Result;
}

// Only the enemy bishops, rooks and queens that reach ASquare through AOccupancy.
TBitboard TChessBoard::SliderAttackersOf(
    int AEnemy, int ASquare, TBitboard AOccupancy) const noexcept {
    const int Bit = ColorBit(AEnemy);
    const TBitboard Queens = fPieceBitboard[pcWhiteQueen + Bit];
    return (BishopAttacksOf(ASquare, AOccupancy) & (fPieceBitboard[pcWhiteBishop + Bit] | Queens))
        | (RookAttacksOf(ASquare, AOccupancy) & (fPieceBitboard[pcWhiteRook + Bit] | Queens));
}

bool TChessBoard::IsMoveLegal(uint16_t AIndex) const noexcept {
    if (AIndex == NoMove || AIndex >= MoveTableSize) return false;
    const TMoveRecord& Move = MoveTable[AIndex];
    const int Type = Move.MoveType;
    if (Type < mtWhitePawnMove || Type > mtBlackCastleQueenside) return false;
    const int Us = MoveTypeColor(Type);
    if (Us != fSideToMove) return false;
    const int Them = Us ^ 1;
    const int UsBit = ColorBit(Us);
    const int WhiteType = Us == White ? Type : Type - BlackMoveTypeOffset;
    const int From = Move.FromSquare;
    const int To = Move.ToSquare;
    const int PawnStep = Us == White ? 8 : -8;

    // Castling: the right, then the full castling test (being in check fails the safe-path step).
    if (WhiteType == mtWhiteCastleKingside || WhiteType == mtWhiteCastleQueenside) {
        const int Entry = (Us == White ? 0 : 2) + (WhiteType == mtWhiteCastleQueenside ? 1 : 0);
        const uint8_t Right = uint8_t(1u << Entry);
        if ((fCastling & Right) == 0) return false;
        return Us == White ? CastlingAllowed<White>(Entry, SideSetup<White>())
                           : CastlingAllowed<Black>(Entry, SideSetup<Black>());
    }

    // The move must fit the position as it stands.
    switch (WhiteType) {
    case mtWhitePawnMove:
    case mtWhitePawnPromote:
        if (fSquare[From] != pcWhitePawn + UsBit || fSquare[To] != pcEmpty) return false;
        break;
    case mtWhiteDoublePawnMove:
        if (fSquare[From] != pcWhitePawn + UsBit || fSquare[To] != pcEmpty
            || fSquare[From + PawnStep] != pcEmpty)
            return false;
        break;
    case mtWhitePawnCapture:
    case mtWhitePawnPromoteCapture:
        if (fSquare[From] != pcWhitePawn + UsBit || fSquare[To] != Move.Captured) return false;
        break;
    case mtWhiteEnPassant:
        if (fEP_Square != To || fSquare[From] != pcWhitePawn + UsBit || fSquare[To] != pcEmpty
            || fSquare[To - PawnStep] != pcWhitePawn + ColorBit(Them))
            return false;
        break;
    case mtWhiteKnightMove:
    case mtWhiteBishopMove:
    case mtWhiteRookMove:
    case mtWhiteQueenMove:
        if (fSquare[From] != Move.Piece || fSquare[To] != pcEmpty) return false;
        break;
    case mtWhiteKnightCapture:
    case mtWhiteBishopCapture:
    case mtWhiteRookCapture:
    case mtWhiteQueenCapture:
        if (fSquare[From] != Move.Piece || fSquare[To] != Move.Captured) return false;
        break;
    case mtWhiteKingMove:
    case mtWhiteKingCapture:
        if (fSquare[From] != pcWhiteKing + UsBit || fSquare[To] != Move.Captured) return false;
        break;
    default:
        return false;
    }

    // Would the own king be safe? Worked on copies of the occupancy; the board is not touched.
    const TBitboard Occupancy = fAllWhitePieces | fAllBlackPieces;
    const int King = Us == White ? fWhiteKingSquare : fBlackKingSquare;
    const bool IsInCheck = fInCheck != 0;
    bool Legal = false;
    switch (WhiteType) {
    case mtWhiteKingMove:
    case mtWhiteKingCapture:
        // The king is judged by its destination only, with its origin vacated so that a checking
        // slider's line reaches past it; a piece being captured never attacks its own square.
        Legal = AttackersOf(Them, To, (Occupancy & ~Move.From64) | Move.To64, 0) == 0;
        break;
    case mtWhiteEnPassant: {
        const TBitboard CapturedBit = SquareBit(To - PawnStep);
        const TBitboard After = (Occupancy ^ Move.FromTo64) & ~CapturedBit;
        if (IsInCheck)
            Legal = !MoreThanOne(fInCheck) && AttackersOf(Them, King, After, CapturedBit) == 0;
        else
            Legal = SliderAttackersOf(Them, King, After) == 0;
        break;
    }
    case mtWhitePawnCapture:
    case mtWhitePawnPromoteCapture:
    case mtWhiteKnightCapture:
    case mtWhiteBishopCapture:
    case mtWhiteRookCapture:
    case mtWhiteQueenCapture: {
        // The destination stays occupied; only the origin empties.
        const TBitboard After = Occupancy & ~Move.From64;
        if (IsInCheck)
            Legal = !MoreThanOne(fInCheck) && AttackersOf(Them, King, After, Move.To64) == 0;
        else
            Legal = (SliderAttackersOf(Them, King, After) & ~Move.To64) == 0;
        break;
    }
    default: {
        const TBitboard After = Occupancy ^ Move.FromTo64;
        if (IsInCheck)
            Legal = !MoreThanOne(fInCheck) && AttackersOf(Them, King, After, 0) == 0;
        else
            Legal = SliderAttackersOf(Them, King, After) == 0;
        break;
    }
    }
    if (!Legal) return false;

    // A slider's path must be clear (a knight has no squares between).
    if (WhiteType >= mtWhiteKnightMove && WhiteType <= mtWhiteQueenCapture)
        return (Between[From][To] & Occupancy) == 0;
    return true;
}

// Direct checks only: a discovered check or a castling rook is not seen.
bool TChessBoard::GivesCheck(uint16_t AMove) const noexcept {
    if (AMove >= MoveTableSize) return false;
    const TMoveRecord& Move = MoveTable[AMove];
    const int Piece = Move.PromotedTo != pcEmpty ? Move.PromotedTo : Move.Piece;
    const int To = Move.ToSquare;
    const TBitboard Occupancy = (fAllWhitePieces | fAllBlackPieces) ^ Move.FromTo64;
    const TBitboard WhiteKing = fPieceBitboard[pcWhiteKing];
    const TBitboard BlackKing = fPieceBitboard[pcBlackKing];
    switch (Piece) {
    case pcWhitePawn:
        return (BlackPawnAttacks[fBlackKingSquare] & Move.To64) != 0;
    case pcBlackPawn:
        return (WhitePawnAttacks[fWhiteKingSquare] & Move.To64) != 0;
    case pcWhiteKnight:
        return (KnightAttacks[To] & BlackKing) != 0;
    case pcBlackKnight:
        return (KnightAttacks[To] & WhiteKing) != 0;
    case pcWhiteBishop:
        return (BishopAttacksOf(To, Occupancy) & BlackKing) != 0;
    case pcBlackBishop:
        return (BishopAttacksOf(To, Occupancy) & WhiteKing) != 0;
    case pcWhiteRook:
        return (RookAttacksOf(To, Occupancy) & BlackKing) != 0;
    case pcBlackRook:
        return (RookAttacksOf(To, Occupancy) & WhiteKing) != 0;
    case pcWhiteQueen:
        return ((BishopAttacksOf(To, Occupancy) | RookAttacksOf(To, Occupancy)) & BlackKing) != 0;
    case pcBlackQueen:
        return ((BishopAttacksOf(To, Occupancy) | RookAttacksOf(To, Occupancy)) & WhiteKing) != 0;
    default:
        return false;
    }
}

// The mover's sliders that see the enemy king through AThrough once the occupancy is AOccupancy.
TBitboard TChessBoard::SlidersThrough(
    int AColor, int AEnemyKing, int AThrough, TBitboard AOccupancy) const noexcept {
    const TBitboard Through = SquareBit(AThrough);
    if ((QueenRays[AEnemyKing] & Through) == 0) return 0;
    const int Bit = ColorBit(AColor);
    const TBitboard Queens = fPieceBitboard[pcWhiteQueen + Bit];
    if (RookRays[AEnemyKing] & Through)
        return RookAttacksOf(AEnemyKing, AOccupancy) & (fPieceBitboard[pcWhiteRook + Bit] | Queens);
    return BishopAttacksOf(AEnemyKing, AOccupancy) & (fPieceBitboard[pcWhiteBishop + Bit] | Queens);
}

int TChessBoard::CheckCount(uint16_t AMove) const noexcept {
    if (AMove >= MoveTableSize) return 0;
    const TMoveRecord& Move = MoveTable[AMove];
    switch (Move.MoveType) {
    case mtWhiteCastleKingside:
        return CastlingCheckCount(0, White, fBlackKingSquare);
    case mtWhiteCastleQueenside:
        return CastlingCheckCount(1, White, fBlackKingSquare);
    case mtBlackCastleKingside:
        return CastlingCheckCount(2, Black, fWhiteKingSquare);
    case mtBlackCastleQueenside:
        return CastlingCheckCount(3, Black, fWhiteKingSquare);
    case mtBlank:
        return 0;
    default:
        break;
    }
    const int Us = PieceColor(Move.Piece);
    const int EnemyKing = Us == White ? fBlackKingSquare : fWhiteKingSquare;
    TBitboard Occupancy = ((fAllWhitePieces | fAllBlackPieces) & ~Move.From64) | Move.To64;
    const bool EnPassant = Move.MoveType == mtWhiteEnPassant || Move.MoveType == mtBlackEnPassant;
    const int CapturedSquare = Move.ToSquare + (Us == White ? -8 : 8);
    if (EnPassant) Occupancy &= ~SquareBit(CapturedSquare);
    TBitboard Checkers = SlidersThrough(Us, EnemyKing, Move.FromSquare, Occupancy);
    if (EnPassant) Checkers |= SlidersThrough(Us, EnemyKing, CapturedSquare, Occupancy);
    // The moving piece still stands on its origin in the piece bitboards.
    Checkers &= ~Move.From64;
    return PopCount(Checkers) + (GivesCheck(AMove) ? 1 : 0);
}

// Checking sliders after a castling, the king's departure from a line included.
int TChessBoard::CastlingCheckCount(int AEntry, int AColor, int AEnemyKing) const noexcept {
    const TCastlingMove& Castle = CastlingMoves[AEntry];
    const TBitboard Origins = SquareBit(Castle.KingFrom) | SquareBit(Castle.RookFrom);
    const TBitboard Targets = SquareBit(Castle.KingTo) | SquareBit(Castle.RookTo);
    const TBitboard Occupancy = ((fAllWhitePieces | fAllBlackPieces) & ~Origins) | Targets;
    const int Bit = ColorBit(AColor);
    const TBitboard Queens = fPieceBitboard[pcWhiteQueen + Bit];
    const TBitboard Rooks = (fPieceBitboard[pcWhiteRook + Bit] & ~SquareBit(Castle.RookFrom))
        | SquareBit(Castle.RookTo);
    const TBitboard Checkers = ((Rooks | Queens) & RookAttacksOf(AEnemyKing, Occupancy))
        | ((fPieceBitboard[pcWhiteBishop + Bit] | Queens) & BishopAttacksOf(AEnemyKing, Occupancy));
    return PopCount(Checkers);
}

// Called after a move has been made: APiece now stands on ATo and belongs to the side opposite
// AColor.
TBitboard TChessBoard::GetInCheck(
    uint8_t AColor, uint8_t APiece, uint8_t AFrom, uint8_t ATo) const noexcept {
    return AColor == White ? CheckersAfterMove<Black>(AFrom, ATo, APiece)
                           : CheckersAfterMove<White>(AFrom, ATo, APiece);
}

bool TChessBoard::IsCheckmate() noexcept {
    if (fInCheck == 0) return false;
    TMoveList Evasions;
    GenerateEvadeCheck(Evasions);
    return Evasions.Count == 0;
}

bool TChessBoard::InCheckAndForced() const noexcept {
    if (fSideToMove == White) return InCheckWhiteAndForced();
    if (fSideToMove == Black) return InCheckBlackAndForced();
    return false;
}

bool TChessBoard::InCheckWhiteAndForced() const noexcept {
    return InCheckAndForcedOf<White>();
}

bool TChessBoard::InCheckBlackAndForced() const noexcept {
    return InCheckAndForcedOf<Black>();
}

bool TChessBoard::HasNonePawnMaterial(uint8_t AColor) const noexcept {
    if (AColor == White) return WhiteHasNonePawnMaterial();
    if (AColor == Black) return BlackHasNonePawnMaterial();
    return true;
}

// The pieces other than the king are not just the pawns.
bool TChessBoard::WhiteHasNonePawnMaterial() const noexcept {
    return (fAllWhitePieces & ~fPieceBitboard[pcWhiteKing]) != fPieceBitboard[pcWhitePawn];
}

bool TChessBoard::BlackHasNonePawnMaterial() const noexcept {
    return (fAllBlackPieces & ~fPieceBitboard[pcBlackKing]) != fPieceBitboard[pcBlackPawn];
}

// A white piece or an empty square is judged as a white pawn, anything black as a black pawn.
bool TChessBoard::IsPassedPawn(uint8_t ASquare) const noexcept {
    if ((fSquare[ASquare] & BlackPieceBit) == 0)
        return (WhitePassedPawnMask[ASquare] & fPieceBitboard[pcBlackPawn]) == 0;
    return (BlackPassedPawnMask[ASquare] & fPieceBitboard[pcWhitePawn]) == 0;
}

bool TChessBoard::IsPassedPawnMove(uint16_t AMove) const noexcept {
    if (AMove >= MoveTableSize) return false;
    const TMoveRecord& Move = MoveTable[AMove];
    if (Move.Piece == pcWhitePawn)
        return (WhitePassedPawnMask[Move.ToSquare] & fPieceBitboard[pcBlackPawn]) == 0;
    if (Move.Piece == pcBlackPawn)
        return (BlackPassedPawnMask[Move.ToSquare] & fPieceBitboard[pcWhitePawn]) == 0;
    return false;
}
