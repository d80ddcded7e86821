#!/usr/bin/env python3
"""Checks of tools/wdl_fit's parts: the SAN replayer's material, the move comments, the positions
taken from a game, and that the fitter recovers a model it generated data from.
Exits 77 (skipped) without numpy and scipy."""
import unittest

import tool_scripts  # noqa: F401  (first: it finds the tools and numpy)
import match_jobs  # noqa: E402
import numpy as np  # noqa: E402
import san_board  # noqa: E402
import wdl_model  # noqa: E402

wdl_fit = tool_scripts.load_script("wdl_fit")


class SanReplayTest(unittest.TestCase):
    # (start FEN or None, SAN moves, material afterwards, side in check afterwards)
    CASES = [
        (None, "e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O Bg4", 72, False),
        (None, "d4 d5 Nc3 Nf6 Bf4 e6 Qd2 Be7 O-O-O O-O", 78, False),
        ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", 1, False),  # en passant
        ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8=Q+", 9, True),  # promotion with check
        ("8/8/8/8/8/5k2/3p4/4K3 b - - 0 1", "d1=N", 3, False),  # under-promotion
        # Two knights reach e2; the one on c3 is pinned by the bishop, so "Ne2" needs no file.
        ("4k3/8/8/b7/8/2N3N1/8/4K3 w - - 0 1", "Ne2", 9, False),
        ("4k3/8/8/8/8/6K1/8/R6R w - - 0 1", "Rae1+", 10, True),  # file disambiguation
    ]

    def test_material_and_checks_after_the_moves(self):
        for fen, moves, material, check in self.CASES:
            with self.subTest(moves=moves):
                board = san_board.TSanBoard(fen or san_board.START)
                for san in moves.split():
                    board.play(san)
                self.assertEqual(board.material(), material)
                self.assertEqual(board.in_check(), check)

    def test_pinned_knight_stays(self):
        board = san_board.TSanBoard("4k3/8/8/b7/8/2N3N1/8/4K3 w - - 0 1")
        board.play("Ne2")
        self.assertEqual(board.fSquares[san_board.square("c3")], "N")
        self.assertEqual(board.fSquares[san_board.square("g3")], "")

    def test_moves_that_do_not_fit_are_refused(self):
        for fen, san in ((None, "Nd4"), (None, "O-O"), (None, "e5"), (None, "Qxd7"),
                         ("4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Ne2")):
            with self.subTest(san=san):
                with self.assertRaises(san_board.SanError):
                    san_board.TSanBoard(fen or san_board.START).play(san)


class CommentTest(unittest.TestCase):
    CASES = [
        ("+0.35/12 0.123s, tl=0.9s", ("cp", 35, 12, 0.123)),
        ("-1.07/9 0.042s", ("cp", -107, 9, 0.042)),
        ("0.00/7 0.042s, tl=0.779s", ("cp", 0, 7, 0.042)),
        ("-M6/7 0.004s, tl=0.334s", ("mate", -6, 7, 0.004)),
        ("+M1/255 0.001s, tl=0.322s, Black mates", ("mate", 1, 255, 0.001)),
        ("book", (None, None, None, None)),
        (None, (None, None, None, None)),
    ]

    def test_score_depth_and_time(self):
        for comment, expected in self.CASES:
            with self.subTest(comment=comment):
                self.assertEqual(match_jobs.parse_comment(comment), expected)


class PositionsOfGameTest(unittest.TestCase):
    def test_scores_and_results_are_the_movers(self):
        game = match_jobs.TGameRecord(
            {"Result": "0-1", "FEN": "4k3/8/8/8/8/8/4P3/3QK3 b - - 0 1"},
            [("Kd7", "-2.50/10 0.1s"), ("Qd5+", "+5.00/10 0.1s"), ("Ke7", "-0.40/9 0.1s"),
             ("e4", "book"), ("Ke8", "+M3/20 0.1s")])
        found, whole = wdl_fit.positions_of_game(game, 400, 0)
        self.assertTrue(whole)
        # Black moved first and won: its scores count as wins, White's +5.00 is beyond 400 cp,
        # the book move and the mate score are left out.
        self.assertEqual(found, [(-250, 10, 0), (-40, 10, 0)])
        self.assertEqual(wdl_fit.positions_of_game(game, 400, 1)[0], [(-40, 10, 0)])

    def test_games_not_ended_on_the_board_give_nothing(self):
        for tags in ({"Result": "*"}, {"Result": "1-0", "Termination": "time forfeit"}):
            with self.subTest(tags=tags):
                game = match_jobs.TGameRecord(tags, [("e4", "+0.20/5 0.1s")])
                self.assertEqual(wdl_fit.positions_of_game(game, 400, 0), ([], True))


class FitterTest(unittest.TestCase):
    def test_recovers_the_model_it_sampled_from(self):
        generator = np.random.default_rng(2024)
        a_true, b_true = [-30.0, 80.0, -60.0, 200.0], [20.0, -40.0, 30.0, 60.0]
        count = 200000
        scores = generator.integers(-400, 401, count)
        material = generator.integers(10, 79, count)
        win, draw, _ = wdl_model.probabilities(scores, wdl_model.material_scale(material),
                                               a_true, b_true)
        draw_at = generator.random(count)
        outcome = np.where(draw_at < win, 0, np.where(draw_at < win + draw, 1, 2))
        x, cell_material, counts = wdl_fit.cells(scores, material, outcome)
        a_fit, b_fit, _ = wdl_model.fit(x, wdl_model.material_scale(cell_material),
                                        counts[:, 0], counts[:, 1], counts[:, 2])
        grid = wdl_model.material_scale(np.arange(17, 79))
        self.assertLess(np.abs(wdl_model.polynomial(a_fit, grid)
                               - wdl_model.polynomial(a_true, grid)).max(), 4.0)
        self.assertLess(np.abs(wdl_model.polynomial(b_fit, grid)
                               - wdl_model.polynomial(b_true, grid)).max(), 4.0)

    def test_probabilities_are_a_distribution_and_mirror(self):
        m = wdl_model.material_scale(np.array([17, 40, 78]))
        win, draw, loss = wdl_model.probabilities(np.array([120, 120, 120]), m,
                                                  [0, 0, 0, 150.0], [0, 0, 0, 70.0])
        mirrored = wdl_model.probabilities(np.array([-120, -120, -120]), m,
                                           [0, 0, 0, 150.0], [0, 0, 0, 70.0])
        np.testing.assert_allclose(win + draw + loss, 1.0)
        np.testing.assert_allclose(win, mirrored[2])
        self.assertTrue(np.all(draw > 0))


if __name__ == "__main__":
    unittest.main()
