// SPDX-License-Identifier: GPL-3.0-or-later
// Elo error bars: the figures for typical and degenerate results.
#include <string>

#include "test_support.h"
#include "xboard/console.h"

namespace {

// Runs the error bar command on a text line and compares everything it prints, from ordinary
// results through one game and no games to unusable counts.
std::string run(void (*command)(const char*), const char* line) {
    testing::internal::CaptureStdout();
    command(line);
    return testing::internal::GetCapturedStdout();
}

TEST(EloBars, FiguresPerConfidenceLevel) {
    // The middle figure is the same on each row: 60 wins and half of 20 draws score 0.7 of 100
    // games, and 400 * log10(0.7 / 0.3) is about 147. Only the bounds widen with confidence.
    EXPECT_EQ(run(cmdEb, "eb 60 20 20\n"),
              "80% confidence  106 <=  147 <=  193\n"
              "90% confidence   95 <=  147 <=  206\n"
              "95% confidence   86 <=  147 <=  219\n"
              "98% confidence   75 <=  147 <=  234\n"
              "99% confidence   67 <=  147 <=  245\n");
    // One game: no deviation can be estimated, the bounds are the extremes.
    const std::string one = "-2000 <= 2000 <= 2000\n";
    EXPECT_EQ(run(cmdEb, "eb 1 0 0\n"), "80% confidence " + one + "90% confidence " + one + "95% confidence " + one +
                                            "98% confidence " + one + "99% confidence " + one);
    const std::string none = run(cmdEb, "eb 0 0 0\n");
    EXPECT_EQ(none.substr(0, 21), "80% confidence -2000 ");
    // Matching from "nan" onwards also accepts a printed "-nan", since the sign of a NaN can
    // differ between platforms.
    EXPECT_NE(none.find("nan <= 2000\n99% confidence"), std::string::npos) << none;
}

TEST(EloBars, TooFewCountsAreRefused) {
    for (const char* line : {"eb\n", "eb 1 2\n", "eb 1 2 x\n", "eb -1 2 3\n"})
        EXPECT_EQ(run(cmdEb, line), std::string("Error (not enough parameters): ") + line + "\n") << line;
}

}  // namespace
