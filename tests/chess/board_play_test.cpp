// Playing on the board: make and unmake against from-scratch values on random games, the three
// generators against each other, evasions, en passant and castling corner cases, promotions,
// repetition and the fifty-move rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/bits.h"
#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

class BoardPlayTest : public ::testing::Test {
protected:
    void TearDown() override { TChessBoard Reset(true); }
};

// Everything a board exposes, to compare a board before a move with the board after its undo.
struct TSnapshot {
    std::string FEN;
    uint64_t Hash, InCheck;
    uint8_t Squares[64];
    TBitboard Bitboards[15];
    TBitboard White, Black;
    uint8_t Side, WhiteKing, BlackKing, EnPassant, Castling, Clock, Stage;
    int32_t MiddleGame, Endgame;
    uint32_t DrawCount;

    explicit TSnapshot(const TChessBoard& ABoard)
        : FEN(ABoard.GetFEN())
        , Hash(ABoard.Hash())
        , InCheck(ABoard.InCheck())
        , White(ABoard.AllWhitePieces())
        , Black(ABoard.AllBlackPieces())
        , Side(ABoard.SideToMove())
        , WhiteKing(ABoard.WhiteKingSquare())
        , BlackKing(ABoard.BlackKingSquare())
        , EnPassant(ABoard.EP_Square())
        , Castling(ABoard.Castling())
        , Clock(ABoard.MoveCount50())
        , Stage(ABoard.GameStage())
        , MiddleGame(ABoard.MiddleGameValue())
        , Endgame(ABoard.EndgameValue())
        , DrawCount(ABoard.DrawStackCount()) {
        for (int i = 0; i < 64; ++i) Squares[i] = ABoard.GetSquare(i);
        for (int i = 0; i < 15; ++i) Bitboards[i] = ABoard.GetPieceBitboard(i);
    }
    bool operator==(const TSnapshot& A) const {
        return FEN == A.FEN && Hash == A.Hash && InCheck == A.InCheck && White == A.White
            && Black == A.Black && Side == A.Side && WhiteKing == A.WhiteKing
            && BlackKing == A.BlackKing && EnPassant == A.EnPassant && Castling == A.Castling
            && Clock == A.Clock && Stage == A.Stage && MiddleGame == A.MiddleGame
            && Endgame == A.Endgame && DrawCount == A.DrawCount
            && std::memcmp(Squares, A.Squares, sizeof(Squares)) == 0
            && std::memcmp(Bitboards, A.Bitboards, sizeof(Bitboards)) == 0;
    }
};

std::vector<uint16_t> Generate(TChessBoard& ABoard, void (TChessBoard::*AGenerator)(TMoveList&)) {
    TMoveList List;
    (ABoard.*AGenerator)(List);
    return std::vector<uint16_t>(List.Move, List.Move + List.Count);
}

std::multiset<uint16_t> AsSet(const std::vector<uint16_t>& AMoves) {
    return std::multiset<uint16_t>(AMoves.begin(), AMoves.end());
}

std::vector<std::string> Texts(const std::vector<uint16_t>& AMoves) {
    std::vector<std::string> Result;
    for (uint16_t Move : AMoves) Result.push_back(MoveTable[Move].uciString);
    return Result;
}

uint64_t PerftOf(TChessBoard& ABoard, int ADepth) {
    TMoveList Lists[4];
    TUnmakeMove Undos[4];
    return ABoard.PerftCount(0, ADepth, Lists, Undos);
}

// The stage counted from the pieces, not clamped (the board keeps it that way).
int RawStage(const TChessBoard& ABoard) {
    int Stage = 0;
    for (int Square = 0; Square < 64; ++Square) {
        const int Kind = PieceKind(ABoard.GetSquare(Square));
        Stage += Kind == pkKnight || Kind == pkBishop ? 1
            : Kind == pkRook                          ? 2
            : Kind == pkQueen                         ? 4
                                                      : 0;
    }
    return Stage;
}

// Random games from standard and Chess960 positions. At every ply: every legal move is made and
// taken back (the board checks itself after the move and equals itself after the undo), the
// null move likewise, the captures and quiet moves make up all moves, and the move played keeps
// the incremental key, sums, stage and checkers equal to a board read from its FEN.
TEST_F(BoardPlayTest, RandomGamesKeepTheBoardConsistent) {
    const char* const Starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9",
        "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1",
        "1r1kr3/pppppppp/8/8/8/8/PPPPPPPP/1R1KR3 w EBeb - 0 1",
        "4k3/1P4P1/8/8/8/8/1p4p1/4K3 w - - 0 1",
    };
    std::mt19937_64 Random(20261212);
    int PliesChecked = 0;
    for (const char* Start : Starts) {
        for (int Game = 0; Game < 6; ++Game) {
            TChessBoard Board(false);
            Board.SetFEN(Start);
            for (int Ply = 0; Ply < 160; ++Ply) {
                ASSERT_TRUE(Board.Integrity()) << Board.GetFEN();
                const std::vector<uint16_t> All = Generate(Board, &TChessBoard::GenerateMoves);
                const std::vector<uint16_t> Captures
                    = Generate(Board, &TChessBoard::GenerateCaptures);
                const std::vector<uint16_t> Quiets
                    = Generate(Board, &TChessBoard::GenerateQuietMoves);
                if (Board.InCheck()) {
                    const std::vector<uint16_t> Evasions
                        = Generate(Board, &TChessBoard::GenerateEvadeCheck);
                    EXPECT_EQ(All, Evasions) << Board.GetFEN();
                    EXPECT_EQ(Captures, Evasions) << Board.GetFEN();
                    EXPECT_EQ(Quiets, Evasions) << Board.GetFEN();
                } else {
                    std::multiset<uint16_t> Union = AsSet(Captures);
                    Union.insert(Quiets.begin(), Quiets.end());
                    EXPECT_EQ(Union, AsSet(All)) << Board.GetFEN();
                    for (uint16_t Move : Captures) {
                        const TMoveRecord& Record = MoveTable[Move];
                        EXPECT_TRUE(Record.Captured || Record.PromotedTo) << Record.uciString;
                    }
                }
                // Perft counts the last ply without a list; it must agree with the list.
                EXPECT_EQ(Board.CountMoves(), int(All.size())) << Board.GetFEN();
                if (All.empty()) break;

                const TSnapshot Before(Board);
                TUnmakeMove Undo;
                for (uint16_t Move : All) {
                    Board.MakeMove(Move, Undo);
                    ASSERT_TRUE(Board.Integrity())
                        << Before.FEN << " after " << MoveTable[Move].uciString;
                    Board.UnMakeMove(Undo);
                    ASSERT_TRUE(TSnapshot(Board) == Before)
                        << Before.FEN << " undo of " << MoveTable[Move].uciString;
                }
                if (!Board.InCheck()) {
                    Board.MakeNullMove(Undo);
                    ASSERT_TRUE(Board.Integrity()) << Before.FEN << " after a null move";
                    Board.UnMakeNullMove(Undo);
                    ASSERT_TRUE(TSnapshot(Board) == Before) << Before.FEN << " null undo";
                }

                Board.MakeGameMove(All[Random() % All.size()]);
                TChessBoard Fresh(false);
                Fresh.SetFEN(Board.GetFEN());
                ASSERT_EQ(Fresh.GetFEN(), Board.GetFEN());
                ASSERT_EQ(Fresh.Hash(), Board.Hash()) << Board.GetFEN();
                ASSERT_EQ(Fresh.InCheck(), Board.InCheck()) << Board.GetFEN();
                ASSERT_EQ(Fresh.MiddleGameValue(), Board.MiddleGameValue()) << Board.GetFEN();
                ASSERT_EQ(Fresh.EndgameValue(), Board.EndgameValue()) << Board.GetFEN();
                ASSERT_EQ(Board.GameStage(), RawStage(Board)) << Board.GetFEN();
                ++PliesChecked;

                // Colour symmetry: the mirrored position has the same tree.
                if (Ply % 16 == 5) {
                    TChessBoard Flipped(false);
                    Flipped.Copy(Board);
                    Flipped.Flip();
                    ASSERT_TRUE(Flipped.Integrity()) << Board.GetFEN();
                    EXPECT_EQ(PerftOf(Flipped, 3), PerftOf(Board, 3)) << Board.GetFEN();
                }
            }
        }
    }
    EXPECT_GT(PliesChecked, 2000);
}

// In check all three generators give the evasions; a mate leaves nothing, a stalemate too.
TEST_F(BoardPlayTest, EvasionsAndEmptyLists) {
    const struct {
        const char* FEN;
        std::vector<std::string> Moves; // exact order
    } Cases[] = {
        // Double check: king moves only; it may not step back along the checking rank or take
        // the defended checker.
        {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
        // A rook check along the rank: the king cannot retreat to f1; blocks and captures follow.
        {"4k3/8/8/8/8/8/1B6/r3K2R w K - 0 1", {"e1d2", "e1e2", "e1f2", "b2c1", "b2a1"}},
        // A piece pinned by another slider neither blocks nor captures.
        {"4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
        // The checking double-pushed pawn is taken en passant...
        {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
            {"e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4f5", "e4d5", "e5d6"}},
        // ...but not when the capturer uncovers a rook on the file...
        {"4r2k/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
            {"e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4f5", "e4d5"}},
        // ...nor a bishop on the diagonal through the captured pawn's square.
        {"4k3/6b1/8/3Pp3/3K4/8/8/8 w - e6 0 1", {"d4c3", "d4d3", "d4e3", "d4c4", "d4e4", "d4c5"}},
        // A block that promotes gives four moves, queen first.
        {"r6K/2P5/8/4k3/8/8/8/8 w - - 0 1", {"h8g7", "h8h7", "c7c8q", "c7c8n", "c7c8b", "c7c8r"}},
        // Mate and stalemate.
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", {}},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        const std::vector<std::string> Moves = Texts(Generate(Board, &TChessBoard::GenerateMoves));
        EXPECT_EQ(Moves, Case.Moves) << Case.FEN;
        if (Board.InCheck()) {
            EXPECT_EQ(Texts(Generate(Board, &TChessBoard::GenerateCaptures)), Case.Moves);
            EXPECT_EQ(Texts(Generate(Board, &TChessBoard::GenerateQuietMoves)), Case.Moves);
        }
    }
}

// Order details of the generators that perft counts alone cannot see.
TEST_F(BoardPlayTest, GenerationOrder) {
    const struct {
        const char* FEN;
        void (TChessBoard::*Generator)(TMoveList&);
        std::vector<std::string> Moves;
    } Cases[] = {
        // Push promotions: queen, knight, bishop, rook.
        {"4k3/1P6/8/8/8/8/8/K7 w - - 0 1", &TChessBoard::GenerateCaptures,
            {"b7b8q", "b7b8n", "b7b8b", "b7b8r"}},
        // A pawn pinned by a bishop on the last rank takes it: queen, knight, rook, bishop.
        {"4k2b/6P1/8/8/3K4/8/8/8 w - - 0 1", &TChessBoard::GenerateCaptures,
            {"g7h8q", "g7h8n", "g7h8r", "g7h8b"}},
        // A rook pinned on its file moves along it and takes the pinner; the pinned knight and
        // the bishop pinned on the rank stay.
        {"k3r3/8/8/8/4R3/8/8/1r1BK3 w - - 0 1", &TChessBoard::GenerateMoves,
            {"e4e8", "e4e2", "e4e3", "e4e5", "e4e6", "e4e7", "e1f1", "e1d2", "e1e2", "e1f2"}},
        // Captures of White: the +9 run before the +7 run; of Black: -9 before -7.
        {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1", &TChessBoard::GenerateCaptures, {"d4e5", "d4c5"}},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 b - - 0 1", &TChessBoard::GenerateCaptures, {"d5c4", "d5e4"}},
        // Quiet moves end with castling, king-side first.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", &TChessBoard::GenerateQuietMoves,
            {"a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "h1f1",
                "h1g1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "e1d1", "e1f1",
                "e1d2", "e1e2", "e1f2", "e1g1", "e1c1"}},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        EXPECT_EQ(Texts(Generate(Board, Case.Generator)), Case.Moves) << Case.FEN;
    }
}

// En passant that would expose the king, and castling whose rook shields the king's target.
TEST_F(BoardPlayTest, EnPassantAndCastlingLegality) {
    const struct {
        const char* FEN;
        const char* Move;
        bool Legal;
    } Cases[] = {
        // Both pawns leave the king's rank: a rook behind them would give check.
        {"4k3/8/8/K2Pp2r/8/8/8/8 w - e6 0 1", "d5e6", false},
        {"4k3/8/8/K2Pp3/8/8/8/7r w - e6 0 1", "d5e6", true},
        // A capturer pinned on a diagonal may take along it, not off it.
        {"4k1b1/8/8/3Pp3/8/1K6/8/8 w - e6 0 1", "d5e6", true},
        {"b5k1/8/8/3Pp3/4K3/8/8/8 w - e6 0 1", "d5e6", false},
        // Black's mirror of the rank case.
        {"8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1", "d4e3", false},
        // Chess960: the rook on b1 shields c1 from the queen on a1.
        {"1k6/8/8/8/8/8/8/qR1K4 w B - 0 1", "d1b1", false},
        // Without a queen or rook on the back rank the shield test is not needed.
        {"1k6/8/8/8/8/8/q7/1R1K4 w B - 0 1", "d1b1", true},
        // A knight between the enemy rook and the castling path keeps the castle legal.
        {"4k3/8/8/8/8/8/8/rN2K2R w K - 0 1", "e1h1", true},
        {"4k3/8/8/8/8/8/8/rN1RK3 w D - 0 1", "e1d1", true},
        // The king may not pass an attacked square, nor castle out of check.
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", false},
        {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", false},
        // Queen-side castling with b1 attacked is legal (the king does not pass b1).
        {"4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1", "e1c1", true},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        const uint16_t Move = Board.GetMove(Case.Move);
        ASSERT_NE(Move, NoMove) << Case.FEN << " " << Case.Move;
        const std::vector<uint16_t> All = Generate(Board, &TChessBoard::GenerateMoves);
        const bool Listed = std::find(All.begin(), All.end(), Move) != All.end();
        EXPECT_EQ(Listed, Case.Legal) << Case.FEN << " " << Case.Move;
        if (Listed) {
            TUnmakeMove Undo;
            Board.MakeMove(Move, Undo);
            EXPECT_TRUE(Board.Integrity()) << Case.FEN << " " << Case.Move;
        }
    }
}

// The incremental state after single moves: en-passant squares, rights, checkers, clock.
TEST_F(BoardPlayTest, MakeMoveEffects) {
    const struct {
        const char* FEN;
        const char* Move;
        const char* After; // GetFEN after the move
        int Checkers; // number of checking pieces
    } Cases[] = {
        {StartPositionFEN, "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0", 0},
        {"rnbqkbnr/pp1ppppp/8/2p1P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", "d7d5",
            "rnbqkbnr/pp2pppp/8/2ppP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0", 0},
        // Taking the h8 rook removes Black's king-side right; king moves remove both rights.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "h1h8", "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0", 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq - 4", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 4", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 4", 0},
        // Discovered check by the rook behind the knight, and a double check.
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c3", "4k3/8/8/8/8/2N5/8/4R1K1 b - - 1", 1},
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4d6", "4k3/8/3N4/8/8/8/8/4R1K1 b - - 1", 2},
        // En passant opening the fifth rank to a rook gives check.
        {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", "e5d6", "8/8/3P4/R6k/8/8/8/4K3 b - - 0", 1},
        // Castling that gives check with the rook.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "5k2/8/8/8/8/8/8/5RK1 b - - 1", 1},
        // Chess960 castling where king and rook swap squares.
        {"3k4/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "3k4/8/8/8/8/8/8/2KR4 b - - 1", 1},
        // A promotion that checks.
        {"8/1P6/8/8/8/8/7k/K7 w - - 0 1", "b7b8q", "1Q6/8/8/8/8/8/7k/K7 b - - 0", 1},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        const uint16_t Move = Board.GetMove(Case.Move);
        const std::vector<uint16_t> All = Generate(Board, &TChessBoard::GenerateMoves);
        ASSERT_NE(std::find(All.begin(), All.end(), Move), All.end())
            << Case.FEN << " " << Case.Move;
        Board.MakeGameMove(Move);
        EXPECT_EQ(Board.GetFEN(), Case.After) << Case.FEN << " " << Case.Move;
        EXPECT_EQ(PopCount(Board.InCheck()), Case.Checkers) << Case.FEN << " " << Case.Move;
        EXPECT_TRUE(Board.Integrity()) << Case.FEN << " " << Case.Move;
    }
}

void Play(TChessBoard& ABoard, const std::vector<const char*>& AMoves) {
    for (const char* Text : AMoves) {
        const uint16_t Move = ABoard.GetMove(Text);
        const std::vector<uint16_t> All = Generate(ABoard, &TChessBoard::GenerateMoves);
        ASSERT_NE(std::find(All.begin(), All.end(), Move), All.end()) << Text;
        ABoard.MakeGameMove(Move);
    }
}

TEST_F(BoardPlayTest, RepetitionWithinTheReversiblePlies) {
    TChessBoard Board(true);
    Play(Board, {"e2e4", "g8f6", "g1f3", "f6g8", "f3g1"});
    EXPECT_EQ(Board.MoveCount50(), 4);
    // The position after 1. e4 lies exactly four plies back: not compared.
    EXPECT_FALSE(Board.IsRepetitionDraw());
    Play(Board, {"g8f6"});
    EXPECT_TRUE(Board.IsRepetitionDraw());
    // A null move counts as a ply and changes the side: no repetition right after it.
    TUnmakeMove Undo;
    Board.MakeNullMove(Undo);
    EXPECT_FALSE(Board.IsRepetitionDraw());
    Board.UnMakeNullMove(Undo);
    EXPECT_TRUE(Board.IsRepetitionDraw());
    // An irreversible move ends the comparison.
    Play(Board, {"d2d4"});
    EXPECT_FALSE(Board.IsRepetitionDraw());
}

TEST_F(BoardPlayTest, FiftyMoveRule) {
    const struct {
        const char* FEN;
        bool Draw;
    } Cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w - - 100 80", true},
        {"4k3/8/8/8/8/8/8/4K2R w - - 99 80", false},
        // In check with a way out: a draw; checkmated on the hundredth ply: no draw.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 100 80", true},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", false},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        EXPECT_EQ(Board.IsRepetitionDraw(), Case.Draw) << Case.FEN;
    }
}

// A game far longer than the store of positions still finds its recent repetitions.
TEST_F(BoardPlayTest, RepetitionAfterAVeryLongGame) {
    TChessBoard Board(false);
    Board.SetFEN("1n2k3/8/8/8/8/8/2PPPPPP/1N2K3 w - - 0 1");
    const auto Knight = [&Board](bool AWhite) {
        if (AWhite) return Board.GetSquare(1) == pcWhiteKnight ? "b1a3" : "a3b1";
        return Board.GetSquare(57) == pcBlackKnight ? "b8a6" : "a6b8";
    };
    int Pawn = 0; // pushes made so far: files c to h, from the second rank up to the sixth
    while (Pawn < 23) {
        const bool WhiteToMove = Board.SideToMove() == White;
        if (WhiteToMove && Board.MoveCount50() >= 95) {
            const int File = 2 + Pawn % 6;
            const int Rank = 1 + Pawn / 6;
            const std::string Push = SquareName(File + 8 * Rank) + SquareName(File + 8 * Rank + 8);
            Play(Board, {Push.c_str()});
            ++Pawn;
        } else {
            Play(Board, {Knight(WhiteToMove)});
        }
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    ASSERT_GT(Board.DrawStackCount(), 2100u);
    // Close the game with a fresh irreversible move and the same cycle as above.
    while (Board.SideToMove() != White) Play(Board, {Knight(false)});
    const int File = 2 + Pawn % 6, Rank = 1 + Pawn / 6;
    const std::string Push = SquareName(File + 8 * Rank) + SquareName(File + 8 * Rank + 8);
    Play(Board, {Push.c_str()});
    for (int Ply = 0; Ply < 4; ++Ply) Play(Board, {Knight(Ply % 2 == 1)});
    EXPECT_EQ(Board.MoveCount50(), 4);
    EXPECT_FALSE(Board.IsRepetitionDraw());
    Play(Board, {Knight(false)});
    EXPECT_TRUE(Board.IsRepetitionDraw());
}

// The generators that do nothing.
TEST_F(BoardPlayTest, NotChecksLeavesTheList) {
    TChessBoard Board(true);
    TMoveList List;
    List.Clear();
    List.Add(WhiteCastleKingsideMove);
    Board.GenerateNotChecks(List);
    ASSERT_EQ(List.Count, 1);
    EXPECT_EQ(List.Move[0], WhiteCastleKingsideMove);
}

} // namespace
