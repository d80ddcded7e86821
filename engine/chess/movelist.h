// Fixed-capacity move list with a parallel ordering value per move. Never allocates: the
// generators and the move picker reuse one list per purpose and ply.
#pragma once

#include <cstdint>
#include <string>

// More than the 218 legal moves the richest chess position has; nothing checks the capacity.
constexpr int MoveListCapacity = 221;

class TMoveList {
public:
    // Zeroed once at construction, so a value never written reads 0 rather than garbage and
    // move ordering cannot differ between runs or builds.
    uint16_t Move[MoveListCapacity] = {};
    int32_t Value[MoveListCapacity] = {};
    uint8_t Count = 0;

    void Add(uint16_t AMoveIndex, int32_t AValue) noexcept {
        Move[Count] = AMoveIndex;
        Value[Count] = AValue;
        ++Count;
    }
    // Leaves the value slot as it was.
    void Add(uint16_t AMoveIndex) noexcept { Move[Count++] = AMoveIndex; }
    void Clear() noexcept { Count = 0; }
    // Moves the last entry into AIndex; order is not kept.
    void Delete(int AIndex) noexcept {
        --Count;
        Move[AIndex] = Move[Count];
        Value[AIndex] = Value[Count];
    }
    // Removes and returns the move with the highest value; among equal values the one at the
    // highest position. An empty list gives NoMove and stays empty.
    uint16_t GetBestMove() noexcept;
    // Empties this list, then moves every quiet move (no capture, no promotion; castling is
    // quiet, en passant is not) out of AMoveList into it, scanning AMoveList from its end.
    void GetQuiet(TMoveList& AMoveList) noexcept;
    // Lowest position holding the move, or -1.
    [[nodiscard]] int32_t IndexOf(uint16_t AMove) const noexcept;

    // The list as text: from, to and promotion letter of every move, each followed by a
    // carriage return, all lower case (the null move reads a1a1).
    [[nodiscard]] std::string AsText() const;
    // Places AsText() on the clipboard (see platform/clipboard.h).
    void CopyToClipboard() const;
};
