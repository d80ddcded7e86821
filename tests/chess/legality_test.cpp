// Legality of outside moves, check questions, forced replies and the small material and pawn
// tests, compared with the move generator and with make-move on positions from random games.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chess/bits.h"
#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "playout_positions.h"

namespace {

// An outside move is legal exactly when the generator produces it, for every index of the table.
TEST(IsMoveLegal, AgreesWithTheGeneratorForEveryIndex) {
    // Each kept position costs one legality call per table index, so these options set how many
    // games PlayoutPositions plays and which of their positions it keeps.
    TPlayoutOptions options;
    options.GamesPerSeed = 2;
    options.KeepEvery = 20;
    const std::vector<std::string> positions = PlayoutPositions(options);
    TChessBoard board(false);
    TMoveList moves;
    int inCheck = 0;
    for (const std::string& fen : positions) {
        board.SetFEN(fen);
        board.GenerateMoves(moves);
        inCheck += board.InCheck() != 0;
        // A fresh all-false vector per position, indexed by move number, marks what the generator
        // produced.
        std::vector<bool> generated(MoveTableSize, false);
        for (int i = 0; i < moves.Count; ++i) generated[moves.Move[i]] = true;
        const std::string before = board.GetFEN();
        for (int index = 0; index < MoveTableSize; ++index) {
            // Every index is tried, including the fixed records. The loop breaks at the first
            // disagreement, so one bad position reports once instead of thousands of times.
            if (board.IsMoveLegal(uint16_t(index)) != generated[index]) {
                ADD_FAILURE() << fen << "  move " << MoveTable[index].AsString() << " (index "
                              << index << ") generated " << generated[index];
                break;
            }
        }
        // IsMoveLegal must leave the board as it found it; the FEN comparison checks that after
        // all the calls.
        ASSERT_EQ(board.GetFEN(), before) << "the legality test changed the board";
    }
    // The sample must hold both kinds of positions to mean anything.
    EXPECT_GT(inCheck, 50);
    EXPECT_GT(int(positions.size()) - inCheck, 200);
}

struct TLegalCase {
    const char* Name;
    const char* FEN;
    const char* Move;
    bool Legal;
};

// Each Move is UCI text read by GetMove in its own position. In the Chess960 case, king d1 and
// rook b1 end on c1 and d1; c1 is shielded from the queen on a1 only while the rook stands on b1,
// so the move is illegal. In the en-passant case with the rook on h5, both pawns leave the fifth
// rank and the rook then sees the king on a5.
const TLegalCase LegalCases[] = {
    {"castling right gone", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", false},
    {"castling right held", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
    {"castling out of check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", false},
    {"castling through an attacked square", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", false},
    {"castling with the wrong side to move", "4k3/8/8/8/8/8/8/4K2R b K - 0 1", "e1g1", false},
    {"Chess960 castling rook shields the king's target", "4k3/8/8/8/8/8/8/qR1K4 w B - 0 1", "d1b1",
        false},
    {"bishop path blocked", "4k3/8/8/8/8/2P5/8/B3K3 w - - 0 1", "a1e5", false},
    {"bishop path open", "4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a1e5", true},
    {"pinned pawn takes its pinner", "4k3/8/8/8/1b6/2P5/8/4K3 w - - 0 1", "c3b4", true},
    {"pinned pawn takes elsewhere", "4k3/8/8/8/1b1n4/2P5/8/4K3 w - - 0 1", "c3d4", false},
    {"pinned pawn pushes off the pin line", "4k3/8/8/8/1b6/2P5/8/4K3 w - - 0 1", "c3c4", false},
    {"double check: a capture of one checker", "4k3/8/8/8/8/5n2/6B1/r3K3 w - - 0 1", "g2f3", false},
    {"double check: a king move", "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", "e1e2", true},
    {"double check: the king along the checking rank", "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", "e1f1",
        false},
    {"king steps back along the checking rook's line", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1",
        false},
    {"king takes a defended piece", "4k3/8/8/8/8/8/3r4/3rK3 w - - 0 1", "e1d2", false},
    {"king takes an undefended piece", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", true},
    {"en passant removing both pawns from the king's rank", "4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1",
        "e5d6", false},
    {"en passant", "4k3/8/8/K2pP3/8/8/8/8 w - d6 0 1", "e5d6", true},
    {"en passant uncovering a bishop through the taken pawn's square",
        "8/1b6/8/3pP3/4K3/8/8/7k w - d6 0 1", "e5d6", false},
    {"en passant takes the checking pawn", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", true},
    {"block a check", "4k3/8/8/8/8/8/8/r2NK3 w - - 0 1", "d1c3", false},
    {"block a check by interposing", "4k3/8/8/8/8/1N6/8/r3K3 w - - 0 1", "b3c1", true},
    {"move of the side not to move", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "e2e3", false},
};

TEST(IsMoveLegal, Cases) {
    TChessBoard board(false);
    for (const TLegalCase& test : LegalCases) {
        board.SetFEN(test.FEN);
        // GetMove must find an index for every case, even the last one (a White push with Black to
        // move), so legality and not parsing rejects it.
        const uint16_t move = board.GetMove(test.Move);
        ASSERT_NE(move, 0) << test.Name;
        EXPECT_EQ(board.IsMoveLegal(move), test.Legal) << test.Name;
    }
}

TEST(IsMoveLegal, IndexesThatCannotBeMoves) {
    TChessBoard board(true);
    // 0, 1 and indexes at or past MoveTableSize name no ordinary record; 65535 is the largest
    // value the argument can hold.
    for (const int index : {0, 1, MoveTableSize, MoveTableSize + 1, 65535})
        EXPECT_FALSE(board.IsMoveLegal(uint16_t(index))) << index;
    // A killer from another position: the destination holds another piece than the move takes.
    board.SetFEN("4k3/8/8/3b4/8/2N5/8/4K3 w - - 0 1");
    // Squares are rank times 8 plus file: 18 is c3, 35 is d5, 33 is b5 and 27 is d4. A capture
    // record names its victim, so only the bishop index matches the piece on d5, and the quiet
    // knight move is refused because d5 is occupied.
    EXPECT_TRUE(board.IsMoveLegal(KnightCaptureIndex[18][35][pcBlackBishop]));
    EXPECT_FALSE(board.IsMoveLegal(KnightCaptureIndex[18][35][pcBlackRook]));
    EXPECT_FALSE(board.IsMoveLegal(WhiteKnightMoveIndex[18][35]));
    // A quiet move onto an occupied square and a capture of an empty one.
    EXPECT_FALSE(board.IsMoveLegal(KnightCaptureIndex[18][33][pcBlackBishop]));
    // A move of a piece that is not there.
    EXPECT_FALSE(board.IsMoveLegal(WhiteBishopMoveIndex[18][27]));
    // Pushes onto or through an occupied square.
    board.SetFEN("4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1");
    // With a knight on e3 (20), both pushes are blocked; with it on e4 (28), the single push is
    // free but the double push lands on the knight.
    EXPECT_FALSE(board.IsMoveLegal(WhitePawnMoveIndex[20]));
    EXPECT_FALSE(board.IsMoveLegal(WhiteDoublePawnMoveIndex[28]));
    board.SetFEN("4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1");
    EXPECT_TRUE(board.IsMoveLegal(WhitePawnMoveIndex[20]));
    EXPECT_FALSE(board.IsMoveLegal(WhiteDoublePawnMoveIndex[28]));
    // En passant needs the en-passant square of the position.
    board.SetFEN("4k3/8/8/K2pP3/8/8/8/8 w - - 0 1");
    // The en-passant index is keyed by files, e to d; without d6 in the FEN the same pawns give no
    // capture.
    EXPECT_FALSE(board.IsMoveLegal(WhiteEnPassantIndex[4][3]));
    board.SetFEN("4k3/8/8/K2pP3/8/8/8/8 w - d6 0 1");
    EXPECT_TRUE(board.IsMoveLegal(WhiteEnPassantIndex[4][3]));
}

// The check questions against what make-move finds, for every legal move of every position.
TEST(CheckQueries, AgreeWithMakeMove) {
    const std::vector<std::string> positions = PlayoutPositions();
    TChessBoard board(false);
    TMoveList moves;
    TUnmakeMove undo;
    for (const std::string& fen : positions) {
        board.SetFEN(fen);
        board.GenerateMoves(moves);
        // Mate is exactly being in check with no legal move; stalemate stays false.
        EXPECT_EQ(board.IsCheckmate(), board.InCheck() != 0 && moves.Count == 0) << fen;
        for (int i = 0; i < moves.Count; ++i) {
            const uint16_t move = moves.Move[i];
            const TMoveRecord& record = MoveTable[move];
            const int checkCount = board.CheckCount(move);
            const bool givesCheck = board.GivesCheck(move);
            // The side to move is read before MakeMove flips it; mover ^ 1 is then the side whose
            // king may be attacked.
            const uint8_t mover = board.SideToMove();
            board.MakeMove(move, undo);
            const TBitboard checkers = board.InCheck();
            // The four castling indexes lie in one run from WhiteCastleKingsideMove to
            // BlackCastleQueensideMove.
            const bool castling
                = move >= WhiteCastleKingsideMove && move <= BlackCastleQueensideMove;
            EXPECT_EQ(checkCount, PopCount(checkers)) << fen << "  " << record.AsString();
            // GivesCheck answers only whether the piece on the destination is among the checkers,
            // and false for every castling move, so a purely discovered check gives false while
            // CheckCount still counts it.
            EXPECT_EQ(givesCheck, !castling && (checkers & record.To64) != 0)
                << fen << "  " << record.AsString();
            const bool enPassant
                = record.MoveType == mtWhiteEnPassant || record.MoveType == mtBlackEnPassant;
            // Castling and en passant also move or remove a second piece besides the one piece,
            // from and to that GetInCheck receives, so they are left out.
            if (!castling && !enPassant) {
                // Read after the move, so a promotion passes the promoted piece and not the pawn.
                const uint8_t piece = board.GetSquare(record.ToSquare);
                EXPECT_EQ(board.GetInCheck(mover ^ 1, piece, record.FromSquare, record.ToSquare),
                    checkers)
                    << fen << "  " << record.AsString();
            }
            board.UnMakeMove(undo);
        }
    }
}

// In check, the side has at most one reply exactly when the generator finds at most one
// (a promotion counted once, whatever the piece).
TEST(InCheckAndForced, AgreesWithTheEvasionCount) {
    const std::vector<std::string> positions = PlayoutPositions();
    TChessBoard board(false);
    TMoveList moves;
    int forced = 0;
    int checked = 0;
    for (const std::string& fen : positions) {
        board.SetFEN(fen);
        if (board.InCheck() == 0) continue;
        ++checked;
        board.GenerateMoves(moves);
        // Replies are keyed by their from and to squares, so the four promotions of one pawn count
        // as one reply.
        std::set<std::pair<int, int>> replies;
        for (int i = 0; i < moves.Count; ++i)
            replies.insert(
                {MoveTable[moves.Move[i]].FromSquare, MoveTable[moves.Move[i]].ToSquare});
        // At most one distinct reply, so mate, with none, also counts as forced.
        const bool expected = replies.size() <= 1;
        forced += expected;
        EXPECT_EQ(board.InCheckAndForced(), expected) << fen;
        // The colour-specific form for the side to move must give the same answer.
        EXPECT_EQ(board.SideToMove() == White ? board.InCheckWhiteAndForced()
                                              : board.InCheckBlackAndForced(),
            expected)
            << fen;
    }
    EXPECT_GT(checked, 50);
    EXPECT_GT(forced, 0);
}

struct TForcedCase {
    const char* Name;
    const char* FEN;
    bool Forced;
};

// In the first case the black king on a1 cannot step to a2 or b1, both covered by the white king
// on b3, so the only reply to the rook's check is b2b1 with its four promotions.
const TForcedCase ForcedCases[] = {
    {"the only reply is a promotion push (four moves)", "8/8/8/8/8/1K6/1p6/k6R b - - 0 1", true},
    {"checkmate", "4k3/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", true},
    {"one king move", "4k3/8/8/8/8/8/5PP1/3r2K1 w - - 0 1", true},
    {"two king moves", "4k3/8/8/8/8/8/6P1/3r2K1 w - - 0 1", false},
    {"double check, one king move", "4k3/8/8/8/8/5n2/3PP3/r3K3 w - - 0 1", true},
    {"en passant of the checking pawn is the one reply", "7k/8/2p1n1p1/3pP3/4K3/r7/8/8 w - d6 0 1",
        true},
    {"en passant refused by a file pin, one king move", "4r2k/8/2p5/3pP3/4K3/r3b2r/8/8 w - d6 0 1",
        true},
    {"two blocks", "4k3/8/8/8/8/8/3N1PPP/r5K1 w - - 0 1", false},
};

TEST(InCheckAndForced, Cases) {
    TChessBoard board(false);
    TMoveList moves;
    for (const TForcedCase& test : ForcedCases) {
        board.SetFEN(test.FEN);
        // Each case must start in check; otherwise the test stops before asking.
        ASSERT_NE(board.InCheck(), 0u) << test.Name;
        EXPECT_EQ(board.InCheckAndForced(), test.Forced) << test.Name;
    }
}

TEST(IsCheckmate, StalemateIsNotMate) {
    TChessBoard board(false);
    // King h8 with the queen on f7 and the king on g6: no move and no check, so stalemate. With
    // the queen on g7, guarded by the king, it is mate.
    board.SetFEN("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    TMoveList moves;
    board.GenerateMoves(moves);
    ASSERT_EQ(moves.Count, 0);
    EXPECT_FALSE(board.IsCheckmate());
    board.SetFEN("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(board.IsCheckmate());
}

TEST(CheckCount, DiscoveredAndDirectCheckTogether) {
    TChessBoard board(false);
    // The knight on e4 stands between the rook on e1 and the king on e8. Nf6 checks directly and
    // uncovers the rook, so there are two checkers; Nc3 only uncovers, so there is one. Nd2 also
    // uncovers the rook, yet GivesCheck stays false because the knight itself does not check.
    board.SetFEN("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1");
    const uint16_t move = board.GetMove("e4f6");
    EXPECT_FALSE(board.GivesCheck(board.GetMove("e4d2")));
    EXPECT_TRUE(board.GivesCheck(move));
    EXPECT_EQ(board.CheckCount(move), 2);
    EXPECT_EQ(board.CheckCount(board.GetMove("e4c3")), 1);
}

// Castling checks only through its rook (or a line the king leaves); GivesCheck never sees it.
TEST(CheckCount, Castling) {
    TChessBoard board(false);
    // The rook ends on f1 and checks the king on f8, yet GivesCheck still answers false for
    // castling.
    board.SetFEN("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_FALSE(board.GivesCheck(WhiteCastleKingsideMove));
    EXPECT_EQ(board.CheckCount(WhiteCastleKingsideMove), 1);
    // Black's long castling puts the rook on d8, which checks a king on d1 but not one on c1.
    board.SetFEN("r3k3/8/8/8/8/8/8/3K4 b q - 0 1");
    EXPECT_EQ(board.CheckCount(BlackCastleQueensideMove), 1);
    board.SetFEN("r3k3/8/8/8/8/8/8/2K5 b q - 0 1");
    EXPECT_EQ(board.CheckCount(BlackCastleQueensideMove), 0);
    // Chess960: king b1 and rook a1 end on c1 and d1; the rook checks the king on d8.
    board.SetFEN("3k4/8/8/8/8/8/8/RK6 w A - 0 1");
    EXPECT_EQ(board.CheckCount(WhiteCastleQueensideMove), 1);
}

TEST(MaterialAndPawns, Cases) {
    TChessBoard board(false);
    board.SetFEN("4k3/pp6/8/1P6/8/8/P7/4K2N w - - 0 1");
    // White has a knight and Black only pawns; an argument of 2 answers true in this position.
    EXPECT_TRUE(board.HasNonePawnMaterial(White));
    EXPECT_FALSE(board.HasNonePawnMaterial(Black));
    EXPECT_TRUE(board.HasNonePawnMaterial(2));
    EXPECT_TRUE(board.WhiteHasNonePawnMaterial());
    EXPECT_FALSE(board.BlackHasNonePawnMaterial());

    // b5 is stopped by a7; a2 by a7 and b7; a7 (black) is stopped by b5 only on b6..b1.
    EXPECT_FALSE(board.IsPassedPawn(33)); // b5
    EXPECT_FALSE(board.IsPassedPawn(8)); // a2
    EXPECT_FALSE(board.IsPassedPawn(48)); // a7: the white pawn b5 stands in front on b-file
    board.SetFEN("4k3/p7/8/7P/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(board.IsPassedPawn(39)); // h5
    EXPECT_TRUE(board.IsPassedPawn(48)); // a7
    // IsPassedPawnMove is true for a push of a passed pawn and false for a king move.
    EXPECT_TRUE(board.IsPassedPawnMove(board.GetMove("h5h6")));
    EXPECT_FALSE(board.IsPassedPawnMove(board.GetMove("e1e2")));
    // After h5h6 the pawn on g7 stands ahead of it on a neighbouring file, so the move no longer
    // makes a passed pawn.
    board.SetFEN("4k3/6p1/8/7P/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(board.IsPassedPawnMove(board.GetMove("h5h6")));
}

} // namespace
