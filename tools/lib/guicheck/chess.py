"""An independent legal-move generator, for replaying the games move by move."""
import re

from .common import START_FEN

FILES = "abcdefgh"
KNIGHT = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
BISHOP = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
ROOK = [(1, 0), (-1, 0), (0, 1), (0, -1)]


def square_name(square):
    return FILES[square % 8] + str(square // 8 + 1)


class Position:
    def __init__(self, fen=START_FEN):
        fields = fen.split()
        self.board = [None] * 64
        for rank_index, row in enumerate(fields[0].split("/")):
            file_index = 0
            for char in row:
                if char.isdigit():
                    file_index += int(char)
                else:
                    self.board[(7 - rank_index) * 8 + file_index] = char
                    file_index += 1
        self.white = fields[1] == "w"
        self.castling = set(fields[2]) - {"-"} if len(fields) > 2 else set()
        self.ep = None if len(fields) < 4 or fields[3] == "-" else \
            FILES.index(fields[3][0]) + 8 * (int(fields[3][1]) - 1)

    def copy(self):
        other = Position.__new__(Position)
        other.board = self.board[:]
        other.white = self.white
        other.castling = set(self.castling)
        other.ep = self.ep
        return other

    def own(self, piece, white):
        return piece is not None and piece.isupper() == white

    def attacked(self, square, by_white):
        """Whether a piece of the given side attacks the square."""
        file, rank = square % 8, square // 8

        def piece_at(df, dr):
            f, r = file + df, rank + dr
            return self.board[r * 8 + f] if 0 <= f < 8 and 0 <= r < 8 else None

        pawn, knight, king = ("P", "N", "K") if by_white else ("p", "n", "k")
        bishop_like = ("B", "Q") if by_white else ("b", "q")
        rook_like = ("R", "Q") if by_white else ("r", "q")
        back = -1 if by_white else 1
        if piece_at(-1, back) == pawn or piece_at(1, back) == pawn:
            return True
        if any(piece_at(df, dr) == knight for df, dr in KNIGHT):
            return True
        if any(piece_at(df, dr) == king for df, dr in KING):
            return True
        for directions, sliders in ((BISHOP, bishop_like), (ROOK, rook_like)):
            for df, dr in directions:
                f, r = file + df, rank + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    piece = self.board[r * 8 + f]
                    if piece is not None:
                        if piece in sliders:
                            return True
                        break
                    f, r = f + df, r + dr
        return False

    def king_square(self, white):
        return self.board.index("K" if white else "k")

    def in_check(self):
        return self.attacked(self.king_square(self.white), not self.white)

    def pseudo_moves(self):
        """(from, to, promotion) tuples; castling as the king's two-square step."""
        moves = []
        white = self.white
        for square, piece in enumerate(self.board):
            if not self.own(piece, white):
                continue
            file, rank = square % 8, square // 8
            kind = piece.upper()
            if kind == "P":
                step = 1 if white else -1
                last = 7 if white else 0
                start = 1 if white else 6

                def add(to):
                    if to // 8 == last:
                        moves.extend((square, to, p) for p in "qrbn")
                    else:
                        moves.append((square, to, None))

                ahead = square + 8 * step
                if 0 <= ahead < 64 and self.board[ahead] is None:
                    add(ahead)
                    if rank == start and self.board[ahead + 8 * step] is None:
                        moves.append((square, ahead + 8 * step, None))
                for df in (-1, 1):
                    if 0 <= file + df < 8 and 0 <= rank + step < 8:
                        to = ahead + df
                        target = self.board[to]
                        if (target is not None and not self.own(target, white)) or to == self.ep:
                            add(to)
            elif kind in "NK":
                for df, dr in (KNIGHT if kind == "N" else KING):
                    f, r = file + df, rank + dr
                    if 0 <= f < 8 and 0 <= r < 8 and not self.own(self.board[r * 8 + f], white):
                        moves.append((square, r * 8 + f, None))
            else:
                directions = {"B": BISHOP, "R": ROOK, "Q": BISHOP + ROOK}[kind]
                for df, dr in directions:
                    f, r = file + df, rank + dr
                    while 0 <= f < 8 and 0 <= r < 8:
                        target = self.board[r * 8 + f]
                        if self.own(target, white):
                            break
                        moves.append((square, r * 8 + f, None))
                        if target is not None:
                            break
                        f, r = f + df, r + dr
        # Castling: rights, the king and rook in place, empty squares between, no attacked
        # square on the king's way (its start included).
        home = 0 if white else 56
        king, rook = ("K", "R") if white else ("k", "r")
        for right, rook_square, between, path in (
                ("K" if white else "k", home + 7, [home + 5, home + 6],
                 [home + 4, home + 5, home + 6]),
                ("Q" if white else "q", home, [home + 1, home + 2, home + 3],
                 [home + 4, home + 3, home + 2])):
            if right not in self.castling or self.board[home + 4] != king \
                    or self.board[rook_square] != rook:
                continue
            if any(self.board[s] is not None for s in between):
                continue
            if any(self.attacked(s, not white) for s in path):
                continue
            moves.append((home + 4, path[2], None))
        return moves

    def play(self, move):
        """The position after the move (not checked for legality)."""
        source, target, promotion = move
        after = self.copy()
        piece = after.board[source]
        kind = piece.upper()
        after.board[source] = None
        if kind == "P" and target == self.ep and self.board[target] is None:
            after.board[target + (-8 if self.white else 8)] = None
        if kind == "K" and abs(target - source) == 2:
            rook_from, rook_to = (source + 3, source + 1) if target > source else \
                (source - 4, source - 1)
            after.board[rook_to] = after.board[rook_from]
            after.board[rook_from] = None
        after.board[target] = (promotion.upper() if self.white else promotion) if promotion \
            else piece
        after.ep = (source + target) // 2 if kind == "P" and abs(target - source) == 16 else None
        for square, rights in ((0, "Q"), (7, "K"), (56, "q"), (63, "k"), (4, "KQ"), (60, "kq")):
            if source == square or target == square:
                after.castling -= set(rights)
        after.white = not self.white
        return after

    def legal_moves(self):
        legal = []
        for move in self.pseudo_moves():
            after = self.play(move)
            if not after.attacked(after.king_square(self.white), after.white):
                legal.append(move)
        return legal


def uci_text(move):
    return square_name(move[0]) + square_name(move[1]) + (move[2] or "")


SAN_PATTERN = re.compile(r"^([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])(?:=?([NBRQ]))?([+#])?$")


def san_matches(position, san, legal):
    """The legal moves the SAN can mean; castling written O-O / O-O-O (or with zeros)."""
    text = san.replace("0", "O")
    castle = re.match(r"^(O-O-O|O-O)([+#])?$", text)
    if castle:
        found = []
        for move in legal:
            if position.board[move[0]].upper() == "K" and abs(move[1] - move[0]) == 2 \
                    and (move[1] > move[0]) == (castle.group(1) == "O-O"):
                found.append(move)
        return found, castle.group(2)
    match = SAN_PATTERN.match(text)
    if not match:
        return [], None
    piece, from_file, from_rank, _capture, target, promotion, mark = match.groups()
    piece = piece or "P"
    found = []
    for move in legal:
        moved = position.board[move[0]].upper()
        if moved != piece or square_name(move[1]) != target:
            continue
        if moved == "K" and abs(move[1] - move[0]) == 2:
            continue
        if from_file and square_name(move[0])[0] != from_file:
            continue
        if from_rank and square_name(move[0])[1] != from_rank:
            continue
        if (move[2].upper() if move[2] else None) != promotion:
            continue
        found.append(move)
    return found, mark
