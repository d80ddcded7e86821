/*
 * Builds the text of the "d" and "eval" commands from a board, reading it only. BoardLines draws
 * the ranks from 8 down to 1 by looking up each square's piece code in DiagramLetters, then adds
 * the FEN, key and checkers. EvalLines prints each score through EvalRow in both views.
 */
#include "frontend/debugcommands.h"

#include <cstdint>
#include <cstdio>

#include "chess/bits.h"
#include "chess/board.h"
#include "chess/eval.h"
#include "chess/types.h"

namespace {

// Indexed by piece code: 1..6 give white letters, 9..14 give black ones, and codes 0, 7, 8 and 15
// give blanks.
constexpr char DiagramLetters[] = " PNBRQK  pnbrqk ";
constexpr const char* DiagramRule = " +---+---+---+---+---+---+---+---+";

// AValue right-aligned in AWidth columns.
std::string Column(int32_t AValue, int AWidth) {
    char Text[24];
    std::snprintf(Text, sizeof(Text), "%*d", AWidth, int(AValue));
    return Text;
}

// "<label> <White's view> <side to move's view>" in fixed columns.
std::string EvalRow(const std::string& ALabel, int32_t AWhiteView, bool AWhiteToMove) {
    std::string Line = ALabel;
    // The label is padded or cut to 16 columns. For example, a value of 35 with Black to move
    // prints 35 in the first column and -35 in the second.
    Line.resize(16, ' ');
    return Line + Column(AWhiteView, 8) + Column(AWhiteToMove ? AWhiteView : -AWhiteView, 14);
}

} // namespace

std::string FullFEN(const TChessBoard& ABoard, int AMoveNumber) {
    // Move numbers below 1 are written as 1.
    return ABoard.GetFEN() + " " + std::to_string(AMoveNumber < 1 ? 1 : AMoveNumber);
}

std::vector<std::string> BoardLines(const TChessBoard& ABoard, int AMoveNumber) {
    std::vector<std::string> Lines;
    Lines.emplace_back(DiagramRule);
    for (int Rank = 7; Rank >= 0; --Rank) {
        std::string Row = " |";
        for (int File = 0; File < 8; ++File) {
            Row += ' ';
            Row += DiagramLetters[ABoard.Square(MakeSquare(File, Rank))];
            Row += " |";
        }
        Lines.push_back(Row + " " + char('1' + Rank));
        Lines.emplace_back(DiagramRule);
    }
    Lines.emplace_back("   a   b   c   d   e   f   g   h");
    Lines.push_back(std::string("Fen: ").append(FullFEN(ABoard, AMoveNumber)));
    char Key[17];
    // The 64-bit key is printed as 16 zero-padded upper-case hex digits.
    std::snprintf(Key, sizeof(Key), "%016llX", static_cast<unsigned long long>(ABoard.Hash()));
    Lines.push_back(std::string("Key: ") + Key);
    std::string Checkers = "Checkers:";
    // Bits &= Bits - 1 clears the lowest set bit, so each checker is named once, from the lowest
    // square up.
    for (TBitboard Bits = ABoard.InCheck(); Bits; Bits &= Bits - 1)
        Checkers.append(" ").append(SquareName(BitScanForward(Bits)));
    Lines.push_back(Checkers);
    return Lines;
}

std::vector<std::string> EvalLines(const TChessBoard& ABoard) {
    const bool WhiteToMove = ABoard.SideToMove() == White;
    const int Stage = ABoard.GameStage();
    const int32_t Blend = BlendScore(ABoard.MiddleGameValue(), ABoard.EndgameValue(), Stage);
    return {
        "Piece-square cp    White  Side to move",
        EvalRow("Middle game", ABoard.MiddleGameValue(), WhiteToMove),
        EvalRow("End game", ABoard.EndgameValue(), WhiteToMove),
        "Stage           " + std::to_string(Stage) + " of " + std::to_string(MaxGameStage)
            + " (" + std::to_string(MaxGameStage) + " is all middle game, 0 all end game)",
        EvalRow("Blend", Blend, WhiteToMove),
    };
}
