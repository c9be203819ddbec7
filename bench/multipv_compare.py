#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The cost of several principal variations: the time each engine takes to
reach the bench depth + 2 on the bench positions with MultiPV 4 against
MultiPV 1, with 1 and with 4 threads, engines taking turns.

    bench/multipv_compare.py build/quelm /usr/games/stockfish [rounds]
    bench/multipv_compare.py --nodes build/quelm [more engines]

Each search runs in a fresh process with a 64 MB table; the time is from
`go` to `bestmove`. A row prints each engine's total over the positions
(the median of the rounds) and the median of the rounds' ratios
MultiPV 4 / MultiPV 1.
With --nodes, one thread only, the node counts of the last `info` line
instead, position by position: exact for an engine whose single-thread
search is deterministic, so two builds compare without a quiet machine.
"""
import statistics
import subprocess
import sys
import time

# The bench positions and their depths (src/search/bench.cpp).
POSITIONS = [
    ("3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w", 12),
    ("rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w", 12),
    ("4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w", 15),
    ("r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b", 12),
    ("2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b", 13),
    ("r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b", 12),
]


def timed_search(engine, fen, depth, multipv, threads, counted=None):
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def wait(word):
        for line in p.stdout:
            words = line.split()
            if counted is not None and words[:1] == ["info"] and "nodes" in words:
                counted[0] = int(words[words.index("nodes") + 1])
            if line.startswith(word):
                return line
        raise RuntimeError(f"{engine}: no {word}")

    send("uci")
    wait("uciok")
    for name, value in (("Hash", 64), ("Threads", threads), ("MultiPV", multipv)):
        send(f"setoption name {name} value {value}")
    send("ucinewgame")
    send(f"position fen {fen} - - 0 1")
    send("isready")
    wait("readyok")
    start = time.monotonic()
    send(f"go depth {depth}")
    wait("bestmove")
    elapsed = time.monotonic() - start
    send("quit")
    p.wait()
    return elapsed


def node_ratios(engines):
    for engine in engines:
        one_total = four_total = 0
        for fen, depth in POSITIONS:
            one, four = [0], [0]
            timed_search(engine, fen, depth + 2, 1, 1, one)
            timed_search(engine, fen, depth + 2, 4, 1, four)
            one_total += one[0]
            four_total += four[0]
            print(f"{engine:<24} {fen:<64} MultiPV 1 {one[0]:>11} MultiPV 4 {four[0]:>11}  ratio {four[0] / one[0]:5.2f}")
        print(f"{engine:<24} total MultiPV 1 {one_total:>11} MultiPV 4 {four_total:>11}  ratio {four_total / one_total:5.3f}")


def main():
    if sys.argv[1:2] == ["--nodes"]:
        node_ratios(sys.argv[2:])
        return
    engines = sys.argv[1:3]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    for threads in (1, 4):
        # Per position, MultiPV 1 and 4 back to back (in turn first), so
        # that a machine whose speed drifts slows both alike.
        totals = {(e, k): [0.0] * rounds for e in engines for k in (1, 4)}
        for r in range(rounds):
            for fen, d in POSITIONS:
                for engine in engines:
                    for k in (1, 4) if r % 2 == 0 else (4, 1):
                        totals[(engine, k)][r] += timed_search(engine, fen, d + 2, k, threads)
        for engine in engines:
            one = statistics.median(totals[(engine, 1)])
            four = statistics.median(totals[(engine, 4)])
            ratio = statistics.median(totals[(engine, 4)][r] / totals[(engine, 1)][r] for r in range(rounds))
            print(f"threads {threads}  {engine:<24} MultiPV 1 {one:8.2f} s  MultiPV 4 {four:8.2f} s  "
                  f"ratio {ratio:5.2f}")


if __name__ == "__main__":
    main()
