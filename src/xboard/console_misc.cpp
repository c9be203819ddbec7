// SPDX-License-Identifier: GPL-3.0-or-later
// Console commands that need no search: help, build information, the clock,
// Elo error bars and the two passwords.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "search/timeman.h"
#include "xboard/console.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

#if defined(__clang__)
// Clang is tested first because it defines __GNUC__ too and would otherwise be reported as GCC.
#define QUELM_COMPILER "clang " __clang_version__
#elif defined(__GNUC__)
#define QUELM_COMPILER "GCC " __VERSION__
#else
#define QUELM_COMPILER "an unknown compiler"
#endif

// Inverts the logistic Elo curve: a score of 0.75 gives 400 * log10(3), about 191. The ends return
// fixed limits, since 0 would need the logarithm of zero and 1 a division by zero.
double eloOf(double p) {
    if (p <= 0) return -2000;
    if (p >= 1) return 2000;
    return 400 * std::log10(p / (1 - p));
}

// Reads an unsigned count; a sign is refused rather than wrapped.
bool nextCount(std::string_view& rest, double* value) {
    // The sign is looked for on a copy, so rest still stands before the word when nextInteger
    // reads it, and does not move if the count is refused.
    std::string_view probe = rest;
    const std::string_view word = nextWord(probe);
    if (word.empty() || word.front() == '-' || word.front() == '+') return false;
    const auto n = nextInteger(rest);
    if (!n) return false;
    *value = double(*n);
    return true;
}

}  // namespace

void cmdHelp(const char*) {
    // The text is itself the printf format, so a percent sign added here must be doubled. Being
    // format text, its blanks and newlines become "&nbsp;" and "<br>" in the log, which keeps the
    // columns aligned.
    consolePrint(
        "\n"
        "bench          - runs a benchmark\n"
        "clock          - prints the time since the epoch in milliseconds\n"
        "d              - prints the current board position\n"
        "divide <depth> - does a perft for all legal moves individually\n"
        "eb <W> <D> <L> - ELO rating and error bars given a result\n"
        "eval           - prints the eval for the current position\n"
        "fen            - prints the current board position in fen\n"
        "hash <memory>  - allocate memory to the hash table (extensions: bytes kb mb gb)\n"
        "                 example: hash 523 kb\n"
        "hashkey        - prints the hexadecimal hashkey of the current board position\n"
        "hashinfo       - prints information on the current position from the hashtable\n"
        "info           - prints some info on the current executable\n"
        "legalmoves     - prints the legal moves for the current board position\n"
        "perft <depth>  - starts a perft thread for the current position\n"
        "quies/qsearch  - prints the qsearch for the current position\n"
        "see <move>     - prints the static exchange evaluvation of a move\n"
        "sym            - performs a symmetry transform on the current position\n"
        "symcolor       - performs a color symmetry transform on the current position\n"
        "\n");
}

void cmdInfo(const char*) {
    // The date and time are those of compiling this source file, not of linking the program. The
    // bit count comes from the pointer size: 8 bytes print as 64.
    consolePrint("\nProgram Version: %s\nBuild Date: %s\nBuild Time: %s\nBuilt with %s\n%d-bit build\n\n", kVersion,
                 __DATE__, __TIME__, QUELM_COMPILER, int(sizeof(void*) * 8));
}

void cmdClock(const char*) { consolePrint("%u ms\n", getTimeMs()); }

void cmdEb(const char* line) {
    std::string_view rest(line);
    nextWord(rest);
    double w, d, l;
    // The || chain reads wins, draws and losses in that order and stops at the first one missing
    // or signed.
    if (!nextCount(rest, &w) || !nextCount(rest, &d) || !nextCount(rest, &l)) {
        reportError("not enough parameters", line);
        return;
    }
    // Each z is the two-sided normal quantile of its percentage: 95% of a normal distribution lies
    // within 1.95996 deviations of the mean.
    constexpr struct {
        int percent;
        double z;
    } kLevels[] = {{80, 1.28155}, {90, 1.64485}, {95, 1.95996}, {98, 2.32635}, {99, 2.57583}};
    const double n = w + d + l;
    // Mean score per game, a draw counting half: 3 wins, 4 draws and 3 losses give 5 / 10 = 0.5.
    const double s = (w + d / 2) / n;
    for (const auto& level : kLevels) {
        double lower = 0, upper = 1;
        // A single game has no spread to estimate and n - 1 would be zero, so the bounds stay 0
        // and 1, printed as -2000 and 2000.
        if (n > 1) {
            // For 3, 4 and 3 the squared distances from 0.5 sum to 1.5, so v = 1.5 / 9. At 95% dev
            // is about 0.267, the bounds 0.233 and 0.767, and the line shows -207, 0 and 207.
            const double v = (w * (1 - s) * (1 - s) + d * (0.5 - s) * (0.5 - s) + l * s * s) / (n - 1);
            const double dev = level.z * std::sqrt(v) / std::sqrt(n - 1);
            // Clamped because a wide interval can leave the range a score can have.
            lower = std::max(s - dev, 0.0);
            upper = std::min(s + dev, 1.0);
        }
        // plainWrite keeps these lines out of the log; only the error above goes there.
        plainWrite("%d%% confidence ", level.percent);
        plainWrite("%4.0f <= %4.0f <= %4.0f\n", eloOf(lower), eloOf(s), eloOf(upper));
    }
}

void cmdYellow(const char*) { consolePrint("Jackets\n"); }

void cmdJackets(const char*) { consolePrint("Yellow\n"); }
