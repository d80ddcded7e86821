// Board state: FEN reading and writing, malformed input, castling setups, flipping, keys and move
// lookup from text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/playout_positions.h"
#include "chess/keys.h"
#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

// Boards read FENs that change the global castling records; leave them standard for the next test.
class BoardTest : public ::testing::Test {
protected:
    void TearDown() override { TChessBoard Reset(true); }
};

bool HasMove(TChessBoard& ABoard, uint16_t AMove) {
    TMoveList Moves;
    ABoard.GenerateMoves(Moves);
    for (int i = 0; i < Moves.Count; ++i)
        if (Moves.Move[i] == AMove) return true;
    return false;
}

TEST_F(BoardTest, NewBoards) {
    TChessBoard Empty(false);
    EXPECT_EQ(Empty.GetFEN(), "8/8/8/8/8/8/8/8 w - - 0");
    EXPECT_EQ(Empty.Hash(), 0u);
    TChessBoard Start(true);
    EXPECT_EQ(Start.GetFEN(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0");
    EXPECT_EQ(Start.Hash(), 0x463B96181691FC9Cull);
    EXPECT_EQ(Start.GameStage(), 24);
    EXPECT_EQ(Start.MiddleGameValue(), 0);
    EXPECT_EQ(Start.EndgameValue(), 0);
    EXPECT_TRUE(Start.Integrity());
}

// Fields after the placement: their defaults, letter case, malformed values.
TEST_F(BoardTest, FenFields) {
    const struct {
        const char* FEN;
        const char* Expected; // GetFEN afterwards
    } Cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0"},
        {"4k3/8/8/8/8/8/8/4K3 b", "4k3/8/8/8/8/8/8/4K3 b - - 0"},
        {"4k3/8/8/8/8/8/8/4K3 B", "4k3/8/8/8/8/8/8/4K3 b - - 0"},
        {"4k3/8/8/8/8/8/8/4K3 W", "4k3/8/8/8/8/8/8/4K3 w - - 0"},
        {"4k3/8/8/8/8/8/8/4K3 x", "4k3/8/8/8/8/8/8/4K3 w - - 0"},
        {"  4k3/8/8/8/8/8/8/4K3 w - - 17 40  ", "4k3/8/8/8/8/8/8/4K3 w - - 17"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 300", "4k3/8/8/8/8/8/8/4K3 w - - 44"},
        {"4k3/8/8/8/8/8/8/4K3 w - - x1", "4k3/8/8/8/8/8/8/4K3 w - - 0"},
        // En passant: wrong rank for the side, no capturer, malformed, and a real one.
        {"4k3/8/8/8/4Pp2/8/8/4K3 w - e3 0 1", "4k3/8/8/8/4Pp2/8/8/4K3 w - - 0"},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3p4/8/8/8/4K3 w - - 0"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d66 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - D6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0"},
        // A capturer alone is not enough: the pawn that passed must be there, the square empty.
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/4P3/8/8/8/4K3 w - - 0"},
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/3n4/3pP3/8/8/8/4K3 w - - 0"},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(false);
        Board.SetFEN(Case.FEN);
        EXPECT_EQ(Board.GetFEN(), Case.Expected) << Case.FEN;
        EXPECT_EQ(Board.Hash(), Board.GetHash()) << Case.FEN;
    }
}

// A bad placement leaves the previous position; so does blank text.
TEST_F(BoardTest, MalformedPlacementsKeepThePreviousPosition) {
    const char* const Previous = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5";
    const char* const Bad[] = {
        "   ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPXPPP/RNBQKBNR w KQkq - 0 1", // not a piece letter
        "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", // nine pieces in a rank
        "8/8/8/8/8/8/8/K7k w - - 0 1", // beyond h1
        "8/8/8/8/8/8/8/44K w - - 0 1", // nine squares
        "k6K/8/8/8/8/8/8/8/8/R7 w - - 0 1", // a ninth rank
        "8/8/8/8/8/8/8/9 w - - 0 1", // 9 is no digit here
        "7k8/8/8/8/8/8/8/K7 w - - 0 1", // digits past the h-file
    };
    for (const char* FEN : Bad) {
        TChessBoard Board(false);
        Board.SetFEN(Previous);
        Board.SetFEN(FEN);
        EXPECT_EQ(Board.GetFEN(), Previous) << FEN;
        EXPECT_TRUE(Board.Integrity()) << FEN;
    }
}

// Castling letters: X-FEN (outermost rook), Shredder letters, and letters the position cannot
// honour, which give no right and leave the setup as it was.
TEST_F(BoardTest, CastlingLetters) {
    const struct {
        const char* FEN;
        uint8_t Rights;
        TChessCastlingSetup Setup; // king file, queen-side rook file, king-side rook file
        const char* Written; // castling field of GetFEN
    } Cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", crWhiteKingside, {4, 0, 7}, "K"},
        {"4k3/8/8/8/8/8/8/R3K2R w H - 0 1", crWhiteKingside, {4, 0, 7}, "K"},
        {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", crWhiteKingside | crWhiteQueenside, {1, 0, 7}, "HA"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", crAll, {4, 1, 6}, "GBgb"},
        {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", crAll, {1, 0, 4}, "EAea"},
        // X-FEN names an inner castling rook by its file among the side letters, whichever
        // kind of letter comes first.
        {"r1rk3r/8/8/8/8/8/8/R1RK3R w KCkc - 0 1", crAll, {3, 2, 7}, "HChc"},
        {"r1rk3r/8/8/8/8/8/8/R1RK3R w CKck - 0 1", crAll, {3, 2, 7}, "HChc"},
        // The outermost rook castles when two stand on one side.
        {"4k3/8/8/8/8/8/8/4KRR1 w K - 0 1", crWhiteKingside, {4, 0, 6}, "G"},
        // King off its home rank, no rook on that side, a rook only on the other side.
        {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", 0, {4, 0, 7}, "-"},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0, {4, 0, 7}, "-"},
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", 0, {4, 0, 7}, "-"},
        {"4k3/8/8/8/8/8/8/R3K3 w Qk - 0 1", crWhiteQueenside, {4, 0, 7}, "Q"},
        // A letter naming a file without a rook, or the king's own file.
        {"4k3/8/8/8/8/8/8/R3K3 w G - 0 1", 0, {4, 0, 7}, "-"},
        {"4k3/8/8/8/8/8/8/R3K3 w EA - 0 1", crWhiteQueenside, {4, 0, 7}, "Q"},
        // One setup serves both colours: with the kings on different files the last letter's
        // king file wins and the other colour's right, which it cannot honour, is dropped.
        {"r2k4/8/8/8/8/8/8/R3K3 w Qq - 0 1", crBlackQueenside, {3, 0, 7}, "a"},
    };
    for (const auto& Case : Cases) {
        TChessBoard Board(true);
        Board.SetFEN(Case.FEN);
        EXPECT_EQ(Board.Castling(), Case.Rights) << Case.FEN;
        EXPECT_EQ(Board.CastlingSetup(), Case.Setup) << Case.FEN;
        std::istringstream Fields(Board.GetFEN());
        std::string Placement, Side, Castling;
        Fields >> Placement >> Side >> Castling;
        EXPECT_EQ(Castling, Case.Written) << Case.FEN;
        EXPECT_TRUE(Board.Integrity()) << Case.FEN;
    }
}

// The move table's castling data are shared by all boards: a standard position read by a fresh
// board after a Chess960 one must get standard castling masks and moves back.
TEST_F(BoardTest, CastlingDataFollowTheLastPositionSetUp) {
    TChessBoard Chess960(false);
    Chess960.SetFEN("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1");
    Chess960.MakeGameMove(Chess960.GetMove("b1c1"));
    ASSERT_EQ(Chess960.GetFEN(), "rk5r/8/8/8/8/8/8/R1K4R b ha - 1");
    TChessBoard Standard(false);
    Standard.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    TChessBoard Copy(false);
    for (const auto& [Move, After] : {std::pair {"e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq - 1"},
             std::pair {"e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1"},
             std::pair {"a1b1", "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 1"}}) {
        Copy.Copy(Standard);
        Copy.MakeGameMove(Copy.GetMove(Move));
        EXPECT_EQ(Copy.GetFEN(), After) << Move;
        EXPECT_TRUE(Copy.Integrity()) << Move;
    }
}

// A board may castle only while the shared castling data describe its own setup. A copy carries
// the setup it was made with; reading a position of another setup installs that one instead, and
// data built for a setup in one half only (records or masks) do not count as installed.
TEST_F(BoardTest, InstalledCastlingSetupIsTheLastOneSetUp) {
    TChessBoard Chess960(false);
    Chess960.SetFEN("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1");
    const TChessBoard Copy(Chess960);
    EXPECT_EQ(Copy.CastlingSetup(), Chess960.CastlingSetup());
    EXPECT_TRUE(InstalledCastlingSetup().Holds(Copy.CastlingSetup()));

    TChessBoard Standard(false);
    Standard.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_TRUE(InstalledCastlingSetup().Holds(Standard.CastlingSetup()));
    EXPECT_FALSE(InstalledCastlingSetup().Holds(Copy.CastlingSetup()));

    BuildCastlingMoves(Copy.CastlingSetup());
    EXPECT_FALSE(InstalledCastlingSetup().Holds(Copy.CastlingSetup()));
    EXPECT_FALSE(InstalledCastlingSetup().Holds(Standard.CastlingSetup()));
    UpdateCastlingMasks(Copy.CastlingSetup());
    EXPECT_TRUE(InstalledCastlingSetup().Holds(Copy.CastlingSetup()));

    // Reading the standard position again puts its data back.
    Standard.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_TRUE(InstalledCastlingSetup().Holds(Standard.CastlingSetup()));
}

// A position read back from its FEN after one wing's rights are gone cannot name that wing's rook,
// so its setup may differ there; the data it installs still serve the rights the game has left
// (debug builds check that at every castling move).
TEST_F(BoardTest, ARoundTripSetupServesTheRightsLeft) {
    TChessBoard Game(false);
    Game.SetFEN("1r1kr3/4p3/8/8/8/8/4P3/1R1KR3 w EBeb - 0 1");
    for (const char* Move : {"b1b2", "b8b7"}) Game.MakeGameMove(Game.GetMove(Move));
    TChessBoard ReadBack(false);
    ReadBack.SetFEN(Game.GetFEN());
    ASSERT_EQ(ReadBack.GetFEN(), Game.GetFEN());
    EXPECT_NE(ReadBack.CastlingSetup(), Game.CastlingSetup());
    EXPECT_FALSE(InstalledCastlingSetup().Holds(Game.CastlingSetup()));
    EXPECT_TRUE(InstalledCastlingSetup().Serves(Game.CastlingSetup(), Game.Castling()));
    EXPECT_FALSE(InstalledCastlingSetup().Serves(
        Game.CastlingSetup(), Game.Castling() | crWhiteQueenside));

    // The game goes on castling king-side with the data the read-back board installed.
    TMoveList Moves;
    Game.GenerateMoves(Moves);
    const uint16_t Castle = Game.GetMove("d1e1");
    ASSERT_NE(Castle, 0);
    EXPECT_GE(Moves.IndexOf(Castle), 0);
    Game.MakeGameMove(Castle);
    EXPECT_TRUE(Game.Integrity());
    EXPECT_EQ(Game.GetFEN(), "3kr3/1r2p3/8/8/8/8/1R2P3/5RK1 b e - 3");
}

#ifndef NDEBUG
// Debug builds stop a board that would castle with another board's castling data.
TEST(BoardDeathTest, CastlingWithAnotherSetupInstalledIsCaught) {
    TChessBoard Chess960(false);
    Chess960.SetFEN("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1");
    TChessBoard Standard(false);
    Standard.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    TMoveList Moves;
    EXPECT_DEATH(Chess960.GenerateMoves(Moves), "Serves");
    TUnmakeMove Undo;
    EXPECT_DEATH(Chess960.MakeMove(WhiteCastleQueensideMove, Undo), "Serves");
}
#endif

TEST_F(BoardTest, FlipMirrorsColours) {
    TChessBoard Board(false);
    Board.SetFEN("r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQ e3 7 30");
    Board.Flip();
    EXPECT_EQ(Board.GetFEN(), "r3k2r/8/8/4pP2/8/8/8/R3K2R w kq e6 7");
    EXPECT_TRUE(Board.Integrity());
    TChessBoard Fresh(false);
    Fresh.SetFEN(Board.GetFEN());
    EXPECT_EQ(Board.Hash(), Fresh.Hash());
    Board.Flip();
    EXPECT_EQ(Board.GetFEN(), "r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQ e3 7");

    // The checkers are mirrored too.
    Board.SetFEN("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");
    ASSERT_NE(Board.InCheck(), 0u);
    Board.Flip();
    EXPECT_TRUE(Board.Integrity());
    EXPECT_EQ(Board.InCheck(), uint64_t(1) << 51); // the white pawn on d7
}

TEST_F(BoardTest, CopyTakesPositionAndDrawStack) {
    TChessBoard Source(true);
    Source.MakeGameMove(Source.GetMove("g1f3"));
    Source.MakeGameMove(Source.GetMove("g8f6"));
    TChessBoard Copy(false);
    Copy.Copy(Source);
    EXPECT_EQ(Copy.GetFEN(), Source.GetFEN());
    EXPECT_EQ(Copy.Hash(), Source.Hash());
    EXPECT_EQ(Copy.DrawStackCount(), 2u);
    EXPECT_TRUE(Copy.Integrity());
    // The copy repeats the position as the source would.
    for (const char* Move : {"f3g1", "f6g8", "g1f3", "g8f6"}) Copy.MakeGameMove(Copy.GetMove(Move));
    EXPECT_TRUE(Copy.IsRepetitionDraw());
}

// Integrity notices a key out of step with the pieces.
TEST_F(BoardTest, IntegrityFindsInconsistencies) {
    TChessBoard Board(true);
    ASSERT_TRUE(Board.Integrity());
    TUnmakeMove Undo;
    Board.MakeMove(Board.GetMove("e2e4"), Undo);
    Undo.Hash ^= 1;
    Board.UnMakeMove(Undo);
    EXPECT_FALSE(Board.Integrity());
}

// Every position of the key file, set up as the position command would, has its Polyglot key.
TEST_F(BoardTest, PolyglotKeys) {
    const std::vector<TKeyCase> Cases = PolyglotKeyCases();
    for (const TKeyCase& Case : Cases) {
        const std::string& Line = Case.Position;
        const uint64_t Expected = Case.Key;
        std::istringstream Words(Line);
        std::vector<std::string> Tokens;
        for (std::string Word; Words >> Word;) Tokens.push_back(Word);
        TChessBoard Board(false);
        size_t i = 1;
        if (Tokens[0] == "startpos") {
            Board.SetFEN(StartPositionFEN);
        } else {
            std::string FEN;
            for (; i < Tokens.size() && Tokens[i] != "moves"; ++i) FEN += Tokens[i] + " ";
            Board.SetFEN(FEN);
        }
        while (i < Tokens.size() && Tokens[i] != "moves") ++i;
        for (++i; i < Tokens.size(); ++i) {
            const uint16_t Move = Board.GetMove(Tokens[i]);
            ASSERT_TRUE(HasMove(Board, Move)) << Tokens[i] << " in " << Line;
            Board.MakeGameMove(Move);
        }
        EXPECT_EQ(Board.Hash(), Expected) << Line;
        EXPECT_EQ(Board.GetHash(), Expected) << Line;
    }
    EXPECT_GE(Cases.size(), 19u);
}

TEST_F(BoardTest, MovesFromText) {
    TChessBoard Board(false);
    Board.SetFEN("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    const struct {
        const char* Text;
        const char* Record; // uciString of the move found, "" for no move
    } Cases[] = {
        {"e5d6", "e5d6"},
        {"E5D6", "e5d6"},
        {"b7b8", "b7b8q"},
        {"b7b8n", "b7b8n"},
        {"b7a8R", "b7a8r"},
        {"b7b8k", ""},
        {"e1g1", "e1g1"},
        {"e1h1", "e1g1"},
        {"e1c1", "e1c1"},
        {"a1a8", "a1a8"},
        {"e5e6", "e5e6"},
        {"e5e", ""},
        {"e5e6qq", ""},
        {"i5e6", ""},
        {"e9e6", ""},
        {"e0e6", ""},
        {"e5 6", ""},
        {"\xff"
         "5e6",
            ""},
        {"e5e6x", ""},
        {"d4d5", ""},
    };
    for (const auto& Case : Cases) {
        const uint16_t Move = Board.GetMove(Case.Text);
        EXPECT_EQ(MoveTable[Move].uciString, Case.Record) << Case.Text;
    }
    // Squares off the board give no move rather than reading beyond it.
    EXPECT_EQ(Board.GetMove(64, 0, 0), NoMove);
    EXPECT_EQ(Board.GetMove(12, -1, 0), NoMove);
    EXPECT_EQ(Board.GetMove(12, 20, 200), NoMove);
}

} // namespace
