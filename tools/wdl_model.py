"""The win/draw/loss model and its maximum-likelihood fit (numpy and scipy).

The form is the one Stockfish publishes for its UCI_ShowWDL (official-stockfish/WDL_model and
win_rate_params() in Stockfish's uci.cpp): for a score x in centipawns from the side to move's view

    W = 1 / (1 + exp((a - x) / b)),   L = 1 / (1 + exp((a + x) / b)),   D = 1 - W - L,

with a (the score of an even win/draw chance) and b (the width) polynomials in
m = clamp(material, 17, 78) / 58, material = pawns + 3 knights + 3 bishops + 5 rooks + 9 queens of
both sides. Coefficients are listed highest power first, as Stockfish's as[] and bs[] are
(a = ((as[0] m + as[1]) m + as[2]) m + as[3] for the cubic).
"""
import numpy as np
from scipy.optimize import minimize

MATERIAL_LOW, MATERIAL_HIGH, MATERIAL_ANCHOR = 17, 78, 58.0
SMALLEST = 1e-12


def material_scale(material, low=MATERIAL_LOW, high=MATERIAL_HIGH, anchor=MATERIAL_ANCHOR):
    return np.clip(np.asarray(material, dtype=float), low, high) / anchor


def polynomial(coefficients, m):
    value = np.zeros_like(np.asarray(m, dtype=float))
    for coefficient in coefficients:
        value = value * m + coefficient
    return value


def probabilities(x, m, a_coefficients, b_coefficients):
    """(W, D, L) arrays for scores x (cp, side to move) at scaled materials m."""
    x = np.asarray(x, dtype=float)
    a, b = polynomial(a_coefficients, m), polynomial(b_coefficients, m)
    win = 1.0 / (1.0 + np.exp(np.clip((a - x) / b, -700, 700)))
    loss = 1.0 / (1.0 + np.exp(np.clip((a + x) / b, -700, 700)))
    return win, 1.0 - win - loss, loss


def _negative_log_likelihood(parameters, degree, x, m, wins, draws, losses):
    """The negative log-likelihood of the counts and its gradient in the coefficients."""
    a_coefficients, b_coefficients = parameters[:degree + 1], parameters[degree + 1:]
    a, b = polynomial(a_coefficients, m), polynomial(b_coefficients, m)
    if np.any(b <= 0):
        return 1e300, np.zeros_like(parameters)
    u, v = (x - a) / b, (-x - a) / b
    win = 1.0 / (1.0 + np.exp(np.clip(-u, -700, 700)))
    loss = 1.0 / (1.0 + np.exp(np.clip(-v, -700, 700)))
    draw = np.maximum(1.0 - win - loss, SMALLEST)
    value = -(wins * np.log(np.maximum(win, SMALLEST)) + draws * np.log(draw)
              + losses * np.log(np.maximum(loss, SMALLEST))).sum()
    # dW/da = -W(1-W)/b, dW/db = -W(1-W)u/b; the same for L with v; dD = -dW - dL.
    win_slope, loss_slope = win * (1 - win), loss * (1 - loss)
    dwin_da, dwin_db = -win_slope / b, -win_slope * u / b
    dloss_da, dloss_db = -loss_slope / b, -loss_slope * v / b
    weight_win, weight_draw, weight_loss = wins / np.maximum(win, SMALLEST), draws / draw, \
        losses / np.maximum(loss, SMALLEST)
    grad_a = -(weight_win * dwin_da + weight_loss * dloss_da - weight_draw * (dwin_da + dloss_da))
    grad_b = -(weight_win * dwin_db + weight_loss * dloss_db - weight_draw * (dwin_db + dloss_db))
    powers = np.vstack([m ** (degree - k) for k in range(degree + 1)])
    return value, np.concatenate([powers @ grad_a, powers @ grad_b])


def fit(x, m, wins, draws, losses, degree=3):
    """Maximum-likelihood coefficients (a_coefficients, b_coefficients, negative log-likelihood)
    of cells (score x, scaled material m) with their win, draw and loss counts. A constant a and
    b are fitted first and give the start of the full fit."""
    data = [np.asarray(values, dtype=float) for values in (x, m, wins, draws, losses)]
    total = data[2] + data[3] + data[4]
    keep = total > 0
    data = [values[keep] for values in data]
    start = np.array([100.0, 100.0])
    for current in sorted({0, degree}):
        result = minimize(_negative_log_likelihood, start, args=(current, *data), jac=True,
                          method="BFGS", options={"gtol": 1e-6, "maxiter": 5000})
        parameters = result.x
        if current != degree:
            padding = np.zeros(degree - current)
            start = np.concatenate([padding, parameters[:current + 1], padding,
                                    parameters[current + 1:]])
    return parameters[:degree + 1], parameters[degree + 1:], result.fun


def cpp_constants(a_coefficients, b_coefficients, note):
    lines = [f"// {line}" for line in note]
    lines.append("constexpr double WdlA[] = {" + ", ".join(f"{value:.8f}" for value in a_coefficients)
                 + "};")
    lines.append("constexpr double WdlB[] = {" + ", ".join(f"{value:.8f}" for value in b_coefficients)
                 + "};")
    return "\n".join(lines)
