// The board: one position in square and bitboard form, with everything the search reads at every
// node (key, evaluation sums, checkers, castling geometry, draw stack) kept incrementally.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chess/movelist.h"
#include "chess/types.h"

// Moves made since the position was set up are kept in a circular store of this size. The
// repetition test never looks further back than the half-move clock, which ends the game at 100,
// so a ring of 256 keys keeps every position it can compare, however long the game.
constexpr int DrawStackSize = 256;

// The start position as read by a new board and by "position startpos".
inline constexpr const char* StartPositionFEN
    = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct TSideSetup;

class TChessBoard {
public:
    // With ASetFEN the board holds the start position (which also resets the global castling
    // data to the standard setup); without it the board is empty, White to move, no rights.
    explicit TChessBoard(bool ASetFEN = false);
    ~TChessBoard();
    // A copy takes the position and its draw stack, like Copy.
    TChessBoard(const TChessBoard& ABoard);
    TChessBoard& operator=(const TChessBoard& ABoard);

    // ---- State and FEN (board.cpp) ----
    void Copy(const TChessBoard& ABoard) noexcept;
    void SetFEN(const std::string& AValue);
    [[nodiscard]] std::string GetFEN() const;
    // Place the FEN, or the key as an unsigned decimal number, on the engine's clipboard.
    void CopyFEN() const noexcept;
    void CopyHash() const noexcept;
    void Flip();
    [[nodiscard]] bool Integrity() const;

    [[nodiscard]] uint8_t GetSquare(int ASquare) const noexcept { return fSquare[ASquare]; }
    [[nodiscard]] TBitboard GetPieceBitboard(int APiece) const noexcept {
        return fPieceBitboard[APiece];
    }
    [[nodiscard]] uint8_t GetEP_Square() const noexcept { return fEP_Square; }

    [[nodiscard]] uint8_t SideToMove() const noexcept { return fSideToMove; }
    [[nodiscard]] uint8_t WhiteKingSquare() const noexcept { return fWhiteKingSquare; }
    [[nodiscard]] uint8_t BlackKingSquare() const noexcept { return fBlackKingSquare; }
    [[nodiscard]] TBitboard AllWhitePieces() const noexcept { return fAllWhitePieces; }
    [[nodiscard]] TBitboard AllBlackPieces() const noexcept { return fAllBlackPieces; }
    [[nodiscard]] uint8_t EP_Square() const noexcept { return fEP_Square; }
    [[nodiscard]] uint64_t Hash() const noexcept { return fHash; }
    [[nodiscard]] uint8_t Castling() const noexcept { return fCastling; }
    [[nodiscard]] TChessCastlingSetup CastlingSetup() const noexcept { return fCastlingSetup; }
    [[nodiscard]] TBitboard InCheck() const noexcept { return fInCheck; }
    [[nodiscard]] uint8_t MoveCount50() const noexcept { return fMoveCount50; }
    [[nodiscard]] int32_t MiddleGameValue() const noexcept { return fMiddleGame; }
    [[nodiscard]] int32_t EndgameValue() const noexcept { return fEndgame; }
    [[nodiscard]] uint8_t GameStage() const noexcept { return fGameStage; }
    [[nodiscard]] uint8_t Square(int ASquare) const noexcept { return fSquare[ASquare]; }
    [[nodiscard]] TBitboard Bitboard(int APiece) const noexcept { return fPieceBitboard[APiece]; }
    [[nodiscard]] std::string FEN() const { return GetFEN(); }
    [[nodiscard]] uint32_t DrawStackCount() const noexcept { return fDrawStackCount; }

    // Static evaluation from the side to move's point of view, from the incremental sums.
    [[nodiscard]] int32_t Evaluation() const noexcept;
    // Stage and evaluation recomputed from the squares (for the consistency check).
    [[nodiscard]] uint8_t GetGameStage() const noexcept;
    [[nodiscard]] int32_t GetEvaluation() const noexcept;
    // The key recomputed from scratch.
    [[nodiscard]] uint64_t GetHash() const noexcept;

    // Move index for the current position from squares (APromotedTo: piece code, 0 = none) or
    // from a UCI move string; 0 when there is no such move. No legality test is made.
    [[nodiscard]] uint16_t GetMove(int AFromSquare, int AToSquare, int APromotedTo) const noexcept;
    [[nodiscard]] uint16_t GetMove(const std::string& AMoveString) const noexcept;

    // ---- Make and unmake (board_make.cpp) ----
    void MakeMove(uint16_t AMoveIndex, TUnmakeMove& AUnmakeMove) noexcept;
    void UnMakeMove(const TUnmakeMove& AUnmakeMove) noexcept;
    void MakeNullMove(TUnmakeMove& AUnmakeMove) noexcept;
    void UnMakeNullMove(const TUnmakeMove& AUnmakeMove) noexcept;
    // A move of the game: made with the board's own undo record, never taken back.
    void MakeGameMove(uint16_t AMoveIndex) noexcept;
    // Draw by repetition (one earlier occurrence within the reversible plies) or fifty moves.
    [[nodiscard]] bool IsRepetitionDraw() noexcept;

    // ---- Move generation (board_movegen.cpp, board_evasions.cpp) ----
    // Every list holds legal moves only, in a fixed order. In check all three give the evasions.
    void GenerateMoves(TMoveList& AMoveList) noexcept;
    void GenerateCaptures(TMoveList& AMoveList) noexcept;
    void GenerateQuietMoves(TMoveList& AMoveList) noexcept;
    void GenerateEvadeCheck(TMoveList& AMoveList) noexcept;
    // Moves that give no check: not generated, the list is left as it is.
    void GenerateNotChecks(TMoveList& AMoveList) noexcept;

    void GenerateWhiteMoves(TMoveList& AMoveList) noexcept;
    void GenerateBlackMoves(TMoveList& AMoveList) noexcept;
    void GenerateWhiteCaptures(TMoveList& AMoveList) noexcept;
    void GenerateBlackCaptures(TMoveList& AMoveList) noexcept;
    void GenerateWhiteQuietMoves(TMoveList& AMoveList) noexcept;
    void GenerateBlackQuietMoves(TMoveList& AMoveList) noexcept;
    void GenerateWhiteEvadeCheckMoves(TMoveList& AMoveList) noexcept;
    void GenerateBlackEvadeCheckMoves(TMoveList& AMoveList) noexcept;
    void GenerateWhiteNotChecks(TMoveList& AMoveList) noexcept;
    void GenerateBlackNotChecks(TMoveList& AMoveList) noexcept;

    // Leaf count of the legal-move tree below this position; the moves of the last ply are
    // counted, not made. APly picks the scratch lists and undo records (0 .. MaxPerftPly - 1).
    static constexpr int MaxPerftPly = 20;
    [[nodiscard]] uint64_t PerftCount(
        int APly, int ADepth, TMoveList* AMoveLists, TUnmakeMove* AUnmakeMoves) noexcept;
    // The number of legal moves, as GenerateMoves would list them, counted without a list.
    [[nodiscard]] int CountMoves() noexcept;

    // ======================================================================================
    // Check detection, legality, exchange evaluation and check-giving generators.
    // (Declared and built in board_legality.cpp, board_see.cpp and board_checks.cpp.)
    // ---- begin: legality, checks and exchange ----
    // Whether a move index from outside this position (a hash move, a killer, a move of the
    // "position" command) is legal here. Any 16-bit value may be passed; the board is not changed.
    [[nodiscard]] bool IsMoveLegal(uint16_t AIndex) const noexcept;
    // Direct check by the moved (or promoted) piece; discovered checks and castling rooks are not
    // seen.
    [[nodiscard]] bool GivesCheck(uint16_t AMove) const noexcept;
    // The number of pieces that will give check after the move, discovered checks included.
    [[nodiscard]] int CheckCount(uint16_t AMove) const noexcept;
    // After a move has been made: the pieces checking the king of AColor, given the piece now on
    // ATo and the square it came from.
    [[nodiscard]] TBitboard GetInCheck(
        uint8_t AColor, uint8_t APiece, uint8_t AFrom, uint8_t ATo) const noexcept;
    // In check with no evasion; a stalemate is not a checkmate.
    [[nodiscard]] bool IsCheckmate() noexcept;
    // The side to move, in check, has at most one evasion (a promotion counts once). Only for a
    // side in check.
    [[nodiscard]] bool InCheckAndForced() const noexcept;
    [[nodiscard]] bool InCheckWhiteAndForced() const noexcept;
    [[nodiscard]] bool InCheckBlackAndForced() const noexcept;
    // The colour has a knight, bishop, rook or queen; any colour value but 0 and 1 gives true.
    [[nodiscard]] bool HasNonePawnMaterial(uint8_t AColor) const noexcept;
    [[nodiscard]] bool WhiteHasNonePawnMaterial() const noexcept;
    [[nodiscard]] bool BlackHasNonePawnMaterial() const noexcept;
    // No enemy pawn ahead on the square's file or the neighbouring files; the colour is taken from
    // the piece on the square (an empty square counts as White).
    [[nodiscard]] bool IsPassedPawn(uint8_t ASquare) const noexcept;
    [[nodiscard]] bool IsPassedPawnMove(uint16_t AMove) const noexcept;

    // Static exchange evaluation of a move not yet made: its value, or whether the value reaches
    // AThreshold; SEE_PostMove asks the same after the move has been made.
    [[nodiscard]] int SEE(uint16_t AMoveIndex) const noexcept;
    [[nodiscard]] bool SEE(uint16_t AMoveIndex, int AThreshold) const noexcept;
    [[nodiscard]] bool SEE_PostMove(uint16_t AMoveIndex, int AThreshold) const noexcept;

    // Legal checking moves for a side not in check: quiet ones only (no capture, no promotion), or
    // all of them. Castling and en passant are never produced.
    void GenerateQuietChecks(TMoveList& AMoveList) const noexcept;
    void GenerateChecks(TMoveList& AMoveList) const noexcept;
    void GenerateWhiteQuietChecks(TMoveList& AMoveList) const noexcept;
    void GenerateBlackQuietChecks(TMoveList& AMoveList) const noexcept;
    void GenerateWhiteChecks(TMoveList& AMoveList) const noexcept;
    void GenerateBlackChecks(TMoveList& AMoveList) const noexcept;
    // ---- end: legality, checks and exchange ----
    // ======================================================================================

private:
    // Internal helpers of the state code.
    void Clear() noexcept;
    void AddPiece(int APiece, int ASquare) noexcept;
    void SetCastling(const std::string& AText);
    [[nodiscard]] bool ReadPlacement(const std::string& AField);
    // Reads a trimmed FEN; false, with the board left half-read, for a malformed placement or,
    // when ACheckPlayable, a position that is not playable.
    [[nodiscard]] bool ReadFEN(const std::string& AText, bool ACheckPlayable);
    // Whether the engine can play from the position read: one king a side, no pawn on the first
    // or last rank, and no more pieces than promotions allow.
    [[nodiscard]] bool IsPlayable() const noexcept;
    // The pieces of the other colour that attack the king of AColor, from scratch.
    [[nodiscard]] TBitboard ComputeCheckers(int AColor) const noexcept;
    void PushDrawKey() noexcept {
        fDrawStack[fDrawStackCount & (DrawStackSize - 1)] = fHash;
        ++fDrawStackCount;
    }

    // Attack maps (own pieces' squares included; sliders stop on the first occupied square).
    [[nodiscard]] TBitboard GetWhiteAttacks(TBitboard AOccupancy) const noexcept;
    [[nodiscard]] TBitboard GetBlackAttacks(TBitboard AOccupancy) const noexcept;
    template <int C> [[nodiscard]] TBitboard GetAttacksBy(TBitboard AOccupancy) const noexcept;

    // The generator bodies, one per colour: they write the moves (or only count them) and
    // return how many there are.
    template <int C, int Mode> int GenerateT(uint16_t* AOut) noexcept;
    // The evasion generator writes or counts through the emitter it is given (TMoveEmitter).
    template <int C, class TEmitter> int GenerateEvasionsT(TEmitter AEmit) const noexcept;
    template <int C> [[nodiscard]] int CountEvasions() const noexcept;
    template <int Mode> void GenerateOrEvade(TMoveList& AMoveList) noexcept;
    // The own and enemy pieces and the king square the generators of colour C start from
    // (defined with the generators' colour traits).
    template <int C> [[nodiscard]] TSideSetup SideSetup() const noexcept;
    // Whether a piece of colour C attacks ASquare, for an occupancy.
    template <int C>
    [[nodiscard]] bool IsAttackedBy(int ASquare, TBitboard AOccupancy) const noexcept;
    // The checkers of the king of the colour opposite C after C moved APiece from AFrom to ATo.
    template <int C>
    [[nodiscard]] TBitboard CheckersAfterMove(int AFrom, int ATo, int APiece) const noexcept;
    void StartMove(uint16_t AMoveIndex, TUnmakeMove& AUnmakeMove) noexcept;
    void MoveCastlingPieces(
        int AColor, int AKingFrom, int ARookFrom, int AKingTo, int ARookTo) noexcept;

    uint8_t fSquare[64] = {};
    TBitboard fPieceBitboard[15] = {};
    TBitboard fAllWhitePieces = 0;
    TBitboard fAllBlackPieces = 0;
    uint8_t fSideToMove = White;
    uint8_t fWhiteKingSquare = 0;
    uint8_t fBlackKingSquare = 0;
    uint8_t fEP_Square = 0;
    uint8_t fCastling = 0;
    uint64_t fHash = 0;
    // Scratch move lists owned by the board (freed with it); copies do not take them.
    std::vector<std::unique_ptr<TMoveList>> fMoveListStack;
    uint8_t fGameStage = 0;
    int32_t fMiddleGame = 0;
    int32_t fEndgame = 0;
    TChessCastlingSetup fCastlingSetup {};
    TBitboard fInCheck = 0;
    uint8_t fMoveCount50 = 0;
    uint64_t fDrawStack[DrawStackSize] = {};
    uint32_t fDrawStackCount = 0;
    TUnmakeMove fUnmakeMove {};

    // ---- begin: legality, checks and exchange (private) ----
    // Enemy pieces of colour AEnemy attacking ASquare through AOccupancy; pieces on ARemoved
    // (a piece being captured) do not count.
    [[nodiscard]] TBitboard AttackersOf(
        int AEnemy, int ASquare, TBitboard AOccupancy, TBitboard ARemoved) const noexcept;
    [[nodiscard]] TBitboard SliderAttackersOf(
        int AEnemy, int ASquare, TBitboard AOccupancy) const noexcept;
    // The full castling test of CastlingMoves entry AEntry of colour C, rights aside; the
    // generators and the legality test share it.
    template <int C>
    [[nodiscard]] bool CastlingAllowed(int AEntry, const TSideSetup& ASide) const noexcept;
    [[nodiscard]] TBitboard SlidersThrough(
        int AColor, int AEnemyKing, int AThrough, TBitboard AOccupancy) const noexcept;
    [[nodiscard]] int CastlingCheckCount(int AEntry, int AColor, int AEnemyKing) const noexcept;
    template <int C> [[nodiscard]] bool InCheckAndForcedOf() const noexcept;
    template <int C, bool AWithCaptures> void GenerateChecksOf(TMoveList& AMoveList) const noexcept;
    void FillExchangeAttackers(
        TBitboard* AAttackers, int AColor, int ATarget, TBitboard AMask) const noexcept;
    // ---- end: legality, checks and exchange (private) ----
};
