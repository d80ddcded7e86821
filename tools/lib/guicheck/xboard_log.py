"""What XBoard's debug log tells: the moves sent, the features received, the progress of the
match, the time each move cost beyond the engine's own search, and pondering."""
import os
import re

from .common import read_text
from .options import parse_feature_option


def moves_from_debug(debug_path):
    """The coordinate moves each game's engines sent, from XBoard's debug log."""
    games, current = [], []
    if not os.path.exists(debug_path):
        return games
    with open(debug_path, errors="replace") as handle:
        for line in handle:
            match = re.match(r"^\d+ <(?:first|second)\s*: move (\S+)", line)
            if match:
                current.append(match.group(1))
            elif re.match(r"^\d+ >first\s*: result ", line) and current:
                games.append(current)
                current = []
    if current:
        games.append(current)
    return games


def debug_features(debug_path, who="first"):
    """{option name: text} of the option features XBoard received from one engine."""
    found = {}
    if not os.path.exists(debug_path):
        return found
    with open(debug_path, errors="replace") as handle:
        for line in handle:
            if re.match(rf"^\d+ <{who}\s*: feature ", line):
                for value in re.findall(r'option="([^"]*)"', line):
                    parsed = parse_feature_option(value)
                    if parsed:
                        found[parsed[0]] = value
    return found


def plies_in_debug(debug_path):
    if not os.path.exists(debug_path):
        return 0, 0
    games, plies = 0, 0
    with open(debug_path, errors="replace") as handle:
        for line in handle:
            if re.match(r"^\d+ <(?:first|second)\s*: move ", line):
                plies += 1
            elif re.match(r"^\d+ >first\s*: result ", line):
                games += 1
                plies = 0
    return games, plies


def move_overheads(debug_path):
    """{"first"/"second": [ms]}: for each move, the time on XBoard's clock (from sending the
    opponent's move or "go" to reading "move") less the engine's own last reported search time."""
    found = {"first": [], "second": []}
    if not os.path.exists(debug_path):
        return found
    start, searched = {}, {}
    with open(debug_path, errors="replace") as handle:
        for line in handle:
            match = re.match(r"^(\d+) >(first|second)\s*: (?:usermove|go)\b", line)
            if match:
                start[match.group(2)] = int(match.group(1))
                searched[match.group(2)] = 0
                continue
            match = re.match(r"^(\d+) <(first|second)\s*: \d+ [+-]?\d+ (\d+) ", line)
            if match:
                searched[match.group(2)] = int(match.group(3)) * 10
                continue
            match = re.match(r"^(\d+) <(first|second)\s*: move ", line)
            if match and start.get(match.group(2)) is not None:
                who = match.group(2)
                found[who].append(int(match.group(1)) - start[who] - searched[who])
                start[who] = None
    return found


def ponder_waits(debug_path):
    """(opponent's turns of the first engine, those during which it sent search output)."""
    turns, pondered, waiting, output = 0, 0, False, False
    for line in read_text(debug_path).splitlines():
        if re.match(r"^\d+ <first\s*: move ", line):
            waiting, output = True, False
        elif re.match(r"^\d+ >first\s*: usermove\b", line) and waiting:
            turns += 1
            pondered += output
            waiting = False
        elif waiting and re.match(r"^\d+ <first\s*: \d+ [+-]?\d+ ", line):
            output = True
    return turns, pondered
