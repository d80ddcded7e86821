/*
 * Turns one root move's search result into UCI text: StorePV rebuilds the line from the root ply
 * record and takes the reply at ply 1 as the ponder move.
 */
#include "search/pv.h"

#include "chess/movetable.h"
#include "search/plydata.h"

TChessPV::TChessPV(uint16_t AMove, bool AChess960)
    : fMove(AMove)
    , fChess960(AChess960) { }

void TChessPV::StorePV(int32_t AScore, int32_t ADepth, const TChessPlyData& APlyData,
    TScoreBoundType /*AScoreBound*/) {
    fScore = AScore;
    fDepth = ADepth;
    fPV = MoveText(fMove, fChess960);
    const int Length = APlyData.pvLength;
    // The text starts with fMove; pv[1] up to pvLength - 1 holds the replies.
    for (int Ply = 1; Ply < Length; ++Ply) {
        fPV += ' ';
        fPV += MoveText(APlyData.pv[Ply], fChess960);
    }
    fPonderMove = Length >= 2 ? APlyData.pv[1] : 0;
}

std::string TChessPV::FailHighPV() const {
    return MoveText(fMove, fChess960);
}

std::string TChessPV::BestMoveStr() const {
    std::string Text = "bestmove " + MoveText(fMove, fChess960);
    if (fPonderMove != 0) Text += " ponder " + MoveText(fPonderMove, fChess960);
    return Text;
}
