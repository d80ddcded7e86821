"""Ratings from game results with some players' ratings fixed (numpy).

The model is the logistic Elo one: the expected score of A against B is
E = 1 / (1 + 10^((Rb - Ra) / 400)), each game scoring 1, 1/2 or 0. The ratings of the free players
maximise the likelihood prod E^s (1-E)^(1-s) over the games (a draw counts as half a win and half
a loss, as Ordo and BayesElo's simplest model do). Each free player also gets one virtual draw,
shared among its opponents, so that a player who won or lost every game still gets a finite
rating (its error bar then shows how little is known).
"""
import math

import numpy as np

SCALE = math.log(10) / 400


def expected(difference):
    return 1.0 / (1.0 + 10.0 ** (-np.asarray(difference, dtype=float) / 400.0))


def fit_ratings(games, fixed, prior_draws=1.0, start=1500.0):
    """games: iterable of (player_a, player_b, score of a); fixed: {player: rating}.
    Returns {player: (rating, standard error)}; fixed players have error 0."""
    names = sorted({name for game in games for name in game[:2]} | set(fixed))
    index = {name: position for position, name in enumerate(names)}
    count = len(names)
    played = np.zeros((count, count))
    points = np.zeros((count, count))
    for first, second, score in games:
        i, j = index[first], index[second]
        played[i, j] += 1
        played[j, i] += 1
        points[i, j] += score
        points[j, i] += 1 - score
    free = [index[name] for name in names if name not in fixed]
    for i in free:
        opponents = np.flatnonzero(played[i] > 0)
        for j in opponents:
            share = prior_draws / len(opponents)
            played[i, j] += share
            played[j, i] += share
            points[i, j] += share / 2
            points[j, i] += share / 2
    ratings = np.full(count, float(np.mean(list(fixed.values()))) if fixed else start)
    for name, value in fixed.items():
        ratings[index[name]] = value
    covariance = np.zeros((0, 0))
    for _ in range(200):
        chance = expected(ratings[:, None] - ratings[None, :])
        gradient = SCALE * (points - played * chance).sum(axis=1)
        weight = SCALE * SCALE * played * chance * (1 - chance)
        hessian = weight - np.diag(weight.sum(axis=1))
        if not free:
            break
        # A group of players with no path to a fixed one has no place on the scale; the small
        # ridge keeps the step finite (and its error bars show it).
        sub = hessian[np.ix_(free, free)] - 1e-9 * np.eye(len(free))
        step = np.linalg.solve(sub, -gradient[free])
        step = np.clip(step, -400, 400)
        ratings[free] += step
        if np.abs(step).max() < 1e-6:
            break
    if free:
        chance = expected(ratings[:, None] - ratings[None, :])
        weight = SCALE * SCALE * played * chance * (1 - chance)
        information = np.diag(weight.sum(axis=1)) - weight
        covariance = np.linalg.inv(information[np.ix_(free, free)] + 1e-9 * np.eye(len(free)))
    errors = np.zeros(count)
    errors[free] = np.sqrt(np.diag(covariance))
    return {name: (float(ratings[index[name]]), float(errors[index[name]])) for name in names}


def isotonic(values, weights):
    """The non-decreasing sequence nearest to values in weighted least squares (pool adjacent
    violators)."""
    blocks = []  # [mean, weight, length]
    for value, weight in zip(values, weights):
        blocks.append([float(value), float(weight), 1])
        while len(blocks) > 1 and blocks[-2][0] > blocks[-1][0]:
            last = blocks.pop()
            block = blocks[-1]
            total = block[1] + last[1]
            block[0] = (block[0] * block[1] + last[0] * last[1]) / total
            block[1] = total
            block[2] += last[2]
    result = []
    for mean, _, length in blocks:
        result += [mean] * length
    return result


def inverse_table(levels, ratings, step, first=None, last=None):
    """[(rating, level)] on a rating grid: the monotone fit level -> rating read backwards, by
    linear interpolation; a flat stretch of the fit maps to its lowest level. Ratings outside
    the fitted range take the end levels."""
    pairs = []
    for level, rating in zip(levels, ratings):
        if not pairs or rating > pairs[-1][1]:
            pairs.append((level, rating))
    known_levels = [pair[0] for pair in pairs]
    known_ratings = [pair[1] for pair in pairs]
    low = first if first is not None else step * math.ceil(known_ratings[0] / step)
    high = last if last is not None else step * math.floor(known_ratings[-1] / step)
    grid = np.arange(low, high + step / 2, step)
    return [(int(round(rating)), float(level))
            for rating, level in zip(grid, np.interp(grid, known_ratings, known_levels))]
