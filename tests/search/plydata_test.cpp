/*
 * Tests the staged move picker of a ply record. A fixture links three ply records (parent, node,
 * child) that share one board and one history table. Each test sets the hash move, killers,
 * counter-move and history scores, then drains GetNextMove from a chosen starting stage and checks
 * the moves and the stage recorded after each. Hand-built positions pin the stage order in and out
 * of check and in quiescence. Random playouts over the perft suites check that every legal move
 * comes out exactly once, and a vector model rebuilds the exact order, ties included. Killer
 * updates and principal-variation copying are checked last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "search/history.h"
#include "search/plydata.h"

namespace {

// A move counts as quiet when its table entry records neither a captured piece nor a promotion.
// Both the quiescence checks and the model's quiet split rest on this test.
bool IsQuiet(uint16_t AMove) {
    return MoveTable[AMove].Captured == 0 && MoveTable[AMove].PromotedTo == 0;
}

// Keeps the text before the first ';' of each line of an EPD file under the test data directory as
// a FEN, and drops lines without one. A file that fails to open gives an empty list, which the
// callers' size assertions then catch.
std::vector<std::string> SuiteFens(const std::string& AFile) {
    std::ifstream file(std::string(KESTRUNE_TEST_DATA) + "/" + AFile);
    std::vector<std::string> fens;
    std::string line;
    while (std::getline(file, line)) {
        const size_t end = line.find(';');
        if (end != std::string::npos) fens.push_back(line.substr(0, end));
    }
    return fens;
}

// A thread's view of two consecutive plies: the node under test and its parent.
class PickerTest : public ::testing::Test {
protected:
    TChessBoard fBoard;
    std::unique_ptr<TChessHistory> fHistory = std::make_unique<TChessHistory>();
    // All three records point at the same board and history table, so a score written through
    // fHistory or a position set on fBoard is what the node's picker sees.
    TChessPlyData fParent {0, &fBoard, fHistory.get(), true};
    TChessPlyData fNode {1, &fBoard, fHistory.get(), true};
    TChessPlyData fChild {2, &fBoard, fHistory.get(), true};

    // The links are set here rather than at construction. The node reads its parent's MovePlayed
    // for counter-move and continuation scores, and UpdatePV reads the child's line through Next.
    void SetUp() override {
        fParent.Next = &fNode;
        fNode.Previous = &fParent;
        fNode.Next = &fChild;
        fChild.Previous = &fNode;
    }

    // Fails the test when the text yields move 0, which the picker treats as no move. The value is
    // still returned so the test can go on and report more.
    uint16_t Move(const char* AText) {
        const uint16_t move = fBoard.GetMove(AText);
        EXPECT_NE(move, 0) << AText;
        return move;
    }

    // Every move the picker hands out from AStart until it returns 0, with the stage after each.
    std::vector<std::pair<uint16_t, int>> Drain(TGenerateMoveState AStart) {
        // Setting GenerateMoveState chooses the stage the picker starts from. Each pair records
        // the stage the picker has reached after handing out that move, which is often the stage
        // after the one that produced it.
        fNode.GenerateMoveState = AStart;
        std::vector<std::pair<uint16_t, int>> moves;
        for (uint16_t move = fNode.GetNextMove(); move != 0; move = fNode.GetNextMove()) {
            moves.emplace_back(move, fNode.GenerateMoveState);
            // Guards against a picker that never returns 0; the cap is well above the move count
            // of any position used here.
            if (moves.size() > 300) break;
        }
        // Once exhausted it stays exhausted.
        EXPECT_EQ(fNode.GetNextMove(), 0);
        EXPECT_EQ(fNode.GetNextMove(), 0);
        return moves;
    }

    // The full generator's list is the reference set; callers compare it as a multiset or by size,
    // so its order does not matter.
    std::vector<uint16_t> Legal() {
        TMoveList list;
        fBoard.GenerateMoves(list);
        std::vector<uint16_t> moves;
        for (int i = 0; i < list.Count; ++i) moves.push_back(list.Move[i]);
        return moves;
    }
};

// Builds a failure trace such as "f4e6/<stage> f4h5/<stage> ".
std::string Names(const std::vector<std::pair<uint16_t, int>>& AMoves) {
    std::string text;
    for (const auto& [move, stage] : AMoves)
        text += MoveTable[move].uciString + "/" + std::to_string(stage) + " ";
    return text;
}

TEST_F(PickerTest, StagesInOrderWhenNotInCheck) {
    // Winning captures Nxh5 and exd5, losing captures Nxd5 and Qxd5 (c6 guards d5); f3 shuts
    // the queens off from each other.
    fBoard.SetFEN("4k3/8/2p5/3p3q/4PN2/5P2/8/3QK3 w - - 0 1");
    fNode.HashMove = Move("f4e6");
    fNode.Killer1 = Move("d1d4");
    fNode.Killer2 = Move("d1d3");
    fNode.CounterMove = Move("e1f1");
    // With no parent move, the stored counter-move is still offered, as the head list below
    // expects.
    fParent.MovePlayed = 0;
    // History 300 and 200 put d1a4 and e1e2 first among the quiet moves, and -50 makes d1b3 the
    // last quiet move, behind every quiet move left at the default score.
    fHistory->History[TChessHistory::PieceSquare(Move("d1a4"))] = 300;
    fHistory->History[TChessHistory::PieceSquare(Move("e1e2"))] = 200;
    fHistory->History[TChessHistory::PieceSquare(Move("d1b3"))] = -50;

    const auto moves = Drain(gmsHashMove);
    const std::string trace = Names(moves);
    // Eight expected head moves plus the two losing captures give the lower bound of 10.
    ASSERT_GE(moves.size(), 10u) << trace;
    // Each stage is the one reached after the move, so Killer1 d1d4 shows gmsKiller2 and Killer2
    // d1d3 shows gmsCounterMove.
    const std::vector<std::pair<std::string, int>> head = {
        {"f4e6", gmsHashMovePlayed},
        {"f4h5", gmsGoodCaptures},
        {"e4d5", gmsGoodCaptures},
        {"d1d4", gmsKiller2},
        {"d1d3", gmsCounterMove},
        {"e1f1", gmsCounterMovePlayed},
        {"d1a4", gmsQuietMoves},
        {"e1e2", gmsQuietMoves},
    };
    for (size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(MoveTable[moves[i].first].uciString, head[i].first) << trace;
        EXPECT_EQ(moves[i].second, head[i].second) << trace;
    }
    // Then the remaining quiet moves by falling history, and last the losing captures in the
    // order the generator gave them.
    TMoveList captures;
    // The losing captures are rebuilt independently as the generator's captures that fail the
    // exchange test at threshold 0. Here these are Nxd5 and Qxd5.
    fBoard.GenerateCaptures(captures);
    std::vector<uint16_t> losing;
    for (int i = 0; i < captures.Count; ++i)
        if (!fBoard.SEE(captures.Move[i], 0)) losing.push_back(captures.Move[i]);
    ASSERT_EQ(losing.size(), 2u);
    // Losing captures fill the tail. For example, 20 moves with 2 losing put the quiet stage at
    // indexes 8 to 17 and the losing captures at 18 and 19.
    const size_t quietEnd = moves.size() - losing.size();
    for (size_t i = head.size(); i < quietEnd; ++i) {
        EXPECT_TRUE(IsQuiet(moves[i].first)) << trace;
        EXPECT_EQ(moves[i].second, gmsQuietMoves);
        // Scores must not rise from one move to the next. At the first index this compares with
        // e1e2 at 200.
        EXPECT_GE(fHistory->MoveScore(moves[i - 1].first), fHistory->MoveScore(moves[i].first))
            << trace;
    }
    EXPECT_EQ(MoveTable[moves[quietEnd - 1].first].uciString, "d1b3")
        << trace; // the only negative score
    for (size_t i = 0; i < losing.size(); ++i) {
        EXPECT_EQ(moves[quietEnd + i].first, losing[i]) << trace;
        EXPECT_EQ(moves[quietEnd + i].second, gmsBadCaptures);
    }
    // Equal length with the legal list, together with the order checks above, shows nothing is
    // dropped or added.
    EXPECT_EQ(moves.size(), Legal().size());
}

// Each case puts the same move into several slots. The drained moves must still equal the legal
// moves as a multiset, so a move offered twice comes out once and a slot holding no legal move
// adds nothing.
TEST_F(PickerTest, SingleMovesAreNotReturnedTwice) {
    fBoard.SetFEN("4k3/8/2p5/3p3q/4PN2/5P2/8/3QK3 w - - 0 1");
    struct TCase {
        const char *Hash, *Killer1, *Killer2, *Counter;
    };
    const TCase cases[] = {
        {"d1d4", "d1d4", "d1d3", "d1d3"}, // killer = hash move, counter = killer
        {"e1f1", "d1d4", "e1f1", "e1f1"},
        {"f4h5", "e4d5", "d1d4", "f4h5"}, // captures as hash move, killer and counter
        {"a1a2", "h1h8", "e1e2", "d1a4"}, // moves of other positions
    };
    for (const TCase& c : cases) {
        // GetMove is called directly, without the helper's check, because some case texts are not
        // moves of this position.
        fNode.HashMove = fBoard.GetMove(c.Hash);
        fNode.Killer1 = fBoard.GetMove(c.Killer1);
        fNode.Killer2 = fBoard.GetMove(c.Killer2);
        fNode.CounterMove = fBoard.GetMove(c.Counter);
        // SkipMove 0 means no move is excluded.
        fNode.SkipMove = 0;
        const auto moves = Drain(gmsHashMove);
        std::multiset<uint16_t> returned;
        for (const auto& m : moves) returned.insert(m.first);
        const std::vector<uint16_t> legal = Legal();
        EXPECT_EQ(returned, std::multiset<uint16_t>(legal.begin(), legal.end()))
            << c.Hash << " " << Names(moves);
    }
}

TEST_F(PickerTest, StagesInOrderInCheck) {
    // The rook checks; Nxe5 wins, Qxe5 loses (f6 guards e5), Qe2 blocks, the king can step aside.
    fBoard.SetFEN("4k3/8/5p2/4r3/8/3N4/1Q6/4K3 w - - 0 1");
    // The rest of the test is only meaningful if the rook really checks.
    ASSERT_NE(fBoard.InCheck(), 0u);
    fNode.HashMove = Move("e1d1");
    // The check killers are evasions. b2e2 is reported with gmsCheckKiller2 and e1f1 with
    // gmsCheckKiller2Played, one stage ahead as in the quiet case.
    fNode.CheckKiller1 = Move("b2e2");
    fNode.CheckKiller2 = Move("e1f1");
    fNode.Killer1 = Move("e1f2"); // ordinary killers play no part in check
    // In-check history 90 against 40 puts Kd2 before Kf2. The evasions are Kd1, Kf1, Kd2, Kf2,
    // Qe2, Nxe5 and Qxe5, which is seven in all.
    fHistory->InCheckHistory[TChessHistory::PieceSquare(Move("e1f2"))] = 40;
    fHistory->InCheckHistory[TChessHistory::PieceSquare(Move("e1d2"))] = 90;

    const auto moves = Drain(gmsCheckHashMove);
    const std::vector<std::pair<std::string, int>> expected = {
        {"e1d1", gmsCheckHashMovePlayed},
        {"d3e5", gmsCheckGoodCaptures},
        {"b2e2", gmsCheckKiller2},
        {"e1f1", gmsCheckKiller2Played},
        {"e1d2", gmsCheckQuietMoves},
        {"e1f2", gmsCheckQuietMoves},
        {"b2e5", gmsBadCaptures},
    };
    ASSERT_EQ(moves.size(), expected.size()) << Names(moves);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(MoveTable[moves[i].first].uciString, expected[i].first) << Names(moves);
        EXPECT_EQ(moves[i].second, expected[i].second) << Names(moves);
    }

    // The quiescence in check hands out the same evasions without a hash move.
    fNode.HashMove = 0;
    // Starting from the quiescent-in-check stage with no hash move, the same seven evasions come
    // out, winning capture first and losing capture last.
    const auto quiescent = Drain(gmsInitializeQuiescentInCheck);
    ASSERT_EQ(quiescent.size(), expected.size()) << Names(quiescent);
    EXPECT_EQ(MoveTable[quiescent[0].first].uciString, "d3e5");
    EXPECT_EQ(MoveTable[quiescent.back().first].uciString, "b2e5");
}

TEST_F(PickerTest, QuiescenceKeepsOnlyMovesThatDoNotLoseMaterial) {
    fBoard.SetFEN("4k3/8/2p5/3p3q/4PN2/5P2/8/3QK3 w - - 0 1");
    fNode.SkipMove = 0;
    // Quiescence gives only the two winning captures, Nxh5 and exd5; the losing Nxd5 and Qxd5 are
    // dropped.
    const auto captures = Drain(gmsInitializeQuiescent);
    ASSERT_EQ(captures.size(), 2u) << Names(captures);
    EXPECT_EQ(MoveTable[captures[0].first].uciString, "f4h5");
    EXPECT_EQ(MoveTable[captures[1].first].uciString, "e4d5");

    // Ra8+ runs into the knight on c7, Rh8+ is safe.
    fBoard.SetFEN("4k3/2n5/8/8/8/8/8/R3K2R w KQ - 0 1");
    const auto checks = Drain(gmsInitializeQuietChecks);
    ASSERT_EQ(checks.size(), 1u) << Names(checks);
    EXPECT_EQ(MoveTable[checks[0].first].uciString, "h1h8");
    // Skipping the only safe check leaves the quiet-check stage empty, so SkipMove applies there
    // too.
    fNode.SkipMove = Move("h1h8");
    EXPECT_TRUE(Drain(gmsInitializeQuietChecks).empty());
}

// Random games from every position of the perft suites. At each node the picker, fed random
// hash moves, killers and counter-moves (legal, from other positions, special indexes), must hand
// out every legal move exactly once; with a skip move all others exactly once; and the
// quiescence stages only moves of the right kind that do not lose material.
TEST_F(PickerTest, EveryLegalMoveExactlyOnceInRandomPlayouts) {
    std::vector<std::string> fens = SuiteFens("perft_standard.epd");
    const std::vector<std::string> chess960 = SuiteFens("perft_chess960.epd");
    fens.insert(fens.end(), chess960.begin(), chess960.end());
    // Both suites together must supply at least 40 positions.
    ASSERT_GE(fens.size(), 40u);

    // A fixed seed makes every run play the same games.
    std::mt19937 random(2026);
    for (int i = 0; i < PieceSquareCount; ++i) {
        // random() % 32769 gives 0 to 32768, so each history score lies in -16384 to 16384.
        fHistory->History[i] = int32_t(random() % 32769) - 16384;
        fHistory->InCheckHistory[i] = int32_t(random() % 32769) - 16384;
    }
    const auto tableSize = uint32_t(MoveTable.size());
    int nodes = 0, inCheckNodes = 0;
    for (const std::string& fen : fens) {
        for (int game = 0; game < 2; ++game) {
            fBoard.SetFEN(fen);
            for (int plyCount = 0; plyCount < 50; ++plyCount) {
                const std::vector<uint16_t> legal = Legal();
                if (legal.empty()) break;
                const bool inCheck = fBoard.InCheck() != 0;
                ++nodes;
                inCheckNodes += inCheck;
                // Out of five draws, one gives no move, one a small index from 0 to 5, one any
                // table index (usually not a move here), and two a legal move.
                auto anyMove = [&]() -> uint16_t {
                    switch (random() % 5) {
                    case 0:
                        return 0;
                    case 1:
                        return uint16_t(random() % 6);
                    case 2:
                        return uint16_t(random() % tableSize);
                    default:
                        return legal[random() % legal.size()];
                    }
                };
                for (int trial = 0; trial < 3; ++trial) {
                    fNode.HashMove = anyMove();
                    fNode.Killer1 = anyMove();
                    fNode.Killer2 = anyMove();
                    fNode.CheckKiller1 = anyMove();
                    fNode.CheckKiller2 = anyMove();
                    fNode.CounterMove = anyMove();
                    fParent.MovePlayed = anyMove();
                    fNode.SkipMove = 0;
                    // IsMoveGenerationValid starts from the stage set here. On failure the picker
                    // is drained again from the same stage only to print what it hands out.
                    fNode.GenerateMoveState = inCheck ? gmsCheckHashMove : gmsHashMove;
                    if (!fNode.IsMoveGenerationValid()) {
                        const std::string picked
                            = Names(Drain(inCheck ? gmsCheckHashMove : gmsHashMove));
                        FAIL() << fBoard.GetFEN() << "\nhash "
                               << MoveTable[fNode.HashMove].uciString << " killers "
                               << MoveTable[fNode.Killer1].uciString << " "
                               << MoveTable[fNode.Killer2].uciString << " check killers "
                               << MoveTable[fNode.CheckKiller1].uciString << " "
                               << MoveTable[fNode.CheckKiller2].uciString << " counter "
                               << MoveTable[fNode.CounterMove].uciString << "\npicked " << picked;
                    }
                }

                // A random legal move is excluded. Since each legal move appears once, erasing it
                // from the multiset removes exactly one entry.
                const uint16_t skip = legal[random() % legal.size()];
                fNode.SkipMove = skip;
                std::multiset<uint16_t> returned;
                for (const auto& m : Drain(inCheck ? gmsCheckHashMove : gmsHashMove))
                    returned.insert(m.first);
                std::multiset<uint16_t> expected(legal.begin(), legal.end());
                expected.erase(skip);
                ASSERT_EQ(returned, expected)
                    << "skip " << MoveTable[skip].uciString << " at " << fBoard.GetFEN();
                fNode.SkipMove = 0;

                if (inCheck) {
                    // In check, only the quiescent evasion stage's own validity check is run, with
                    // the hash move cleared.
                    fNode.HashMove = 0;
                    fNode.GenerateMoveState = gmsInitializeQuiescentInCheck;
                    ASSERT_TRUE(fNode.IsMoveGenerationValid()) << fBoard.GetFEN();
                } else {
                    std::set<uint16_t> seen;
                    // Every quiescent capture must be a non-quiet legal move that passes the
                    // exchange test and appears at most once.
                    for (const auto& m : Drain(gmsInitializeQuiescent)) {
                        ASSERT_FALSE(IsQuiet(m.first)) << fBoard.GetFEN();
                        ASSERT_TRUE(fBoard.SEE(m.first, 0))
                            << MoveTable[m.first].uciString << " " << fBoard.GetFEN();
                        ASSERT_TRUE(std::find(legal.begin(), legal.end(), m.first) != legal.end());
                        ASSERT_TRUE(seen.insert(m.first).second);
                    }
                    for (const auto& m : Drain(gmsInitializeQuietChecks)) {
                        ASSERT_TRUE(IsQuiet(m.first)) << fBoard.GetFEN();
                        ASSERT_TRUE(fBoard.SEE(m.first, 0))
                            << MoveTable[m.first].uciString << " " << fBoard.GetFEN();
                        ASSERT_TRUE(std::find(legal.begin(), legal.end(), m.first) != legal.end());
                        TUnmakeMove undo;
                        // The board is restored before the next move is tried and before the game
                        // move below is made.
                        fBoard.MakeMove(m.first, undo);
                        const bool givesCheck = fBoard.InCheck() != 0;
                        fBoard.UnMakeMove(undo);
                        ASSERT_TRUE(givesCheck)
                            << MoveTable[m.first].uciString << " " << fBoard.GetFEN();
                    }
                }
                // The game goes on with a random legal move, so later plies reach new positions.
                fBoard.MakeGameMove(legal[random() % legal.size()]);
            }
        }
    }
    // More than 20 in-check nodes make sure the check stages were exercised.
    EXPECT_GT(inCheckNodes, 20) << "of " << nodes;
}

// The order a node's moves come out in decides which cutoffs the search finds, so it must be the
// exact one, ties included. This model rebuilds it from the generators with plain vectors: lists
// walked from the end, a removed entry replaced by the last one, and selection taking the highest
// score with the highest position winning a tie. Histories drawn from a few values make ties
// common.
struct TModelEntry {
    uint16_t Move;
    int32_t Score;
};
using TModelList = std::vector<TModelEntry>;

// Copies the generator's order with score 0; callers fill in scores afterwards.
TModelList ModelOf(const TMoveList& AList) {
    TModelList list;
    for (int i = 0; i < AList.Count; ++i) list.push_back({AList.Move[i], 0});
    return list;
}

// Removes in constant time by moving the last entry into the hole. For example, removing index 1
// from [a,b,c,d] gives [a,d,c]. This reordering is why the model must remove exactly as the picker
// does for ties to match.
void RemoveAt(TModelList& AList, size_t AIndex) {
    AList[AIndex] = AList.back();
    AList.pop_back();
}

// Scans from the last entry down and replaces the best only on a strictly higher score, so among
// equal scores the highest index wins. For example, scores [5,7,7] pick index 2.
uint16_t TakeBest(TModelList& AList) {
    size_t best = AList.size() - 1;
    for (size_t i = AList.size(); i-- > 0;)
        if (AList[i].Score > AList[best].Score) best = i;
    const uint16_t move = AList[best].Move;
    RemoveAt(AList, best);
    return move;
}

// Moves of AList failing the exchange test go to ABad in walking order; the others keep their
// capture value.
void ModelSplit(const TChessBoard& ABoard, TModelList& AList, TModelList& ABad) {
    for (size_t i = AList.size(); i-- > 0;) {
        if (ABoard.SEE(AList[i].Move, 0)) {
            AList[i].Score = MoveTable[AList[i].Move].mvvLVA;
        } else {
            ABad.push_back(AList[i]);
            RemoveAt(AList, i);
        }
    }
}

TEST_F(PickerTest, ExactOrderFollowsTheSelectionRule) {
    std::vector<std::string> fens = SuiteFens("perft_standard.epd");
    ASSERT_GE(fens.size(), 20u);
    std::mt19937 random(77);
    // Zero appears three times and 25 twice among seven values, so equal quiet scores and ties are
    // common.
    const int32_t historyValues[] = {-40, 0, 0, 0, 25, 25, 300};
    for (int i = 0; i < PieceSquareCount; ++i) {
        fHistory->History[i] = historyValues[random() % 7];
        fHistory->InCheckHistory[i] = historyValues[random() % 7];
    }
    // A few continuation entries, so that the previous move changes some quiet scores.
    for (int i = 0; i < 20000; ++i)
        fHistory->ContinuationHistory[random() % PieceSquareCount][random() % PieceSquareCount]
            = int16_t(historyValues[random() % 7] / 4);

    int nodes = 0, inCheckNodes = 0;
    for (const std::string& fen : fens) {
        fBoard.SetFEN(fen);
        for (int plyCount = 0; plyCount < 40; ++plyCount) {
            const std::vector<uint16_t> legal = Legal();
            if (legal.empty()) break;
            auto isLegal = [&](uint16_t AMove) {
                return std::find(legal.begin(), legal.end(), AMove) != legal.end();
            };
            // One time in three a slot is empty; otherwise it holds a random legal move.
            auto pick = [&]() -> uint16_t {
                return random() % 3 == 0 ? 0 : legal[random() % legal.size()];
            };
            const bool inCheck = fBoard.InCheck() != 0;
            ++nodes;
            inCheckNodes += inCheck;
            fNode.HashMove = pick();
            fNode.Killer1 = pick();
            fNode.Killer2 = pick();
            fNode.CheckKiller1 = pick();
            fNode.CheckKiller2 = pick();
            fNode.CounterMove = pick();
            fNode.SkipMove = 0;
            // The parent's move is any table index, whether or not it was a legal move.
            fParent.MovePlayed = uint16_t(random() % MoveTable.size());
            const uint16_t hash = fNode.HashMove;
            // A killer or counter-move is handed out only if it is set, differs from the hash
            // move, is quiet and is legal here.
            auto offered = [&](uint16_t AMove) {
                return AMove != 0 && AMove != hash && IsQuiet(AMove) && isLegal(AMove);
            };

            std::vector<uint16_t> expected;
            // An illegal hash move is never handed out.
            if (hash != 0 && isLegal(hash)) expected.push_back(hash);
            // Moves handed out in an earlier slot are still taken from the list, so the remaining
            // order follows the same swaps as the picker, but they are not added a second time.
            auto drainExcept = [&](TModelList& AList, std::initializer_list<uint16_t> ASkip) {
                while (!AList.empty()) {
                    const uint16_t move = TakeBest(AList);
                    if (std::find(ASkip.begin(), ASkip.end(), move) == ASkip.end())
                        expected.push_back(move);
                }
            };
            TMoveList generated;
            TModelList good, quiet, bad;
            if (inCheck) {
                fBoard.GenerateEvadeCheck(generated);
                good = ModelOf(generated);
                // Evasions are split from the end: quiet ones go to their own list, and captures
                // and promotions stay for the exchange split.
                for (size_t i = good.size(); i-- > 0;) {
                    if (IsQuiet(good[i].Move)) {
                        quiet.push_back(good[i]);
                        RemoveAt(good, i);
                    }
                }
                ModelSplit(fBoard, good, bad);
                drainExcept(good, {hash});
                const uint16_t k1 = fNode.CheckKiller1, k2 = fNode.CheckKiller2;
                if (offered(k1)) expected.push_back(k1);
                // A second killer equal to the first is offered only once.
                if (k2 != k1 && offered(k2)) expected.push_back(k2);
                for (TModelEntry& e : quiet) e.Score = fHistory->InCheckMoveScore(e.Move);
                drainExcept(quiet, {hash, k1, k2});
            } else {
                fBoard.GenerateCaptures(generated);
                good = ModelOf(generated);
                ModelSplit(fBoard, good, bad);
                drainExcept(good, {hash});
                const uint16_t k1 = fNode.Killer1, k2 = fNode.Killer2, counter = fNode.CounterMove;
                if (offered(k1)) expected.push_back(k1);
                if (k2 != k1 && offered(k2)) expected.push_back(k2);
                // The counter-move is offered only if it differs from both killers.
                if (counter != k1 && counter != k2 && offered(counter)) expected.push_back(counter);
                generated.Clear();
                fBoard.GenerateQuietMoves(generated);
                quiet = ModelOf(generated);
                for (TModelEntry& e : quiet)
                    e.Score = fHistory->MoveScore(e.Move, fParent.MovePlayed);
                drainExcept(quiet, {hash, k1, k2, counter});
            }
            // Losing captures come out from the back of the list, the reverse of the order they
            // were added.
            while (!bad.empty()) {
                if (bad.back().Move != hash) expected.push_back(bad.back().Move);
                bad.pop_back();
            }
            std::vector<uint16_t> picked;
            for (const auto& m : Drain(inCheck ? gmsCheckHashMove : gmsHashMove))
                picked.push_back(m.first);
            ASSERT_EQ(picked, expected) << fBoard.GetFEN();

            // Quiescence has no hash move or killers. Its captures exclude nothing, and its quiet
            // checks must pass the exchange test and are scored by plain history without the
            // parent's move.
            if (!inCheck) {
                // Quiescence: winning captures, then safe quiet checks by plain history.
                expected.clear();
                generated.Clear();
                fBoard.GenerateCaptures(generated);
                good = ModelOf(generated);
                bad.clear();
                ModelSplit(fBoard, good, bad);
                drainExcept(good, {});
                generated.Clear();
                fBoard.GenerateQuietChecks(generated);
                quiet = ModelOf(generated);
                for (size_t i = quiet.size(); i-- > 0;) {
                    if (fBoard.SEE(quiet[i].Move, 0))
                        quiet[i].Score = fHistory->MoveScore(quiet[i].Move);
                    else
                        RemoveAt(quiet, i);
                }
                drainExcept(quiet, {});
                picked.clear();
                for (const auto& m : Drain(gmsInitializeQuiescent)) picked.push_back(m.first);
                for (const auto& m : Drain(gmsInitializeQuietChecks)) picked.push_back(m.first);
                ASSERT_EQ(picked, expected) << "quiescence " << fBoard.GetFEN();
            }
            fBoard.MakeGameMove(legal[random() % legal.size()]);
        }
    }
    // More than 10 in-check nodes keep the evasion model exercised.
    EXPECT_GT(inCheckNodes, 10) << "of " << nodes;
}

// Each of these stages returns 0 at once, even in the start position with its 20 moves.
TEST_F(PickerTest, UnusedStagesHandOutNothing) {
    fBoard.SetFEN(StartPositionFEN);
    for (TGenerateMoveState stage :
        {gmsNone, gmsInitializedQuiescentPlusInCheck, gmsInitializeQuiesExt,
            gmsQuiesExtGoodCaptures, gmsQuiesExtForcedChecks, gmsQuiesExtBadCaptures}) {
        fNode.GenerateMoveState = stage;
        EXPECT_EQ(fNode.GetNextMove(), 0) << int(stage);
    }
}

TEST_F(PickerTest, KillersAndPrincipalVariation) {
    fNode.ClearKillers();
    // After 100, 200, 200 and 300, Killer1 holds the latest killer and Killer2 the one before it,
    // and the check killers follow the same rule.
    for (uint16_t killer : {100, 200, 200, 300}) {
        fNode.UpdateKiller(killer);
        fNode.UpdateCheckKiller(uint16_t(killer + 1));
    }
    EXPECT_EQ(fNode.Killer1, 300);
    EXPECT_EQ(fNode.Killer2, 200);
    EXPECT_EQ(fNode.CheckKiller1, 301);
    EXPECT_EQ(fNode.CheckKiller2, 201);
    fNode.ClearKillers();
    EXPECT_EQ(fNode.Killer1 | fNode.Killer2 | fNode.CheckKiller1 | fNode.CheckKiller2, 0);

    // SetMovePlayed both sets MovePlayed and appends to movesPlayed, so two calls give count 2 and
    // the last move.
    fNode.movesPlayed.Clear();
    fNode.SetMovePlayed(40);
    fNode.SetMovePlayed(50);
    EXPECT_EQ(fNode.MovePlayed, 50);
    EXPECT_EQ(fNode.movesPlayed.Count, 2);

    // The child's line follows this ply's move.
    fChild.pv[2] = 60;
    fChild.pv[3] = 70;
    fChild.pvLength = 4;
    fNode.UpdatePV();
    EXPECT_EQ(fNode.pvLength, 4);
    EXPECT_EQ(fNode.pv[1], 50);
    EXPECT_EQ(fNode.pv[2], 60);
    EXPECT_EQ(fNode.pv[3], 70);
    fParent.MovePlayed = 30;
    fParent.UpdatePV();
    EXPECT_EQ(fParent.pvLength, 4);
    EXPECT_EQ(std::vector<uint16_t>(fParent.pv, fParent.pv + 4),
        (std::vector<uint16_t> {30, 50, 60, 70}));
    // A child without a line of its own beyond this ply ends the line here.
    fChild.pvLength = 1;
    fNode.UpdatePV();
    EXPECT_EQ(fNode.pvLength, 1);
}

} // namespace
