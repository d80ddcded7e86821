/*
 * Checks GetReduction against fixed values. Each case sets up a position, writes the moved piece's
 * plain history entry, and puts the node into a picker stage. It then makes the move to learn
 * whether it gives check, and compares the reduction for the given node type, moves-played count
 * and depth. Cases cover quiet moves, stages that lower the reduction, captures, checks and passed
 * pawns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chess/board.h"
#include "chess/movetable.h"
#include "search/history.h"
#include "search/plydata.h"

namespace {

class ReductionTest : public ::testing::Test {
protected:
    TChessBoard fBoard;
    std::unique_ptr<TChessHistory> fHistory = std::make_unique<TChessHistory>();
    TChessPlyData fNode {1, &fBoard, fHistory.get(), true};

    struct TCase {
        const char* Name;
        const char* Fen;
        const char* Move;
        TGenerateMoveState Stage;
        TNodeType NodeType;
        uint8_t MovesPlayed, Depth;
        int32_t History;
        int32_t Expected;
    };

    // GetReduction is called with the move already on the board. The history entry persists
    // between cases of a test and is overwritten only when a later case uses the same piece and
    // square.
    void Check(const TCase& c) {
        fBoard.SetFEN(c.Fen);
        const uint16_t move = fBoard.GetMove(c.Move);
        ASSERT_NE(move, 0) << c.Name;
        fHistory->History[TChessHistory::PieceSquare(move)] = c.History;
        fNode.GenerateMoveState = c.Stage;
        TUnmakeMove undo;
        fBoard.MakeMove(move, undo);
        const bool givesCheck = fBoard.InCheck() != 0;
        EXPECT_EQ(
            fNode.GetReduction(c.NodeType, move, c.MovesPlayed, c.Depth, givesCheck), c.Expected)
            << c.Name;
        fBoard.UnMakeMove(undo);
    }
};

constexpr const char* Rooks = "4k3/pppppppp/8/8/8/8/8/R3K3 w - - 0 1";
constexpr const char* Capture = "4k3/pppp1ppp/8/3r4/8/8/8/3QK3 w - - 0 1";
constexpr const char* LoneKing = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
// The knight on c7 guards a8. In SafeCheck, the knight on h5 does not.
constexpr const char* GuardedCheck = "4k3/2n5/8/8/8/8/8/R3K3 w - - 0 1";
constexpr const char* SafeCheck = "4k3/8/8/7n/8/8/8/R3K3 w - - 0 1";
constexpr const char* PawnRace = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
// The f7 pawn guards e6, a square on the e-pawn's path, unlike in PawnRace, where Black has no
// pawns.
constexpr const char* StoppedPawn = "4k3/5p2/8/8/8/8/4P3/4K3 w - - 0 1";
constexpr const char* BlackPawn = "4k3/4p3/8/8/8/8/8/4K3 b - - 0 1";

TEST_F(ReductionTest, QuietMovesFromTheTable) {
    // History 16384 lowers the base 4 to 3, 16383 leaves it at 4, and -16384 raises it to 5. At
    // depth 2 and depth 4 the results are 1 and 3, which is depth minus one in both. The
    // counter-move, killer and hash-move stages give 2 or 1.
    const TCase cases[] = {
        {"first move", Rooks, "a1a5", gmsQuietMoves, ntCut, 1, 16, 0, 1},
        {"cut node", Rooks, "a1a5", gmsQuietMoves, ntCut, 16, 16, 0, 4},
        {"saturated history", Rooks, "a1a5", gmsQuietMoves, ntCut, 16, 16, 16384, 3},
        {"almost saturated", Rooks, "a1a5", gmsQuietMoves, ntCut, 16, 16, 16383, 4},
        {"bad history", Rooks, "a1a5", gmsQuietMoves, ntCut, 16, 16, -16384, 5},
        {"pv node", Rooks, "a1a5", gmsQuietMoves, ntPV, 64, 64, 0, 7},
        {"all node", Rooks, "a1a5", gmsBadCaptures, ntAll, 255, 64, 0, 10},
        {"depth 2", Rooks, "a1a5", gmsQuietMoves, ntCut, 255, 2, -16384, 1},
        {"depth 4 cap", Rooks, "a1a5", gmsQuietMoves, ntCut, 255, 4, -16384, 3},
        {"counter-move", Rooks, "a1a5", gmsCounterMovePlayed, ntCut, 64, 64, 0, 2},
        {"counter-move, good history", Rooks, "a1a5", gmsCounterMovePlayed, ntCut, 64, 64, 16384,
            1},
        {"killer", Rooks, "a1a5", gmsCounterMove, ntCut, 64, 64, 0, 1},
        {"hash move", Rooks, "a1a5", gmsHashMovePlayed, ntCut, 64, 64, 0, 1},
        {"castling", "4k3/pppppppp/8/8/8/8/8/4K2R w K - 0 1", "e1g1", gmsQuietMoves, ntCut, 16, 16,
            0, 4},
    };
    for (const TCase& c : cases) Check(c);
}

TEST_F(ReductionTest, CapturesChecksAndPassedPawns) {
    // A bad capture gives 2 at depth 40 and at depth 2, and a good one gives 1. A safe check gives
    // 0, a check into a guard or against a lone king gives 1, and a passed-pawn push gives 0.
    const TCase cases[] = {
        {"bad capture", Capture, "d1d5", gmsBadCaptures, ntCut, 30, 40, 0, 2},
        {"bad capture, shallow", Capture, "d1d5", gmsBadCaptures, ntCut, 30, 2, 0, 2},
        {"good capture", Capture, "d1d5", gmsGoodCaptures, ntCut, 30, 40, 0, 1},
        {"capture late in the quiet stage", Capture, "d1d5", gmsQuietMoves, ntAll, 30, 40, 0, 1},
        {"safe check", SafeCheck, "a1a8", gmsQuietMoves, ntCut, 30, 40, 0, 0},
        {"check into a guard", GuardedCheck, "a1a8", gmsQuietMoves, ntCut, 30, 40, 0, 1},
        {"check against a lone king", LoneKing, "a1a8", gmsQuietMoves, ntCut, 30, 40, 0, 1},
        // Queen takes queen with check next to the king: a capture, but the check rule comes first.
        {"checking capture", "4k3/3q4/8/8/8/8/8/R2QK2n w - - 0 1", "d1d7", gmsBadCaptures, ntCut,
            30, 40, 0, 0},
        {"passed pawn", PawnRace, "e2e4", gmsQuietMoves, ntCut, 30, 40, 0, 0},
        {"stopped pawn", StoppedPawn, "e2e3", gmsQuietMoves, ntCut, 16, 16, 0, 4},
        {"black passed pawn", BlackPawn, "e7e5", gmsQuietMoves, ntCut, 30, 40, 0, 0},
    };
    for (const TCase& c : cases) Check(c);
}

} // namespace
