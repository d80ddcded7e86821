#include "search/pv.h"

#include "chess/movetable.h"
#include "search/plydata.h"

TChessPV::TChessPV(uint16_t AMove)
    : fMove(AMove) { }

void TChessPV::StorePV(int32_t AScore, int32_t ADepth, const TChessPlyData& APlyData,
    TScoreBoundType /*AScoreBound*/) {
    fScore = AScore;
    fDepth = ADepth;
    fPV = MoveTable[fMove].uciString;
    const int length = APlyData.pvLength;
    for (int i = 1; i < length; ++i) {
        fPV += ' ';
        fPV += MoveTable[APlyData.pv[i]].uciString;
    }
    fPonderMove = length >= 2 ? APlyData.pv[1] : 0;
}

std::string TChessPV::FailHighPV() const {
    return MoveTable[fMove].uciString;
}

std::string TChessPV::BestMoveStr() const {
    std::string text = "bestmove " + MoveTable[fMove].uciString;
    if (fPonderMove != 0) text += " ponder " + MoveTable[fPonderMove].uciString;
    return text;
}
