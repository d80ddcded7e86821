// The per-ply working record of a search thread and its staged move picker.
#pragma once

#include <cstdint>

#include "chess/movelist.h"
#include "chess/types.h"
#include "search/searchtypes.h"

class TChessBoard;
class TChessHistory;

// Stages of the picker. The values matter: the reduction of a move tests the stage by range.
enum TGenerateMoveState : uint8_t {
    gmsNone = 0,
    gmsCheckHashMove = 1,
    gmsCheckHashMovePlayed = 2,
    gmsCheckGoodCaptures = 3,
    gmsCheckKiller1 = 4,
    gmsCheckKiller2 = 5,
    gmsCheckKiller2Played = 6,
    gmsCheckQuietMoves = 7,
    gmsHashMove = 8,
    gmsHashMovePlayed = 9,
    gmsGoodCaptures = 10,
    gmsKiller1 = 11,
    gmsKiller2 = 12,
    gmsCounterMove = 13,
    gmsCounterMovePlayed = 14,
    gmsQuietMoves = 15,
    gmsBadCaptures = 16,
    gmsInitializedQuiescentPlusInCheck = 17, // never entered
    gmsInitializeQuietChecks = 18,
    gmsGoodQuietChecks = 19,
    gmsInitializeQuiescentInCheck = 20,
    gmsInitializeQuiescent = 21,
    gmsQuiescentGoodCaptures = 22,
    gmsInitializeQuiesExt = 23, // 23..26 never entered
    gmsQuiesExtGoodCaptures = 24,
    gmsQuiesExtForcedChecks = 25,
    gmsQuiesExtBadCaptures = 26,
};
static_assert(gmsHashMove == 8 && gmsCounterMove == 13 && gmsCounterMovePlayed == 14);
static_assert(gmsBadCaptures == 16 && gmsQuiescentGoodCaptures == 22);

constexpr int MaxPly = 256;

class TChessPlyData {
public:
    TChessPlyData(uint8_t AIndex, TChessBoard* ABoard, TChessHistory* AHistory, bool AMainThread);
    TChessPlyData(const TChessPlyData&) = delete;
    TChessPlyData& operator=(const TChessPlyData&) = delete;

    // The next move of this node, or 0 when there is none; the search sets GenerateMoveState
    // to a starting stage first (gmsCheckHashMove, gmsHashMove, gmsInitializeQuietChecks,
    // gmsInitializeQuiescentInCheck or gmsInitializeQuiescent).
    [[nodiscard]] uint16_t GetNextMove() noexcept;

    void ClearKillers() noexcept;
    void UpdateKiller(uint16_t ANewKiller) noexcept;
    void UpdateCheckKiller(uint16_t ANewKiller) noexcept;
    void SetMovePlayed(uint16_t AMove) noexcept;
    // Makes this node's line MovePlayed followed by the line of the next ply.
    void UpdatePV() noexcept;

    // Depth decrement for AMove, just made on the board: 1 normal, 0 extended, more reduced.
    [[nodiscard]] int32_t GetReduction(TNodeType ANodeType, uint16_t AMove, uint8_t AMovesPlayed,
        uint8_t ADepth, bool AInCheck) const noexcept;

    // Self-check from the stage set by the caller: true when the picker returns every legal move
    // of the position exactly once and nothing else.
    [[nodiscard]] bool IsMoveGenerationValid() noexcept;

    uint8_t ply;
    TMoveList goodCaptureMoveList;
    TMoveList badCaptureMoveList;
    TMoveList movesPlayed;
    TMoveList testMoveList;
    TMoveList quietMoveList;
    TUnmakeMove UnmakeMove;
    uint16_t MovePlayed = 0;
    uint16_t HashMove = 0;
    uint16_t CheckKiller1 = 0;
    uint16_t CheckKiller2 = 0;
    uint16_t Killer1 = 0;
    uint16_t Killer2 = 0;
    uint16_t CounterMove = 0;
    uint8_t pvLength = 0;
    uint16_t SkipMove = 0;
    uint16_t pv[MaxPly] = {};
    TChessBoard* Board;
    TChessHistory* History;
    TGenerateMoveState GenerateMoveState = gmsNone;
    TChessPlyData* Next = nullptr;
    TChessPlyData* Previous = nullptr;
    int16_t StaticScore = 0;
    int8_t Reduction = 1;

private:
    // A single move (hash move, killer, counter-move) is returned only when it is set, not the
    // skip move and legal here.
    [[nodiscard]] bool IsOffered(uint16_t AMove) const noexcept;
    // Splits goodCaptureMoveList into exchange winners (kept, scored by victim and attacker)
    // and losers (moved to badCaptureMoveList).
    void SplitCaptures() noexcept;
    void GenerateEvasions() noexcept;
};
