#!/usr/bin/env python3
"""Checks of tools/calibrate_levels' rating machinery on made-up games: the maximum-likelihood
ratings with fixed anchors, the monotone fit and its inverse, the choice of the rungs around a
rating, the option lists, and the count of the engine's faults. Exits 77 (skipped) without numpy."""
import os
import tempfile
import unittest

import tool_scripts  # noqa: F401  (first: it finds the tools and numpy)
import elo_fit  # noqa: E402
import match_jobs  # noqa: E402
import numpy as np  # noqa: E402

calibrate = tool_scripts.load_script("calibrate_levels")

RUNGS = {calibrate.rung_name(k): rating for k, rating in enumerate(calibrate.RUNG_RATINGS)}


def simulate(generator, true_ratings, pairings, games):
    """Games drawn from the logistic model, a third of the decisive share drawn."""
    ratings = {**RUNGS, **true_ratings}
    results = []
    for player, opponent in pairings:
        chance = float(elo_fit.expected(ratings[player] - ratings[opponent]))
        draw = 2 / 3 * min(chance, 1 - chance)
        for _ in range(games):
            at = generator.random()
            score = 1.0 if at < chance - draw / 2 else 0.5 if at < chance + draw / 2 else 0.0
            results.append((player, opponent, score) if len(results) % 2
                           else (opponent, player, 1 - score))
    return results


class RatingFitTest(unittest.TestCase):
    def test_recovers_free_ratings_with_the_rungs_fixed(self):
        generator = np.random.default_rng(7)
        true = {"L1": 1400, "L2": 1850, "L3": 2300, "Glaurung": 2700}
        pairings = [("L1", "Stockfish-Skill0"), ("L1", "Stockfish-Skill1"),
                    ("L2", "Stockfish-Skill3"), ("L2", "Stockfish-Skill4"),
                    ("L3", "Stockfish-Skill5"), ("L3", "Stockfish-Skill6"),
                    ("Glaurung", "Stockfish-Skill7"), ("Glaurung", "Stockfish-Skill8")]
        fitted = elo_fit.fit_ratings(simulate(generator, true, pairings, 300), RUNGS)
        for name, rating in true.items():
            with self.subTest(player=name):
                value, error = fitted[name]
                self.assertGreater(error, 5)
                self.assertLess(error, 40)
                self.assertLess(abs(value - rating), 3 * error)
        for name, rating in RUNGS.items():
            self.assertEqual(fitted[name], (rating, 0.0))

    def test_a_perfect_score_gives_a_finite_rating_with_a_wide_error(self):
        fitted = elo_fit.fit_ratings([("L", "Stockfish-Skill0", 1.0)] * 10, RUNGS)
        value, error = fitted["L"]
        self.assertGreater(value, 1320 + 200)
        self.assertLess(value, 1320 + 1000)
        self.assertGreater(error, 100)

    def test_an_even_score_is_the_opponents_rating(self):
        games = [("L", "Stockfish-Skill4", score) for score in (1.0, 0.0, 0.5, 0.5)] * 20
        value, _ = elo_fit.fit_ratings(games, RUNGS)["L"]
        self.assertAlmostEqual(value, 1923, delta=0.5)


class MonotoneFitTest(unittest.TestCase):
    CASES = [
        ([1300, 1500, 1700], [1, 1, 1], [1300, 1500, 1700]),
        ([1300, 1600, 1500, 1800], [1, 1, 1, 1], [1300, 1550, 1550, 1800]),
        ([1300, 1600, 1500, 1800], [1, 1, 3, 1], [1300, 1525, 1525, 1800]),
        ([1700, 1600, 1500], [1, 1, 1], [1600, 1600, 1600]),
    ]

    def test_isotonic_regression(self):
        for values, weights, expected in self.CASES:
            with self.subTest(values=values, weights=weights):
                np.testing.assert_allclose(elo_fit.isotonic(values, weights), expected)

    def test_inverse_table_reads_the_fit_backwards(self):
        levels, ratings = [0, 5, 10, 15, 20], [1300, 1500, 1500, 1900, 2800]
        table = elo_fit.inverse_table(levels, ratings, 100)
        self.assertEqual(table[0], (1300, 0.0))
        self.assertEqual(table[-1], (2800, 20.0))
        self.assertEqual(dict(table)[1500], 5.0)  # a flat stretch maps to its lowest level
        for rating, level in table:
            if rating > 1500:
                self.assertAlmostEqual(np.interp(level, [5, 15, 20], [1500, 1900, 2800]), rating)
        self.assertEqual([level for _, level in table], sorted(level for _, level in table))


class PlanTest(unittest.TestCase):
    LADDER = [(str(k), rating) for k, rating in enumerate(calibrate.RUNG_RATINGS)] \
        + [("glaurung", 2650.0), ("toga2", 2750.0)]

    def test_rungs_around_a_rating(self):
        for rating, expected in ((1500, ["1", "2"]), (1923, ["4", "5"]), (1000, ["0", "1"]),
                                 (2600, ["8", "glaurung"]), (3000, ["glaurung", "toga2"])):
            with self.subTest(rating=rating):
                self.assertEqual(calibrate.bracket(self.LADDER, rating), expected)

    def test_level_options(self):
        self.assertEqual(calibrate.parse_options("UCI_LimitStrength=true,UCI_Elo={}", 1500),
                         [("UCI_LimitStrength", "true"), ("UCI_Elo", "1500")])
        self.assertEqual(calibrate.parse_options("Skill Level={}", 7), [("Skill Level", "7")])
        self.assertEqual(calibrate.parse_options("Skill Level={}", "full"), [])


class FaultCountTest(unittest.TestCase):
    def test_counts_only_the_engines_faults(self):
        def game(white, black, result, termination):
            return match_jobs.TGameRecord({"White": white, "Black": black, "Result": result,
                                           "Termination": termination}, [])
        records = [game("Kestrune-L1500", "Stockfish-Skill1", "0-1", "time forfeit"),
                   game("Stockfish-Skill1", "Kestrune-L1500", "0-1", "time forfeit"),
                   game("Kestrune-L1500", "Stockfish-Skill1", "0-1", "illegal move"),
                   game("Kestrune-L1500", "Stockfish-Skill1", "0-1", "abandoned"),
                   game("Kestrune-L1500", "Stockfish-Skill1", "1-0", "normal")]
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "chunk.log")
            prefix = "[WARN  ] [23:41:13.386065] <    > fastchess --- "
            with open(log, "w", encoding="utf-8") as handle:
                handle.write(f"{prefix}Warning; Bestmove does not match beginning of last PV - "
                             "move a2a3 from Kestrune-L1500\n"
                             f"{prefix}Warning; Bestmove does not match beginning of last PV - "
                             "move e7e8q from Kestrune-L1500\n"
                             f"{prefix}Engine Kestrune-L1500 loses on time by 201ms\n"
                             f"{prefix}Warning; Bestmove does not match beginning of last PV - "
                             "move f8g7 from Stockfish-Skill0\n"
                             "[INFO  ] Kestrune-L1500 info depth 7 score cp 47 pv g8f6\n")
            counts, warnings = calibrate.engine_faults(records, [log])
        self.assertEqual(counts, {"crash or disconnection": 1, "illegal move": 1, "time loss": 1})
        self.assertEqual(calibrate.warning_kinds(warnings), {
            ("Warning; Bestmove does not match beginning of last PV - move # from <engine>",
             "Kestrune-L1500"): 2,
            ("Engine <engine> loses on time by #ms", "Kestrune-L1500"): 1})


if __name__ == "__main__":
    unittest.main()
