#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fits the win/draw/loss model that UCI_ShowWDL prints, from Quelm's own games.

The games are PGN with each move's score as cutechess-cli writes it
({+0.35/9 0.005s}, the mover's view). The model, for a score s in centipawns
at game ply p (x = min(p, 240) / 64):

    win  = 1 / (1 + exp((a(x) - s) / b(x)))
    loss = 1 / (1 + exp((a(x) + s) / b(x)))
    draw = 1 - win - loss,    a(x) = a0 + a1 x + a2 x^2,  b(x) = b0 + b1 x + b2 x^2

Every fifth game is held out of the fit; the report compares the mean
predicted result with the actual one on those games, in score bins.

    scripts/fit-wdl.py games.pgn [more.pgn ...]

The games for the committed constants: Quelm against itself with
cutechess-cli, 6000 nodes a move, openings of 8 plies from a PGN collection,
resign at 15 pawns for 4 moves, draw from move 40 within 0.08 pawns for 8.
"""
import math
import re
import sys

MOVE_NUMBER = re.compile(r"(\d+)\.(\.\.)?")
COMMENT = re.compile(r"\{([^}]*)\}")
SCORE = re.compile(r"^([+-]?\d+\.\d+)/\d+")
MAX_CP = 1000
CP_BIN = 10
PLY_BIN = 8


def games(paths):
    """(result for white: 1, 0.5, 0; [(ply, white-to-move, score cp)]) per game."""
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for block in re.split(r"\n(?=\[Event )", text):
            result = re.search(r'\[Result "([^"]+)"\]', block)
            fen = re.search(r'\[FEN "([^"]+)"\]', block)
            if not result or result.group(1) not in ("1-0", "0-1", "1/2-1/2"):
                continue
            white = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result.group(1)]
            # The ply of the first move: from the FEN when the game has one.
            ply = 0
            if fen:
                fields = fen.group(1).split()
                ply = 2 * (int(fields[5]) - 1) + (1 if fields[1] == "b" else 0)
            movetext = block[block.rfind("]") + 1:]
            scores = []
            # Tokens: comments belong to the move before them.
            tokens = re.findall(r"\{[^}]*\}|\d+\.(?:\.\.)?|[^\s{}]+", movetext)
            for token in tokens:
                if MOVE_NUMBER.fullmatch(token) or token in ("1-0", "0-1", "1/2-1/2", "*"):
                    continue
                if token.startswith("{"):
                    m = SCORE.match(token[1:-1].strip())
                    if m and scores and scores[-1][2] is None:
                        scores[-1] = (scores[-1][0], scores[-1][1], round(float(m.group(1)) * 100))
                    continue
                # A move: the score in the comment after it is the mover's.
                scores.append((ply, ply % 2 == 0, None))
                ply += 1
            yield white, [s for s in scores if s[2] is not None]


def bins(game_list):
    """Counts of wins, draws and losses (mover's view) per (score bin, ply bin)."""
    cells = {}
    for white, moves in game_list:
        for ply, white_moved, score in moves:
            result = white if white_moved else 1.0 - white
            s = max(-MAX_CP, min(MAX_CP, score))
            key = (round(s / CP_BIN) * CP_BIN, min(ply, 240) // PLY_BIN * PLY_BIN + PLY_BIN // 2)
            cell = cells.setdefault(key, [0, 0, 0])
            cell[0 if result == 1.0 else 1 if result == 0.5 else 2] += 1
    return cells


def model(params, score, ply):
    a0, a1, a2, b0, b1, b2 = params
    x = min(ply, 240) / 64
    a = a0 + a1 * x + a2 * x * x
    b = max(b0 + b1 * x + b2 * x * x, 1.0)
    win = 1 / (1 + math.exp(max(-60.0, min(60.0, (a - score) / b))))
    loss = 1 / (1 + math.exp(max(-60.0, min(60.0, (a + score) / b))))
    return win, max(1 - win - loss, 1e-9), loss


def log_likelihood(params, cells):
    total = 0.0
    for (score, ply), (w, d, l) in cells.items():
        pw, pd, pl = model(params, score, ply)
        total += w * math.log(max(pw, 1e-12)) + d * math.log(pd) + l * math.log(max(pl, 1e-12))
    return total


def nelder_mead(f, start, step, iterations=3000):
    n = len(start)
    simplex = [list(start)] + [[start[j] + (step[j] if i == j else 0) for j in range(n)] for i in range(n)]
    values = [f(p) for p in simplex]
    for _ in range(iterations):
        order = sorted(range(n + 1), key=lambda i: values[i])
        simplex = [simplex[i] for i in order]
        values = [values[i] for i in order]
        if abs(values[-1] - values[0]) < 1e-7 * (1 + abs(values[0])):
            break
        centre = [sum(p[j] for p in simplex[:-1]) / n for j in range(n)]
        worst = simplex[-1]
        reflected = [centre[j] + (centre[j] - worst[j]) for j in range(n)]
        fr = f(reflected)
        if fr < values[0]:
            expanded = [centre[j] + 2 * (centre[j] - worst[j]) for j in range(n)]
            fe = f(expanded)
            simplex[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            simplex[-1], values[-1] = reflected, fr
        else:
            contracted = [centre[j] + 0.5 * (worst[j] - centre[j]) for j in range(n)]
            fc = f(contracted)
            if fc < values[-1]:
                simplex[-1], values[-1] = contracted, fc
            else:
                best = simplex[0]
                simplex = [best] + [[best[j] + 0.5 * (p[j] - best[j]) for j in range(n)] for p in simplex[1:]]
                values = [values[0]] + [f(p) for p in simplex[1:]]
    return simplex[0]


def calibration(params, cells):
    """Predicted and actual W/D/L and expected score per score band."""
    bands = [(-1000, -400), (-400, -250), (-250, -150), (-150, -75), (-75, -25), (-25, 25), (25, 75), (75, 150),
             (150, 250), (250, 400), (400, 1001)]
    rows = []
    for lo, hi in bands:
        n = 0
        pred = [0.0, 0.0, 0.0]
        actual = [0, 0, 0]
        for (score, ply), counts in cells.items():
            if not lo <= score < hi:
                continue
            c = sum(counts)
            p = model(params, score, ply)
            n += c
            for k in range(3):
                pred[k] += p[k] * c
                actual[k] += counts[k]
        if n:
            rows.append((lo, hi, n, [x / n for x in pred], [x / n for x in actual]))
    return rows


def main():
    all_games = list(games(sys.argv[1:]))
    fit = [g for i, g in enumerate(all_games) if i % 5 != 0]
    held = [g for i, g in enumerate(all_games) if i % 5 == 0]
    fit_cells, held_cells = bins(fit), bins(held)
    params = nelder_mead(lambda p: -log_likelihood(p, fit_cells), [150, 0, 0, 80, 0, 0], [30, 20, 10, 20, 10, 5])
    print(f"games {len(all_games)}: fitted on {len(fit)} ({sum(map(sum, fit_cells.values()))} positions), "
          f"held out {len(held)} ({sum(map(sum, held_cells.values()))} positions)")
    print("constants: a = {:.2f} {:+.2f} x {:+.2f} x^2, b = {:.2f} {:+.2f} x {:+.2f} x^2".format(*params))
    print("held-out calibration (per mille: predicted / actual)")
    print(f"{'score band':>14} {'positions':>9}  {'win':>11} {'draw':>11} {'loss':>11} {'expected':>11}")
    for lo, hi, n, pred, act in calibration(params, held_cells):
        e_pred, e_act = pred[0] + pred[2 - 1] / 2, act[0] + act[1] / 2
        cols = " ".join(f"{round(1000 * p):4d} / {round(1000 * a):4d}" for p, a in zip(pred, act))
        print(f"{lo:>6}..{min(hi, 1000):<6} {n:>9}  {cols} {round(1000 * e_pred):4d} / {round(1000 * e_act):4d}")


if __name__ == "__main__":
    main()
