// Small shared encodings: squares, pieces, colours, castling rights, moves and the undo record.
#pragma once

#include <cstdint>
#include <string>

// A square is rank * 8 + file: a1 = 0, h1 = 7, a8 = 56, h8 = 63.
using TSquare = uint8_t;
using TBitboard = uint64_t;

// Piece codes: White 1..6 (pawn, knight, bishop, rook, queen, king), Black the same + 8.
enum : uint8_t {
    pcEmpty = 0,
    pcWhitePawn = 1,
    pcWhiteKnight = 2,
    pcWhiteBishop = 3,
    pcWhiteRook = 4,
    pcWhiteQueen = 5,
    pcWhiteKing = 6,
    pcBlackPawn = 9,
    pcBlackKnight = 10,
    pcBlackBishop = 11,
    pcBlackRook = 12,
    pcBlackQueen = 13,
    pcBlackKing = 14,
};

// Piece kinds (code & 7).
enum : uint8_t {
    pkNone = 0,
    pkPawn = 1,
    pkKnight = 2,
    pkBishop = 3,
    pkRook = 4,
    pkQueen = 5,
    pkKing = 6,
};

constexpr uint8_t BlackPieceBit = 8;

// Colours: the side to move and every AColor argument.
enum : uint8_t {
    White = 0,
    Black = 1,
};

// Castling rights, one bit each.
enum : uint8_t {
    crWhiteKingside = 1,
    crWhiteQueenside = 2,
    crBlackKingside = 4,
    crBlackQueenside = 8,
    crAll = 15,
};

// Fixed move indexes; every other move is an index into the move table.
enum : uint16_t {
    NoMove = 0,
    NullMove = 1,
    WhiteCastleKingsideMove = 2,
    WhiteCastleQueensideMove = 3,
    BlackCastleKingsideMove = 4,
    BlackCastleQueensideMove = 5,
};

[[nodiscard]] constexpr int FileOf(int ASquare) noexcept {
    return ASquare & 7;
}
[[nodiscard]] constexpr int RankOf(int ASquare) noexcept {
    return ASquare >> 3;
}
[[nodiscard]] constexpr int MakeSquare(int AFile, int ARank) noexcept {
    return ARank * 8 + AFile;
}
[[nodiscard]] constexpr int PieceKind(int APiece) noexcept {
    return APiece & 7;
}
[[nodiscard]] constexpr int PieceColor(int APiece) noexcept {
    return (APiece & BlackPieceBit) >> 3;
}
[[nodiscard]] constexpr int ColorBit(int AColor) noexcept {
    return AColor * BlackPieceBit;
}
[[nodiscard]] constexpr int MakePiece(int AColor, int AKind) noexcept {
    return AKind | ColorBit(AColor);
}

// "e4" style name of a square.
[[nodiscard]] inline std::string SquareName(int ASquare) {
    return std::string {char('a' + FileOf(ASquare)), char('1' + RankOf(ASquare))};
}

// Files of the kings and castling rooks; one setup for both colours.
struct TChessCastlingSetup {
    uint8_t KingFile = 4;
    uint8_t QueensideRookFile = 0;
    uint8_t KingsideRookFile = 7;

    // Any setup but king e-file, rooks a- and h-files counts as Chess960, even an impossible one.
    [[nodiscard]] constexpr bool Chess960() const noexcept {
        return KingFile != 4 || QueensideRookFile != 0 || KingsideRookFile != 7;
    }
    constexpr bool operator==(const TChessCastlingSetup&) const = default;
};

enum TChessMoveType : uint8_t {
    mtBlank = 0,
    mtNullMove = 1,
    mtWhitePawnMove = 2,
    mtWhiteDoublePawnMove = 3,
    mtWhitePawnCapture = 4,
    mtWhitePawnPromote = 5,
    mtWhitePawnPromoteCapture = 6,
    mtWhiteEnPassant = 7,
    mtWhiteKnightMove = 8,
    mtWhiteKnightCapture = 9,
    mtWhiteBishopMove = 10,
    mtWhiteBishopCapture = 11,
    mtWhiteRookMove = 12,
    mtWhiteRookCapture = 13,
    mtWhiteQueenMove = 14,
    mtWhiteQueenCapture = 15,
    mtWhiteKingMove = 16,
    mtWhiteKingCapture = 17,
    mtWhiteCastleKingside = 18,
    mtWhiteCastleQueenside = 19,
    mtBlackPawnMove = 20,
    mtBlackDoublePawnMove = 21,
    mtBlackPawnCapture = 22,
    mtBlackPawnPromote = 23,
    mtBlackPawnPromoteCapture = 24,
    mtBlackEnPassant = 25,
    mtBlackKnightMove = 26,
    mtBlackKnightCapture = 27,
    mtBlackBishopMove = 28,
    mtBlackBishopCapture = 29,
    mtBlackRookMove = 30,
    mtBlackRookCapture = 31,
    mtBlackQueenMove = 32,
    mtBlackQueenCapture = 33,
    mtBlackKingMove = 34,
    mtBlackKingCapture = 35,
    mtBlackCastleKingside = 36,
    mtBlackCastleQueenside = 37,
};

// The black value of every kind is the white value + 18.
constexpr int BlackMoveTypeOffset = 18;
static_assert(mtBlackPawnMove == mtWhitePawnMove + BlackMoveTypeOffset);
static_assert(mtBlackCastleQueenside == mtWhiteCastleQueenside + BlackMoveTypeOffset);

// What making a move destroys, so that it can be taken back exactly.
class TUnmakeMove {
public:
    int32_t Index = 0;
    uint8_t EP_Square = 0;
    uint8_t MoveCount50 = 0;
    uint8_t Castling = 0;
    uint64_t Hash = 0;
    uint64_t InCheck = 0;
    int32_t MiddleGame = 0;
    int32_t EndGame = 0;
    uint8_t GameStage = 0;
};

// Material weight of each piece kind in the middle-game/end-game blend; the start position is 24.
inline constexpr uint8_t StageWeight[8] = {0, 0, 1, 1, 2, 4, 0, 0};
constexpr int MaxGameStage = 24;

// Exchange values by piece code (the evaluation does not use them).
inline constexpr int16_t PieceValue[16]
    = {0, 100, 300, 300, 500, 900, 2000, 0, 0, 100, 300, 300, 500, 900, 2000, 0};
