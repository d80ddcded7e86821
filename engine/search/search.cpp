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
#include "search/score.h"

namespace {

constexpr int32_t RazorMargin[4] = {0, 350, 525, 700};
constexpr int32_t FutilityMargin[4] = {0, 150, 350, 550};
// Both margins grow by this much when the static score is improving.
constexpr int32_t ImprovingBonus = 50;
// Reverse futility: the static score must beat beta by this much per ply of depth.
constexpr int32_t ReverseFutilityImproving = 150;
constexpr int32_t ReverseFutilityNotImproving = 120;
constexpr int ReverseFutilityDepth = 7;
constexpr int NullMoveVerifyDepth = 8;
constexpr int SingularDepth = 6;
constexpr int ReorderDepth = 4;
constexpr int CheckReductionDepth = 4;
constexpr int LateMovePruningDepth = 8;
constexpr int FutilityDepth = 3;
// The last ply record; a node there answers with its static score.
constexpr int LastPly = MaxPly - 1;
constexpr int MaxIterations = 255;
// Nodes between two looks at the stop signal and the clock.
constexpr uint64_t CheckInterval = 4096;
constexpr int64_t StatisticsInterval = 1000;

[[nodiscard]] bool IsQuiet(uint16_t AMove) noexcept {
    const TMoveRecord& record = MoveTable[AMove];
    return record.Captured == 0 && record.PromotedTo == 0;
}

[[nodiscard]] bool IsMateScore(int32_t AScore) noexcept {
    return AScore >= MateBound || AScore <= -MateBound;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

std::string TChessSearch::FormatScore(int32_t AScore) {
    if (AScore >= MateBound) return "mate " + std::to_string((MateScore - AScore) / 2 + 1);
    if (AScore <= -MateBound) return "mate -" + std::to_string((AScore + MateScore) / 2);
    return "cp " + std::to_string(AScore);
}

bool TChessSearch::IsRecapture(uint16_t AMove1, uint16_t AMove2) noexcept {
    const TMoveRecord& first = MoveTable[AMove1];
    const TMoveRecord& second = MoveTable[AMove2];
    return first.Captured != 0 && second.Captured != 0 && first.ToSquare == second.ToSquare;
}

void TChessSearch::ClearKillers() noexcept {
    for (int i = 0; i < LastPly; ++i) fPlyData[i]->ClearKillers();
}

void TChessSearch::Copy(const TChessSearch& ASearch) {
    fBoard->Copy(*ASearch.fBoard);
    fTimeControl.Copy(ASearch.fTimeControl);
}

void TChessSearch::PonderHit() noexcept {
    uint8_t expected = ssPondering;
    fState.compare_exchange_strong(expected, ssSearching);
}

void TChessSearch::MakeMove(TChessPlyData& ARecord, uint16_t AMove, bool APrefetch) noexcept {
    fBoard->MakeMove(AMove, ARecord.UnmakeMove);
    if (APrefetch) fHashTable->Prefetch(fBoard->Hash());
    ARecord.SetMovePlayed(AMove);
}

bool TChessSearch::IsPushOrCheck(uint16_t AMove) const noexcept {
    return fBoard->IsPassedPawnMove(AMove) || fBoard->GivesCheck(AMove);
}

void TChessSearch::CheckAbort(int ply) {
    fAbortSearch = fLocalGeneration != fPool->Generation();
    if (fMainThread && fTimeControl.ShouldExit(SearchState())) {
        fAbortSearch = true;
        StopOwnSearch();
    }
    if (!fAbortSearch) PeriodicStatistics(ply);
    if (fFailureHook.load(std::memory_order_relaxed) == sfInSearch) {
        fFailureHook.store(sfNone, std::memory_order_relaxed);
        throw EEngineError("search failure raised by a test");
    }
}

// ---------------------------------------------------------------------------------------------
// Alpha-beta

int32_t TChessSearch::AlphaBeta(
    int ply, int depth, int alpha, int beta, uint16_t AMove, uint16_t APreviousMove, uint16_t ASkipMove) {
    if (depth <= 0) return Quiesce(ply, alpha, beta);
    TChessPlyData& record = *fPlyData[ply];
    if (ply >= LastPly) {
        // No record beyond the last one: extensions can outrun the depth, so the ply is capped.
        record.pvLength = uint8_t(ply);
        return fBoard->Evaluation();
    }

    const uint64_t nodes = fNodes.load(std::memory_order_relaxed) + 1;
    fNodes.store(nodes, std::memory_order_relaxed);
    if (nodes % CheckInterval == 0) CheckAbort(ply);

    record.pvLength = uint8_t(ply);
    if (fBoard->IsRepetitionDraw()) return 0;

    const bool inCheck = fBoard->InCheck() != 0;
    if (alpha >= MateScore - ply) return alpha;
    if (beta <= ply - MateScore) return beta;
    if (!inCheck && beta <= ply - MateScore + 2) return beta;

    record.StaticScore = int16_t(fBoard->Evaluation());
    const bool improving = ply < 2 || record.StaticScore >= fPlyData[ply - 2]->StaticScore;
    const bool nullWindow = beta - alpha == 1;

    if (depth <= ReverseFutilityDepth && !inCheck && nullWindow && ASkipMove == 0
        && std::abs(beta) < MateBound
        && record.StaticScore
                - depth * (improving ? ReverseFutilityImproving : ReverseFutilityNotImproving)
            >= beta)
        return beta;

    TNodeType nodeType = !nullWindow ? ntPV : (record.StaticScore > beta ? ntCut : ntAll);

    const uint64_t key = fBoard->Hash();
    int32_t ttScore = 0;
    uint8_t ttDepth = 0;
    uint8_t ttFlags = 0;
    bool hashCut = false;
    if (fHashTable->Probe(key, ply, ttScore, record.HashMove, ttDepth, ttFlags)) {
        if (nodeType != ntPV) {
            if (ASkipMove != 0) {
                if (ttFlags != hfUpper && ttScore >= beta)
                    nodeType = ntCut;
                else if (ttFlags != hfLower && ttScore <= alpha)
                    nodeType = ntAll;
            } else if (ttDepth >= depth) {
                if ((ttFlags == hfUpper && ttScore <= alpha) || (ttFlags == hfLower && ttScore >= beta)
                    || ttFlags == hfExact)
                    return ttScore;
            } else {
                if (ttScore >= MateBound && ttFlags != hfUpper && ttScore >= beta) return ttScore;
                if (ttScore <= -MateBound && ttFlags != hfLower && ttScore <= alpha) return ttScore;
            }
        }
        hashCut = ttScore >= beta && ttFlags != hfUpper && record.HashMove != 0 && ASkipMove == 0;
    }

    const int alphaOrig = alpha;
    int bestScore = -MateScore;
    int moveCount = 0;
    if (record.Next != nullptr) record.Next->ClearKillers();
    record.SkipMove = ASkipMove;

    if (inCheck) {
        if (depth >= CheckReductionDepth && nodeType != ntAll && record.HashMove == 0) depth -= 1;
        int bound = beta;
        record.GenerateMoveState = gmsCheckHashMove;
        for (uint16_t move = record.GetNextMove(); move != 0 && !Aborted();
             move = record.GetNextMove()) {
            MakeMove(record, move, true);
            ++moveCount;
            const int R = fBoard->InCheck() != 0 && fBoard->SEE_PostMove(move, 0) ? 0 : 1;
            record.Reduction = int8_t(R);
            int score = -AlphaBeta(ply + 1, depth - R, -bound, -alpha, move, AMove, 0);
            if (nodeType == ntPV && score > alpha && bound == alpha + 1 && !Aborted())
                score = -AlphaBeta(ply + 1, depth - R, -beta, -alpha, move, AMove, 0);
            fBoard->UnMakeMove(record.UnmakeMove);
            if (score >= beta) {
                if (IsQuiet(move)) {
                    const TMoveRecord& moved = MoveTable[move];
                    fHistory->UpdateInCheck(moved.Piece, moved.ToSquare, depth, record.movesPlayed);
                    record.UpdateCheckKiller(move);
                }
                if (!Aborted()) fHashTable->Store(key, ply, score, move, depth, hfLower, uint32_t(fIndex));
                return score;
            }
            if (score > bestScore) {
                bestScore = score;
                if (score > alpha) {
                    alpha = score;
                    if (!Aborted()) record.UpdatePV();
                }
            }
            bound = alpha + 1;
        }
        if (moveCount == 0) return ply - MateScore;
    } else {
        bool mateThreat = false;
        if (ASkipMove == 0 && fBoard->HasNonePawnMaterial(fBoard->SideToMove()) && AMove != NullMove) {
            fBoard->MakeNullMove(record.UnmakeMove);
            record.MovePlayed = NullMove;
            const int R = record.StaticScore < beta ? 4 : 3;
            record.Reduction = int8_t(R + 1);
            const int score
                = -AlphaBeta(ply + 1, depth - R - 1, -beta, -beta + 1, NullMove, AMove, 0);
            fBoard->UnMakeNullMove(record.UnmakeMove);
            if (score >= beta) {
                if (depth < NullMoveVerifyDepth) return score;
                const int verified
                    = AlphaBeta(ply, depth - R - 3, alpha, beta, AMove, APreviousMove, NullMove);
                if (verified >= beta) return verified;
            } else if (score <= -MateBound) {
                // Passing loses to a mate. A reduced parent learns it at once and searches the
                // move that led here again at full depth.
                if (fPlyData[ply - 1]->Reduction > 1) return alpha;
                mateThreat = true;
            }
        }

        if ((depth == 2 || depth == 3) && nodeType != ntPV && std::abs(alpha) < MateBound
            && !mateThreat
            && record.StaticScore + RazorMargin[depth] + (improving ? ImprovingBonus : 0) < alpha) {
            const int score = Quiesce(ply, alpha, beta);
            if (score < alpha) return score;
        }

        const uint16_t hashMove = record.HashMove;
        bool singular = false;
        if (record.HashMove == 0) {
            if (depth >= SingularDepth && nodeType != ntAll) depth -= 1;
        } else if (ASkipMove == 0 && depth >= SingularDepth && ttDepth >= depth - 3
            && ttFlags != hfUpper && ttScore > -MateBound) {
            const int singularBeta = ttScore - 2 * depth;
            const int score = AlphaBeta(ply, (depth - 1) / 2, singularBeta - 1, singularBeta, AMove,
                APreviousMove, record.HashMove);
            if (score < singularBeta)
                singular = true;
            else if (singularBeta >= beta && !mateThreat)
                return beta;
            record.SkipMove = ASkipMove;
        }

        const int margin = improving ? ImprovingBonus : 0;
        const bool futile = nodeType != ntPV && depth <= FutilityDepth && std::abs(alpha) < MateBound
            && record.StaticScore + FutilityMargin[depth] + margin < alpha;
        const bool lateMovePruning = nodeType != ntPV && depth <= LateMovePruningDepth
            && std::abs(alpha) < MateBound && ASkipMove == 0;
        const int lateMoveLimit
            = lateMovePruning ? LateMovePruningCount[improving ? 1 : 0][depth] : 0;

        record.GenerateMoveState = gmsHashMove;
        record.CounterMove = fHistory->CounterMove[TChessHistory::PieceSquare(AMove)];
        int bound = beta;
        for (uint16_t move = record.GetNextMove(); move != 0 && !Aborted();
             move = record.GetNextMove()) {
            if (lateMovePruning && moveCount >= lateMoveLimit
                && record.GenerateMoveState == gmsQuietMoves && MoveTable[move].PromotedTo == 0
                && bestScore > -MateBound && !mateThreat && !IsPushOrCheck(move)) {
                ++moveCount;
                continue;
            }
            if (futile && moveCount > 0 && IsQuiet(move) && !mateThreat && !IsPushOrCheck(move)) {
                ++moveCount;
                continue;
            }
            MakeMove(record, move, true);
            ++moveCount;
            const bool givesCheck = fBoard->InCheck() != 0;
            int R = record.GetReduction(
                nodeType, move, uint8_t(moveCount), uint8_t(depth), givesCheck);
            if (moveCount == 1) {
                if (singular && move == hashMove && R >= 1)
                    R -= 1;
                else if (IsRecapture(AMove, move))
                    R = 0;
            }
            record.Reduction = int8_t(R);
            int score = -AlphaBeta(ply + 1, depth - R, -bound, -alpha, move, AMove, 0);
            if (score > alpha && R > 1 && !Aborted()) {
                record.Reduction = 1;
                score = -AlphaBeta(ply + 1, depth - 1, -bound, -alpha, move, AMove, 0);
            }
            if (nodeType == ntPV && score > alpha && bound == alpha + 1 && !Aborted()) {
                R = std::min(R, 1);
                record.Reduction = int8_t(R);
                score = -AlphaBeta(ply + 1, depth - R, -beta, -alpha, move, AMove, 0);
            }
            fBoard->UnMakeMove(record.UnmakeMove);

            if (score >= beta) {
                if (IsQuiet(move)) {
                    const TMoveRecord& moved = MoveTable[move];
                    fHistory->Update(moved.Piece, moved.ToSquare, fPlyData[ply - 1]->MovePlayed,
                        depth, record.movesPlayed);
                    fHistory->UpdateCounterMove(AMove, move);
                    record.UpdateKiller(move);
                }
                if ((ASkipMove == 0 || ASkipMove == NullMove) && !Aborted())
                    fHashTable->Store(key, ply, score, move, depth, hfLower, uint32_t(fIndex));
                return score;
            }
            if (score > bestScore) {
                bestScore = score;
                if (score > alpha) {
                    alpha = score;
                    if (!Aborted()) record.UpdatePV();
                }
            }
            if (hashCut && depth >= ReorderDepth && nodeType != ntPV) {
                // The hash move promised a cutoff and did not deliver: a shallower search without
                // it fills the killers and history below, and the picker starts over with them.
                (void)AlphaBeta(ply, depth - 3, alphaOrig, alphaOrig + 1, AMove, APreviousMove,
                    record.HashMove);
                fHashTable->Probe(key, ply, ttScore, record.HashMove, ttDepth, ttFlags);
                hashCut = false;
                record.SkipMove = move;
                record.GenerateMoveState = gmsHashMove;
                moveCount = 1;
            }
            bound = alpha + 1;
        }
        if (moveCount == 0) return 0;
    }

    if ((ASkipMove == 0 || ASkipMove == NullMove) && !Aborted()) {
        if (bestScore > alphaOrig)
            fHashTable->Store(key, ply, bestScore, record.pv[ply], depth, hfExact, uint32_t(fIndex));
        else
            fHashTable->Store(key, ply, bestScore, 0, depth, hfUpper, uint32_t(fIndex));
    }
    return bestScore;
}

// ---------------------------------------------------------------------------------------------
// Quiescence

int32_t TChessSearch::Quiesce(int ply, int alpha, int beta) {
    return QuiesceT<true>(ply, alpha, beta);
}

int32_t TChessSearch::QuiesceCaptures(int ply, int alpha, int beta) {
    return QuiesceT<false>(ply, alpha, beta);
}

template <bool AFirstPly> int32_t TChessSearch::QuiesceT(int ply, int alpha, int beta) {
    TChessPlyData& record = *fPlyData[ply];
    const uint64_t qnodes = fQNodes.load(std::memory_order_relaxed) + 1;
    fQNodes.store(qnodes, std::memory_order_relaxed);
    // Quiescence can take tens of thousands of nodes between two main-search checks; a stop or
    // the clock must not wait for them.
    if (qnodes % CheckInterval == 0) CheckAbort(ply);
    if constexpr (!AFirstPly) {
        if (fMainThread && ply > fDeepestSelective) {
            fDeepestSelective = uint8_t(ply);
            Send("info seldepth " + std::to_string(ply));
        }
        record.pvLength = uint8_t(ply);
        record.SkipMove = 0;
    }
    if (fBoard->IsRepetitionDraw()) {
        record.pvLength = uint8_t(ply);
        return 0;
    }
    const bool inCheck = fBoard->InCheck() != 0;
    if (alpha >= MateScore - ply) return alpha;
    if (beta <= ply - MateScore) return beta;
    if (!inCheck && beta <= ply - MateScore + 2) return beta;
    if constexpr (AFirstPly) {
        record.pvLength = uint8_t(ply);
        record.SkipMove = 0;
    }
    if (ply >= LastPly || Aborted()) return fBoard->Evaluation();

    const bool nullWindow = beta - alpha == 1;
    int best = -MateScore;
    int a = alpha;
    int bound = beta;
    int count = 0;
    int cutScore = 0;
    // Searches the moves of the stage set in the record; false when one of them cut off.
    const auto searchMoves = [&]() {
        for (uint16_t move = record.GetNextMove(); move != 0 && !Aborted();
             move = record.GetNextMove()) {
            MakeMove(record, move, false);
            ++count;
            int score = -QuiesceCaptures(ply + 1, -bound, -a);
            if (!nullWindow && score > a && bound == a + 1)
                score = -QuiesceCaptures(ply + 1, -beta, -a);
            fBoard->UnMakeMove(record.UnmakeMove);
            if (score >= beta) {
                cutScore = score;
                return false;
            }
            if (score > best) {
                best = score;
                if (score > a) {
                    a = score;
                    record.UpdatePV();
                }
            }
            bound = a + 1;
        }
        return true;
    };

    if (inCheck) {
        record.GenerateMoveState = gmsInitializeQuiescentInCheck;
        record.HashMove = 0;
        if (!searchMoves()) return cutScore;
        return count == 0 ? ply - MateScore : best;
    }

    const int stand = fBoard->Evaluation();
    if (stand >= beta) return stand;
    best = stand;
    a = std::max(alpha, stand);
    record.GenerateMoveState = gmsInitializeQuiescent;
    if (!searchMoves()) return cutScore;
    if constexpr (AFirstPly) {
        record.GenerateMoveState = gmsInitializeQuietChecks;
        if (!searchMoves()) return cutScore;
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Root

void TChessSearch::CreateRootMoves() {
    fMoves.clear();
    if (!fSearchMoves.empty()) {
        for (uint16_t move : fSearchMoves) fMoves.emplace_back(move, fChess960);
        return;
    }
    TMoveList moves;
    fBoard->GenerateMoves(moves);
    for (int i = 0; i < moves.Count; ++i) fMoves.emplace_back(moves.Move[i], fChess960);
}

void TChessSearch::GetWindow(int AIndex, int32_t& AAlpha, int32_t& ABeta) noexcept {
    fFailHighCount = 0;
    if (AIndex < fpvCount) {
        AAlpha = -MateScore;
        ABeta = MateScore;
        return;
    }
    const int32_t s = int16_t(fMoves[size_t(fpvCount - 1)].Score());
    AAlpha = s;
    ABeta = s + 1;
}

void TChessSearch::FailHigh(int AIndex, int32_t& ABeta, int32_t AScore, int ADepth) {
    ABeta = MateScore;
    if (fMainThread && (ADepth > 3 || IsMateScore(AScore))) {
        std::string line = "info depth " + std::to_string(ADepth) + " seldepth "
            + std::to_string(fDeepestSelective) + " score " + FormatScore(AScore) + " lowerbound";
        if (fpvCount >= 2) line += " multipv " + std::to_string(AIndex + 1);
        line += " nodes " + std::to_string(TotalNodes()) + " pv " + fMoves[size_t(AIndex)].FailHighPV();
        Send(line);
    }
    ++fFailHighCount;
}

void TChessSearch::StoreRootResult(int ADepth, int AIndex, int32_t AScore) {
    fMoves[size_t(AIndex)].StorePV(AScore, ADepth, *fPlyData[0], sbtExact);
    if (AIndex > 0) {
        int j = AIndex;
        while (j > 0 && int16_t(fMoves[size_t(j - 1)].Score()) < int16_t(AScore)) {
            std::swap(fMoves[size_t(j)], fMoves[size_t(j - 1)]);
            --j;
        }
        if (!fMainThread || ADepth <= 2) return;
        if (fpvCount == 1 && j == 0)
            SendBestLine(0, ADepth);
        else if (j < fpvCount)
            SendMultiPV(ADepth);
        return;
    }
    if (!fMainThread || ADepth <= 3) return;
    const TChessPV& first = fMoves[0];
    if (IsMateScore(first.Score()) && first.Score() == fLastBroadcastScore
        && first.PV() == fLastBroadcastPV)
        return;
    SendBestLine(0, ADepth);
    fLastBroadcastScore = first.Score();
    fLastBroadcastPV = first.PV();
}

void TChessSearch::SortRootMoves(int ALow, int AHigh) noexcept {
    int i = ALow;
    int k = AHigh;
    const uint64_t pivot = fMoves[size_t((ALow + AHigh) / 2)].Nodes();
    do {
        while (fMoves[size_t(i)].Nodes() > pivot) ++i;
        while (fMoves[size_t(k)].Nodes() < pivot) --k;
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
    const uint32_t generation = fPool->Generation();
    return generation == fLocalGeneration
        || (fStoppedItself && generation == fLocalGeneration + 1);
}

void TChessSearch::StopOwnSearch() noexcept {
    if (fPool->StopGeneration(fLocalGeneration)) fStoppedItself = true;
}

void TChessSearch::WaitForRelease() {
    const auto stillWaiting = [this] {
        return (SearchState() == ssPondering || fTimeControl.GetSearchType() == stInfinity)
            && JobIsCurrent();
    };
    if (stillWaiting()) fPool->WaitWhile(stillWaiting);
}

void TChessSearch::SendBestMove(const std::string& ALine) {
    if (fBestMoveSent) return;
    fBestMoveSent = true;
    Send(ALine);
}

void TChessSearch::RootSearch(TSearchJob& AJob) {
    fAbortSearch = false;
    fStoppedItself = false;
    fBestMoveSent = false;
    fBoard->Copy(AJob.fBoard);
    fTimeControl.Copy(AJob.fTimeControl);
    fTimeControl.SetBoard(fBoard.get());
    fLocalGeneration = AJob.fGeneration;
    if (AJob.fPonder) {
        // A ponderhit can arrive before this thread takes its job: the pool remembers its
        // generation, and the state is set first so that a later ponderhit finds it.
        fState.store(ssPondering, std::memory_order_seq_cst);
        if (fPool->PonderHitGeneration() == fLocalGeneration) PonderHit();
    } else {
        fState.store(ssSearching, std::memory_order_seq_cst);
    }
    fpvCount = AJob.fPVCount;
    fShowCurrentLine = AJob.fShowCurrentLine;
    fShowRefutations = AJob.fShowRefutations;
    fSearchMoves = AJob.fSearchMoveList;
    fChess960 = AJob.fChess960;

    fHistory->Decay();
    CreateRootMoves();
    fLastBroadcastScore = 0;
    fLastBroadcastPV.clear();

    TChessPlyData& root = *fPlyData[0];
    root.Reduction = 1;
    const int moveCount = int(fMoves.size());
    if (fMainThread) fTimeControl.StartSearch(AJob.fPreviousMove, uint8_t(moveCount));
    root.StaticScore = int16_t(fBoard->Evaluation());
    fNodes.store(0, std::memory_order_relaxed);
    fQNodes.store(0, std::memory_order_relaxed);
    fDeepestSelective = 0;

    if (moveCount == 0) {
        // Checkmate or stalemate on the board: nothing to search, one answer all the same.
        WaitForRelease();
        SetSearchState(ssIdle);
        if (fMainThread) {
            StopOwnSearch();
            Send(fBoard->InCheck() != 0 ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
            SendBestMove("bestmove 0000");
            fPool->SignalSearchComplete();
        }
        return;
    }

    int depth = 0;
    for (;;) {
        ++depth;
        fNodes.store(fNodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        int32_t best = -MateScore;
        uint8_t failCount = 0;
        root.movesPlayed.Clear();
        for (int j = 0; j < moveCount && !fAbortSearch; ++j) {
            const uint16_t move = fMoves[size_t(j)].Move();
            if (fMainThread) SendCurrMove(move, j, depth);
            MakeMove(root, move, true);
            root.pvLength = 1;
            const uint64_t nodesBefore = AllNodes();
            int32_t alpha;
            int32_t beta;
            GetWindow(j, alpha, beta);
            int32_t score = -AlphaBeta(1, depth - 1, -beta, -alpha, move, AJob.fPreviousMove, 0);
            while ((score >= beta || score <= alpha) && !fAbortSearch) {
                ++failCount;
                if (score >= beta) {
                    FailHigh(j, beta, score, depth);
                    score = -AlphaBeta(1, depth - 1, -beta, -alpha, move, AJob.fPreviousMove, 0);
                } else {
                    // Not better than the last of the best lines; a fail-high the re-search
                    // refuted leaves the best line as it was, and it is shown again.
                    if (fpvCount == 1 && fFailHighCount > 0 && fMainThread) PrintBestLine();
                    break;
                }
            }
            if (fMainThread && fShowRefutations && !fAbortSearch) ShowRefutation(move);
            fBoard->UnMakeMove(root.UnmakeMove);
            fMoves[size_t(j)].AddNodes(AllNodes() - nodesBefore);
            if (!fAbortSearch) {
                if (score > alpha) root.UpdatePV();
                StoreRootResult(depth, j, score);
            }
            best = std::max(best, score);
        }
        if (fpvCount <= moveCount - 1) SortRootMoves(fpvCount, moveCount - 1);
        if (fAbortSearch || depth >= MaxIterations) break;
        if (fMainThread
            && fTimeControl.ShouldExit(uint16_t(depth), best, fMoves[0].Move(), failCount,
                AllNodes(), SearchState()))
            break;
    }

    if (fMainThread) {
        SendUpdateStatistics();
        SendPV();
    }
    WaitForRelease();
    SetSearchState(ssIdle);
    if (fMainThread) {
        // The helpers search on until told; tell them now, before the GUI can start another
        // search that this stop could hit.
        StopOwnSearch();
        SendBestMove(fMoves[0].BestMoveStr());
        fPool->SignalSearchComplete();
        if (fFailureHook.load(std::memory_order_relaxed) == sfAfterBestMove) {
            fFailureHook.store(sfNone, std::memory_order_relaxed);
            throw EEngineError("failure after bestmove raised by a test");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Output

void TChessSearch::Send(const std::string& ALine) const {
    if (fOnSendCommand) fOnSendCommand(ALine);
}

uint64_t TChessSearch::TotalNodes() const {
    return fOnGetNodes ? fOnGetNodes(this) : AllNodes();
}

void TChessSearch::PeriodicStatistics(int ply) {
    if (!fMainThread) return;
    const int64_t elapsed = fTimeControl.Elapsed();
    if (elapsed - fTimeControl.GetLastUpdate() < StatisticsInterval) return;
    fTimeControl.SetLastUpdate(elapsed);
    SendUpdateStatistics();
    if (fShowCurrentLine) SendCurrentLine(ply);
}

void TChessSearch::SendUpdateStatistics() {
    const int64_t elapsed = fTimeControl.Elapsed();
    if (elapsed <= 0) return;
    const uint64_t nodes = TotalNodes();
    const auto nps = uint64_t(std::nearbyint(double(nodes) * 1000.0 / double(elapsed)));
    Send("info time " + std::to_string(elapsed) + " nodes " + std::to_string(nodes) + " nps "
        + std::to_string(nps) + " hashfull " + std::to_string(fHashTable->GetUtilization()));
}

void TChessSearch::SendCurrentLine(int ply) {
    std::string line = "info currline";
    for (int i = 0; i < ply; ++i) {
        line += ' ';
        line += Text(fPlyData[i]->MovePlayed);
    }
    Send(line);
}

void TChessSearch::SendCurrMove(uint16_t AMove, int AIndex, int ADepth) {
    if (fTimeControl.Elapsed() <= fInfoDelay) return;
    Send("info depth " + std::to_string(ADepth) + " seldepth " + std::to_string(fDeepestSelective)
        + " currmovenumber " + std::to_string(AIndex + 1) + " currmove " + Text(AMove));
}

void TChessSearch::ShowRefutation(uint16_t AMove) {
    if (fTimeControl.Elapsed() <= fInfoDelay) return;
    int32_t score;
    uint16_t move;
    uint8_t depth;
    uint8_t flags;
    if (!fHashTable->Probe(fBoard->Hash(), 1, score, move, depth, flags)) return;
    if (move < 2)
        Send("info refutation " + Text(AMove));
    else
        Send("info refutation " + Text(AMove) + " " + Text(move));
}

void TChessSearch::SendBestLine(int AIndex, int ADepth) {
    const TChessPV& record = fMoves[size_t(AIndex)];
    std::string line = "info depth " + std::to_string(ADepth) + " seldepth "
        + std::to_string(fDeepestSelective) + " score " + FormatScore(record.Score());
    if (fpvCount >= 2) line += " multipv 1";
    line += " nodes " + std::to_string(TotalNodes());
    // The pv goes last: GUIs read it to the end of the line.
    if (!record.PV().empty()) line += " pv " + record.PV();
    Send(line);
}

void TChessSearch::SendMultiPV(int ADepth) {
    const size_t count = std::min(size_t(fpvCount), fMoves.size());
    for (size_t k = 0; k < count; ++k) {
        const TChessPV& record = fMoves[k];
        std::string line = "info depth " + std::to_string(ADepth) + " seldepth "
            + std::to_string(fDeepestSelective) + " score " + FormatScore(record.Score())
            + " multipv " + std::to_string(k + 1);
        if (!record.PV().empty()) line += " pv " + record.PV();
        Send(line);
    }
}

void TChessSearch::PrintBestLine() {
    if (fMoves[0].Depth() > 3) SendBestLine(0, fMoves[0].Depth());
}

void TChessSearch::SendPV() {
    const TChessPV& record = fMoves[0];
    std::string line = "info depth " + std::to_string(record.Depth()) + " seldepth "
        + std::to_string(fDeepestSelective) + " score " + FormatScore(record.Score());
    if (fpvCount >= 2) line += " multipv 1";
    line += " nodes " + std::to_string(TotalNodes());
    // The last line before "bestmove" always shows the move played, even when the search was
    // stopped before the first root move was done.
    line += " pv " + (record.PV().empty() ? Text(record.Move()) : record.PV());
    Send(line);
}
