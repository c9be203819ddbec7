// SPDX-License-Identifier: GPL-3.0-or-later
// Win, draw and loss estimates for a score: a model of Quelm's own games.
// At game ply p (x = min(p, 240) / 64) a score s wins with probability
// 1 / (1 + exp((a(x) - s) / b(x))) and loses with 1 / (1 + exp((a(x) + s) /
// b(x))); the rest is the draw. a and b are quadratics in x whose constants
// scripts/fit-wdl.py fitted on self-play games.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "search/search.h"
#include "uci/session.h"

namespace {

// The fit's constants, a0 a1 a2 and b0 b1 b2: 10,000 self-play games at 6000
// nodes a move, 8,000 of them fitted (scripts/fit-wdl.py).
constexpr std::array<double, 3> kA = {111.62, -2.50, 40.72};
constexpr std::array<double, 3> kB = {213.03, -43.70, 2.21};
// Beyond the evaluation's range (mates, tablebase wins) the result is known.
constexpr int kDecided = 20000;

}  // namespace

WinDrawLoss winDrawLoss(int score, int ply) {
    if (score > kDecided) return {1000, 0, 0};
    if (score < -kDecided) return {0, 0, 1000};
    const double x = std::min(std::max(ply, 0), 240) / 64.0;
    const double a = kA[0] + kA[1] * x + kA[2] * x * x;
    const double b = std::max(kB[0] + kB[1] * x + kB[2] * x * x, 1.0);
    const double win = 1.0 / (1.0 + std::exp(std::clamp((a - score) / b, -60.0, 60.0)));
    const double loss = 1.0 / (1.0 + std::exp(std::clamp((a + score) / b, -60.0, 60.0)));
    const int w = int(std::lround(1000 * win));
    const int l = int(std::lround(1000 * loss));
    return {w, std::max(1000 - w - l, 0), l};
}

std::string wdlText(int score, const Position&) {
    if (!uci.settings.showWdl) return {};
    const WinDrawLoss e = winDrawLoss(score, uci.go.rootPly.load(std::memory_order_relaxed));
    return " wdl " + std::to_string(e.win) + " " + std::to_string(e.draw) + " " + std::to_string(e.loss);
}
