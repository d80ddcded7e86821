#include "search/plydata.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/board.h"
#include "chess/movetable.h"
#include "search/history.h"
#include "search/lmr.h"

namespace {

[[nodiscard]] bool IsQuiet(uint16_t AMove) noexcept {
    const TMoveRecord& record = MoveTable[AMove];
    return record.Captured == 0 && record.PromotedTo == 0;
}

// The counter-move is reduced at most this much; a losing capture always this much.
constexpr int32_t CounterMoveMaxReduction = 2;
constexpr int32_t BadCaptureReduction = 2;

} // namespace

TChessPlyData::TChessPlyData(
    uint8_t AIndex, TChessBoard* ABoard, TChessHistory* AHistory, bool /*AMainThread*/)
    : ply(AIndex)
    , Board(ABoard)
    , History(AHistory) { }

void TChessPlyData::ClearKillers() noexcept {
    Killer1 = 0;
    Killer2 = 0;
    CheckKiller1 = 0;
    CheckKiller2 = 0;
}

void TChessPlyData::UpdateKiller(uint16_t NewKiller) noexcept {
    if (NewKiller == Killer1) return;
    Killer2 = Killer1;
    Killer1 = NewKiller;
}

void TChessPlyData::UpdateCheckKiller(uint16_t NewKiller) noexcept {
    if (NewKiller == CheckKiller1) return;
    CheckKiller2 = CheckKiller1;
    CheckKiller1 = NewKiller;
}

void TChessPlyData::SetMovePlayed(uint16_t AMove) noexcept {
    MovePlayed = AMove;
    movesPlayed.Add(AMove);
}

void TChessPlyData::UpdatePV() noexcept {
    pv[ply] = MovePlayed;
    if (Next != nullptr && Next->pvLength > ply) {
        pvLength = Next->pvLength;
        std::copy(Next->pv + ply + 1, Next->pv + pvLength, pv + ply + 1);
    } else {
        pvLength = ply;
    }
}

bool TChessPlyData::IsOffered(uint16_t AMove) const noexcept {
    return AMove != 0 && AMove != SkipMove && Board->IsMoveLegal(AMove);
}

void TChessPlyData::SplitCaptures() noexcept {
    badCaptureMoveList.Clear();
    for (int i = goodCaptureMoveList.Count - 1; i >= 0; --i) {
        const uint16_t move = goodCaptureMoveList.Move[i];
        if (Board->SEE(move, 0)) {
            goodCaptureMoveList.Value[i] = MoveTable[move].mvvLVA;
        } else {
            badCaptureMoveList.Add(move);
            goodCaptureMoveList.Delete(i);
        }
    }
}

void TChessPlyData::GenerateEvasions() noexcept {
    goodCaptureMoveList.Clear();
    Board->GenerateEvadeCheck(goodCaptureMoveList);
    quietMoveList.GetQuiet(goodCaptureMoveList);
    SplitCaptures();
}

uint16_t TChessPlyData::GetNextMove() noexcept {
    for (;;) {
        switch (GenerateMoveState) {
        // In check: hash move, good capturing evasions, check killers, quiet evasions, then the
        // losing captures.
        case gmsCheckHashMove:
            movesPlayed.Clear();
            GenerateMoveState = gmsCheckHashMovePlayed;
            if (IsOffered(HashMove)) return HashMove;
            break;
        case gmsInitializeQuiescentInCheck:
            movesPlayed.Clear();
            [[fallthrough]];
        case gmsCheckHashMovePlayed:
            GenerateEvasions();
            GenerateMoveState = gmsCheckGoodCaptures;
            break;
        case gmsCheckGoodCaptures:
            while (goodCaptureMoveList.Count > 0) {
                const uint16_t move = goodCaptureMoveList.GetBestMove();
                if (move != HashMove && move != SkipMove) return move;
            }
            GenerateMoveState = gmsCheckKiller1;
            break;
        // Killers come from quiet cutoffs; a non-quiet one would also come out of the capture
        // lists, so only quiet killers are offered, and a second killer equal to the first is
        // not offered again (UpdateKiller never makes them equal, but the fields are open).
        case gmsCheckKiller1:
            GenerateMoveState = gmsCheckKiller2;
            if (CheckKiller1 != HashMove && IsQuiet(CheckKiller1) && IsOffered(CheckKiller1))
                return CheckKiller1;
            break;
        case gmsCheckKiller2:
            GenerateMoveState = gmsCheckKiller2Played;
            if (CheckKiller2 != HashMove && CheckKiller2 != CheckKiller1 && IsQuiet(CheckKiller2)
                && IsOffered(CheckKiller2))
                return CheckKiller2;
            break;
        case gmsCheckKiller2Played:
            for (int i = 0; i < quietMoveList.Count; ++i)
                quietMoveList.Value[i] = History->InCheckMoveScore(quietMoveList.Move[i]);
            GenerateMoveState = gmsCheckQuietMoves;
            break;
        case gmsCheckQuietMoves:
            while (quietMoveList.Count > 0) {
                const uint16_t move = quietMoveList.GetBestMove();
                if (move != HashMove && move != CheckKiller1 && move != CheckKiller2
                    && move != SkipMove)
                    return move;
            }
            GenerateMoveState = gmsBadCaptures;
            break;

        // Not in check: hash move, winning captures, killers, counter-move, quiet moves by
        // history, then the losing captures.
        case gmsHashMove:
            movesPlayed.Clear();
            GenerateMoveState = gmsHashMovePlayed;
            if (IsOffered(HashMove)) return HashMove;
            break;
        case gmsHashMovePlayed:
            goodCaptureMoveList.Clear();
            Board->GenerateCaptures(goodCaptureMoveList);
            SplitCaptures();
            GenerateMoveState = gmsGoodCaptures;
            break;
        case gmsGoodCaptures:
            while (goodCaptureMoveList.Count > 0) {
                const uint16_t move = goodCaptureMoveList.GetBestMove();
                if (move != HashMove && move != SkipMove) return move;
            }
            GenerateMoveState = gmsKiller1;
            break;
        case gmsKiller1:
            GenerateMoveState = gmsKiller2;
            if (Killer1 != HashMove && IsQuiet(Killer1) && IsOffered(Killer1)) return Killer1;
            break;
        case gmsKiller2:
            GenerateMoveState = gmsCounterMove;
            if (Killer2 != HashMove && Killer2 != Killer1 && IsQuiet(Killer2) && IsOffered(Killer2))
                return Killer2;
            break;
        case gmsCounterMove:
            GenerateMoveState = gmsCounterMovePlayed;
            if (CounterMove != HashMove && CounterMove != Killer1 && CounterMove != Killer2
                && IsQuiet(CounterMove) && IsOffered(CounterMove))
                return CounterMove;
            break;
        case gmsCounterMovePlayed: {
            quietMoveList.Clear();
            Board->GenerateQuietMoves(quietMoveList);
            const uint16_t previous = Previous != nullptr ? Previous->MovePlayed : 0;
            for (int i = 0; i < quietMoveList.Count; ++i)
                quietMoveList.Value[i] = History->MoveScore(quietMoveList.Move[i], previous);
            GenerateMoveState = gmsQuietMoves;
            break;
        }
        case gmsQuietMoves:
            while (quietMoveList.Count > 0) {
                const uint16_t move = quietMoveList.GetBestMove();
                if (move != HashMove && move != Killer1 && move != Killer2 && move != CounterMove
                    && move != SkipMove)
                    return move;
            }
            GenerateMoveState = gmsBadCaptures;
            break;
        case gmsBadCaptures:
            // Last in, first out: the order in which the generator produced them.
            while (badCaptureMoveList.Count > 0) {
                const uint16_t move = badCaptureMoveList.Move[--badCaptureMoveList.Count];
                if (move != HashMove && move != SkipMove) return move;
            }
            return 0;

        // Quiescence: captures that do not lose material, then (first quiescence ply) quiet
        // checks that do not lose material.
        case gmsInitializeQuietChecks:
            quietMoveList.Clear();
            Board->GenerateQuietChecks(quietMoveList);
            for (int i = quietMoveList.Count - 1; i >= 0; --i) {
                const uint16_t move = quietMoveList.Move[i];
                if (Board->SEE(move, 0))
                    quietMoveList.Value[i] = History->MoveScore(move);
                else
                    quietMoveList.Delete(i);
            }
            GenerateMoveState = gmsGoodQuietChecks;
            break;
        case gmsGoodQuietChecks:
            while (quietMoveList.Count > 0) {
                const uint16_t move = quietMoveList.GetBestMove();
                if (move != SkipMove) return move;
            }
            return 0;
        case gmsInitializeQuiescent:
            movesPlayed.Clear();
            goodCaptureMoveList.Clear();
            Board->GenerateCaptures(goodCaptureMoveList);
            for (int i = goodCaptureMoveList.Count - 1; i >= 0; --i) {
                const uint16_t move = goodCaptureMoveList.Move[i];
                if (Board->SEE(move, 0))
                    goodCaptureMoveList.Value[i] = MoveTable[move].mvvLVA;
                else
                    goodCaptureMoveList.Delete(i);
            }
            GenerateMoveState = gmsQuiescentGoodCaptures;
            break;
        case gmsQuiescentGoodCaptures:
            while (goodCaptureMoveList.Count > 0) {
                const uint16_t move = goodCaptureMoveList.GetBestMove();
                if (move != SkipMove) return move;
            }
            return 0;

        default:
            // gmsNone and the reserved stages hand out nothing.
            return 0;
        }
    }
}

int32_t TChessPlyData::GetReduction(TNodeType ANodeType, uint16_t AMove, uint8_t AMovesPlayed,
    uint8_t ADepth, bool AInCheck) const noexcept {
    const TMoveRecord& record = MoveTable[AMove];
    // A check that does not lose material is extended, unless the defender has only pawns left.
    if (AInCheck)
        return Board->HasNonePawnMaterial(Board->SideToMove()) && Board->SEE_PostMove(AMove, 0) ? 0
                                                                                                : 1;
    // So is a safe push of a passed pawn.
    if (PieceKind(record.Piece) == pkPawn) {
        const bool white = PieceColor(Board->Square(record.ToSquare)) == White;
        const TBitboard front
            = white ? WhitePassedPawnMask[record.ToSquare] : BlackPassedPawnMask[record.ToSquare];
        const TBitboard enemyPawns = Board->Bitboard(white ? pcBlackPawn : pcWhitePawn);
        if ((front & enemyPawns) == 0 && Board->SEE_PostMove(AMove, 0)) return 0;
    }
    if (record.Captured != 0) return GenerateMoveState == gmsBadCaptures ? BadCaptureReduction : 1;
    if (AMovesPlayed == 1) return 1;
    // The hash move, good captures and killers are searched at full depth.
    if (GenerateMoveState >= gmsHashMove && GenerateMoveState <= gmsCounterMove) return 1;

    int32_t r = LateMoveReduction(ANodeType, ADepth, AMovesPlayed);
    if (GenerateMoveState == gmsCounterMovePlayed) r = std::min(r, CounterMoveMaxReduction);
    // Only a fully saturated history moves the reduction, by one ply either way.
    const int32_t history
        = std::clamp(History->History[TChessHistory::PieceSquare(AMove)], -HistoryMax, HistoryMax);
    r -= history / HistoryMax;
    r = std::min(r, int32_t(ADepth) - 1);
    return std::max(r, int32_t(1));
}

bool TChessPlyData::IsMoveGenerationValid() noexcept {
    testMoveList.Clear();
    Board->GenerateMoves(testMoveList);
    for (uint16_t move = GetNextMove(); move != 0; move = GetNextMove()) {
        const int32_t position = testMoveList.IndexOf(move);
        if (position < 0) return false;
        testMoveList.Delete(position);
    }
    return testMoveList.Count == 0;
}
