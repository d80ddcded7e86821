/*
 * Checks the move-ordering history tables by exact numbers: each test seeds the public arrays
 * History, InCheckHistory, ContinuationHistory or CounterMove, calls Update, UpdateInCheck,
 * UpdateCounterMove or Decay, and reads the entries back. Every entry is addressed by piece times
 * 64 plus destination square, both taken from MoveTable. Google Test builds a new fixture, and so
 * a fresh TChessHistory, for each test. Reward passes the cutoff move, the previous move, the
 * depth and the list of tried moves, with the cutoff last.
 */
#include <gtest/gtest.h>

#include <memory>

#include "chess/movelist.h"
#include "chess/movetable.h"
#include "search/history.h"

namespace {

// Squares count from a1 = 0 along each rank, so c3 = 2·8 + 2 = 18 and g8 = 7·8 + 6 = 62.
constexpr int c3 = 18, d4 = 27, e4 = 28, f3 = 21, g1 = 6, b1 = 1, e5 = 36, d5 = 35, c6 = 42,
              b8 = 57, f6 = 45, g8 = 62, e2 = 12;

uint16_t WhiteKnight(int AFrom, int ATo) {
    return WhiteKnightMoveIndex[AFrom][ATo];
}
uint16_t BlackKnight(int AFrom, int ATo) {
    return BlackKnightMoveIndex[AFrom][ATo];
}

// This one index serves History, InCheckHistory, CounterMove and both dimensions of
// ContinuationHistory, so a move and its piece-square key are interchangeable in these tests.
int PieceSquareOf(uint16_t AMove) {
    return MoveTable[AMove].Piece * 64 + MoveTable[AMove].ToSquare;
}

// Every move gets score 0. The order of the calls is the order the moves were tried, which is what
// decides which quiet moves came before the cutoff.
TMoveList ListOf(std::initializer_list<uint16_t> AMoves) {
    TMoveList list;
    for (uint16_t m : AMoves) list.Add(m, 0);
    return list;
}

class HistoryTest : public ::testing::Test {
protected:
    std::unique_ptr<TChessHistory> fHistory = std::make_unique<TChessHistory>();

    void Reward(uint16_t AMove, uint16_t APrevious, int ADepth, const TMoveList& AList) {
        fHistory->Update(
            MoveTable[AMove].Piece, MoveTable[AMove].ToSquare, APrevious, ADepth, AList);
    }
};

TEST_F(HistoryTest, RewardSaturatesAndTruncatesTowardZero) {
    struct TCase {
        int32_t Start;
        int Depth;
        int32_t Expected;
    };
    // Every expected value fits Start + B − Start·B/16384, with B = Depth² capped at 16384 and C++
    // division truncating toward zero. For example, 10000 at depth 10 gives 10000 + 100 − 61 =
    // 10039.
    const TCase cases[] = {
        {0, 1, 1},
        {-5000, 1, -4999}, // -5000 * 1 / 16384 truncates to 0
        {-10000, 10, -9839}, // -10000 * 100 / 16384 = -61.03 -> -61, not -62
        {10000, 10, 10039}, // 10000 * 100 / 16384 = 61.03 -> 61
        {16384, 7, 16384}, // the ceiling holds
        {-16384, 200, 16384}, // depth 200: bonus 16384 jumps to the ceiling
        {123, 200, 16384},
        {0, 1000, 16384},
    };
    const uint16_t move = WhiteKnight(g1, f3);
    for (const TCase& c : cases) {
        // Clearing before each pass zeroes both tables, so the in-check pass can also show that
        // the plain History entry stays 0.
        fHistory->Clear();
        fHistory->History[PieceSquareOf(move)] = c.Start;
        Reward(move, 0, c.Depth, ListOf({move}));
        EXPECT_EQ(fHistory->MoveScore(move), c.Expected) << c.Start << " depth " << c.Depth;

        fHistory->Clear();
        fHistory->InCheckHistory[PieceSquareOf(move)] = c.Start;
        fHistory->UpdateInCheck(
            MoveTable[move].Piece, MoveTable[move].ToSquare, c.Depth, ListOf({move}));
        EXPECT_EQ(fHistory->InCheckMoveScore(move), c.Expected) << "in check " << c.Start;
        EXPECT_EQ(fHistory->MoveScore(move), 0); // the other table is left alone
    }
}

TEST_F(HistoryTest, CutoffPenalisesEarlierQuietMovesOnly) {
    const uint16_t previous = BlackKnight(g8, f6);
    const uint16_t quiet1 = WhiteKnight(b1, c3);
    const uint16_t capture = PawnCaptureIndex[e4][d5][pcBlackPawn];
    const uint16_t quiet2 = WhitePawnMoveIndex[e2 + 8];
    const uint16_t cutoff = WhiteKnight(g1, f3);
    ASSERT_NE(capture, 0);
    ASSERT_NE(quiet2, 0);
    // Seeding the capture with 500 shows that a capture in the list is skipped: it is neither
    // penalised nor given a continuation entry.
    fHistory->History[PieceSquareOf(capture)] = 500;
    fHistory->ContinuationHistory[PieceSquareOf(previous)][PieceSquareOf(quiet1)] = 4000;
    // Depth 200 gives B = 40000, capped at 16384, and the continuation bonus is half of that,
    // 8192. For quiet1, 4000 becomes 4000 − 8192 − 4000·8192/8192 = −8192.
    Reward(cutoff, previous, 200, ListOf({quiet1, capture, quiet2, cutoff}));

    EXPECT_EQ(fHistory->History[PieceSquareOf(cutoff)], 16384);
    EXPECT_EQ(fHistory->History[PieceSquareOf(quiet1)], -16384);
    EXPECT_EQ(fHistory->History[PieceSquareOf(quiet2)], -16384);
    EXPECT_EQ(fHistory->History[PieceSquareOf(capture)], 500);
    const int16_t* continuation = fHistory->ContinuationHistory[PieceSquareOf(previous)];
    EXPECT_EQ(continuation[PieceSquareOf(cutoff)], 8192);
    EXPECT_EQ(continuation[PieceSquareOf(quiet1)], -8192);
    EXPECT_EQ(continuation[PieceSquareOf(quiet2)], -8192);
    EXPECT_EQ(continuation[PieceSquareOf(capture)], 0);

    // A small cutoff: bonus 9, continuation bonus 4.
    fHistory->Clear();
    fHistory->ContinuationHistory[PieceSquareOf(previous)][PieceSquareOf(quiet1)] = -3000;
    // At depth 3, B = 9 and the continuation bonus is 9/2 = 4.
    Reward(cutoff, previous, 3, ListOf({quiet1, cutoff}));
    EXPECT_EQ(fHistory->History[PieceSquareOf(quiet1)], -9);
    EXPECT_EQ(continuation[PieceSquareOf(cutoff)], 4);
    EXPECT_EQ(continuation[PieceSquareOf(quiet1)], -3000 - 4 + 1); // -3000*4/8192 = -1.46 -> -1
}

TEST_F(HistoryTest, FirstMoveCutoffPenalisesNothing) {
    const uint16_t cutoff = WhiteKnight(g1, f3);
    const uint16_t other = WhiteKnight(b1, c3);
    fHistory->History[PieceSquareOf(other)] = 77;
    Reward(cutoff, BlackKnight(g8, f6), 4, ListOf({cutoff}));
    // Depth 4 gives 0 + 16 = 16. With no earlier move in the list, no other entry changes.
    EXPECT_EQ(fHistory->History[PieceSquareOf(cutoff)], 16);
    EXPECT_EQ(fHistory->History[PieceSquareOf(other)], 77);
}

TEST_F(HistoryTest, SpecialPreviousMovesHaveNoContinuationOrCounterMove) {
    const uint16_t cutoff = WhiteKnight(g1, f3);
    const uint16_t quiet = WhiteKnight(b1, c3);
    // None of these previous moves gets a continuation row or a counter move, but plain History is
    // still updated (depth 5: ±25).
    for (uint16_t previous : {uint16_t(NoMove), uint16_t(NullMove),
             uint16_t(WhiteCastleKingsideMove), uint16_t(BlackCastleQueensideMove)}) {
        fHistory->Clear();
        Reward(cutoff, previous, 5, ListOf({quiet, cutoff}));
        for (int i = 0; i < PieceSquareCount; ++i)
            for (int j = 0; j < PieceSquareCount; ++j)
                ASSERT_EQ(fHistory->ContinuationHistory[i][j], 0) << previous;
        EXPECT_EQ(fHistory->History[PieceSquareOf(cutoff)], 25);
        EXPECT_EQ(fHistory->History[PieceSquareOf(quiet)], -25);

        fHistory->UpdateCounterMove(previous, cutoff);
        for (int i = 0; i < PieceSquareCount; ++i)
            ASSERT_EQ(fHistory->CounterMove[i], 0) << previous;
    }
    // Castling as the counter is refused too; two real moves are recorded.
    const uint16_t previous = BlackKnight(b8, c6);
    fHistory->UpdateCounterMove(previous, WhiteCastleKingsideMove);
    EXPECT_EQ(fHistory->CounterMove[PieceSquareOf(previous)], 0);
    fHistory->UpdateCounterMove(previous, cutoff);
    EXPECT_EQ(fHistory->CounterMove[PieceSquareOf(previous)], cutoff);
}

TEST_F(HistoryTest, ScoresAndDecay) {
    const uint16_t previous = BlackKnight(g8, f6);
    const uint16_t move = WhiteKnight(g1, f3);
    fHistory->History[PieceSquareOf(move)] = 100;
    fHistory->ContinuationHistory[PieceSquareOf(previous)][PieceSquareOf(move)] = -7;
    // With a previous move, MoveScore adds half the continuation entry: 100 + (−7/2 = −3) = 97.
    // Passing NullMove or no previous move adds nothing.
    EXPECT_EQ(fHistory->MoveScore(move, previous), 97); // -7 / 2 truncates to -3
    EXPECT_EQ(fHistory->MoveScore(move, NullMove), 100);
    EXPECT_EQ(fHistory->MoveScore(move), 100);

    struct TCase {
        int32_t Before, After;
    };
    // Decay halves every table with truncation toward zero, so ±1 reaches 0 and −16384 becomes
    // −8192, while CounterMove is left as it was.
    const TCase cases[] = {{-3, -1}, {3, 1}, {-16384, -8192}, {1, 0}, {-1, 0}};
    const uint16_t pawnTakes = PawnCaptureIndex[d4][e5][pcBlackPawn];
    for (const TCase& c : cases) {
        fHistory->History[PieceSquareOf(move)] = c.Before;
        fHistory->InCheckHistory[PieceSquareOf(pawnTakes)] = c.Before;
        fHistory->ContinuationHistory[PieceSquareOf(previous)][PieceSquareOf(move)]
            = int16_t(c.Before / 2);
        fHistory->CounterMove[PieceSquareOf(previous)] = move;
        fHistory->Decay();
        EXPECT_EQ(fHistory->History[PieceSquareOf(move)], c.After) << c.Before;
        EXPECT_EQ(fHistory->InCheckHistory[PieceSquareOf(pawnTakes)], c.After) << c.Before;
        EXPECT_EQ(fHistory->ContinuationHistory[PieceSquareOf(previous)][PieceSquareOf(move)],
            c.Before / 2 / 2);
        EXPECT_EQ(fHistory->CounterMove[PieceSquareOf(previous)], move);
    }
}

} // namespace
