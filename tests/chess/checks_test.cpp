// The check-giving generators against make-move on positions from random games, and the order of
// a hand-worked position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chess/attacks.h"
#include "chess/bits.h"
#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "playout_positions.h"

namespace {

// Sorting by move code lets the lists be compared whatever order the generator used.
std::vector<uint16_t> Sorted(const TMoveList& AList) {
    std::vector<uint16_t> result(AList.Move, AList.Move + AList.Count);
    std::sort(result.begin(), result.end());
    return result;
}

std::string Text(const std::vector<uint16_t>& AMoves) {
    std::string result;
    for (const uint16_t move : AMoves) result += MoveTable[move].AsString() + " ";
    return result;
}

// Codes from WhiteCastleKingsideMove to BlackCastleQueensideMove are taken as castling, which the
// test drops from both expected lists.
bool IsCastling(uint16_t AMove) {
    return AMove >= WhiteCastleKingsideMove && AMove <= BlackCastleQueensideMove;
}

// Sliders of AColor that reach ATarget once AGone has left the board.
TBitboard SlidersReaching(const TChessBoard& ABoard, int AColor, int ATarget, int AGone) {
    // Removing AGone from the occupancy shows what its departure uncovers. The destination is not
    // added, so a piece landing back on the line is not seen.
    const TBitboard occupancy
        = (ABoard.AllWhitePieces() | ABoard.AllBlackPieces()) & ~SquareBit(AGone);
    // This picks AColor's bishops, rooks and queens by offsetting the white piece codes.
    const int bit = AColor * BlackPieceBit;
    const TBitboard queens = ABoard.Bitboard(pcWhiteQueen + bit);
    return (BishopAttacksOf(ATarget, occupancy) & (ABoard.Bitboard(pcWhiteBishop + bit) | queens))
        | (RookAttacksOf(ATarget, occupancy) & (ABoard.Bitboard(pcWhiteRook + bit) | queens));
}

// The all-checks generator promotes a pawn whose departure alone uncovers a check only to a queen,
// unless the pawn is pinned to its own king (then it can only take its pinner, and every piece is
// produced).
bool LeftOutUnderPromotion(const TChessBoard& ABoard, uint16_t AMove) {
    const TMoveRecord& record = MoveTable[AMove];
    if (record.PromotedTo == pcEmpty || PieceKind(record.PromotedTo) == pkQueen) return false;
    const int us = ABoard.SideToMove();
    const int ownKing = us == White ? ABoard.WhiteKingSquare() : ABoard.BlackKingSquare();
    const int enemyKing = us == White ? ABoard.BlackKingSquare() : ABoard.WhiteKingSquare();
    // Take bk6/1P6/8/8/8/8/8/1R5K. With b7 vacated, the b1 rook reaches b8 (uncovers) and the a8
    // bishop reaches h1 (pinned), so all four promotions are kept.
    const bool uncovers = SlidersReaching(ABoard, us, enemyKing, record.FromSquare) != 0;
    const bool pinned = SlidersReaching(ABoard, us ^ 1, ownKing, record.FromSquare) != 0;
    return uncovers && !pinned;
}

// For each position not in check, every legal move is made and unmade to see whether it checks.
// Quiet checks are those with no capture or promotion. The all-checks list leaves out en passant
// and the underpromotions the generator skips.
TEST(CheckGenerators, AgreeWithMakeMove) {
    const std::vector<std::string> positions = PlayoutPositions();
    TChessBoard board(false);
    TMoveList moves;
    TMoveList checks;
    TUnmakeMove undo;
    int tested = 0;
    int promotionChecks = 0;
    for (const std::string& fen : positions) {
        board.SetFEN(fen);
        if (board.InCheck() != 0) continue;
        ++tested;
        board.GenerateMoves(moves);
        std::vector<uint16_t> quiet;
        std::vector<uint16_t> all;
        for (int i = 0; i < moves.Count; ++i) {
            const uint16_t move = moves.Move[i];
            const TMoveRecord& record = MoveTable[move];
            board.MakeMove(move, undo);
            const bool check = board.InCheck() != 0;
            board.UnMakeMove(undo);
            if (!check || IsCastling(move)) continue;
            if (record.Captured == pcEmpty && record.PromotedTo == pcEmpty) quiet.push_back(move);
            const bool enPassant
                = record.MoveType == mtWhiteEnPassant || record.MoveType == mtBlackEnPassant;
            if (!enPassant && !LeftOutUnderPromotion(board, move)) all.push_back(move);
            // Every checking promotion is counted, including those left out, so the sample shows
            // that promotions were exercised.
            promotionChecks += record.PromotedTo != pcEmpty;
        }
        std::sort(quiet.begin(), quiet.end());
        std::sort(all.begin(), all.end());

        // Both generators fill the same list and are compared sorted, so only the set of moves is
        // checked here.
        board.GenerateQuietChecks(checks);
        EXPECT_EQ(Text(Sorted(checks)), Text(quiet)) << "quiet checks of " << fen;
        board.GenerateChecks(checks);
        EXPECT_EQ(Text(Sorted(checks)), Text(all)) << "checks of " << fen;
    }
    // These floors ensure the playouts supplied enough positions and promotions for the comparison
    // to mean something.
    EXPECT_GT(tested, 500);
    EXPECT_GT(promotionChecks, 10);
}

struct TCheckCase {
    const char* Name;
    const char* FEN;
    const char* QuietChecks; // in generation order
    const char* Checks;
};

// Expected strings list moves in generation order with a space after each, as Text writes them; an
// empty string means no moves.
const TCheckCase CheckCases[] = {
    {"pinned queen, discovering knight, pawn, promotions, knight",
        "1r2k3/P5b1/3P4/1N6/4N3/2Q5/8/K3R3 w - - 0 1",
        "c3e5 e4d2 e4f2 e4g3 e4c5 e4g5 e4f6 d6d7 b5c7 ",
        "c3e5 e4d2 e4f2 e4g3 e4c5 e4g5 e4f6 d6d7 a7b8q a7b8r b5c7 "},
    {"pawn push blocked: no double push either", "8/8/8/4k3/8/3b4/3P4/4K3 w - - 0 1", "", ""},
    {"bishop behind a pawn: the push discovers", "8/6k1/8/8/8/2P5/1B6/4K3 w - - 0 1", "c3c4 ",
        "c3c4 "},
    {"pinned discovering pawn takes its pinner on the last rank: every piece",
        "bk6/1P6/8/8/8/8/8/1R5K w - - 0 1", "", "b7a8q b7a8n b7a8r b7a8b "},
    {"promotion checks through the pawn's own square", "7r/6P1/8/4k3/8/8/8/K7 w - - 0 1", "",
        "g7h8q g7h8b "},
    {"promotion on a file with the king below", "8/4P3/8/8/4k3/8/8/K7 w - - 0 1", "",
        "e7e8q e7e8r "},
    {"pinned queen takes its pinner, pinned discovering bishop, pawns by destination",
        "4k3/8/3P1P2/7q/b7/8/2Q1B3/3KR3 w - - 0 1", "e2f3 e2g4 d6d7 f6f7 ",
        "c2a4 e2h5 e2f3 e2g4 d6d7 f6f7 "},
    {"black pawn captures: the -9 run first, then knight moves by destination",
        "k7/8/8/8/1n6/4p3/3N1N2/4K3 b - - 0 1", "b4c2 b4d3 ", "e3d2 e3f2 b4c2 b4d3 "},
    {"black: quiet checks and checks", "4k3/8/8/8/8/8/4p3/2K5 b - - 0 1", "", "e2e1q e2e1r "},
};

// The lists are compared unsorted, so these cases fix the order in which the generators emit
// moves.
TEST(CheckGenerators, OrderOfHandWorkedPositions) {
    TChessBoard board(false);
    TMoveList list;
    for (const TCheckCase& test : CheckCases) {
        board.SetFEN(test.FEN);
        board.GenerateQuietChecks(list);
        EXPECT_EQ(Text(std::vector<uint16_t>(list.Move, list.Move + list.Count)), test.QuietChecks)
            << test.Name;
        board.GenerateChecks(list);
        EXPECT_EQ(Text(std::vector<uint16_t>(list.Move, list.Move + list.Count)), test.Checks)
            << test.Name;
    }
}

} // namespace
