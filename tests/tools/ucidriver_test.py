#!/usr/bin/env python3
"""The tools' shared UCI driver (tools/lib/ucidriver.py) against the engine and small shell
programs: the handshake, a search's answer, the perft divide with its thousands separators, the
figures of info lines, and the two failures a tool must report rather than hang on (the process
ended, no answer in time).

Usage: python3 tests/tools/ucidriver_test.py ENGINE [unittest arguments]
"""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "lib"))
from ucidriver import EngineExited, EngineTimeout, LineProcess, UciEngine, info_fields  # noqa: E402

ENGINE = None


class UciEngineTest(unittest.TestCase):
    def setUp(self):
        self.engine = UciEngine(ENGINE, name="Kestrune")
        self.addCleanup(self.engine.close)

    def test_handshake_returns_the_uci_answer_and_leaves_the_engine_ready(self):
        answer = self.engine.handshake(["setoption name Hash value 2"])
        self.assertTrue(any(line.startswith("id name ") for line in answer))
        self.assertEqual(answer[-1], "uciok")
        self.assertEqual(self.engine.is_ready()[-1], "readyok")

    def test_perft_divide_and_total_read_past_thousands_separators(self):
        # Depth 4 from the start: 197,281 leaves over 20 moves (the total carries a separator).
        divide, total = self.engine.perft(4, "position startpos")
        self.assertEqual(total, 197281)
        self.assertEqual(len(divide), 20)
        self.assertEqual(sum(count for _, count in divide), total)
        self.assertIn(("e2e4", 13160), divide)

    def test_a_search_answers_with_a_legal_move_and_its_figures(self):
        self.engine.handshake()
        position = "position startpos moves e2e4 e7e5"
        legal = self.engine.legal_moves(position)
        result = self.engine.go("go depth 3", timeout=60)
        self.assertIn(result.move, legal)
        self.assertIsNotNone(result.last_info("depth", "nodes"))
        self.assertLessEqual(result.sent, result.answered)


class InfoFieldsTest(unittest.TestCase):
    def test_numeric_fields_of_info_lines(self):
        cases = [
            ("info depth 5 seldepth 7 score cp 21 nodes 1234 nps 5000 time 12 pv e2e4 e7e5",
             {"depth": 5, "seldepth": 7, "cp": 21, "nodes": 1234, "nps": 5000, "time": 12}),
            # The first of a repeated keyword counts; free text after "string" is not read.
            ("info nodes 10 nodes 20 string time 99", {"nodes": 10}),
            ("bestmove e2e4 ponder e7e5", {}),
            ("", {}),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(info_fields(line), expected)


class FailureTest(unittest.TestCase):
    def test_a_process_that_ends_raises_with_its_status_and_last_lines(self):
        process = LineProcess(["sh", "-c", "echo first words; exit 3"], name="quitter")
        self.addCleanup(process.close)
        with self.assertRaises(EngineExited) as caught:
            process.read_until("never", timeout=60)
        self.assertIn("quitter exited (status 3)", str(caught.exception))
        self.assertIn("first words", str(caught.exception))
        with self.assertRaises(EngineExited):
            process.send("anything")

    def test_silence_raises_after_the_timeout_and_close_ends_the_process(self):
        process = LineProcess(["sh", "-c", "echo hello; exec sleep 60"], name="sleeper")
        began = time.monotonic()
        with self.assertRaises(EngineTimeout) as caught:
            process.read_until("never", timeout=0.5)
        self.assertGreaterEqual(time.monotonic() - began, 0.5)
        self.assertIn("hello", str(caught.exception))
        self.assertIsNone(process.close(timeout=1))  # killed: it ignores quit and end of input
        self.assertIsNotNone(process.proc.poll())

    def test_lines_written_together_arrive_in_order_and_stderr_is_kept_apart(self):
        process = LineProcess(["sh", "-c", "while read line; do echo \"got $line\"; "
                               "echo \"err $line\" >&2; done"], stderr="collect")
        process.send("a", "b", "c")
        lines = process.read_until("got c", timeout=60)
        self.assertEqual(lines, ["got a", "got b", "got c"])
        self.assertEqual(process.close(quit_command=None), 0)
        deadline = time.monotonic() + 60
        while len(process.stderr_lines) < 3 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(process.stderr_lines, ["err a", "err b", "err c"])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ENGINE = sys.argv.pop(1)
    unittest.main()
