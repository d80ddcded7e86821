/*
 * Tests the root-move record TChessPV. A fresh record reports score and depth 0, an empty line and
 * a bestmove of its own move. StorePV then takes the score, depth and line from a root ply record.
 * The stored line always begins with the record's own move and continues with pv[1] onward up to
 * pvLength. The ponder move is the line's second move, or 0 when the line has only one move.
 */
#include <gtest/gtest.h>

#include <memory>

#include "chess/board.h"
#include "search/history.h"
#include "search/plydata.h"
#include "search/pv.h"

namespace {

TEST(RootMoveRecord, StoredLinesAndBestMoveText) {
    TChessBoard board(true);
    auto history = std::make_unique<TChessHistory>();
    TChessPlyData root(0, &board, history.get(), true);
    const uint16_t e2e4 = board.GetMove("e2e4");
    const uint16_t e7e5 = board.GetMove("e7e5");
    const uint16_t g1f3 = board.GetMove("g1f3");
    const uint16_t d2d4 = board.GetMove("d2d4");

    TChessPV record(e2e4);
    EXPECT_EQ(record.Score(), 0);
    EXPECT_EQ(record.Depth(), 0);
    EXPECT_EQ(record.PV(), "");
    EXPECT_EQ(record.BestMoveStr(), "bestmove e2e4");
    EXPECT_EQ(record.FailHighPV(), "e2e4");

    struct TCase {
        uint8_t Length;
        const char* Line;
        uint16_t Ponder;
        const char* BestMove;
    };
    // pv[0] holds another move: the line always starts with the record's own move.
    root.pv[0] = d2d4;
    root.pv[1] = e7e5;
    root.pv[2] = g1f3;
    const TCase cases[] = {
        {3, "e2e4 e7e5 g1f3", e7e5, "bestmove e2e4 ponder e7e5"},
        {1, "e2e4", 0, "bestmove e2e4"},
        {0, "e2e4", 0, "bestmove e2e4"}, // a move that failed low
        {2, "e2e4 e7e5", e7e5, "bestmove e2e4 ponder e7e5"},
    };
    int depth = 0;
    for (const TCase& c : cases) {
        root.pvLength = c.Length;
        ++depth;
        // The four cases store depths 1 to 4 with scores -34 to -31.
        record.StorePV(-35 + depth, depth, root, sbtExact);
        EXPECT_EQ(record.Score(), -35 + depth);
        EXPECT_EQ(record.Depth(), depth);
        EXPECT_EQ(record.PV(), c.Line);
        EXPECT_EQ(record.PonderMove(), c.Ponder);
        EXPECT_EQ(record.BestMoveStr(), c.BestMove);
        EXPECT_EQ(record.FailHighPV(), "e2e4");
    }
}

} // namespace
