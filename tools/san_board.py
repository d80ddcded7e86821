"""A small board that replays the SAN moves of a PGN, for tools that need the material of each
position (standard chess only). It knows enough rules to find the moving piece: piece moves and
blocking, pins (SAN leaves out a disambiguation that only a pinned piece would need), castling,
en passant and promotion."""
import re

VALUES = {"P": 1, "N": 3, "B": 3, "R": 5, "Q": 9, "K": 0}
KNIGHT_STEPS = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
KING_STEPS = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
ROOK_RAYS = ((1, 0), (-1, 0), (0, 1), (0, -1))
BISHOP_RAYS = ((1, 1), (1, -1), (-1, 1), (-1, -1))
SAN = re.compile(r"^([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])(?:=?([NBRQ]))?$")
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class SanError(ValueError):
    pass


def square(name):
    return (ord(name[0]) - 97) + 8 * (int(name[1]) - 1)


class TSanBoard:
    """Squares 0..63 from a1 to h8; pieces as FEN letters (upper case White), "" when empty."""

    def __init__(self, fen=START):
        fields = fen.split()
        self.fSquares = [""] * 64
        for rank_index, row in enumerate(fields[0].split("/")):
            file = 0
            for char in row:
                if char.isdigit():
                    file += int(char)
                else:
                    self.fSquares[8 * (7 - rank_index) + file] = char
                    file += 1
        self.fWhiteToMove = len(fields) < 2 or fields[1] == "w"

    @property
    def white_to_move(self):
        return self.fWhiteToMove

    def piece_count(self):
        """Pieces on the board, kings and pawns included."""
        return sum(1 for piece in self.fSquares if piece)

    def material(self):
        """Pawn 1, knight and bishop 3, rook 5, queen 9, both sides added."""
        return sum(VALUES[piece.upper()] for piece in self.fSquares if piece)

    def _own(self, piece):
        return piece.isupper() == self.fWhiteToMove

    def _piece(self, kind, white):
        return kind if white else kind.lower()

    def _reaches(self, origin, target, kind):
        """Whether a piece of this kind on origin attacks target (board blocking counted)."""
        df, dr = target % 8 - origin % 8, target // 8 - origin // 8
        if kind == "N":
            return (df, dr) in KNIGHT_STEPS
        if kind == "K":
            return max(abs(df), abs(dr)) == 1
        straight, diagonal = df == 0 or dr == 0, abs(df) == abs(dr)
        if not ((kind in "RQ" and straight) or (kind in "BQ" and diagonal)) or origin == target:
            return False
        step = (df > 0) - (df < 0) + 8 * ((dr > 0) - (dr < 0))
        at = origin + step
        while at != target:
            if self.fSquares[at]:
                return False
            at += step
        return True

    def attacked(self, target, by_white):
        for origin, piece in enumerate(self.fSquares):
            if not piece or piece.isupper() != by_white:
                continue
            kind = piece.upper()
            if kind == "P":
                forward = 1 if by_white else -1
                if target // 8 - origin // 8 == forward and abs(target % 8 - origin % 8) == 1:
                    return True
            elif self._reaches(origin, target, kind):
                return True
        return False

    def in_check(self):
        king = self.fSquares.index(self._piece("K", self.fWhiteToMove))
        return self.attacked(king, not self.fWhiteToMove)

    def _apply(self, origin, target, promotion=None):
        """Moves a piece (en passant and castling's rook handled by the caller); returns undo data."""
        piece, taken = self.fSquares[origin], self.fSquares[target]
        extra = None
        if piece.upper() == "P" and origin % 8 != target % 8 and not taken:
            extra = target - 8 if piece.isupper() else target + 8  # the pawn taken en passant
            taken = self.fSquares[extra]
            self.fSquares[extra] = ""
        self.fSquares[target] = self._piece(promotion, piece.isupper()) if promotion else piece
        self.fSquares[origin] = ""
        return piece, taken, extra

    def _leaves_king_safe(self, origin, target):
        saved = list(self.fSquares)
        self._apply(origin, target)
        king = self.fSquares.index(self._piece("K", self.fWhiteToMove))
        safe = not self.attacked(king, not self.fWhiteToMove)
        self.fSquares = saved
        return safe

    def play(self, san):
        """Plays one SAN move; raises SanError when it does not fit the position."""
        text = san.rstrip("+#!?")
        if text in ("O-O", "0-0", "O-O-O", "0-0-0"):
            rank = 0 if self.fWhiteToMove else 56
            long_side = text.count("-") == 2
            king, rook = rank + 4, rank + (0 if long_side else 7)
            between = range(min(king, rook) + 1, max(king, rook))
            if self.fSquares[king] != self._piece("K", self.fWhiteToMove) \
                    or self.fSquares[rook] != self._piece("R", self.fWhiteToMove) \
                    or any(self.fSquares[at] for at in between):
                raise SanError(f"cannot castle: {san}")
            self.fSquares[king], self.fSquares[rook] = "", ""
            self.fSquares[rank + (2 if long_side else 6)] = self._piece("K", self.fWhiteToMove)
            self.fSquares[rank + (3 if long_side else 5)] = self._piece("R", self.fWhiteToMove)
            self.fWhiteToMove = not self.fWhiteToMove
            return
        found = SAN.match(text)
        if not found:
            raise SanError(f"not a SAN move: {san}")
        kind, from_file, from_rank, capture, target_name, promotion = found.groups()
        kind = kind or "P"
        target = square(target_name)
        candidates = []
        for origin, piece in enumerate(self.fSquares):
            if not piece or piece.upper() != kind or not self._own(piece):
                continue
            if from_file and origin % 8 != ord(from_file) - 97:
                continue
            if from_rank and origin // 8 != int(from_rank) - 1:
                continue
            if kind == "P":
                forward = 8 if self.fWhiteToMove else -8
                if capture:
                    fits = target - origin in (forward - 1, forward + 1) \
                        and abs(target % 8 - origin % 8) == 1
                else:
                    fits = not self.fSquares[target] and (
                        target - origin == forward
                        or (target - origin == 2 * forward and not self.fSquares[origin + forward]
                            and origin // 8 == (1 if self.fWhiteToMove else 6)))
            else:
                fits = self._reaches(origin, target, kind)
            if fits:
                candidates.append(origin)
        if len(candidates) > 1:
            candidates = [origin for origin in candidates if self._leaves_king_safe(origin, target)]
        if len(candidates) != 1:
            raise SanError(f"{len(candidates)} pieces fit {san}")
        occupant = self.fSquares[target]
        if occupant and (self._own(occupant) or not capture):
            raise SanError(f"target square taken: {san}")
        self._apply(candidates[0], target, promotion)
        self.fWhiteToMove = not self.fWhiteToMove
