// Questions about a move or a position that need no move list: legality of an outside move,
// checks, checkmate, forced replies and small material and pawn-structure tests.
#include "chess/board.h"

#include "chess/attacks.h"
#include "chess/bits.h"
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
    const int bit = ColorBit(AEnemy);
    const TBitboard queens = fPieceBitboard[pcWhiteQueen + bit];
    const TBitboard diagonal = (fPieceBitboard[pcWhiteBishop + bit] | queens) & ~ARemoved;
    const TBitboard straight = (fPieceBitboard[pcWhiteRook + bit] | queens) & ~ARemoved;
    TBitboard result = (BishopAttacksOf(ASquare, AOccupancy) & diagonal)
        | (RookAttacksOf(ASquare, AOccupancy) & straight);
    result |= PawnAttackersFrom(AEnemy, ASquare) & fPieceBitboard[pcWhitePawn + bit] & ~ARemoved;
    result |= KnightAttacks[ASquare] & fPieceBitboard[pcWhiteKnight + bit] & ~ARemoved;
    result |= KingAttacks[ASquare] & fPieceBitboard[pcWhiteKing + bit];
    return result;
}

// Only the enemy bishops, rooks and queens that reach ASquare through AOccupancy.
TBitboard TChessBoard::SliderAttackersOf(
    int AEnemy, int ASquare, TBitboard AOccupancy) const noexcept {
    const int bit = ColorBit(AEnemy);
    const TBitboard queens = fPieceBitboard[pcWhiteQueen + bit];
    return (BishopAttacksOf(ASquare, AOccupancy) & (fPieceBitboard[pcWhiteBishop + bit] | queens))
        | (RookAttacksOf(ASquare, AOccupancy) & (fPieceBitboard[pcWhiteRook + bit] | queens));
}

bool TChessBoard::IsMoveLegal(uint16_t AIndex) const noexcept {
    if (AIndex == NoMove || AIndex >= MoveTableSize) return false;
    const TMoveRecord& move = MoveTable[AIndex];
    const int type = move.MoveType;
    if (type < mtWhitePawnMove || type > mtBlackCastleQueenside) return false;
    const int us = MoveTypeColor(type);
    if (us != fSideToMove) return false;
    const int them = us ^ 1;
    const int usBit = ColorBit(us);
    const int whiteType = us == White ? type : type - BlackMoveTypeOffset;
    const int from = move.FromSquare;
    const int to = move.ToSquare;
    const int pawnStep = us == White ? 8 : -8;

    // Castling: the right, then the full castling test (being in check fails the safe-path step).
    if (whiteType == mtWhiteCastleKingside || whiteType == mtWhiteCastleQueenside) {
        const int entry = (us == White ? 0 : 2) + (whiteType == mtWhiteCastleQueenside ? 1 : 0);
        const uint8_t right = uint8_t(1u << entry);
        if ((fCastling & right) == 0) return false;
        return us == White ? CastlingAllowed<White>(entry) : CastlingAllowed<Black>(entry);
    }

    // The move must fit the position as it stands.
    switch (whiteType) {
    case mtWhitePawnMove:
    case mtWhitePawnPromote:
        if (fSquare[from] != pcWhitePawn + usBit || fSquare[to] != pcEmpty) return false;
        break;
    case mtWhiteDoublePawnMove:
        if (fSquare[from] != pcWhitePawn + usBit || fSquare[to] != pcEmpty
            || fSquare[from + pawnStep] != pcEmpty)
            return false;
        break;
    case mtWhitePawnCapture:
    case mtWhitePawnPromoteCapture:
        if (fSquare[from] != pcWhitePawn + usBit || fSquare[to] != move.Captured) return false;
        break;
    case mtWhiteEnPassant:
        if (fEP_Square != to || fSquare[from] != pcWhitePawn + usBit || fSquare[to] != pcEmpty
            || fSquare[to - pawnStep] != pcWhitePawn + ColorBit(them))
            return false;
        break;
    case mtWhiteKnightMove:
    case mtWhiteBishopMove:
    case mtWhiteRookMove:
    case mtWhiteQueenMove:
        if (fSquare[from] != move.Piece || fSquare[to] != pcEmpty) return false;
        break;
    case mtWhiteKnightCapture:
    case mtWhiteBishopCapture:
    case mtWhiteRookCapture:
    case mtWhiteQueenCapture:
        if (fSquare[from] != move.Piece || fSquare[to] != move.Captured) return false;
        break;
    case mtWhiteKingMove:
    case mtWhiteKingCapture:
        if (fSquare[from] != pcWhiteKing + usBit || fSquare[to] != move.Captured) return false;
        break;
    default:
        return false;
    }

    // Would the own king be safe? Worked on copies of the occupancy; the board is not touched.
    const TBitboard occupancy = fAllWhitePieces | fAllBlackPieces;
    const int king = us == White ? fWhiteKingSquare : fBlackKingSquare;
    const bool inCheck = fInCheck != 0;
    bool legal = false;
    switch (whiteType) {
    case mtWhiteKingMove:
    case mtWhiteKingCapture:
        // The king is judged by its destination only, with its origin vacated so that a checking
        // slider's line reaches past it; a piece being captured never attacks its own square.
        legal = AttackersOf(them, to, (occupancy & ~move.From64) | move.To64, 0) == 0;
        break;
    case mtWhiteEnPassant: {
        const TBitboard captured = SquareBit(to - pawnStep);
        const TBitboard after = (occupancy ^ move.FromTo64) & ~captured;
        if (inCheck)
            legal = !MoreThanOne(fInCheck) && AttackersOf(them, king, after, captured) == 0;
        else
            legal = SliderAttackersOf(them, king, after) == 0;
        break;
    }
    case mtWhitePawnCapture:
    case mtWhitePawnPromoteCapture:
    case mtWhiteKnightCapture:
    case mtWhiteBishopCapture:
    case mtWhiteRookCapture:
    case mtWhiteQueenCapture: {
        // The destination stays occupied; only the origin empties.
        const TBitboard after = occupancy & ~move.From64;
        if (inCheck)
            legal = !MoreThanOne(fInCheck) && AttackersOf(them, king, after, move.To64) == 0;
        else
            legal = (SliderAttackersOf(them, king, after) & ~move.To64) == 0;
        break;
    }
    default: {
        const TBitboard after = occupancy ^ move.FromTo64;
        if (inCheck)
            legal = !MoreThanOne(fInCheck) && AttackersOf(them, king, after, 0) == 0;
        else
            legal = SliderAttackersOf(them, king, after) == 0;
        break;
    }
    }
    if (!legal) return false;

    // A slider's path must be clear (a knight has no squares between).
    if (whiteType >= mtWhiteKnightMove && whiteType <= mtWhiteQueenCapture)
        return (Between[from][to] & occupancy) == 0;
    return true;
}

// Direct checks only: a discovered check or a castling rook is not seen.
bool TChessBoard::GivesCheck(uint16_t AMove) const noexcept {
    if (AMove >= MoveTableSize) return false;
    const TMoveRecord& move = MoveTable[AMove];
    const int piece = move.PromotedTo != pcEmpty ? move.PromotedTo : move.Piece;
    const int to = move.ToSquare;
    const TBitboard occupancy = (fAllWhitePieces | fAllBlackPieces) ^ move.FromTo64;
    const TBitboard whiteKing = fPieceBitboard[pcWhiteKing];
    const TBitboard blackKing = fPieceBitboard[pcBlackKing];
    switch (piece) {
    case pcWhitePawn:
        return (BlackPawnAttacks[fBlackKingSquare] & move.To64) != 0;
    case pcBlackPawn:
        return (WhitePawnAttacks[fWhiteKingSquare] & move.To64) != 0;
    case pcWhiteKnight:
        return (KnightAttacks[to] & blackKing) != 0;
    case pcBlackKnight:
        return (KnightAttacks[to] & whiteKing) != 0;
    case pcWhiteBishop:
        return (BishopAttacksOf(to, occupancy) & blackKing) != 0;
    case pcBlackBishop:
        return (BishopAttacksOf(to, occupancy) & whiteKing) != 0;
    case pcWhiteRook:
        return (RookAttacksOf(to, occupancy) & blackKing) != 0;
    case pcBlackRook:
        return (RookAttacksOf(to, occupancy) & whiteKing) != 0;
    case pcWhiteQueen:
        return ((BishopAttacksOf(to, occupancy) | RookAttacksOf(to, occupancy)) & blackKing) != 0;
    case pcBlackQueen:
        return ((BishopAttacksOf(to, occupancy) | RookAttacksOf(to, occupancy)) & whiteKing) != 0;
    default:
        return false;
    }
}

// The mover's sliders that see the enemy king through AThrough once the occupancy is AOccupancy.
TBitboard TChessBoard::SlidersThrough(
    int AColor, int AEnemyKing, int AThrough, TBitboard AOccupancy) const noexcept {
    const TBitboard through = SquareBit(AThrough);
    if ((QueenRays[AEnemyKing] & through) == 0) return 0;
    const int bit = ColorBit(AColor);
    const TBitboard queens = fPieceBitboard[pcWhiteQueen + bit];
    if (RookRays[AEnemyKing] & through)
        return RookAttacksOf(AEnemyKing, AOccupancy) & (fPieceBitboard[pcWhiteRook + bit] | queens);
    return BishopAttacksOf(AEnemyKing, AOccupancy) & (fPieceBitboard[pcWhiteBishop + bit] | queens);
}

int TChessBoard::CheckCount(uint16_t AMove) const noexcept {
    if (AMove >= MoveTableSize) return 0;
    const TMoveRecord& move = MoveTable[AMove];
    switch (move.MoveType) {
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
    const int us = PieceColor(move.Piece);
    const int enemyKing = us == White ? fBlackKingSquare : fWhiteKingSquare;
    TBitboard occupancy = ((fAllWhitePieces | fAllBlackPieces) & ~move.From64) | move.To64;
    const bool enPassant = move.MoveType == mtWhiteEnPassant || move.MoveType == mtBlackEnPassant;
    const int capturedSquare = move.ToSquare + (us == White ? -8 : 8);
    if (enPassant) occupancy &= ~SquareBit(capturedSquare);
    TBitboard checkers = SlidersThrough(us, enemyKing, move.FromSquare, occupancy);
    if (enPassant) checkers |= SlidersThrough(us, enemyKing, capturedSquare, occupancy);
    // The moving piece still stands on its origin in the piece bitboards.
    checkers &= ~move.From64;
    return PopCount(checkers) + (GivesCheck(AMove) ? 1 : 0);
}

// Checking sliders after a castling, the king's departure from a line included.
int TChessBoard::CastlingCheckCount(int AEntry, int AColor, int AEnemyKing) const noexcept {
    const TCastlingMove& castle = CastlingMoves[AEntry];
    const TBitboard origins = SquareBit(castle.KingFrom) | SquareBit(castle.RookFrom);
    const TBitboard targets = SquareBit(castle.KingTo) | SquareBit(castle.RookTo);
    const TBitboard occupancy = ((fAllWhitePieces | fAllBlackPieces) & ~origins) | targets;
    const int bit = ColorBit(AColor);
    const TBitboard queens = fPieceBitboard[pcWhiteQueen + bit];
    const TBitboard rooks = (fPieceBitboard[pcWhiteRook + bit] & ~SquareBit(castle.RookFrom))
        | SquareBit(castle.RookTo);
    const TBitboard checkers = ((rooks | queens) & RookAttacksOf(AEnemyKing, occupancy))
        | ((fPieceBitboard[pcWhiteBishop + bit] | queens) & BishopAttacksOf(AEnemyKing, occupancy));
    return PopCount(checkers);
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
    TMoveList evasions;
    GenerateEvadeCheck(evasions);
    return evasions.Count == 0;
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
bool TChessBoard::IsPassedPawn(uint8_t s) const noexcept {
    if ((fSquare[s] & BlackPieceBit) == 0)
        return (WhitePassedPawnMask[s] & fPieceBitboard[pcBlackPawn]) == 0;
    return (BlackPassedPawnMask[s] & fPieceBitboard[pcWhitePawn]) == 0;
}

bool TChessBoard::IsPassedPawnMove(uint16_t AMove) const noexcept {
    if (AMove >= MoveTableSize) return false;
    const TMoveRecord& move = MoveTable[AMove];
    if (move.Piece == pcWhitePawn)
        return (WhitePassedPawnMask[move.ToSquare] & fPieceBitboard[pcBlackPawn]) == 0;
    if (move.Piece == pcBlackPawn)
        return (BlackPassedPawnMask[move.ToSquare] & fPieceBitboard[pcWhitePawn]) == 0;
    return false;
}
