#!/usr/bin/env python3
"""Checks of what gui_check --chessx reads: the lines in ChessX's engine log that ChessX can draw,
and the rows of text and engine lines counted in a picture of the pane (pictures drawn with ImageMagick here;
skipped without it). ChessX itself is not started."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "lib"))
from guicheck.chessx import PANE_HEIGHT, PANE_WIDTH, TEXT_TOP, analysis_lines, \
    text_rows  # noqa: E402

FULL = "info depth 9 seldepth 14 multipv {} score cp 21 nodes 9000 nps 90000 hashfull 3 time 100 pv d4d5"


class AnalysisLinesTest(unittest.TestCase):
    def test_lines(self):
        # (log lines, lines ChessX can draw, lines with a score and a pv by multipv index)
        cases = [
            ([f"--> {FULL.format(1)}", f"--> {FULL.format(2)}"], 1 + 1, {1: 1, 2: 1}),
            # Without time (or nodes) ChessX drops the line, but it was still sent.
            ([f"--> {FULL.format(1).replace(' time 100', '')}"], 0, {1: 1}),
            ([f"--> {FULL.format(1).replace(' nodes 9000', '')}"], 0, {1: 1}),
            # No multipv field: the first line.
            ([f"--> {FULL.replace('multipv {} ', '')}"], 1, {1: 1}),
            ([f"--> {FULL.format(8)}"], 1, {8: 1}),
            # What ChessX sent, statistics and current-move lines are not analysis lines.
            ([f"<-- {FULL.format(1)}", "--> info nodes 5 nps 5 hashfull 0 time 1",
              "--> info depth 9 currmove e2e4 currmovenumber 1", "--> bestmove d4d5"], 0, {}),
        ]
        for lines, usable, indexes in cases:
            with self.subTest(lines=lines):
                self.assertEqual(analysis_lines("\n".join(lines)), (usable, indexes))


@unittest.skipUnless(shutil.which("convert"), "ImageMagick's convert is missing")
class TextRowsTest(unittest.TestCase):
    def rows(self, *draws):
        """(rows of text, rows with a score) in a white pane with a grey frame and the given
        rectangles (top, bottom, colour): navy as ChessX draws a score, blue as a link."""
        with tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "pane.png")
            argv = ["convert", "-size", f"{PANE_WIDTH}x{PANE_HEIGHT}", "xc:white",
                    "-fill", "none", "-stroke", "gray40",
                    "-draw", f"rectangle 4,{TEXT_TOP - 3} {PANE_WIDTH - 5},{PANE_HEIGHT - 5}",
                    "-stroke", "none"]
            for top, bottom, colour in draws:
                argv += ["-fill", colour, "-draw", f"rectangle 20,{top} 300,{bottom}"]
            subprocess.run(argv + [picture], check=True)
            return text_rows({"convert": "convert"}, picture, PANE_WIDTH, PANE_HEIGHT)

    def test_rows(self):
        cases = [
            ((), (0, 0)),  # the frame is not text
            (((70, 80, "black"),), (1, 0)),
            # Three engine lines, the second wrapped, and the suggested move (a link).
            (((70, 80, "#000080"), (86, 96, "#000080"), (102, 112, "black"),
              (118, 128, "#000080"), (134, 144, "#0000ff")), (5, 3)),
            (((70, 80, "#000080"), (81, 91, "#000080")), (1, 1)),  # touching rows: one band
            (((10, 30, "#000080"),), (0, 0)),  # the controls above the text area
        ]
        for draws, expected in cases:
            with self.subTest(draws=draws):
                self.assertEqual(self.rows(*draws), expected)


if __name__ == "__main__":
    unittest.main()
