// SPDX-License-Identifier: GPL-3.0-or-later
// eval, sym and symcolor through the command loop of the real binary.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace {

// Feeds one scripted session to the engine process and compares the entire output, so a stray or
// missing line fails the test. Commands act on the position the previous ones left, so their order
// matters.
TEST(EvalCommandsInTheLoop, EvalSymAndSymcolorOnTheGamePosition) {
    // Both evals must agree, because sym swaps the side to move along with the colours.
    const std::string out = runEngine({},
                                      "setboard r1bqk2r/Bp3ppp/2n2n2/8/8/2N2N2/PPPP1PPP/R2QKB1R w - - 0 1\n"
                                      "eval\nsym\nfen\neval\nsym\nfen\n"
                                      "setboard 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1\n"
                                      "symcolor\nfen\n"
                                      // No rights survive, so there is no castling to play.
                                      "O-O\n"
                                      "symcolor\nfen\n"
                                      "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n"
                                      "symcolor\nfen\nquit\n");
    // Successful setboard, sym and symcolor print nothing. The second symcolor brings back the
    // pieces and the side to move but not KQ, since the first one dropped those rights.
    EXPECT_EQ(out,
              "\n"
              "eval 749\n"
              "r2qkb1r/pppp1ppp/2n2n2/8/8/2N2N2/bP3PPP/R1BQK2R b - - 0 1\n"
              "eval 749\n"
              "r1bqk2r/Bp3ppp/2n2n2/8/8/2N2N2/PPPP1PPP/R2QKB1R w - - 0 1\n"
              "4K3/8/8/8/8/8/8/r3k2r b - - 0 1\n"
              "Error (unknown command): O-O\n\n"
              "4k3/8/8/8/8/8/8/R3K2R w - - 0 1\n"
              "Pawns on board, cannot do symmetry on color\n"
              "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n");
}

}  // namespace
