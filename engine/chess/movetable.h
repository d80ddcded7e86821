// The table of every move that can occur on a chessboard. A move is its 16-bit index into
// MoveTable: 0 no move, 1 the null move, 2..5 the four castles, then every pawn, knight, king,
// rook, bishop and queen move with each possible captured piece and promotion. Making a move only
// reads its record. Built once by InitMoveTable() (from InitChessTables, after the keys);
// afterwards only the castling records (2..5), CastlingMoves and the CastlingMask fields change,
// when a position with another castling setup is set up, so no position may be set up while a
// search reads the table.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "chess/types.h"

constexpr int MoveTableSize = 45358;

// A move's UCI text held inside its record (at most five letters), so that a record fits one
// cache line. Reads like the std::string it converts to.
struct TMoveName {
    char Text[6] = {};

    TMoveName& operator=(std::string_view AText) noexcept;
    [[nodiscard]] bool empty() const noexcept { return Text[0] == 0; }
    [[nodiscard]] const char* c_str() const noexcept { return Text; }
    operator std::string() const { return Text; }
    operator std::string_view() const noexcept { return Text; }
    friend std::string operator+(const std::string& ALeft, const TMoveName& ARight) {
        return ALeft + ARight.Text;
    }
    friend std::string operator+(const TMoveName& ALeft, const char* ARight) {
        return std::string(ALeft.Text) + ARight;
    }
    friend bool operator==(const TMoveName& ALeft, std::string_view ARight) noexcept {
        return std::string_view(ALeft.Text) == ARight;
    }
    friend std::ostream& operator<<(std::ostream& AStream, const TMoveName& AName) {
        return AStream << AName.Text;
    }
};

// One cache line per record, the fields making a move reads first.
struct alignas(64) TMoveRecord {
    uint16_t Index = 0; // never filled, never read
    TChessMoveType MoveType = mtBlank;
    uint8_t FromSquare = 0;
    uint8_t ToSquare = 0;
    uint8_t Piece = 0;
    uint8_t Captured = 0; // for en passant the captured pawn
    uint8_t PromotedTo = 0; // piece code with colour
    uint64_t FromTo64 = 0;
    uint64_t To64 = 0;
    uint64_t From64 = 0;
    // Key change of the pieces moved, captured and promoted plus the side key; castling-right
    // and en-passant keys are applied by make-move itself.
    uint64_t HashDelta = 0;
    uint8_t CastlingMask = 0; // rights that survive the move
    uint16_t mvvLVA = 0;
    int16_t MiddlegameScoreDelta = 0;
    int16_t EndgameScoreDelta = 0;
    int16_t StageDelta = 0;
    TMoveName uciString;

    // "0000" when both squares are 0, else from, to and a lower-case promotion letter.
    [[nodiscard]] std::string AsString() const;
};
static_assert(sizeof(TMoveRecord) == 64);

struct TCastlingMove {
    // Must be empty: every square from the lowest to the highest of king-from, king-to, rook-from
    // and rook-to, except king-from and rook-from.
    uint64_t EmptySquares = 0;
    // Must not be attacked: king-from to king-to, both included.
    uint64_t SafeSquares = 0;
    uint8_t KingFrom = 0;
    uint8_t KingTo = 0;
    uint8_t RookFrom = 0;
    uint8_t RookTo = 0;
    uint64_t RookFromTo64 = 0;
    uint64_t KingFromTo64 = 0;
    uint8_t CastlingMask = 0;
    int16_t MiddlegameScoreDelta = 0;
    int16_t EndgameScoreDelta = 0;
};

// Sized to MoveTableSize by InitMoveTable(); MoveTable.size() is the number of records.
extern std::vector<TMoveRecord> MoveTable;
extern TCastlingMove CastlingMoves[4];

// Lookup arrays: the index of a move from its parts, 0 where no such move exists. Castling is
// not here: it is always indexes 2..5.
extern uint16_t WhitePawnMoveIndex[64]; // [to]
extern uint16_t BlackPawnMoveIndex[64];
extern uint16_t WhiteDoublePawnMoveIndex[64]; // [to]
extern uint16_t BlackDoublePawnMoveIndex[64];
extern uint16_t WhiteKnightMoveIndex[64][64]; // [from][to], quiet moves
extern uint16_t WhiteBishopMoveIndex[64][64];
extern uint16_t WhiteRookMoveIndex[64][64];
extern uint16_t WhiteQueenMoveIndex[64][64];
extern uint16_t WhiteKingMoveIndex[64][64];
extern uint16_t BlackKnightMoveIndex[64][64];
extern uint16_t BlackBishopMoveIndex[64][64];
extern uint16_t BlackRookMoveIndex[64][64];
extern uint16_t BlackQueenMoveIndex[64][64];
extern uint16_t BlackKingMoveIndex[64][64];
// [from][to][captured piece code]; both colours (the captured piece's colour tells the mover's).
extern uint16_t PawnCaptureIndex[64][64][16];
extern uint16_t KnightCaptureIndex[64][64][16];
extern uint16_t BishopCaptureIndex[64][64][16];
extern uint16_t RookCaptureIndex[64][64][16];
extern uint16_t QueenCaptureIndex[64][64][16];
extern uint16_t KingCaptureIndex[64][64][16];
// [to][promotion piece code], both colours.
extern uint16_t PawnPromoteIndex[64][16];
// [from][to][captured piece code][promotion piece code], both colours.
extern uint16_t PawnPromoteCaptureIndex[64][64][16][16];
// [from file][to file]
extern uint16_t WhiteEnPassantIndex[8][8];
extern uint16_t BlackEnPassantIndex[8][8];

// Rebuilds CastlingMoves and records 2..5 (key change, mask, move string) for a castling setup
// given as file letters "A".."H" (either case). Standard setups write castling as e1g1; any other
// setup as king-takes-own-rook (b1a1). Throws std::invalid_argument for another letter.
void BuildCastlingMoves(char AQueensideRookFile, char AKingFile, char AKingsideRookFile);
void BuildCastlingMoves(const TChessCastlingSetup& ASetup);

// Recomputes the CastlingMask of every ordinary record for a setup given as files 0..7: a move
// leaving or landing on a king's or castling rook's home square removes the matching rights,
// whichever piece makes it. Throws std::invalid_argument for a file outside 0..7.
void UpdateCastlingMasks(int AQueensideRookFile, int AKingFile, int AKingsideRookFile);
void UpdateCastlingMasks(const TChessCastlingSetup& ASetup);

// The setups the castling part of the table was last built for: CastlingMoves with records 2..5
// (BuildCastlingMoves) and the CastlingMask fields (UpdateCastlingMasks).
struct TInstalledCastlingSetup {
    TChessCastlingSetup Moves;
    TChessCastlingSetup Masks;

    // Both parts describe ASetup.
    [[nodiscard]] bool Holds(const TChessCastlingSetup& ASetup) const noexcept {
        return Moves == ASetup && Masks == ASetup;
    }

    // Both parts agree with ASetup wherever the rights ARights read it: the king's file while any
    // right is held, a wing's rook file while a right of that wing is held. Only then may a board
    // of that setup holding those rights castle. (A position read back from its FEN with one wing's
    // rights gone cannot name that wing's rook file, so its setup may differ there, harmlessly.)
    [[nodiscard]] bool Serves(const TChessCastlingSetup& ASetup, uint8_t ARights) const noexcept {
        const auto Agrees = [&](const TChessCastlingSetup& AInstalled) {
            if (ARights == 0) return true;
            if (AInstalled.KingFile != ASetup.KingFile) return false;
            if ((ARights & (crWhiteKingside | crBlackKingside))
                && AInstalled.KingsideRookFile != ASetup.KingsideRookFile)
                return false;
            return !(ARights & (crWhiteQueenside | crBlackQueenside))
                || AInstalled.QueensideRookFile == ASetup.QueensideRookFile;
        };
        return Agrees(Moves) && Agrees(Masks);
    }
};
[[nodiscard]] const TInstalledCastlingSetup& InstalledCastlingSetup() noexcept;

// The UCI text of a move in the game's notation. In Chess960 notation a castle is written king
// takes own rook (e1h1) whatever the setup; otherwise the record's own text, which already is
// king-takes-rook for any setup but the standard one. Never rewrites the shared records.
[[nodiscard]] std::string MoveText(uint16_t AMove, bool AChess960);

// Builds the table and every lookup array for the standard setup; called once from
// InitChessTables() after the key tables.
void InitMoveTable();
