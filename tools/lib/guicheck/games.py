"""The games of the match: the PGN replayed by this package's own move generator, and checked
against the engine's "go perft 1" and the moves XBoard's debug log shows the engines sent."""
import os
import re

from ucidriver import EngineError, UciEngine

from .chess import Position, san_matches, uci_text
from .common import START_FEN, fail, note
from .xboard_log import moves_from_debug


def read_pgn(path):
    """[(tags, [san...], result token, last comment, [(eval, time) per move])]."""
    with open(path, errors="replace") as handle:
        text = handle.read()
    games = []
    for chunk in re.split(r"\n(?=\[Event )", "\n" + text):
        if not chunk.strip():
            continue
        tags = dict(re.findall(r'^\[(\w+)\s+"(.*)"\]\s*$', chunk, re.M))
        movetext = "\n".join(line for line in chunk.splitlines() if not line.startswith("["))
        tokens = re.findall(r"\{[^}]*\}|;[^\n]*|\([^)]*\)|\$\d+|[^\s{};()]+", movetext)
        sans, infos, last_comment, result = [], [], "", None
        for token in tokens:
            if token.startswith("{"):
                comment = token[1:-1].strip()
                last_comment = comment
                info = re.match(r"^([+-]?[\d.]+)/(\d+)(?:\s+([\d.]+))?", comment)
                if info and sans and len(infos) < len(sans):
                    infos.append((info.group(1), float(info.group(3) or 0)))
                continue
            if token.startswith((";", "(", "$")):
                continue
            if token in ("1-0", "0-1", "1/2-1/2", "*"):
                result = token
                continue
            token = re.sub(r"^\d+\.(\.\.)?", "", token)
            if not token:
                continue
            while len(infos) < len(sans):
                infos.append((None, 0.0))
            sans.append(token)
        while len(infos) < len(sans):
            infos.append((None, 0.0))
        games.append((tags, sans, result, last_comment, infos))
    return games


class PerftOracle:
    """The engine's own "go perft 1" answers."""

    def __init__(self, engine):
        self.engine = UciEngine(engine, cwd=os.path.dirname(engine), stderr="merge")

    def moves(self, fen, played):
        base = "startpos" if fen == START_FEN else f"fen {fen}"
        position = f"position {base}" + (" moves " + " ".join(played) if played else "")
        try:
            return set(self.engine.legal_moves(position, timeout=30))
        except EngineError:
            return None

    def close(self):
        self.engine.close()


BAD_END = re.compile(r"(?i)on time|time forfeit|flag|illegal|invalid|forfeit|crash|exited|"
                     r"disconnect|unexpected|stalled|abort")


def check_games(pgn_path, debug_path, engine, engine_name, games_wanted):
    """Replays the PGN; returns report lines."""
    report = []
    if not os.path.exists(pgn_path):
        fail(f"XBoard wrote no PGN ({pgn_path})")
        return report
    games = read_pgn(pgn_path)
    if len(games) != games_wanted:
        fail(f"the PGN holds {len(games)} games, expected {games_wanted}")
    sent_games = moves_from_debug(debug_path)
    oracle = PerftOracle(engine)
    for number, (tags, sans, result, last_comment, infos) in enumerate(games, 1):
        white, black = tags.get("White", "?"), tags.get("Black", "?")
        ours_white = white == engine_name
        if not ours_white and black != engine_name:
            fail(f"game {number}: neither side is {engine_name} ({white} - {black})")
        tag_result = tags.get("Result", "*")
        if result is None or result == "*" or tag_result == "*":
            fail(f"game {number}: not finished (result {result}, tag {tag_result})")
        elif result != tag_result:
            fail(f"game {number}: the movetext ends with {result} but the Result tag is "
                 f"{tag_result}")
        ours_lost = (result == "0-1" and ours_white) or (result == "1-0" and not ours_white)
        reason = last_comment if not re.match(r"^[+-]?[\d.]+/\d+", last_comment) else ""
        if reason and BAD_END.search(reason):
            if ours_lost or re.search(r"(?i)illegal|invalid", reason):
                fail(f"game {number}: ended by \"{reason}\" ({result})")
            else:
                note(f"game {number}: the opponent lost by \"{reason}\"")
        fen = tags.get("FEN", START_FEN) if tags.get("SetUp") == "1" else START_FEN
        position = Position(fen)
        played = []
        legal_error = None
        for ply, san in enumerate(sans):
            legal = position.legal_moves()
            engine_moves = oracle.moves(fen, played)
            mine = {uci_text(m) for m in legal}
            if engine_moves is None:
                fail(f"game {number}: the engine gave no perft answer at ply {ply + 1}")
                break
            if engine_moves != mine:
                fail(f"game {number}, before ply {ply + 1}: the engine's perft 1 lists "
                     f"{sorted(engine_moves - mine)} extra and {sorted(mine - engine_moves)} "
                     f"missing, compared with this script's move generator")
            found, mark = san_matches(position, san, legal)
            if len(found) != 1:
                legal_error = f"ply {ply + 1} '{san}' is " + \
                    ("illegal" if not found else f"ambiguous ({[uci_text(m) for m in found]})")
                break
            after = position.play(found[0])
            check = after.in_check()
            mate = check and not after.legal_moves()
            if (mark == "#") != mate or (mark == "+") != (check and not mate):
                legal_error = f"ply {ply + 1} '{san}': check mark does not fit the position " \
                              f"(check {check}, mate {mate})"
                break
            played.append(uci_text(found[0]))
            position = after
        if legal_error:
            fail(f"game {number}: {legal_error}")
        else:
            final_moves = oracle.moves(fen, played)
            final_legal = {uci_text(m) for m in position.legal_moves()}
            if final_moves is not None and final_moves != final_legal:
                fail(f"game {number}, final position: the engine's perft 1 disagrees with this "
                     f"script's move generator")
            if not final_legal:
                ending = "checkmate" if position.in_check() else "stalemate"
                winner = ("0-1" if position.white else "1-0") if ending == "checkmate" \
                    else "1/2-1/2"
                if result != winner:
                    fail(f"game {number}: the final position is {ending} but the result is "
                         f"{result}")
        if number <= len(sent_games) and not legal_error:
            sent = sent_games[number - 1]
            if sent[:len(played)] != played:
                fail(f"game {number}: the PGN's moves differ from those the engines sent "
                     f"(XBoard debug log)")
            elif len(sent) > len(played):
                note(f"game {number}: {len(sent) - len(played)} move(s) sent after the PGN's end")
        elif number > len(sent_games):
            fail(f"game {number}: no moves of it in XBoard's debug log")
        our_time = sum(t for i, (_, t) in enumerate(infos) if (i % 2 == 0) == ours_white)
        their_time = sum(t for i, (_, t) in enumerate(infos) if (i % 2 == 0) != ours_white)
        report.append(f"game {number}: {white} - {black} {result} after {len(sans)} plies"
                      f" ({reason or 'no reason given'}); move times {our_time:.1f} s ours, "
                      f"{their_time:.1f} s opponent; "
                      f"{'all moves legal' if not legal_error else 'ILLEGAL: ' + legal_error}")
    oracle.close()
    return report
