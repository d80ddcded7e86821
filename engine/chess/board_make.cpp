// Making and taking back moves and null moves, game moves, and the draw tests.
#include <cassert>

#include "chess/attacks.h"
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/board_traits.h"
#include "chess/keys.h"
#include "chess/movetable.h"

namespace {

// White's move type for a move type of either colour.
constexpr int WhiteType(int AMoveType, int AColor) noexcept {
    return AMoveType - AColor * BlackMoveTypeOffset;
}

// The king and rook squares of a castling move type of either colour.
const TCastlingMove& CastlingMoveOf(int AMoveType, int AColor) noexcept {
    return CastlingMoves[AColor * 2 + (WhiteType(AMoveType, AColor) == mtWhiteCastleQueenside)];
}

} // namespace

// Pieces of colour C have just moved a piece from AFrom to ATo (APiece now stands there, or for
// castling the rook stands there); the checkers of the other king are the piece uncovered through
// AFrom, if any, and the piece on ATo, if it attacks the king.
template <int C>
TBitboard TChessBoard::CheckersAfterMove(int AFrom, int ATo, int APiece) const noexcept {
    const int King = C == White ? fBlackKingSquare : fWhiteKingSquare;
    const TBitboard Occupied = fAllWhitePieces | fAllBlackPieces;
    const TBitboard Queens = fPieceBitboard[MakePiece(C, pkQueen)];
    TBitboard Checkers = 0;

    // At most one piece can be uncovered through one square: the first one on the line beyond.
    TBitboard Candidates = OrthogonalBeyond[King][AFrom];
    if (Candidates)
        Candidates &= fPieceBitboard[MakePiece(C, pkRook)] | Queens;
    else
        Candidates
            = DiagonalBeyond[King][AFrom] & (fPieceBitboard[MakePiece(C, pkBishop)] | Queens);
    for (; Candidates; Candidates &= Candidates - 1) {
        const int Square = BitScanForward(Candidates);
        if (!(Between[King][Square] & Occupied)) {
            Checkers = SquareBit(Square);
            break;
        }
    }

    const TBitboard To = SquareBit(ATo);
    switch (PieceKind(APiece)) {
    case pkPawn:
        if (TColorTraits<C>::PawnSourcesOf(King) & To) Checkers |= To;
        break;
    case pkKnight:
        if (KnightAttacks[King] & To) Checkers |= To;
        break;
    case pkBishop:
        if ((BishopRays[King] & To) && !(Between[King][ATo] & Occupied)) Checkers |= To;
        break;
    case pkRook:
        if ((RookRays[King] & To) && !(Between[King][ATo] & Occupied)) Checkers |= To;
        break;
    case pkQueen:
        if ((QueenRays[King] & To) && !(Between[King][ATo] & Occupied)) Checkers |= To;
        break;
    default:
        break;
    }
    return Checkers;
}

template TBitboard TChessBoard::CheckersAfterMove<White>(int, int, int) const noexcept;
template TBitboard TChessBoard::CheckersAfterMove<Black>(int, int, int) const noexcept;

// Castling and its take-back: the king and the castling rook of colour AColor go from AKingFrom
// and ARookFrom to AKingTo and ARookTo. They may land on each other's squares (or stay), so both
// squares are cleared first, then set.
void TChessBoard::MoveCastlingPieces(
    int AColor, int AKingFrom, int ARookFrom, int AKingTo, int ARookTo) noexcept {
    const int King = MakePiece(AColor, pkKing);
    const int Rook = MakePiece(AColor, pkRook);
    TBitboard& Own = AColor == White ? fAllWhitePieces : fAllBlackPieces;
    fSquare[AKingFrom] = pcEmpty;
    fSquare[ARookFrom] = pcEmpty;
    fPieceBitboard[King] = SquareBit(AKingTo);
    fPieceBitboard[Rook] = (fPieceBitboard[Rook] & ~SquareBit(ARookFrom)) | SquareBit(ARookTo);
    Own = (Own & ~(SquareBit(AKingFrom) | SquareBit(ARookFrom))) | SquareBit(AKingTo)
        | SquareBit(ARookTo);
    fSquare[AKingTo] = uint8_t(King);
    fSquare[ARookTo] = uint8_t(Rook);
    if (AColor == White)
        fWhiteKingSquare = uint8_t(AKingTo);
    else
        fBlackKingSquare = uint8_t(AKingTo);
}

// What every move, the null move included, does first: the undo record keeps the state that
// making the move changes, the en passant square goes and the other side is to move.
void TChessBoard::StartMove(uint16_t AMoveIndex, TUnmakeMove& AUnmakeMove) noexcept {
    AUnmakeMove.Index = AMoveIndex;
    AUnmakeMove.MoveCount50 = fMoveCount50;
    AUnmakeMove.EP_Square = fEP_Square;
    AUnmakeMove.Castling = fCastling;
    AUnmakeMove.MiddleGame = fMiddleGame;
    AUnmakeMove.EndGame = fEndgame;
    AUnmakeMove.Hash = fHash;
    AUnmakeMove.InCheck = fInCheck;
    if (fEP_Square) {
        fHash ^= EnPassantKeys[FileOf(fEP_Square)];
        fEP_Square = 0;
    }
    fSideToMove ^= 1;
}

void TChessBoard::MakeMove(uint16_t AMoveIndex, TUnmakeMove& AUnmakeMove) noexcept {
    const TMoveRecord& Record = MoveTable[AMoveIndex];
    StartMove(AMoveIndex, AUnmakeMove);
    const uint8_t OldRights = fCastling;
    fCastling &= Record.CastlingMask;
    fHash ^= Record.HashDelta ^ CastlingKeys[OldRights ^ fCastling];
    fMiddleGame += Record.MiddlegameScoreDelta;
    fEndgame += Record.EndgameScoreDelta;

    const int From = Record.FromSquare;
    const int To = Record.ToSquare;
    const int Type = Record.MoveType;
    const int C = Type >= mtBlackPawnMove ? Black : White;
    TBitboard& Own = C == White ? fAllWhitePieces : fAllBlackPieces;
    TBitboard& Enemy = C == White ? fAllBlackPieces : fAllWhitePieces;
    // The checkers after a piece of the mover went from AFrom to ATo (see CheckersAfterMove).
    const auto FindChecks = [&](int AFrom, int ATo, int APiece) {
        fInCheck = C == White ? CheckersAfterMove<White>(AFrom, ATo, APiece)
                              : CheckersAfterMove<Black>(AFrom, ATo, APiece);
    };
    // The mover's APiece goes from the origin to the destination.
    const auto MovePiece = [&](int APiece) {
        fPieceBitboard[APiece] ^= Record.FromTo64;
        Own ^= Record.FromTo64;
        fSquare[From] = pcEmpty;
        fSquare[To] = uint8_t(APiece);
    };
    // The captured piece leaves ASquare (the destination, or beside it for en passant).
    const auto TakeCaptured = [&](TBitboard ASquare) {
        fPieceBitboard[Record.Captured] ^= ASquare;
        Enemy ^= ASquare;
    };
    const auto ChangeStage = [&] {
        AUnmakeMove.GameStage = fGameStage;
        fGameStage = uint8_t(fGameStage + Record.StageDelta);
    };

    switch (WhiteType(Type, C)) {
    case mtWhitePawnMove:
    case mtWhiteDoublePawnMove: {
        const int Pawn = Record.Piece;
        MovePiece(Pawn);
        if (WhiteType(Type, C) == mtWhiteDoublePawnMove
            && (EnPassantCapturers[C ^ 1][FileOf(To)] & fPieceBitboard[Pawn ^ BlackPieceBit])) {
            fEP_Square = uint8_t((From + To) / 2);
            fHash ^= EnPassantKeys[FileOf(To)];
        }
        FindChecks(From, To, Pawn);
        fMoveCount50 = 0;
        break;
    }
    case mtWhitePawnCapture:
    case mtWhiteKnightCapture:
    case mtWhiteBishopCapture:
    case mtWhiteRookCapture:
    case mtWhiteQueenCapture: {
        const int Piece = Record.Piece;
        MovePiece(Piece);
        TakeCaptured(Record.To64);
        ChangeStage();
        FindChecks(From, To, Piece);
        fMoveCount50 = 0;
        break;
    }
    case mtWhitePawnPromote:
    case mtWhitePawnPromoteCapture: {
        fPieceBitboard[Record.Piece] ^= Record.From64;
        Own ^= Record.FromTo64;
        fPieceBitboard[Record.PromotedTo] ^= Record.To64;
        if (Record.Captured) TakeCaptured(Record.To64);
        fSquare[From] = pcEmpty;
        fSquare[To] = Record.PromotedTo;
        ChangeStage();
        FindChecks(From, To, Record.PromotedTo);
        fMoveCount50 = 0;
        break;
    }
    case mtWhiteEnPassant: {
        const int CapturedSquare = C == White ? To - 8 : To + 8;
        MovePiece(Record.Piece);
        TakeCaptured(SquareBit(CapturedSquare));
        fSquare[CapturedSquare] = pcEmpty;
        // Two pawns leave their squares at once: the checks are found from scratch.
        fInCheck = ComputeCheckers(C ^ 1);
        fMoveCount50 = 0;
        break;
    }
    case mtWhiteKnightMove:
    case mtWhiteBishopMove:
    case mtWhiteRookMove:
    case mtWhiteQueenMove: {
        const int Piece = Record.Piece;
        MovePiece(Piece);
        FindChecks(From, To, Piece);
        ++fMoveCount50;
        break;
    }
    case mtWhiteKingMove:
    case mtWhiteKingCapture: {
        MovePiece(Record.Piece);
        if (Record.Captured) {
            TakeCaptured(Record.To64);
            ChangeStage();
            fMoveCount50 = 0;
        } else {
            ++fMoveCount50;
        }
        if (C == White)
            fWhiteKingSquare = uint8_t(To);
        else
            fBlackKingSquare = uint8_t(To);
        // A king gives no check itself; it can only uncover one.
        FindChecks(From, To, pcEmpty);
        break;
    }
    case mtWhiteCastleKingside:
    case mtWhiteCastleQueenside: {
        assert(InstalledCastlingSetup().Serves(fCastlingSetup, OldRights));
        const TCastlingMove& Castle = CastlingMoveOf(Type, C);
        const int Rook = MakePiece(C, pkRook);
        MoveCastlingPieces(C, Castle.KingFrom, Castle.RookFrom, Castle.KingTo, Castle.RookTo);
        fMiddleGame += Castle.MiddlegameScoreDelta;
        fEndgame += Castle.EndgameScoreDelta;
        FindChecks(Castle.KingFrom, Castle.RookTo, Rook);
        ++fMoveCount50;
        break;
    }
    default:
        break;
    }

    PushDrawKey();
}

void TChessBoard::UnMakeMove(const TUnmakeMove& AUnmakeMove) noexcept {
    const TMoveRecord& Record = MoveTable[AUnmakeMove.Index];
    fSideToMove ^= 1;
    fMoveCount50 = AUnmakeMove.MoveCount50;
    fCastling = AUnmakeMove.Castling;
    fEP_Square = AUnmakeMove.EP_Square;
    fMiddleGame = AUnmakeMove.MiddleGame;
    fEndgame = AUnmakeMove.EndGame;
    fInCheck = AUnmakeMove.InCheck;
    fHash = AUnmakeMove.Hash;

    const int From = Record.FromSquare;
    const int To = Record.ToSquare;
    const int Type = Record.MoveType;
    const int C = Type >= mtBlackPawnMove ? Black : White;
    TBitboard& Own = C == White ? fAllWhitePieces : fAllBlackPieces;
    TBitboard& Enemy = C == White ? fAllBlackPieces : fAllWhitePieces;
    // The moved piece goes back to the origin, leaving AOnTo on the destination.
    const auto MovePieceBack = [&](uint8_t AOnTo) {
        fPieceBitboard[Record.Piece] ^= Record.FromTo64;
        Own ^= Record.FromTo64;
        fSquare[From] = Record.Piece;
        fSquare[To] = AOnTo;
    };
    // The captured piece comes back to ASquare.
    const auto RestoreCaptured = [&](TBitboard ASquare) {
        fPieceBitboard[Record.Captured] ^= ASquare;
        Enemy ^= ASquare;
    };

    switch (WhiteType(Type, C)) {
    case mtWhitePawnMove:
    case mtWhiteDoublePawnMove:
    case mtWhiteKnightMove:
    case mtWhiteBishopMove:
    case mtWhiteRookMove:
    case mtWhiteQueenMove:
        MovePieceBack(pcEmpty);
        break;
    case mtWhitePawnCapture:
    case mtWhiteKnightCapture:
    case mtWhiteBishopCapture:
    case mtWhiteRookCapture:
    case mtWhiteQueenCapture:
        MovePieceBack(Record.Captured);
        RestoreCaptured(Record.To64);
        fGameStage = AUnmakeMove.GameStage;
        break;
    case mtWhitePawnPromote:
    case mtWhitePawnPromoteCapture:
        fPieceBitboard[Record.Piece] ^= Record.From64;
        Own ^= Record.FromTo64;
        fPieceBitboard[Record.PromotedTo] ^= Record.To64;
        if (Record.Captured) RestoreCaptured(Record.To64);
        fSquare[From] = Record.Piece;
        fSquare[To] = Record.Captured;
        fGameStage = AUnmakeMove.GameStage;
        break;
    case mtWhiteEnPassant: {
        const int CapturedSquare = C == White ? To - 8 : To + 8;
        MovePieceBack(pcEmpty);
        RestoreCaptured(SquareBit(CapturedSquare));
        fSquare[CapturedSquare] = Record.Captured;
        break;
    }
    case mtWhiteKingMove:
    case mtWhiteKingCapture:
        MovePieceBack(Record.Captured);
        if (Record.Captured) {
            RestoreCaptured(Record.To64);
            fGameStage = AUnmakeMove.GameStage;
        }
        if (C == White)
            fWhiteKingSquare = uint8_t(From);
        else
            fBlackKingSquare = uint8_t(From);
        break;
    case mtWhiteCastleKingside:
    case mtWhiteCastleQueenside: {
        const TCastlingMove& Castle = CastlingMoveOf(Type, C);
        MoveCastlingPieces(C, Castle.KingTo, Castle.RookTo, Castle.KingFrom, Castle.RookFrom);
        break;
    }
    default:
        break;
    }

    --fDrawStackCount;
}

void TChessBoard::MakeNullMove(TUnmakeMove& AUnmakeMove) noexcept {
    StartMove(NullMove, AUnmakeMove);
    fHash ^= SideKey;
    PushDrawKey();
    ++fMoveCount50;
}

void TChessBoard::UnMakeNullMove(const TUnmakeMove& AUnmakeMove) noexcept {
    fMoveCount50 = AUnmakeMove.MoveCount50;
    fEP_Square = AUnmakeMove.EP_Square;
    fHash = AUnmakeMove.Hash;
    fSideToMove ^= 1;
    --fDrawStackCount;
}

void TChessBoard::MakeGameMove(uint16_t AMoveIndex) noexcept {
    MakeMove(AMoveIndex, fUnmakeMove);
}

bool TChessBoard::IsRepetitionDraw() noexcept {
    if (fMoveCount50 < 4) return false;
    if (fMoveCount50 >= 100) {
        if (!fInCheck) return true;
        // Mate on the hundredth ply is no draw.
        TMoveList Evasions;
        GenerateEvadeCheck(Evasions);
        return Evasions.Count > 0;
    }
    // Only the same side to move can repeat, so every second ply back is compared, within the
    // reversible plies (the position exactly a clock's length back is not compared).
    const uint32_t Stored = fDrawStackCount;
    for (uint32_t Back = 4; Back < Stored && Back < fMoveCount50; Back += 2) {
        if (fDrawStack[(Stored - 1 - Back) & (DrawStackSize - 1)] == fHash) return true;
    }
    return false;
}
