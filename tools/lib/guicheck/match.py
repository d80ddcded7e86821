"""The match: XBoard plays the engine against the opponent under Xvfb, with a screenshot taken
during play."""
import os
import re
import time

from .common import fail, log, note, read_text
from .screen import arrange_windows, common_xboard_args, screenshot, start_xboard, stop_group
from .xboard_log import plies_in_debug


def play_match(tools, env, engine, args, work):
    folder = os.path.dirname(engine)
    opponent_folder = os.path.join(work, "opponent")
    os.makedirs(opponent_folder, exist_ok=True)
    pgn = os.path.join(work, "games.pgn")
    debug = os.path.join(work, "xboard-match-debug.log")
    for path in (pgn, debug):
        if os.path.exists(path):
            os.remove(path)
    argv = ["-fUCI", "-fcp", engine, "-fd", folder,
            "-sUCI", "-scp", args.opponent, "-sd", opponent_folder,
            "-secondOptions", args.opponent_options, "-smpCores", "1",
            "-defaultHashSize", "32", "-ponderNextMove", "true" if args.ponder else "false",
            "-matchGames", str(args.games), "-timeControl", args.tc,
            *(["-timeIncrement", str(args.inc)] if args.inc is not None else
              ["-movesPerSession", str(args.mps)]),
            "-autoCallFlag", "true", "-saveGameFile", pgn,
            # The engine output and move list windows, placed beside the board below.
            "-engineOutputUp", "true" if tools.get("xdotool") else "false",
            "-moveHistoryUp", "true" if tools.get("xdotool") else "false",
            *common_xboard_args(debug)]
    minutes, _, seconds = args.tc.partition(":")
    game_seconds = int(minutes) * 60 + int(seconds or 0)
    # Only against a hang: a long game takes several sessions, or many increments.
    deadline = time.monotonic() + args.games * (20 * game_seconds + 120 + 400 * (args.inc or 0))
    control = f"{args.tc} + {args.inc} s" if args.inc is not None else \
        f"{args.mps} moves in {args.tc}"
    log(f"match: {args.games} games at {control}, XBoard's debug log {debug}")
    proc, out = start_xboard(tools, env, argv, work, "xboard-match")
    shot = os.path.join(work, "xboard-game.png")
    shot_taken = False
    timed_out = False
    arranged = not tools.get("xdotool")
    while proc.poll() is None:
        if not arranged:
            arranged = arrange_windows(tools, env)
        if time.monotonic() > deadline:
            timed_out = True
            break
        finished, plies = plies_in_debug(debug)
        if not shot_taken and (plies >= 30 or (finished >= 1 and plies >= 6)):
            shot_taken = screenshot(tools, env, "root", shot)
        time.sleep(1)
    if timed_out:
        fail("the match did not end in time; XBoard stopped")
    stop_group(proc)
    out.close()
    output = read_text(os.path.join(work, "xboard-match.out"))
    summary = re.findall(r"(?m)^xboard: (Match .*)$", output)
    if proc.returncode not in (0, None) and not timed_out:
        fail(f"XBoard exited with status {proc.returncode}")
    if not shot_taken:
        note("no screenshot was taken during play")
    debug_text = read_text(debug)
    if not debug_text:
        fail("XBoard wrote no debug log")
    for pattern in (r"(?m)^\d+ <first\s*: (tellusererror.*)$",
                    r"(?m)^.*(exited unexpectedly|Error writing to first|Illegal move.*first).*$"):
        for match in re.finditer(pattern, debug_text):
            fail(f"XBoard's debug log: {match.group(0).strip()[:200]}")
    if not re.search(r"(?m)^\d+ >second\s*: cores 1$", debug_text):
        note("the opponent was not sent 'cores 1'")
    if not re.search(r"(?m)^\d+ >second\s*: option OwnBook=0$", debug_text):
        note("the opponent was not sent 'option OwnBook=0'")
    return pgn, debug, shot if shot_taken else None, summary
