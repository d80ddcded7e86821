// Fuzz target: a board read from arbitrary text, then every generator, a few moves made and taken
// back, legality of arbitrary move indexes, exchange values and a small perft.
// Input: the FEN up to the first line end; the bytes after it steer the moves and indexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chess/board.h"
#include "search/init.h"

namespace {

class TByteStream {
public:
    TByteStream(const uint8_t* AData, size_t ASize)
        : fData(AData)
        , fSize(ASize) { }
    uint8_t Next() { return fPosition < fSize ? fData[fPosition++] : 0; }
    uint16_t Next16() { return uint16_t(Next() | (Next() << 8)); }
    [[nodiscard]] bool Empty() const { return fPosition >= fSize; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitEngineTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    size_t LineEnd = 0;
    while (LineEnd < ASize && AData[LineEnd] != '\n') ++LineEnd;
    const std::string FEN(reinterpret_cast<const char*>(AData), LineEnd);
    TByteStream Bytes(AData + LineEnd, ASize - LineEnd);

    static TChessBoard Board(true);
    Board.SetFEN(StartPositionFEN);
    Board.SetFEN(FEN);
    const std::string Written = Board.GetFEN();
    {
        // What the board writes it must read back to the same position. The castling letters
        // may change form (a setup can be written as file letters and read back as KQkq).
        TChessBoard Again(false);
        Again.SetFEN(Written);
        if (Again.Hash() != Board.Hash() || !Again.Integrity()) __builtin_trap();
        Board.SetFEN(Written);
    }

    static TMoveList Moves, Captures, Quiet, Checks, Scratch[TChessBoard::MaxPerftPly];
    static TUnmakeMove Undo[8], PerftUndo[TChessBoard::MaxPerftPly];
    Board.GenerateMoves(Moves);
    Board.GenerateCaptures(Captures);
    Board.GenerateQuietMoves(Quiet);
    (void)Board.CountMoves();
    if (!Board.InCheck()) {
        Board.GenerateQuietChecks(Checks);
        Board.GenerateChecks(Checks);
    } else {
        (void)Board.InCheckAndForced();
    }
    for (int i = 0; i < Moves.Count; ++i) {
        (void)Board.SEE(Moves.Move[i]);
        (void)Board.SEE(Moves.Move[i], int(int8_t(Bytes.Next())) * 10);
        (void)Board.GivesCheck(Moves.Move[i]);
        (void)Board.CheckCount(Moves.Move[i]);
    }
    for (int i = 0; i < 16; ++i) {
        const uint16_t Index = Bytes.Next16();
        if (Board.IsMoveLegal(Index)) {
            (void)Board.SEE(Index);
            (void)Board.GivesCheck(Index);
        }
    }

    // A short line of moves picked by the input, taken back in order.
    int Made = 0;
    static TMoveList Line[8];
    while (Made < 8 && !Bytes.Empty()) {
        Board.GenerateMoves(Line[Made]);
        if (Line[Made].Count == 0) break;
        const uint16_t Move = Line[Made].Move[Bytes.Next() % Line[Made].Count];
        Board.MakeMove(Move, Undo[Made]);
        ++Made;
        (void)Board.IsRepetitionDraw();
        if (!Board.InCheck()) Board.GenerateQuietChecks(Checks);
    }
    while (Made > 0) Board.UnMakeMove(Undo[--Made]);
    if (Board.GetFEN() != Written) __builtin_trap();

    (void)Board.PerftCount(0, 2, Scratch, PerftUndo);

    TChessBoard Flipped(Board);
    Flipped.Flip();
    Flipped.GenerateMoves(Moves);
    return 0;
}
