// The text of the command loop's debugging commands "d" and "eval". They only read the board
// they are given: the command loop's own board, which a running search never touches (each
// search works on its copy), so both may answer while a search runs.
#pragma once

#include <string>
#include <vector>

class TChessBoard;

// The board's FEN with the move number as a sixth field: the standard form GUIs and other tools
// read (the board's own FEN stops after the half-move clock).
[[nodiscard]] std::string FullFEN(const TChessBoard& ABoard, int AMoveNumber);

// "d": the board as a diagram (White at the bottom), then "Fen: <six fields>",
// "Key: <Polyglot key, 16 hex digits>" and "Checkers: <squares of the pieces giving check>".
[[nodiscard]] std::vector<std::string> BoardLines(const TChessBoard& ABoard, int AMoveNumber);

// "eval": the piece-square evaluation taken apart. The middle-game and end-game sums, the stage
// and their blend, each from White's view and from the side to move's; the blend from the side
// to move's view is the static evaluation the search uses.
[[nodiscard]] std::vector<std::string> EvalLines(const TChessBoard& ABoard);
