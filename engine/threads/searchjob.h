// One search's input: private copies of the position and the limits, and the options of the
// moment. The pool builds one per search thread; the thread that runs it frees it.
#pragma once

#include <cstdint>

#include "chess/board.h"
#include "chess/types.h"
#include "search/searchtypes.h"
#include "search/timecontrol.h"
#include "tablebase/syzygy.h"

class TSearchJob {
public:
    explicit TSearchJob(TOnGetNodesEvent AOnGetNodes)
        : fTimeControl(std::move(AOnGetNodes)) { }
    TSearchJob(const TSearchJob&) = delete;
    TSearchJob& operator=(const TSearchJob&) = delete;

    // Takes the position, the limits and the options of another job; the search-move list and
    // the previous moves stay as they are.
    void Copy(const TSearchJob& ASearchJob) {
        fBoard.Copy(ASearchJob.fBoard);
        fTimeControl.Copy(ASearchJob.fTimeControl);
        fGeneration = ASearchJob.fGeneration;
        fPonder = ASearchJob.fPonder;
        fPVCount = ASearchJob.fPVCount;
        fChess960 = ASearchJob.fChess960;
        fShowRefutations = ASearchJob.fShowRefutations;
        fShowCurrentLine = ASearchJob.fShowCurrentLine;
        fTablebase = ASearchJob.fTablebase;
    }

    TChessBoard fBoard;
    TTimeControl fTimeControl;
    uint32_t fGeneration = 0;
    bool fPonder = false;
    int32_t fPVCount = 1;
    // Castling is written king-takes-rook (Chess960 notation).
    bool fChess960 = false;
    bool fShowRefutations = false;
    bool fShowCurrentLine = false;
    TSearchMoveList fSearchMoveList;
    uint16_t fPreviousMove = 0;
    uint16_t fPreviousMove2 = 0;
    // The probe limits and the root ranking of the tablebases.
    TTablebaseJob fTablebase;
};
