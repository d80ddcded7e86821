#include "frontend/perft.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "chess/board.h"
#include "chess/movetable.h"

std::string FormatThousands(uint64_t AValue) {
    std::string Digits = std::to_string(AValue);
    std::string Result;
    const int Length = int(Digits.size());
    for (int i = 0; i < Length; ++i) {
        if (i > 0 && (Length - i) % 3 == 0) Result += ',';
        Result += Digits[i];
    }
    return Result;
}

namespace {

// The move as from- and to-square with the promoted piece's letter; "0000" for no squares.
// Castling records hold no squares (their geometry follows the castling setup), so a castle is
// written as the engine reads and writes it in UCI: e1g1, or king takes rook in Chess960.
std::string PerftMoveText(uint16_t AMove) {
    const TMoveRecord& Record = MoveTable[AMove];
    if (AMove >= WhiteCastleKingsideMove && AMove <= BlackCastleQueensideMove)
        return Record.uciString;
    if (Record.FromSquare == 0 && Record.ToSquare == 0) return "0000";
    std::string Text = SquareName(Record.FromSquare) + SquareName(Record.ToSquare);
    const int Kind = PieceKind(Record.PromotedTo);
    if (Record.PromotedTo && Kind >= pkPawn && Kind <= pkKing) Text += "pnbrqk"[Kind - 1];
    return Text;
}

uint64_t Rate(uint64_t ANodes, int64_t AMilliseconds) {
    if (AMilliseconds < 1) return 0;
    return uint64_t(std::llround(double(ANodes) * 1000.0 / double(AMilliseconds)));
}

} // namespace

uint64_t Perft(const std::string& AFEN, int ADepth, bool ADivide, const TPerftOutput& AOutput) {
    if (ADepth > MaxPerftDepth || ADepth < 0)
        throw std::invalid_argument("perft depth " + std::to_string(ADepth) + " is outside 1 to "
            + std::to_string(MaxPerftDepth));
    const int Depth = ADepth < 1 ? 1 : ADepth;

    auto Board = std::make_unique<TChessBoard>(false);
    Board->SetFEN(AFEN);
    // One list and one undo record per ply, made once per run so the recursion allocates nothing.
    auto Lists = std::make_unique<TMoveList[]>(MaxPerftDepth);
    auto Undos = std::make_unique<TUnmakeMove[]>(MaxPerftDepth);

    using TClock = std::chrono::steady_clock;
    const TClock::time_point Start = TClock::now();
    const auto Elapsed = [&Start]() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count();
    };

    uint64_t Total = 0;
    TMoveList& Root = Lists[0];
    Board->GenerateMoves(Root);
    for (int i = 0; i < Root.Count; ++i) {
        const uint16_t Move = Root.Move[i];
        Board->MakeMove(Move, Undos[0]);
        const uint64_t Nodes
            = Depth < 2 ? 1 : Board->PerftCount(1, Depth - 1, Lists.get(), Undos.get());
        Total += Nodes;
        if (ADivide) {
            AOutput(PerftMoveText(Move) + ": " + FormatThousands(Nodes) + " = "
                + FormatThousands(Rate(Total, Elapsed())) + " nps");
        }
        Board->UnMakeMove(Undos[0]);
    }
    const int64_t Milliseconds = Elapsed();
    if (ADivide) {
        AOutput("");
        AOutput("Nodes: " + FormatThousands(Total)
            + ", Time: " + FormatThousands(uint64_t(Milliseconds))
            + ".0, NPS: " + FormatThousands(Rate(Total, Milliseconds)));
    }
    return Total;
}
