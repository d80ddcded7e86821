#include "chess/movelist.h"

#include <cctype>

#include "platform/clipboard.h"
#include "chess/movetable.h"

uint16_t TMoveList::GetBestMove() noexcept {
    // An empty list has nothing to give; taking from it must not wrap the count around.
    if (Count == 0) return NoMove;
    // Scanning downwards with a strict comparison lets the highest position win a tie; a list
    // whose values are all the lowest int32 yields position 0.
    int32_t BestValue = -2147483647;
    int Best = 0;
    for (int Position = Count - 1; Position >= 0; --Position) {
        if (Value[Position] > BestValue) {
            BestValue = Value[Position];
            Best = Position;
        }
    }
    const uint16_t Result = Move[Best];
    Delete(Best);
    return Result;
}

void TMoveList::GetQuiet(TMoveList& AMoveList) noexcept {
    Count = 0;
    for (int Position = AMoveList.Count - 1; Position >= 0; --Position) {
        const TMoveRecord& Record = MoveTable[AMoveList.Move[Position]];
        if (Record.Captured != 0 || Record.PromotedTo != 0) continue;
        Add(AMoveList.Move[Position]);
        AMoveList.Delete(Position);
    }
}

int32_t TMoveList::IndexOf(uint16_t AMove) const noexcept {
    for (int Position = 0; Position < Count; ++Position)
        if (Move[Position] == AMove) return Position;
    return -1;
}

std::string TMoveList::AsText() const {
    std::string Text;
    for (int Position = 0; Position < Count; ++Position) {
        const uint16_t Index = Move[Position];
        const TMoveRecord& Record = MoveTable[Index];
        if (Index >= WhiteCastleKingsideMove && Index <= BlackCastleQueensideMove) {
            // Castling records keep their squares in CastlingMoves, not in the record.
            Text += Record.uciString;
        } else {
            // Square names straight from the record: the null move reads a1a1 here.
            Text += SquareName(Record.FromSquare) + SquareName(Record.ToSquare);
            if (Record.PromotedTo != 0) Text += "pnbrqk"[PieceKind(Record.PromotedTo) - 1];
        }
        Text += '\r';
    }
    for (char& Character : Text)
        Character = char(std::tolower(static_cast<unsigned char>(Character)));
    return Text;
}

void TMoveList::CopyToClipboard() const {
    try {
        SetClipboardText(AsText());
    } catch (...) {
        // Copying is a developer convenience; a failure must not disturb the engine.
    }
}
