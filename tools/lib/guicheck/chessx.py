"""ChessX's analysis pane: the engine registered as a UCI engine in a scratch profile, the pane
(View -> Analysis 1) opened on a position with several lines, and what the pane shows compared
with the same pane before the engine started.

Two kinds of evidence, both kept: ChessX's own log of the engine traffic (the engine list's
"Logging" switch), read for the lines ChessX can use, and the pane's pixels: the rows of text in
the pane's text area and those that start with a score, counted on a screenshot of the pane
window against one of the empty pane. No text is read from the picture, only its colours."""
import os
import re
import subprocess
import time

from .common import fail, log, read_text
from .screen import screenshot, stop_group, wait_for_window, xdotool

ENGINE_NAME = "Kestrune"
PANE_TITLE = "Analysis 1"
# Where the pane window is put and how large it is made; the controls are found from its corners.
PANE_X, PANE_Y, PANE_WIDTH, PANE_HEIGHT = 0, 610, 900, 280
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 900
MAIN_HEIGHT = 600
# Inside the pane window: the row of controls ("Lines" spin box at the left, the Analyze button
# at the right) and the text area below it, framed by a pixel or two.
CONTROL_ROW_Y = 35
LINES_FIELD_X = 62
ANALYZE_FROM_RIGHT = 45
TEXT_TOP, TEXT_MARGIN = 56, 8
# Lines ChessX turns into an analysis row: it drops any line without these (see README).
NEEDED_FIELDS = ("depth", "score", "nodes", "time", "pv")


def write_profile(home, engine, fen, work):
    """The engine list in ChessX's settings (the engine run in work) and a one-game PGN that
    starts at fen."""
    folder = os.path.join(home, ".config", "chessx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "chessx.ini"), "w") as handle:
        # BuiltinDbInstalled: ChessX offers to download a database on the first start otherwise.
        handle.write("[%General]\nBuiltinDbInstalled=true\n\n"
                     "[Engines]\n"
                     f"0\\Name={ENGINE_NAME}\n0\\Command={engine}\n"
                     f"0\\Directory={work}\n0\\Protocol=UCI\n"
                     "0\\Logging=true\n")
    pgn = os.path.join(home, "position.pgn")
    with open(pgn, "w") as handle:
        handle.write(f'[Event "gui_check"]\n[White "?"]\n[Black "?"]\n[Result "*"]\n'
                     f'[SetUp "1"]\n[FEN "{fen}"]\n\n*\n')
    return pgn


def engine_log(home):
    """ChessX's log of the engine traffic (its data folder's log/NAME.log)."""
    for root, _, files in os.walk(home):
        if f"{ENGINE_NAME}.log" in files and os.path.basename(root) == "log":
            return os.path.join(root, f"{ENGINE_NAME}.log")
    return None


def text_rows(tools, picture, width, height):
    """Rows of text (bands of rows with dark pixels) in the pane's text area of the picture, and
    how many of them hold a score: ChessX starts each engine line with its score in navy bold
    (#000080), while the links ("[+]", also before the suggested move) are pure blue and the rest
    is black. None if unreadable."""
    crop = f"{width - 2 * TEXT_MARGIN}x{height - TEXT_TOP - TEXT_MARGIN}+{TEXT_MARGIN}+{TEXT_TOP}"
    result = subprocess.run([tools["convert"], picture, "-crop", crop, "+repage", "-depth", "8",
                             "ppm:-"], capture_output=True)
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", result.stdout)
    if result.returncode != 0 or not header:
        return None
    columns, rows = int(header.group(1)), int(header.group(2))
    pixels = result.stdout[header.end():]
    bands, scored, inside, band_scored = 0, 0, False, False
    for row in range(rows):
        line = pixels[row * columns * 3:(row + 1) * columns * 3]
        colours = [line[at:at + 3] for at in range(0, len(line), 3)]
        dark = sum(1 for red, green, blue in colours if red + green + blue < 3 * 128) >= 2
        navy = sum(1 for red, green, blue in colours
                   if red < 40 and green < 40 and 96 <= blue <= 160) >= 2
        if dark and not inside:
            bands, band_scored = bands + 1, False
        if dark and navy and not band_scored:
            scored, band_scored = scored + 1, True
        inside = dark
    return bands, scored


def analysis_lines(log_text):
    """The engine's lines in ChessX's log that carry a score and a pv: (usable, by multipv index)."""
    usable, indexes = 0, {}
    for line in log_text.splitlines():
        if not line.startswith("--> info ") or " pv " not in line or " score " not in line:
            continue
        words = line.split()
        if all(field in words for field in NEEDED_FIELDS):
            usable += 1
        index = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
        indexes[index] = indexes.get(index, 0) + 1
    return usable, indexes


def open_pane(tools, env, main):
    """Shows the analysis pane with Ctrl+F2 and floats it as a window of its own; its id or None."""
    xdotool(tools, env, "windowfocus", main)
    xdotool(tools, env, "key", "ctrl+F2")
    pane = wait_for_window(tools, env, f"^{PANE_TITLE}$", 5)
    if pane is None:
        # Shown docked at the main window's top left: a double click on its title floats it.
        log("chessx: the pane opened docked; floating it")
        xdotool(tools, env, "mousemove", "20", "8", "click", "--repeat", "2", "--delay", "80", "1")
        pane = wait_for_window(tools, env, f"^{PANE_TITLE}$", 5)
    return pane


def check_chessx(tools, env, engine, work, fen, lines=3, seconds=10):
    """Runs the pane check on the display in env; returns the kept screenshot (None if none)."""
    home = os.path.join(work, "chessx-home")
    pgn = write_profile(home, engine, fen, work)
    env = dict(env, HOME=home)
    out = open(os.path.join(work, "chessx.out"), "w")
    proc = subprocess.Popen([tools["chessx"], pgn], env=env, cwd=work, stdout=out,
                            stderr=subprocess.STDOUT, start_new_session=True)
    shot = None
    try:
        main = wait_for_window(tools, env, " - ChessX$", 30)
        if main is None:
            fail("ChessX: the main window did not appear")
            return None
        time.sleep(2)
        offer = wait_for_window(tools, env, "^Load Database$", 2)
        if offer:
            xdotool(tools, env, "key", "Escape")  # "Skip Loading"; nothing is downloaded
        xdotool(tools, env, "windowsize", main, str(SCREEN_WIDTH), str(MAIN_HEIGHT),
                "windowmove", main, "0", "0")
        time.sleep(1)
        pane = open_pane(tools, env, main)
        if pane is None:
            fail("ChessX: the analysis pane (View -> Analysis 1) did not open")
            return None
        xdotool(tools, env, "windowsize", pane, str(PANE_WIDTH), str(PANE_HEIGHT),
                "windowmove", pane, str(PANE_X), str(PANE_Y))
        time.sleep(1)
        # The number of lines ("Lines", sent as MultiPV).
        xdotool(tools, env, "mousemove", "--window", pane, str(LINES_FIELD_X), str(CONTROL_ROW_Y),
                "click", "--repeat", "2", "1")
        xdotool(tools, env, "key", "ctrl+a", "type", "--delay", "50", str(lines))
        xdotool(tools, env, "key", "Tab")
        time.sleep(0.5)
        empty = os.path.join(work, "chessx-pane-empty.png")
        if not screenshot(tools, env, pane, empty, crop_to_windows=False):
            fail("ChessX: no screenshot of the empty pane")
            return None
        xdotool(tools, env, "mousemove", "--window", pane,
                str(PANE_WIDTH - ANALYZE_FROM_RIGHT), str(CONTROL_ROW_Y), "click", "1")
        log(f"chessx: analysing for {seconds} s with {lines} lines")
        time.sleep(seconds)
        running = os.path.join(work, "chessx-analysis.png")
        if screenshot(tools, env, pane, running, crop_to_windows=False):
            shot = running
        full = os.path.join(work, "chessx-screen.png")
        screenshot(tools, env, "root", full, crop_to_windows=False)
        # Stop the analysis (the same button) before ChessX ends.
        xdotool(tools, env, "mousemove", "--window", pane,
                str(PANE_WIDTH - ANALYZE_FROM_RIGHT), str(CONTROL_ROW_Y), "click", "1")
        time.sleep(1)
    finally:
        stop_group(proc)
        out.close()
    judge(tools, home, empty, shot, lines)
    return shot


def judge(tools, home, empty, shot, lines):
    traffic_path = engine_log(home)
    traffic = read_text(traffic_path) if traffic_path else ""
    if not traffic:
        fail("ChessX: no log of the engine traffic")
    else:
        log(f"chessx: engine traffic in {traffic_path}")
        usable, indexes = analysis_lines(traffic)
        sent = re.findall(r"^<-- (setoption name MultiPV value \d+|go .*)$", traffic, re.M)
        log(f"chessx: ChessX sent {', '.join(sent) or 'no go'}")
        log(f"chessx: {sum(indexes.values())} lines with a score and a pv, {usable} with "
            f"{', '.join(NEEDED_FIELDS)}; by multipv index: "
            + ", ".join(f"{index}: {count}" for index, count in sorted(indexes.items())))
        if not usable:
            fail("ChessX: no line of ours carries depth, score, nodes, time and pv")
        if indexes and max(indexes) > lines:
            fail(f"ChessX: multipv {max(indexes)} sent with {lines} lines asked")
        if len(indexes) < lines:
            fail(f"ChessX: only {len(indexes)} of {lines} lines were sent")
    before = text_rows(tools, empty, PANE_WIDTH, PANE_HEIGHT)
    after = text_rows(tools, shot, PANE_WIDTH, PANE_HEIGHT) if shot else None
    if before is None or after is None:
        fail("ChessX: the pane's screenshots could not be read")
        return
    log(f"chessx: rows of text in the pane: {before[0]} before the engine started, {after[0]} "
        f"after, {after[1]} of them with a score (an engine line each)")
    if before[0]:
        fail(f"ChessX: the empty pane already showed {before[0]} rows of text")
    if after[1] < lines:
        fail(f"ChessX: the pane shows {after[1]} engine lines of {lines}")
