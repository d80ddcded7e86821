#!/usr/bin/env python3
"""Checks of the run folder the long-run tools share (tools/match_jobs.py): chunks are recorded
only when whole, a second call plays only what is missing, and an engine that lacks an option
the job sets is refused. A stand-in for fastchess writes the games, so this runs in a second."""
import os
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import match_jobs  # noqa: E402

# Writes 2 * rounds games of "-rounds N" into games.pgn and notes its call in calls.txt; fails
# (exit 3 after one game) when the file "fail" holds the same start= as this call.
FAKE_FASTCHESS = r'''#!/usr/bin/env python3
import os, sys
arguments = sys.argv[1:]
rounds = int(arguments[arguments.index("-rounds") + 1])
start = [item for item in arguments if item.startswith("start=")][0]
folder = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(folder, "calls.txt"), "a") as calls:
    calls.write(start + "\n")
failing = os.path.exists(os.path.join(folder, "fail")) and \
    open(os.path.join(folder, "fail")).read().strip() == start
with open("games.pgn", "w") as pgn:
    for game in range(1 if failing else 2 * rounds):
        pgn.write(f'[Event "x"]\n[Round "{game // 2 + 1}"]\n[White "A"]\n[Black "B"]\n'
                  f'[Result "1/2-1/2"]\n\n1. e4 {{+0.20/5 0.010s}} e5 {{-0.10/5 0.020s}} 1/2-1/2\n\n')
sys.exit(3 if failing else 0)
'''

FAKE_ENGINE = r'''#!/usr/bin/env python3
import sys
for line in sys.stdin:
    if line.strip() == "uci":
        print("id name Fake\noption name Hash type spin default 16 min 1 max 64\nuciok", flush=True)
    elif line.strip() == "quit":
        break
'''


def write_program(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class RunFolderTest(unittest.TestCase):
    def setUp(self):
        self.fScratch = tempfile.TemporaryDirectory()
        folder = self.fScratch.name
        self.fFastchess = write_program(folder, "fastchess", FAKE_FASTCHESS)
        engine = write_program(folder, "engine", FAKE_ENGINE)
        self.fOpenings = os.path.join(folder, "openings.epd")
        with open(self.fOpenings, "w", encoding="utf-8") as handle:
            handle.write("".join(f"8/8/8/8/8/8/8/K1k5 w - - 0 {n}\n" for n in range(1, 11)))
        self.fEngine = match_jobs.engine_args("A", engine, [("Hash", 16)])
        self.fRunPath = os.path.join(folder, "run")
        match_jobs.CHECKED_ENGINES.clear()

    def tearDown(self):
        self.fScratch.cleanup()

    def calls(self):
        path = os.path.join(self.fScratch.name, "calls.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as handle:
            return handle.read().split()

    def play(self, games=10, chunk=4, engine=None):
        run = match_jobs.TRunFolder(self.fRunPath, {"tool": "test"})
        complete = match_jobs.play_job(run, self.fFastchess, "job", engine or self.fEngine,
                                       self.fEngine, games, chunk, "1+0.01", self.fOpenings, 1, 1)
        return run, complete

    def test_a_stopped_run_plays_only_the_missing_chunks(self):
        with open(os.path.join(self.fScratch.name, "fail"), "w", encoding="utf-8") as handle:
            handle.write("start=2\n")  # the second chunk: openings 2 and 3 of 10 after the seed
        run, complete = self.play()
        self.assertFalse(complete)
        self.assertEqual(run.games_done(), 4)
        self.assertEqual(len(run.pgn_files()), 1)
        os.remove(os.path.join(self.fScratch.name, "fail"))
        run, complete = self.play()
        self.assertTrue(complete)
        # chunks of 4, 4 and 2 games; the failed chunk is played again with the same openings
        self.assertEqual(self.calls(), ["start=10", "start=2", "start=2", "start=4"])
        self.assertEqual(run.games_done(), 10)
        self.assertEqual(sum(len(match_jobs.read_games(path)) for path in run.pgn_files()), 10)
        self.play()
        self.assertEqual(len(self.calls()), 4)  # nothing left to play

    def test_the_first_call_keeps_its_settings(self):
        match_jobs.TRunFolder(self.fRunPath, {"tc": "1+0.01"})
        again = match_jobs.TRunFolder(self.fRunPath, {"tc": "10+0.1"})
        self.assertTrue(again.resumed)
        self.assertEqual(again.settings, {"tc": "1+0.01"})

    def test_an_option_the_engine_lacks_is_refused(self):
        engine = self.fEngine + ["option.UCI_Elo=1500"]
        self.assertEqual(match_jobs.missing_options(engine), ["UCI_Elo"])
        with self.assertRaises(SystemExit):
            self.play(engine=engine)
        self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    unittest.main()
