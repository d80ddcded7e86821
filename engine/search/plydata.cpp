/*
 * Each ply record holds the move lists of one node and hands its moves out one at a time through a
 * staged picker. GetNextMove advances GenerateMoveState and generates captures, evasions, quiet
 * moves or quiet checks only when their stage is reached; in the generated lists it skips the hash
 * move, killers, counter-move and SkipMove, since their own stages had the chance to return them.
 * Captures are split by a static exchange test, so winners come early and losers last.
 * GetReduction reads the stage the picker has moved on to, so it must be called for a move before
 * the next GetNextMove. UpdatePV builds the line from the Next record, and movesPlayed collects
 * the moves tried at the node for the history update made at a cutoff.
 */
#include "search/plydata.h"

#include <algorithm>

#include "chess/attacks.h"
#include "chess/board.h"
#include "chess/movetable.h"
#include "search/history.h"
#include "search/lmr.h"

namespace {

// Quiet means the move's table record shows neither a captured piece nor a promotion.
[[nodiscard]] bool IsQuiet(uint16_t AMove) noexcept {
    const TMoveRecord& Record = MoveTable[AMove];
    return Record.Captured == 0 && Record.PromotedTo == 0;
}

// The counter-move is reduced at most this much; a losing capture always this much.
constexpr int32_t CounterMoveMaxReduction = 2;
// Reductions here are plies taken off the remaining depth, where 1 is the ordinary step of a
// full-depth search.
constexpr int32_t BadCaptureReduction = 2;

} // namespace

// Board and History belong to the owning search and are shared by all its ply records; ply is both
// the record's distance from the root and its offset into pv.
TChessPlyData::TChessPlyData(
    uint8_t AIndex, TChessBoard* ABoard, TChessHistory* AHistory, bool /*AMainThread*/)
    : ply(AIndex)
    , Board(ABoard)
    , History(AHistory) { }

// Zero means no killer: IsOffered never passes a zero move, so the picker simply steps over
// cleared slots.
void TChessPlyData::ClearKillers() noexcept {
    Killer1 = 0;
    Killer2 = 0;
    CheckKiller1 = 0;
    CheckKiller2 = 0;
}

// Two slots, most recent first. With (A, B), a cutoff by C gives (C, A), a cutoff by B gives (B,
// A), and a cutoff by A leaves (A, B) unchanged, so this path never makes the two slots equal.
void TChessPlyData::UpdateKiller(uint16_t ANewKiller) noexcept {
    if (ANewKiller == Killer1) return;
    Killer2 = Killer1;
    Killer1 = ANewKiller;
}

// Same scheme for the killers used by the in-check stages; the normal stages read only Killer1 and
// Killer2.
void TChessPlyData::UpdateCheckKiller(uint16_t ANewKiller) noexcept {
    if (ANewKiller == CheckKiller1) return;
    CheckKiller2 = CheckKiller1;
    CheckKiller1 = ANewKiller;
}

// MovePlayed is what UpdatePV and the next ply read. movesPlayed holds the moves tried so far at
// the node, in order, and goes to the history update at a cutoff. The picker's starting stages
// clear it, but gmsInitializeQuietChecks does not, so quiet checks are appended after the
// quiescent captures.
void TChessPlyData::SetMovePlayed(uint16_t AMove) noexcept {
    MovePlayed = AMove;
    movesPlayed.Add(AMove);
}

// pv is indexed by absolute ply and pvLength is one past the last entry. With ply 3 and
// Next->pvLength 7, this stores the move at pv[3], copies the child's pv[4..6] and sets pvLength
// to 7. A child that found no line keeps pvLength at its own ply, 4, so the copy is empty and the
// line is the move alone.
void TChessPlyData::UpdatePV() noexcept {
    pv[ply] = MovePlayed;
    if (Next != nullptr && Next->pvLength > ply) {
        pvLength = Next->pvLength;
        std::copy(Next->pv + ply + 1, Next->pv + pvLength, pv + ply + 1);
    } else {
        pvLength = ply;
    }
}

// The hash move comes from the shared table and killers from other nodes at this ply, so each is
// checked for legality on this board before it is returned.
bool TChessPlyData::IsOffered(uint16_t AMove) const noexcept {
    return AMove != 0 && AMove != SkipMove && Board->IsMoveLegal(AMove);
}

// The walk runs backwards so that deleting at Position only disturbs entries already visited.
// Losers are added in reverse order of generation and the bad-capture stage pops from the end. For
// generated captures L1, W, L2 the list is therefore L2, L1, and L1 is offered first. SEE with
// threshold 0 keeps captures that do not lose material.
void TChessPlyData::SplitCaptures() noexcept {
    badCaptureMoveList.Clear();
    for (int Position = goodCaptureMoveList.Count - 1; Position >= 0; --Position) {
        const uint16_t Move = goodCaptureMoveList.Move[Position];
        if (Board->SEE(Move, 0)) {
            goodCaptureMoveList.Value[Position] = MoveTable[Move].mvvLVA;
        } else {
            badCaptureMoveList.Add(Move);
            goodCaptureMoveList.Delete(Position);
        }
    }
}

// All evasions go into the capture list first. GetQuiet fills quietMoveList from it before
// SplitCaptures divides the captures by exchange.
void TChessPlyData::GenerateEvasions() noexcept {
    goodCaptureMoveList.Clear();
    Board->GenerateEvadeCheck(goodCaptureMoveList);
    quietMoveList.GetQuiet(goodCaptureMoveList);
    SplitCaptures();
}

// Each pass does one of three things: it returns a move, returns 0 for the end of the node, or
// sets the next stage and breaks out of the switch to run that stage at once. A single-move stage
// sets its successor before testing its move, so the next call resumes after it whether or not the
// move was offered.
uint16_t TChessPlyData::GetNextMove() noexcept {
    for (;;) {
        switch (GenerateMoveState) {
        // In check: hash move, good capturing evasions, check killers, quiet evasions, then the
        // losing captures.
        case gmsCheckHashMove:
            // The record is reused by every node at this ply, so movesPlayed starts empty for each
            // one here.
            movesPlayed.Clear();
            GenerateMoveState = gmsCheckHashMovePlayed;
            if (IsOffered(HashMove)) return HashMove;
            break;
        // The in-check quiescence start joins here without a hash-move stage; its caller also sets
        // HashMove to 0, so nothing is skipped on that account.
        case gmsInitializeQuiescentInCheck:
            movesPlayed.Clear();
            [[fallthrough]];
        case gmsCheckHashMovePlayed:
            GenerateEvasions();
            GenerateMoveState = gmsCheckGoodCaptures;
            break;
        case gmsCheckGoodCaptures:
            // Each GetBestMove call takes one move out of the list, so the loop ends. The hash
            // move was either returned already or refused as illegal, and in neither case is it
            // searched twice.
            while (goodCaptureMoveList.Count > 0) {
                const uint16_t Move = goodCaptureMoveList.GetBestMove();
                if (Move != HashMove && Move != SkipMove) return Move;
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
            // Quiet evasions are scored with the separate in-check history, and only once the
            // search asks for moves past the killers.
            for (int Position = 0; Position < quietMoveList.Count; ++Position)
                quietMoveList.Value[Position]
                    = History->InCheckMoveScore(quietMoveList.Move[Position]);
            GenerateMoveState = gmsCheckQuietMoves;
            break;
        case gmsCheckQuietMoves:
            while (quietMoveList.Count > 0) {
                const uint16_t Move = quietMoveList.GetBestMove();
                // Check killers are skipped here because their own stages already returned them;
                // one that was not legal is not in the generated list anyway.
                if (Move != HashMove && Move != CheckKiller1 && Move != CheckKiller2
                    && Move != SkipMove)
                    return Move;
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
            // Captures are generated only after the hash move has been searched, so a cutoff by
            // the hash move saves the generation.
            goodCaptureMoveList.Clear();
            Board->GenerateCaptures(goodCaptureMoveList);
            SplitCaptures();
            GenerateMoveState = gmsGoodCaptures;
            break;
        case gmsGoodCaptures:
            while (goodCaptureMoveList.Count > 0) {
                const uint16_t Move = goodCaptureMoveList.GetBestMove();
                if (Move != HashMove && Move != SkipMove) return Move;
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
        // CounterMove is set by the search before the node starts. It is not offered again when it
        // equals the hash move or a killer.
        case gmsCounterMove:
            GenerateMoveState = gmsCounterMovePlayed;
            if (CounterMove != HashMove && CounterMove != Killer1 && CounterMove != Killer2
                && IsQuiet(CounterMove) && IsOffered(CounterMove))
                return CounterMove;
            break;
        case gmsCounterMovePlayed: {
            quietMoveList.Clear();
            Board->GenerateQuietMoves(quietMoveList);
            // Quiet moves are scored together with the move that led to this node; the root record
            // has no Previous and uses 0.
            const uint16_t PreviousMove = Previous != nullptr ? Previous->MovePlayed : 0;
            for (int Position = 0; Position < quietMoveList.Count; ++Position)
                quietMoveList.Value[Position]
                    = History->MoveScore(quietMoveList.Move[Position], PreviousMove);
            GenerateMoveState = gmsQuietMoves;
            break;
        }
        case gmsQuietMoves:
            while (quietMoveList.Count > 0) {
                const uint16_t Move = quietMoveList.GetBestMove();
                if (Move != HashMove && Move != Killer1 && Move != Killer2 && Move != CounterMove
                    && Move != SkipMove)
                    return Move;
            }
            GenerateMoveState = gmsBadCaptures;
            break;
        case gmsBadCaptures:
            // Last in, first out: the order in which the generator produced them.
            while (badCaptureMoveList.Count > 0) {
                // Decrementing Count pops the move. Once the list is empty the stage stays
                // gmsBadCaptures, so every later call returns 0.
                const uint16_t Move = badCaptureMoveList.Move[--badCaptureMoveList.Count];
                if (Move != HashMove && Move != SkipMove) return Move;
            }
            return 0;

        // Quiescence: captures that do not lose material, then (first quiescence ply) quiet
        // checks that do not lose material.
        case gmsInitializeQuietChecks:
            // Quiet checks that lose material in the exchange are dropped. The rest are scored by
            // history alone, without a previous move, and the walk is again backwards for the
            // deletions.
            quietMoveList.Clear();
            Board->GenerateQuietChecks(quietMoveList);
            for (int Position = quietMoveList.Count - 1; Position >= 0; --Position) {
                const uint16_t Move = quietMoveList.Move[Position];
                if (Board->SEE(Move, 0))
                    quietMoveList.Value[Position] = History->MoveScore(Move);
                else
                    quietMoveList.Delete(Position);
            }
            GenerateMoveState = gmsGoodQuietChecks;
            break;
        case gmsGoodQuietChecks:
            while (quietMoveList.Count > 0) {
                const uint16_t Move = quietMoveList.GetBestMove();
                // Quiescence has no hash move or killers, so only the skip move is filtered.
                if (Move != SkipMove) return Move;
            }
            return 0;
        // Unlike SplitCaptures, this stage deletes losing captures outright, so quiescence never
        // searches them.
        case gmsInitializeQuiescent:
            movesPlayed.Clear();
            goodCaptureMoveList.Clear();
            Board->GenerateCaptures(goodCaptureMoveList);
            for (int Position = goodCaptureMoveList.Count - 1; Position >= 0; --Position) {
                const uint16_t Move = goodCaptureMoveList.Move[Position];
                if (Board->SEE(Move, 0))
                    goodCaptureMoveList.Value[Position] = MoveTable[Move].mvvLVA;
                else
                    goodCaptureMoveList.Delete(Position);
            }
            GenerateMoveState = gmsQuiescentGoodCaptures;
            break;
        case gmsQuiescentGoodCaptures:
            while (goodCaptureMoveList.Count > 0) {
                const uint16_t Move = goodCaptureMoveList.GetBestMove();
                if (Move != SkipMove) return Move;
            }
            return 0;

        default:
            // gmsNone and the reserved stages hand out nothing.
            return 0;
        }
    }
}

// Rules are tried in order and the first match decides. For a late quiet move the table value is
// adjusted: with 3 from the table and the history at +HistoryMax, 3 - 1 gives 2, and at ADepth 2
// the cap gives min(2, 1) = 1. HistoryScore / HistoryMax truncates toward zero, so any history
// strictly between the bounds changes nothing.
int32_t TChessPlyData::GetReduction(TNodeType ANodeType, uint16_t AMove, uint8_t AMovesPlayed,
    uint8_t ADepth, bool AInCheck) const noexcept {
    const TMoveRecord& Record = MoveTable[AMove];
    // A check that does not lose material is extended, unless the defender has only pawns left.
    if (AInCheck)
        return Board->HasNonePawnMaterial(Board->SideToMove()) && Board->SEE_PostMove(AMove, 0) ? 0
                                                                                                : 1;
    // So is a safe push of a passed pawn.
    if (PieceKind(Record.Piece) == pkPawn) {
        // After the move the pawn stands on ToSquare, so the colour of that square's piece is the
        // mover's colour.
        const bool IsWhite = PieceColor(Board->Square(Record.ToSquare)) == White;
        const TBitboard Front
            = IsWhite ? WhitePassedPawnMask[Record.ToSquare] : BlackPassedPawnMask[Record.ToSquare];
        const TBitboard EnemyPawns = Board->Bitboard(IsWhite ? pcBlackPawn : pcWhitePawn);
        if ((Front & EnemyPawns) == 0 && Board->SEE_PostMove(AMove, 0)) return 0;
    }
    // A capture taken from the bad-capture stage still sees gmsBadCaptures, because the picker
    // leaves that stage unchanged while it pops.
    if (Record.Captured != 0) return GenerateMoveState == gmsBadCaptures ? BadCaptureReduction : 1;
    // The first move of the node is never reduced.
    if (AMovesPlayed == 1) return 1;
    // The hash move, good captures and killers are searched at full depth.
    if (GenerateMoveState >= gmsHashMove && GenerateMoveState <= gmsCounterMove) return 1;

    // The picker has already advanced past the stage of the move it returned. The hash move leaves
    // gmsHashMovePlayed and a killer leaves gmsKiller2 or gmsCounterMove, all inside the range
    // test above. The counter-move leaves gmsCounterMovePlayed, which that test misses and the cap
    // below handles, and quiet moves still read gmsQuietMoves.
    int32_t Plies = LateMoveReduction(ANodeType, ADepth, AMovesPlayed);
    if (GenerateMoveState == gmsCounterMovePlayed) Plies = std::min(Plies, CounterMoveMaxReduction);
    // Only a fully saturated history moves the reduction, by one ply either way.
    const int32_t HistoryScore
        = std::clamp(History->History[TChessHistory::PieceSquare(AMove)], -HistoryMax, HistoryMax);
    Plies -= HistoryScore / HistoryMax;
    // Capping at ADepth - 1 keeps the child at depth 1 or more, so a reduction never drops a move
    // straight into quiescence. At ADepth 1 the cap is 0 and the floor below restores 1.
    Plies = std::min(Plies, int32_t(ADepth) - 1);
    return std::max(Plies, int32_t(1));
}

// Consumes the picker as a search would. Each returned move is deleted from the full legal list,
// so a duplicate or an illegal move is not found and fails the test. Any move left over at the end
// was never offered.
bool TChessPlyData::IsMoveGenerationValid() noexcept {
    testMoveList.Clear();
    Board->GenerateMoves(testMoveList);
    for (uint16_t Move = GetNextMove(); Move != 0; Move = GetNextMove()) {
        const int32_t Position = testMoveList.IndexOf(Move);
        if (Position < 0) return false;
        testMoveList.Delete(Position);
    }
    return testMoveList.Count == 0;
}
