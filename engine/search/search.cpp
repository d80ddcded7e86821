/*
 * One search thread. RootSearch sets up from a job and deepens iteratively over a list of
 * root-move records, searching each move with a window from GetWindow and keeping the list sorted
 * by score. AlphaBeta recurses with table cutoffs, null move, razoring, singular tests, pruning
 * and reductions, and hands depth 0 to Quiesce. One ply record per ply, chained through Next and
 * Previous, carries the picker state, the line, the static score and the reduction the child
 * reads. Every fCheckMask + 1 nodes CheckAbort tests the pool generation and, on the main thread,
 * the clock. Only the main thread writes to the GUI, and EndSearch waits for ponder or infinite
 * release before the single bestmove.
 */
#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "chess/attacks.h"
#include "search/lmr.h"
#include "chess/movetable.h"
#include "platform/stacktrace.h"
#include "search/hashtable.h"
#include "search/history.h"
#include "search/info.h"
#include "search/score.h"
#include "search/wdl.h"

namespace {

// Indexed by remaining depth. Razoring reads only entries 2 and 3 and futility only 1 to 3, since
// AlphaBeta hands depth 0 to quiescence.
constexpr int32_t RazorMargin[4] = {0, 350, 525, 700};
constexpr int32_t FutilityMargin[4] = {0, 150, 350, 550};
// Both margins grow by this much when the static score is improving.
constexpr int32_t ImprovingBonus = 50;
// Reverse futility: the static score must beat beta by this much per ply of depth.
constexpr int32_t ReverseFutilityImproving = 150;
// At depth 4, a node that is not improving fails high on its static score when that score is at
// least beta + 480.
constexpr int32_t ReverseFutilityNotImproving = 120;
constexpr int ReverseFutilityDepth = 7;
// From this depth a null-move fail-high is confirmed by a reduced search of the node before it is
// trusted.
constexpr int NullMoveVerifyDepth = 8;
// From this depth a hash move is tested for being the only good move, and a node without a hash
// move is searched one ply shallower.
constexpr int SingularDepth = 6;
// From this depth a hash move that failed to cut off starts the reordering search.
constexpr int ReorderDepth = 4;
constexpr int CheckReductionDepth = 4;
constexpr int LateMovePruningDepth = 8;
constexpr int FutilityDepth = 3;
// The last ply record; a node there answers with its static score.
constexpr int LastPly = MaxPly - 1;
// Caps the iteration count and the depth stored for a tablebase result; table depths are read back
// as one byte.
constexpr int MaxIterations = 255;
// Nodes between two looks at the stop signal and the clock (a power of two), and the shorter
// interval of a search with a node budget of a limited strength.
constexpr uint64_t CheckInterval = 4096;
constexpr uint64_t LimitedCheckInterval = 64;
// The most root moves a limited strength's random pick chooses from.
constexpr int MaxPickCount = 8;
// Milliseconds between two statistics lines of the main thread.
constexpr int64_t StatisticsInterval = 1000;
// Fail-high lines carry a one-move pv that GUIs show as an ordinary line: they wait until the
// search has run this long (milliseconds).
constexpr int64_t BoundLineDelay = 1000;
// A multi-PV block is written when an iteration completes, and within a long iteration at most
// this often (milliseconds).
constexpr int64_t MultiPVInterval = 1000;
// A tablebase result is stored as if searched this much deeper than the node.
constexpr int TablebaseDepthBonus = 6;

[[nodiscard]] bool IsQuiet(uint16_t AMove) noexcept {
    const TMoveRecord& Record = MoveTable[AMove];
    return Record.Captured == 0 && Record.PromotedTo == 0;
}

// Either side mating; MateBound itself counts.
[[nodiscard]] bool IsMateScore(int32_t AScore) noexcept {
    return AScore >= MateBound || AScore <= -MateBound;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

bool TChessSearch::IsRecapture(uint16_t AMove1, uint16_t AMove2) noexcept {
    // Both moves capture and land on the same square, so the second takes back on the square of
    // the first.
    const TMoveRecord& First = MoveTable[AMove1];
    const TMoveRecord& Second = MoveTable[AMove2];
    return First.Captured != 0 && Second.Captured != 0 && First.ToSquare == Second.ToSquare;
}

// Every ply record shares this thread's board and history. The records are separate heap objects,
// so their Next and Previous pointers stay valid whatever the vector does. The first record has no
// Previous and the last no Next.
TChessSearch::TChessSearch(
    TSearchCoordinator* APool, THashTable* AHashTable, bool AMainThread, int AIndex)
    : fPool(APool)
    , fHashTable(AHashTable)
    , fHistory(std::make_unique<TChessHistory>())
    , fBoard(std::make_unique<TChessBoard>())
    , fMainThread(AMainThread)
    , fIndex(AIndex) {
    fPlyData.reserve(MaxPly);
    for (int i = 0; i < MaxPly; ++i)
        fPlyData.push_back(
            std::make_unique<TChessPlyData>(uint8_t(i), fBoard.get(), fHistory.get(), AMainThread));
    for (int i = 0; i < MaxPly; ++i) {
        if (i + 1 < MaxPly) fPlyData[i]->Next = fPlyData[i + 1].get();
        if (i > 0) fPlyData[i]->Previous = fPlyData[i - 1].get();
    }
    fMoves.reserve(MoveListCapacity);
}

TChessSearch::~TChessSearch() = default;

void TChessSearch::ClearKillers() noexcept {
    // The last record is left out: a node there answers with its static score and never reaches
    // the picker.
    for (int i = 0; i < LastPly; ++i) fPlyData[i]->ClearKillers();
}

void TChessSearch::PonderHit() noexcept {
    uint8_t Expected = ssPondering;
    // Only a pondering search turns into a normal one; a ponderhit for an idle or already running
    // search changes nothing.
    fState.compare_exchange_strong(Expected, ssSearching);
}

void TChessSearch::MakeMove(TChessPlyData& ARecord, uint16_t AMove, bool APrefetch) noexcept {
    fBoard->MakeMove(AMove, ARecord.UnmakeMove);
    // Fetches the child's table entry ahead of its probe. Quiescence, which does not probe the
    // table, passes false.
    if (APrefetch) fHashTable->Prefetch(fBoard->Hash());
    ARecord.SetMovePlayed(AMove);
}

bool TChessSearch::IsPushOrCheck(uint16_t AMove) const noexcept {
    return fBoard->IsPassedPawnMove(AMove) || fBoard->GivesCheck(AMove);
}

void TChessSearch::CheckAbort(int APly) {
    // A new generation from the pool means a new job or a stop, and every thread gives up. Only
    // the main thread also checks the clock and the node budget, and its own stop moves the
    // generation on so that the helpers follow.
    fAbortSearch = fLocalGeneration != fPool->Generation();
    if (fMainThread
        && (fTimeControl.ShouldExit(SearchState(), TotalNodes()) || OverNodeBudget())) {
        fAbortSearch = true;
        StopOwnSearch();
    }
    if (!fAbortSearch) PeriodicStatistics(APly);
    // A test can ask for a failure inside the search; the failure is raised once and the hook is
    // cleared.
    if (fFailureHook.load(std::memory_order_relaxed) == sfInSearch) {
        fFailureHook.store(sfNone, std::memory_order_relaxed);
        throw EEngineError("search failure raised by a test");
    }
}

// ---------------------------------------------------------------------------------------------
// Alpha-beta

int32_t TChessSearch::AlphaBeta(
    int APly, int ADepth, int AAlpha, int ABeta, uint16_t AMove, uint16_t APreviousMove, uint16_t ASkipMove) {
    // Remaining depth is used up, so the same ply continues in quiescence.
    if (ADepth <= 0) return Quiesce(APly, AAlpha, ABeta);
    TChessPlyData& Record = *fPlyData[APly];
    if (APly >= LastPly) {
        // No record beyond the last one: extensions can outrun the depth, so the ply is capped.
        Record.pvLength = uint8_t(APly);
        return Evaluate();
    }

    const uint64_t Nodes = fNodes.load(std::memory_order_relaxed) + 1;
    fNodes.store(Nodes, std::memory_order_relaxed);
    // With the default interval the mask is 4095, so CheckAbort runs on every 4096th node of this
    // thread.
    if ((Nodes & fCheckMask) == 0) CheckAbort(APly);

    // The line stays empty until a move raises alpha.
    Record.pvLength = uint8_t(APly);
    if (fBoard->IsRepetitionDraw()) return 0;

    const bool InCheck = fBoard->InCheck() != 0;
    // Mate-distance bounds: at ply 5 no score can exceed MateScore - 5, so an alpha already there
    // cannot be raised, and the mirror holds for beta. A side not in check cannot be mated at this
    // very ply, only two plies on at the earliest, which shifts the last test by 2.
    if (AAlpha >= MateScore - APly) return AAlpha;
    if (ABeta <= APly - MateScore) return ABeta;
    if (!InCheck && ABeta <= APly - MateScore + 2) return ABeta;

    // Kept in the record so that the node two plies down, with the same side to move, can tell
    // whether the static score is rising. The first two plies count as improving.
    Record.StaticScore = int16_t(Evaluate());
    const bool Improving = APly < 2 || Record.StaticScore >= fPlyData[APly - 2]->StaticScore;
    const bool NullWindow = ABeta - AAlpha == 1;

    // Reverse futility applies only on a null window, outside check, outside a search that skips a
    // move, and with beta clear of mate scores. At depth 3 and improving, a static score of beta +
    // 450 or more returns beta.
    if (ADepth <= ReverseFutilityDepth && !InCheck && NullWindow && ASkipMove == 0
        && std::abs(ABeta) < MateBound
        && Record.StaticScore
                - ADepth * (Improving ? ReverseFutilityImproving : ReverseFutilityNotImproving)
            >= ABeta)
        return ABeta;

    // A guess of the node's kind for the reduction table and the pruning gates. An open window is
    // a PV node; a null window counts as a cut node when the static score is above beta.
    TNodeType NodeType = !NullWindow ? ntPV : (Record.StaticScore > ABeta ? ntCut : ntAll);

    const uint64_t Key = fBoard->Hash();
    int32_t TTScore = 0;
    uint8_t TTDepth = 0;
    uint8_t TTFlags = 0;
    bool HashCut = false;
    // Probe writes the stored move into HashMove even when nothing cuts, so the picker offers it
    // first. A search that skips a move shares the key of the full node, so there the entry only
    // adjusts the node's kind. Otherwise a deep enough entry returns when its bound settles the
    // window, and a shallower one returns only for a mate score on the right side.
    if (fHashTable->Probe(Key, APly, TTScore, Record.HashMove, TTDepth, TTFlags)) {
        if (NodeType != ntPV) {
            if (ASkipMove != 0) {
                if (TTFlags != hfUpper && TTScore >= ABeta)
                    NodeType = ntCut;
                else if (TTFlags != hfLower && TTScore <= AAlpha)
                    NodeType = ntAll;
            } else if (TTDepth >= ADepth) {
                if ((TTFlags == hfUpper && TTScore <= AAlpha) || (TTFlags == hfLower && TTScore >= ABeta)
                    || TTFlags == hfExact)
                    return TTScore;
            } else {
                if (TTScore >= MateBound && TTFlags != hfUpper && TTScore >= ABeta) return TTScore;
                if (TTScore <= -MateBound && TTFlags != hfLower && TTScore <= AAlpha) return TTScore;
            }
        }
        // The entry expects its move to cut off; if that move fails to, the reordering search
        // below may run.
        HashCut = TTScore >= ABeta && TTFlags != hfUpper && Record.HashMove != 0 && ASkipMove == 0;
    }

    // Tablebases: a WDL result bounds the node's score.
    int32_t TBScore;
    TTablebaseBound TBBound;
    if (ASkipMove == 0 && fTablebase.ProbeNode(*fBoard, ADepth, APly, TBScore, TBBound)
        && TablebaseCuts(TBScore, TBBound, AAlpha, ABeta)) {
        // A tablebase cut is stored without a move and deeper than the node, up to the cap: at
        // depth 252 it stores min(258, 255) = 255.
        const uint8_t Flags = TBBound == tbbExact ? hfExact
            : TBBound == tbbLower                 ? hfLower
                                                  : hfUpper;
        fHashTable->Store(Key, APly, TBScore, 0,
            std::min(ADepth + TablebaseDepthBonus, MaxIterations), Flags, uint32_t(fIndex));
        return TBScore;
    }

    // The window's lower edge as it came in; it decides at the end between an exact score and an
    // upper bound.
    const int AlphaOrig = AAlpha;
    int BestScore = -MateScore;
    int MoveCount = 0;
    // A move that did not cut off may still be the best so far and raise alpha.
    const auto NoteScore = [&](int AScore) {
        // BestScore keeps the highest score even below alpha, so a fail-low returns the best bound
        // found. The line is copied only from a search that was not aborted.
        if (AScore <= BestScore) return;
        BestScore = AScore;
        if (AScore <= AAlpha) return;
        AAlpha = AScore;
        if (!Aborted()) Record.UpdatePV();
    };
    // Killers one ply down are cleared, so the children of this node see only killers found among
    // themselves.
    if (Record.Next != nullptr) Record.Next->ClearKillers();
    // The picker then never returns the move a singular or verification search leaves out.
    Record.SkipMove = ASkipMove;

    if (InCheck) {
        // Without a hash move, an in-check node at depth 4 or more that is not expected to fail
        // low loses a ply.
        if (ADepth >= CheckReductionDepth && NodeType != ntAll && Record.HashMove == 0) ADepth -= 1;
        // The first move gets the full window and later ones a null window on alpha; in a PV node,
        // a null-window win is searched again with the full window.
        int Bound = ABeta;
        Record.GenerateMoveState = gmsCheckHashMove;
        for (uint16_t Move = Record.GetNextMove(); Move != 0 && !Aborted();
             Move = Record.GetNextMove()) {
            MakeMove(Record, Move, true);
            ++MoveCount;
            // An evasion that gives check back without losing the piece is extended (decrement 0).
            const int R = fBoard->InCheck() != 0 && fBoard->SEE_PostMove(Move, 0) ? 0 : 1;
            // The child reads this to learn how far it was reduced.
            Record.Reduction = int8_t(R);
            int Score = -AlphaBeta(APly + 1, ADepth - R, -Bound, -AAlpha, Move, AMove, 0);
            if (NodeType == ntPV && Score > AAlpha && Bound == AAlpha + 1 && !Aborted())
                Score = -AlphaBeta(APly + 1, ADepth - R, -ABeta, -AAlpha, Move, AMove, 0);
            fBoard->UnMakeMove(Record.UnmakeMove);
            if (Score >= ABeta) {
                if (IsQuiet(Move)) {
                    const TMoveRecord& Moved = MoveTable[Move];
                    // A quiet evasion that cut off trains the in-check history and the check
                    // killers.
                    fHistory->UpdateInCheck(Moved.Piece, Moved.ToSquare, ADepth, Record.movesPlayed);
                    Record.UpdateCheckKiller(Move);
                }
                if (!Aborted()) fHashTable->Store(Key, APly, Score, Move, ADepth, hfLower, uint32_t(fIndex));
                return Score;
            }
            NoteScore(Score);
            Bound = AAlpha + 1;
        }
        // No legal evasion means mate at this ply, scored APly - MateScore: at ply 4 that is
        // -32763, and a mate further from the root scores less extremely.
        if (MoveCount == 0) return APly - MateScore;
    } else {
        bool MateThreat = false;
        // No null move in a search that already skips a move, with only pawns left, or straight
        // after another null move.
        if (ASkipMove == 0 && fBoard->HasNonePawnMaterial(fBoard->SideToMove()) && AMove != NullMove) {
            fBoard->MakeNullMove(Record.UnmakeMove);
            Record.MovePlayed = NullMove;
            // The total decrement is R + 1: at depth 10 with the static score below beta, the
            // reply is searched at depth 5.
            const int R = Record.StaticScore < ABeta ? 4 : 3;
            Record.Reduction = int8_t(R + 1);
            const int Score
                = -AlphaBeta(APly + 1, ADepth - R - 1, -ABeta, -ABeta + 1, NullMove, AMove, 0);
            fBoard->UnMakeNullMove(Record.UnmakeMove);
            if (Score >= ABeta) {
                // Below depth 8 the fail-high is trusted. From there the node is searched again at
                // ADepth - R - 3 with NullMove as skip move, which forbids a second null move but
                // still lets that search store its result.
                if (ADepth < NullMoveVerifyDepth) return Score;
                const int Verified
                    = AlphaBeta(APly, ADepth - R - 3, AAlpha, ABeta, AMove, APreviousMove, NullMove);
                if (Verified >= ABeta) return Verified;
            } else if (Score <= -MateBound) {
                // Passing loses to a mate. A reduced parent learns it at once and searches the
                // move that led here again at full depth.
                if (fPlyData[APly - 1]->Reduction > 1) return AAlpha;
                // A mate threat turns off razoring, futility, late-move pruning and the singular
                // fail-high.
                MateThreat = true;
            }
        }

        // Razoring at depths 2 and 3: when the static score plus margin stays below alpha,
        // quiescence decides, and only a confirmed fail-low returns. At depth 2, not improving, a
        // static score 351 below alpha is enough.
        if ((ADepth == 2 || ADepth == 3) && NodeType != ntPV && std::abs(AAlpha) < MateBound
            && !MateThreat
            && Record.StaticScore + RazorMargin[ADepth] + (Improving ? ImprovingBonus : 0) < AAlpha) {
            const int Score = Quiesce(APly, AAlpha, ABeta);
            if (Score < AAlpha) return Score;
        }

        // Kept because the reordering search below can replace Record.HashMove.
        const uint16_t EnteredHashMove = Record.HashMove;
        bool Singular = false;
        if (Record.HashMove == 0) {
            // Without a hash move, a node at depth 6 or more that is not expected to fail low
            // loses a ply.
            if (ADepth >= SingularDepth && NodeType != ntAll) ADepth -= 1;
        } else if (ASkipMove == 0 && ADepth >= SingularDepth && TTDepth >= ADepth - 3
            && TTFlags != hfUpper && TTScore > -MateBound) {
            // Singular test: the node is searched without its hash move, at half depth, against a
            // bound below the table score. With TTScore 100 at depth 8 that bound is 84 and the
            // search depth is 3. If every other move stays under 84, the hash move is singular. If
            // another move reaches the bound and the bound is already at least beta, the node
            // fails high without the full search.
            const int SingularBeta = TTScore - 2 * ADepth;
            const int Score = AlphaBeta(APly, (ADepth - 1) / 2, SingularBeta - 1, SingularBeta, AMove,
                APreviousMove, Record.HashMove);
            if (Score < SingularBeta)
                Singular = true;
            else if (SingularBeta >= ABeta && !MateThreat)
                return ABeta;
            // The inner search ran on this same record and set SkipMove to the hash move. The
            // picker state it changed is reset when the move loop starts.
            Record.SkipMove = ASkipMove;
        }

        const int Margin = Improving ? ImprovingBonus : 0;
        // Futility means a quiet move is not expected to lift a static score this far below alpha;
        // at depth 2 and improving, that is static + 400 < alpha.
        const bool Futile = NodeType != ntPV && ADepth <= FutilityDepth && std::abs(AAlpha) < MateBound
            && Record.StaticScore + FutilityMargin[ADepth] + Margin < AAlpha;
        const bool LateMovePruning = NodeType != ntPV && ADepth <= LateMovePruningDepth
            && std::abs(AAlpha) < MateBound && ASkipMove == 0;
        // Within table range: LateMovePruningDepth is 8 and the table has depths 0 to 8.
        const int LateMoveLimit
            = LateMovePruning ? LateMovePruningCount[Improving ? 1 : 0][ADepth] : 0;

        Record.GenerateMoveState = gmsHashMove;
        // The counter-move answers the move that led here, taken from the history before the
        // picker reaches its stage.
        Record.CounterMove = fHistory->CounterMove[TChessHistory::PieceSquare(AMove)];
        int Bound = ABeta;
        for (uint16_t Move = Record.GetNextMove(); Move != 0 && !Aborted();
             Move = Record.GetNextMove()) {
            // Late-move pruning touches only non-promoting moves from the quiet stage, never the
            // hash move, killers or counter-move. It starts only once some move has a score above
            // a mated one. Pruned moves still count, so MoveCount keeps rising for the reduction
            // table.
            if (LateMovePruning && MoveCount >= LateMoveLimit
                && Record.GenerateMoveState == gmsQuietMoves && MoveTable[Move].PromotedTo == 0
                && BestScore > -MateBound && !MateThreat && !IsPushOrCheck(Move)) {
                ++MoveCount;
                continue;
            }
            // Futility never prunes the first move of the node.
            if (Futile && MoveCount > 0 && IsQuiet(Move) && !MateThreat && !IsPushOrCheck(Move)) {
                ++MoveCount;
                continue;
            }
            MakeMove(Record, Move, true);
            ++MoveCount;
            // Measured after the move, so InCheck tells whether the move gives check.
            const bool Checks = fBoard->InCheck() != 0;
            int R = Record.GetReduction(
                NodeType, Move, uint8_t(MoveCount), uint8_t(ADepth), Checks);
            // The first move gets special depth: a singular hash move gains a ply, and a recapture
            // of the previous move is not reduced at all.
            if (MoveCount == 1) {
                if (Singular && Move == EnteredHashMove && R >= 1)
                    R -= 1;
                else if (IsRecapture(AMove, Move))
                    R = 0;
            }
            Record.Reduction = int8_t(R);
            int Score = -AlphaBeta(APly + 1, ADepth - R, -Bound, -AAlpha, Move, AMove, 0);
            // A reduced move that beats alpha is searched again at the normal depth before its
            // score counts.
            if (Score > AAlpha && R > 1 && !Aborted()) {
                Record.Reduction = 1;
                Score = -AlphaBeta(APly + 1, ADepth - 1, -Bound, -AAlpha, Move, AMove, 0);
            }
            // In a PV node, a move that beat the null window gets the full window, keeping any
            // extension but no reduction.
            if (NodeType == ntPV && Score > AAlpha && Bound == AAlpha + 1 && !Aborted()) {
                R = std::min(R, 1);
                Record.Reduction = int8_t(R);
                Score = -AlphaBeta(APly + 1, ADepth - R, -ABeta, -AAlpha, Move, AMove, 0);
            }
            fBoard->UnMakeMove(Record.UnmakeMove);

            if (Score >= ABeta) {
                // A quiet cutoff trains the history with the moves tried before it, and sets the
                // counter-move of the previous move and the killers.
                if (IsQuiet(Move)) {
                    const TMoveRecord& Moved = MoveTable[Move];
                    fHistory->Update(Moved.Piece, Moved.ToSquare, fPlyData[APly - 1]->MovePlayed,
                        ADepth, Record.movesPlayed);
                    fHistory->UpdateCounterMove(AMove, Move);
                    Record.UpdateKiller(Move);
                }
                // A search that skips a move stores nothing, except a null-move verification: the
                // null move it skips is not one of the node's moves.
                if ((ASkipMove == 0 || ASkipMove == NullMove) && !Aborted())
                    fHashTable->Store(Key, APly, Score, Move, ADepth, hfLower, uint32_t(fIndex));
                return Score;
            }
            NoteScore(Score);
            if (HashCut && ADepth >= ReorderDepth && NodeType != ntPV) {
                // The hash move promised a cutoff and did not deliver: a shallower search without
                // it fills the killers and history below, and the picker starts over with them.
                (void)AlphaBeta(APly, ADepth - 3, AlphaOrig, AlphaOrig + 1, AMove, APreviousMove,
                    Record.HashMove);
                // The shallow search stored its best move, which becomes the new hash move. The
                // move just searched becomes the skip move, and MoveCount restarts at 1 to count
                // it.
                fHashTable->Probe(Key, APly, TTScore, Record.HashMove, TTDepth, TTFlags);
                HashCut = false;
                Record.SkipMove = Move;
                Record.GenerateMoveState = gmsHashMove;
                MoveCount = 1;
            }
            Bound = AAlpha + 1;
        }
        // Pruned moves count too, so 0 means no legal move at all: stalemate.
        if (MoveCount == 0) return 0;
    }

    if ((ASkipMove == 0 || ASkipMove == NullMove) && !Aborted()) {
        // An exact entry carries the first move of this node's line; an upper bound stores no
        // move.
        if (BestScore > AlphaOrig)
            fHashTable->Store(Key, APly, BestScore, Record.pv[APly], ADepth, hfExact, uint32_t(fIndex));
        else
            fHashTable->Store(Key, APly, BestScore, 0, ADepth, hfUpper, uint32_t(fIndex));
    }
    return BestScore;
}

// ---------------------------------------------------------------------------------------------
// Quiescence

int32_t TChessSearch::Quiesce(int APly, int AAlpha, int ABeta) {
    // The first quiescence ply also tries quiet checks; its children search captures only.
    return QuiesceT<true>(APly, AAlpha, ABeta);
}

int32_t TChessSearch::QuiesceCaptures(int APly, int AAlpha, int ABeta) {
    return QuiesceT<false>(APly, AAlpha, ABeta);
}

template <bool AFirstPly> int32_t TChessSearch::QuiesceT(int APly, int AAlpha, int ABeta) {
    TChessPlyData& Record = *fPlyData[APly];
    const uint64_t QNodes = fQNodes.load(std::memory_order_relaxed) + 1;
    fQNodes.store(QNodes, std::memory_order_relaxed);
    // Quiescence can take tens of thousands of nodes between two main-search checks; a stop or
    // the clock must not wait for them.
    if ((QNodes & fCheckMask) == 0) CheckAbort(APly);
    if constexpr (!AFirstPly) {
        // seldepth grows only from plies beyond the first quiescence ply, and only the main thread
        // reports it.
        if (fMainThread && APly > fDeepestSelective) {
            fDeepestSelective = uint8_t(APly);
            Send("info seldepth " + std::to_string(APly));
        }
        Record.pvLength = uint8_t(APly);
        // The record may still hold a skip move from an earlier alpha-beta node at this ply.
        Record.SkipMove = 0;
    }
    if (fBoard->IsRepetitionDraw()) {
        Record.pvLength = uint8_t(APly);
        return 0;
    }
    const bool InCheck = fBoard->InCheck() != 0;
    if (AAlpha >= MateScore - APly) return AAlpha;
    if (ABeta <= APly - MateScore) return ABeta;
    if (!InCheck && ABeta <= APly - MateScore + 2) return ABeta;
    if constexpr (AFirstPly) {
        Record.pvLength = uint8_t(APly);
        Record.SkipMove = 0;
    }
    // At the last record, or once aborted, the static score is the answer.
    if (APly >= LastPly || Aborted()) return Evaluate();

    const bool NullWindow = ABeta - AAlpha == 1;
    int Best = -MateScore;
    int Alpha = AAlpha;
    int Bound = ABeta;
    int Count = 0;
    int CutScore = 0;
    // Searches the moves of the stage set in the record; false when one of them cut off.
    const auto SearchMoves = [&]() {
        for (uint16_t Move = Record.GetNextMove(); Move != 0 && !Aborted();
             Move = Record.GetNextMove()) {
            MakeMove(Record, Move, false);
            ++Count;
            // Children search captures only. Outside a null-window node, a null-window win is
            // searched again with the full window.
            int Score = -QuiesceCaptures(APly + 1, -Bound, -Alpha);
            if (!NullWindow && Score > Alpha && Bound == Alpha + 1)
                Score = -QuiesceCaptures(APly + 1, -ABeta, -Alpha);
            fBoard->UnMakeMove(Record.UnmakeMove);
            // A cutoff returns at once; quiescence stores nothing in the table.
            if (Score >= ABeta) {
                CutScore = Score;
                return false;
            }
            if (Score > Best) {
                Best = Score;
                if (Score > Alpha) {
                    Alpha = Score;
                    Record.UpdatePV();
                }
            }
            Bound = Alpha + 1;
        }
        return true;
    };

    // In check there is no standing pat: every evasion is searched, and none at all means mate at
    // this ply.
    if (InCheck) {
        Record.GenerateMoveState = gmsInitializeQuiescentInCheck;
        Record.HashMove = 0;
        if (!SearchMoves()) return CutScore;
        return Count == 0 ? APly - MateScore : Best;
    }

    // Standing pat: the side to move may decline every capture, so the static score bounds the
    // node from below. It either fails high at once or raises alpha.
    const int Stand = Evaluate();
    if (Stand >= ABeta) return Stand;
    Best = Stand;
    Alpha = std::max(AAlpha, Stand);
    Record.GenerateMoveState = gmsInitializeQuiescent;
    if (!SearchMoves()) return CutScore;
    if constexpr (AFirstPly) {
        // Quiet checks are searched after the captures only at the first quiescence ply.
        Record.GenerateMoveState = gmsInitializeQuietChecks;
        if (!SearchMoves()) return CutScore;
    }
    return Best;
}

// ---------------------------------------------------------------------------------------------
// Root

void TChessSearch::CreateRootMoves() {
    fMoves.clear();
    // The GUI's searchmoves list replaces generation and is taken as given.
    if (!fLimits.SearchMoves.empty()) {
        for (uint16_t Move : fLimits.SearchMoves) fMoves.emplace_back(Move, fOptions.Chess960);
        return;
    }
    TMoveList Moves;
    fBoard->GenerateMoves(Moves);
    for (int i = 0; i < Moves.Count; ++i) fMoves.emplace_back(Moves.Move[i], fOptions.Chess960);
}

void TChessSearch::GetWindow(int AIndex, int32_t& AAlpha, int32_t& ABeta) noexcept {
    fFailHighCount = 0;
    // The first fFullWindows moves get the full window, so their scores are exact. The rest only
    // test, on a null window, against the score of the last of them: with one full window and a
    // best score of 30, that window is (30, 31).
    if (AIndex < fFullWindows) {
        AAlpha = -MateScore;
        ABeta = MateScore;
        return;
    }
    const int32_t Score = int16_t(fMoves[size_t(fFullWindows - 1)].Score());
    AAlpha = Score;
    ABeta = Score + 1;
}

void TChessSearch::FailHigh(int AIndex, int32_t& ABeta, int32_t AScore, int ADepth) {
    // The re-search opens beta completely, so it ends with an exact score or a fail-low.
    ABeta = MateScore;
    // A move beyond the multi-PV lines has no line of its own to report in yet.
    const bool MultiPV = fOptions.PVCount >= 2;
    if (!fMainThread || (MultiPV && AIndex >= fOptions.PVCount)) return;
    // Fail-high lines wait for a second of search, and at depth 3 or less they appear only for
    // mate scores.
    if ((ADepth <= 3 && !IsMateScore(AScore)) || fTimeControl.Elapsed() < BoundLineDelay) return;
    TSearchInfo Info = LineInfo(ADepth, fMoves[size_t(AIndex)].Move(), AScore, MultiPV ? AIndex + 1 : 0);
    Info.LowerBound = true;
    Info.PV = fMoves[size_t(AIndex)].FailHighPV();
    Send(FormatInfo(Info));
    ++fFailHighCount;
}

void TChessSearch::StoreRootResult(int ADepth, int AIndex, int32_t AScore) {
    // The line is taken from the root record before the move changes place in the list.
    fMoves[size_t(AIndex)].StorePV(AScore, ADepth, *fPlyData[0], sbtExact);
    if (AIndex > 0) {
        int j = AIndex;
        // Insertion step: the move rises past every strictly lower score. With scores 50, 30, 10,
        // a third move scoring 40 ends at index 1, and a tie keeps the earlier move ahead.
        while (j > 0 && int16_t(fMoves[size_t(j - 1)].Score()) < int16_t(AScore)) {
            std::swap(fMoves[size_t(j)], fMoves[size_t(j - 1)]);
            --j;
        }
        if (!fMainThread) return;
        if (fOptions.PVCount >= 2) {
            if (j < fOptions.PVCount) SendChangedMultiPV();
        } else if (j == 0 && ADepth > 2) {
            SendBestLine(0, ADepth);
        }
        return;
    }
    if (!fMainThread) return;
    if (fOptions.PVCount >= 2) {
        SendChangedMultiPV();
        return;
    }
    if (ADepth <= 3) return;
    const TChessPV& First = fMoves[0];
    // A mate that repeats unchanged in score and line is not shown again.
    if (IsMateScore(First.Score()) && First.Score() == fLastBroadcastScore
        && First.PV() == fLastBroadcastPV)
        return;
    SendBestLine(0, ADepth);
    fLastBroadcastScore = First.Score();
    fLastBroadcastPV = First.PV();
}

void TChessSearch::SortRootMoves(int ALow, int AHigh) noexcept {
    int i = ALow;
    int k = AHigh;
    // Quicksort by node count, highest first, over the moves outside the full windows, so the next
    // iteration tries the costliest of them earlier.
    const uint64_t Pivot = fMoves[size_t((ALow + AHigh) / 2)].Nodes();
    do {
        while (fMoves[size_t(i)].Nodes() > Pivot) ++i;
        while (fMoves[size_t(k)].Nodes() < Pivot) --k;
        if (i <= k) {
            std::swap(fMoves[size_t(i)], fMoves[size_t(k)]);
            ++i;
            --k;
        }
    } while (i <= k);
    if (ALow < k) SortRootMoves(ALow, k);
    if (i < AHigh) SortRootMoves(i, AHigh);
}

bool TChessSearch::JobIsCurrent() const noexcept {
    // When this thread stopped its own job, the pool's generation one past the job's still counts
    // as this job.
    const uint32_t Generation = fPool->Generation();
    return Generation == fLocalGeneration
        || (fStoppedItself && Generation == fLocalGeneration + 1);
}

void TChessSearch::StopOwnSearch() noexcept {
    if (fPool->StopGeneration(fLocalGeneration)) fStoppedItself = true;
}

void TChessSearch::WaitForRelease() {
    // UCI allows no bestmove while pondering or in an infinite search until stop or ponderhit; the
    // wait also ends when the job is replaced.
    const auto StillWaiting = [this] {
        return (SearchState() == ssPondering || fLimits.SearchType == stInfinity)
            && JobIsCurrent();
    };
    if (StillWaiting()) fPool->WaitWhile(StillWaiting);
}

int64_t TChessSearch::ThinkingTime() const noexcept {
    const double Share = fStrength.ThinkingShare();
    // A share of 0 means no wait. With share 0.5, a target of 2000 and a panic time of 1500, the
    // wait is min(1000, 1500) = 1000 ms; with movetime 1000 and overhead 50, it is 475 ms.
    switch (Share > 0 ? fLimits.SearchType : stInfinity) {
    case stAverageTime:
        // The panic time keeps the clock's reserve and the move overhead.
        return std::min(int64_t(Share * double(fTimeControl.GetTargetTime())),
            fTimeControl.GetPanicTime());
    case stExactTime:
        return int64_t(
            Share * double(std::max<int64_t>(int64_t(fLimits.MoveTime) - fOptions.MoveOverhead, 0)));
    default:
        // Depth, nodes and mate searches are the GUI's own limits: no wait.
        return 0;
    }
}

void TChessSearch::WaitForThinkingTime() {
    const auto StillWaiting = [this] {
        // Waits out the thinking time of a limited strength, unless the search is pondering or the
        // job has ended.
        return SearchState() != ssPondering && JobIsCurrent()
            && fTimeControl.Elapsed() < fThinkUntil;
    };
    if (StillWaiting()) fPool->WaitWhile(StillWaiting);
}

void TChessSearch::PickWeakerMove() {
    // Only moves searched with a full window have true scores to choose among, and there is no
    // pick when the best score is a mate.
    const int Pickable = std::min(fFullWindows, std::min(fStrength.PickCount(), int(fMoves.size())));
    if (Pickable < 2 || IsMateScore(fMoves[0].Score())) return;
    int32_t Scores[MaxPickCount];
    for (int i = 0; i < Pickable; ++i) Scores[i] = fMoves[size_t(i)].Score();
    const int Picked = fStrength.PickMove(fBoard->Hash(), Scores, Pickable);
    // The picked move is put first, where bestmove reads it.
    if (Picked > 0) std::swap(fMoves[0], fMoves[size_t(Picked)]);
}

void TChessSearch::EndSearch(
    bool AStopHelpersFirst, const std::string& ALastInfo, const std::string& ABestMove) {
    // Order matters: the wait for the GUI comes before the state turns idle, and the bestmove
    // comes only after the helpers are stopped.
    if (fMainThread && AStopHelpersFirst) StopOwnSearch();
    WaitForRelease();
    if (fMainThread) WaitForThinkingTime();
    SetSearchState(ssIdle);
    if (!fMainThread) return;
    // The helpers search on until told; tell them now, before the GUI can start another search
    // that this stop could hit.
    StopOwnSearch();
    if (!ALastInfo.empty()) Send(ALastInfo);
    SendBestMove(ABestMove);
    fPool->SignalSearchComplete();
}

void TChessSearch::AnswerAfterFailure(TSearchJob& AJob) {
    // A helper, or a main thread that has already answered, only goes idle; a main thread still
    // signals completion.
    if (!fMainThread || fBestMoveSent) {
        SetSearchState(ssIdle);
        if (fMainThread) fPool->SignalSearchComplete();
        return;
    }
    // The helpers stop with the master; the GUI still gets its one answer, after the usual wait
    // of a pondering or unlimited search.
    if (!fMoves.empty()) {
        // The last result as far as it is known; no seldepth of a search that failed.
        const TChessPV& First = fMoves[0];
        TSearchInfo Info = LineInfo(std::max(1, First.Depth()), First.Move(), First.Score(), 0);
        Info.SelDepth = -1;
        Info.PV = Text(First.Move());
        EndSearch(true, FormatInfo(Info), First.BestMoveStr());
        return;
    }
    TMoveList Moves;
    AJob.Board.GenerateMoves(Moves);
    // No result at all: the answer is the first legal move of the job's board, or the null move
    // text when there is none.
    EndSearch(true, {}, "bestmove " + (Moves.Count > 0 ? Text(Moves.Move[0]) : std::string("0000")));
}

void TChessSearch::SendBestMove(const std::string& ALine) {
    // At most one bestmove per search.
    if (fBestMoveSent) return;
    fBestMoveSent = true;
    Send(ALine);
}

void TChessSearch::RootSearch(const TSearchJob& AJob) {
    fAbortSearch = false;
    fStoppedItself = false;
    fBestMoveSent = false;
    fMoves.clear();
    fBoard->Copy(AJob.Board);
    fLimits = AJob.Limits;
    fOptions = AJob.Options;
    fRootMaterial = MaterialCount(*fBoard);
    fLocalGeneration = AJob.Generation;
    // Analysis ("go infinite") always runs at full strength.
    fStrength = fLimits.SearchType == stInfinity ? TStrength() : fOptions.Strength.Resolve();
    fNodeBudget = fStrength.NodeBudget();
    // A limited strength checks every 64 nodes, otherwise every 4096, since the mask tests the low
    // bits of the node count.
    fCheckMask = (fStrength.Limited() ? LimitedCheckInterval : CheckInterval) - 1;
    fFirstIterationDone = false;
    fNoisy = fStrength.NoiseAmplitude() != 0;
    // The random pick needs the true scores of the moves it chooses from.
    fFullWindows = std::max(fOptions.PVCount, std::min(fStrength.PickCount(), MaxPickCount));
    if (AJob.Ponder) {
        // A ponderhit can arrive before this thread takes its job: the pool remembers its
        // generation, and the state is set first so that a later ponderhit finds it.
        fState.store(ssPondering, std::memory_order_seq_cst);
        if (fPool->PonderHitGeneration() == fLocalGeneration) PonderHit();
    } else {
        fState.store(ssSearching, std::memory_order_seq_cst);
    }

    fHistory->Decay();
    fTablebase.Start(AJob.Tablebase, fMainThread);
    CreateRootMoves();
    // Root moves the tablebase filter does not keep are dropped, so MoveCount below counts only
    // the moves searched.
    std::erase_if(
        fMoves, [this](const TChessPV& ARoot) { return !fTablebase.KeepsRootResult(ARoot.Move()); });
    fLastBroadcastScore = 0;
    fLastBroadcastPV.clear();
    fLastMultiPVTime = 0;
    fMultiPVSent = false;
    fMultiPVChanged = false;

    TChessPlyData& Root = *fPlyData[0];
    Root.Reduction = 1;
    const int MoveCount = int(fMoves.size());
    if (fMainThread) {
        // The time manager weighs the table's move for the root against the best move found.
        uint16_t HashMove = 0;
        if (fLimits.SearchType == stAverageTime) {
            int32_t Score = 0;
            uint8_t Depth = 0;
            uint8_t Flags = 0;
            fHashTable->Probe(fBoard->Hash(), 0, Score, HashMove, Depth, Flags);
        }
        fTimeControl.StartSearch(fLimits, fOptions.MoveOverhead, fBoard->SideToMove(), HashMove,
            AJob.PreviousMove, uint8_t(MoveCount));
        fThinkUntil = ThinkingTime();
    }
    // Read by ply 2 for its improving test.
    Root.StaticScore = int16_t(Evaluate());
    fNodes.store(0, std::memory_order_relaxed);
    fQNodes.store(0, std::memory_order_relaxed);
    fDeepestSelective = 0;

    if (MoveCount == 0) {
        // Checkmate or stalemate on the board: nothing to search, one answer all the same.
        EndSearch(false,
            fBoard->InCheck() != 0 ? "info depth 0 score mate 0" : "info depth 0 score cp 0",
            "bestmove 0000");
        return;
    }

    int Depth = 0;
    for (;;) {
        ++Depth;
        // The root itself counts as one node per iteration.
        fNodes.store(fNodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        int32_t Best = -MateScore;
        uint8_t FailCount = 0;
        Root.movesPlayed.Clear();
        for (int j = 0; j < MoveCount && !fAbortSearch; ++j) {
            const uint16_t Move = fMoves[size_t(j)].Move();
            if (fMainThread) SendCurrMove(Move, j, Depth);
            MakeMove(Root, Move, true);
            // Until UpdatePV copies ply 1's line, the root line is the move alone.
            Root.pvLength = 1;
            const uint64_t NodesBefore = AllNodes();
            int32_t Alpha;
            int32_t Beta;
            GetWindow(j, Alpha, Beta);
            int32_t Score = -AlphaBeta(1, Depth - 1, -Beta, -Alpha, Move, AJob.PreviousMove, 0);
            // Aspiration loop: a fail-high reopens beta and searches again, while a fail-low means
            // the move is not better than the bound and ends the loop.
            while ((Score >= Beta || Score <= Alpha) && !fAbortSearch) {
                ++FailCount;
                if (Score >= Beta) {
                    FailHigh(j, Beta, Score, Depth);
                    Score = -AlphaBeta(1, Depth - 1, -Beta, -Alpha, Move, AJob.PreviousMove, 0);
                } else {
                    // Not better than the last of the best lines; a fail-high the re-search
                    // refuted leaves the best line as it was, and it is shown again.
                    if (fOptions.PVCount == 1 && fFailHighCount > 0 && fMainThread) PrintBestLine();
                    break;
                }
            }
            // Only a move outside the best lines has a refutation.
            if (fMainThread && fOptions.ShowRefutations && !fAbortSearch && j >= fOptions.PVCount
                && Score <= Alpha)
                ShowRefutation(Move);
            fBoard->UnMakeMove(Root.UnmakeMove);
            // Node counts per move drive the ordering of the next iteration.
            fMoves[size_t(j)].AddNodes(AllNodes() - NodesBefore);
            if (!fAbortSearch) {
                // Ply 1's line is copied behind the root move only for a score above the window's
                // lower edge.
                if (Score > Alpha) Root.UpdatePV();
                StoreRootResult(Depth, j, Score);
            }
            Best = std::max(Best, Score);
        }
        // Every completed iteration reports its multi-PV lines, the shallow ones included.
        if (fMainThread && fOptions.PVCount >= 2 && !fAbortSearch) SendMultiPV();
        // Moves inside the full windows stay in score order; the rest are sorted by nodes.
        if (fFullWindows <= MoveCount - 1) SortRootMoves(fFullWindows, MoveCount - 1);
        if (fAbortSearch || Depth >= MaxIterations) break;
        fFirstIterationDone = true;
        if (fMainThread
            && fTimeControl.ShouldExit(uint16_t(Depth), Best, fMoves[0].Move(), FailCount,
                AllNodes(), TotalNodes(), SearchState()))
            break;
        // A limited strength stops at its depth cap or its node budget.
        if (fStrength.Limited() && (Depth >= fStrength.DepthCap() || OverNodeBudget())) break;
    }

    if (fMainThread) {
        // The weaker pick comes after the last iteration, on the final scores.
        PickWeakerMove();
        SendUpdateStatistics();
        SendPV();
    }
    EndSearch(false, {}, fMoves[0].BestMoveStr());
    if (fMainThread && fFailureHook.load(std::memory_order_relaxed) == sfAfterBestMove) {
        fFailureHook.store(sfNone, std::memory_order_relaxed);
        throw EEngineError("failure after bestmove raised by a test");
    }
}

// ---------------------------------------------------------------------------------------------
// Output

void TChessSearch::Send(const std::string& ALine) const {
    if (fOnSendCommand) fOnSendCommand(ALine);
}

void TChessSearch::PeriodicStatistics(int APly) {
    if (!fMainThread) return;
    const int64_t Elapsed = fTimeControl.Elapsed();
    // At most one statistics line per interval.
    if (Elapsed - fTimeControl.GetLastUpdate() < StatisticsInterval) return;
    fTimeControl.SetLastUpdate(Elapsed);
    SendUpdateStatistics();
    if (fOptions.ShowCurrentLine) SendCurrentLine(APly);
}

void TChessSearch::SendUpdateStatistics() {
    const int64_t Elapsed = fTimeControl.Elapsed();
    // No rate before the first millisecond has passed.
    if (Elapsed <= 0) return;
    const uint64_t Nodes = TotalNodes();
    const uint64_t Nps = NodesPerSecond(Nodes, Elapsed);
    Send("info time " + std::to_string(Elapsed) + " nodes " + std::to_string(Nodes) + " nps "
        + std::to_string(Nps) + " hashfull " + std::to_string(fHashTable->GetUtilization()));
}

void TChessSearch::SendCurrentLine(int APly) {
    // The line ends before a null move: GUIs cannot read "0000" in it.
    std::string Line = "info currline";
    for (int i = 0; i < APly && fPlyData[i]->MovePlayed != NullMove; ++i) {
        Line += ' ';
        Line += Text(fPlyData[i]->MovePlayed);
    }
    Send(Line);
}

void TChessSearch::SendCurrMove(uint16_t AMove, int AIndex, int ADepth) {
    // Output waits until fInfoDelay has passed.
    if (fTimeControl.Elapsed() <= fInfoDelay) return;
    Send("info depth " + std::to_string(ADepth) + " seldepth " + std::to_string(fDeepestSelective)
        + " currmovenumber " + std::to_string(AIndex + 1) + " currmove " + Text(AMove));
}

void TChessSearch::ShowRefutation(uint16_t AMove) {
    if (fTimeControl.Elapsed() <= fInfoDelay) return;
    int32_t Score;
    uint16_t Move;
    uint8_t Depth;
    uint8_t Flags;
    // Probed at ply 1 with the board still after the root move, so the entry's move is the reply
    // stored for it; a stored move below 2 is not printed.
    if (!fHashTable->Probe(fBoard->Hash(), 1, Score, Move, Depth, Flags)) return;
    if (Move < 2)
        Send("info refutation " + Text(AMove));
    else
        Send("info refutation " + Text(AMove) + " " + Text(Move));
}

TSearchInfo TChessSearch::LineInfo(int ADepth, uint16_t AMove, int32_t AScore, int AMultiPV) const {
    TSearchInfo Info;
    Info.Depth = ADepth;
    Info.SelDepth = fDeepestSelective;
    // A root move the tables ranked shows their result, unless the search found a mate.
    Info.Score = fTablebase.ShownScore(AMove, AScore);
    Info.ShowWDL = fOptions.ShowWDL;
    Info.Material = fRootMaterial;
    // The tables' result gives exact chances: a cursed win or blessed loss is a draw.
    if (fTablebase.ShowsRootResult(AMove, AScore))
        Info.Known = Info.Score > TablebaseCursedScore ? krWin
            : Info.Score < -TablebaseCursedScore   ? krLoss
                                                   : krDraw;
    Info.MultiPV = AMultiPV;
    Info.Nodes = TotalNodes();
    Info.Time = fTimeControl.Elapsed();
    Info.NodesPerSecond = NodesPerSecond(Info.Nodes, Info.Time);
    Info.HashFull = fHashTable->GetUtilization();
    if (fTablebase.TablesSet()) Info.TBHits = int64_t(fPool->SearchTBHits());
    return Info;
}

void TChessSearch::SendBestLine(int AIndex, int ADepth) {
    const TChessPV& Record = fMoves[size_t(AIndex)];
    TSearchInfo Info = LineInfo(ADepth, Record.Move(), Record.Score(), fOptions.PVCount >= 2 ? 1 : 0);
    Info.PV = Record.PV();
    Send(FormatInfo(Info));
}

void TChessSearch::SendMultiPV() {
    fMultiPVChanged = false;
    fMultiPVSent = true;
    fLastMultiPVTime = fTimeControl.Elapsed();
    const size_t Count = std::min(size_t(fOptions.PVCount), fMoves.size());
    for (size_t k = 0; k < Count; ++k) {
        // Each line at the depth its move was last searched to; a move not searched yet has
        // no line, except the first, which shows the move that would be played.
        const TChessPV& Record = fMoves[k];
        if (Record.PV().empty() && k > 0) continue;
        TSearchInfo Info = LineInfo(Record.Depth(), Record.Move(), Record.Score(), int(k + 1));
        Info.PV = Record.PV().empty() ? Text(Record.Move()) : Record.PV();
        Send(FormatInfo(Info));
    }
}

void TChessSearch::SendChangedMultiPV() {
    fMultiPVChanged = true;
    // Changes within a long iteration are shown at most once per MultiPVInterval, and the flag
    // keeps the rest for the end of the search.
    if (fTimeControl.Elapsed() - fLastMultiPVTime >= MultiPVInterval) SendMultiPV();
}

void TChessSearch::PrintBestLine() {
    // Only lines deeper than 3 are repeated.
    if (fMoves[0].Depth() > 3) SendBestLine(0, fMoves[0].Depth());
}

void TChessSearch::SendPV() {
    if (fOptions.PVCount >= 2) {
        // The last block stands unless the search was stopped after it changed.
        if (fMultiPVChanged || !fMultiPVSent) SendMultiPV();
        return;
    }
    const TChessPV& Record = fMoves[0];
    TSearchInfo Info = LineInfo(Record.Depth(), Record.Move(), Record.Score(), 0);
    // The last line before "bestmove" always shows the move played, even when the search was
    // stopped before the first root move was done.
    Info.PV = Record.PV().empty() ? Text(Record.Move()) : Record.PV();
    Send(FormatInfo(Info));
}
