// SPDX-License-Identifier: GPL-3.0-or-later
// The time manager's budget for each kind of time control, and the deadline
// it derives from the clock.
#include <climits>

#include "search/timeman.h"
#include "test_support.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

struct Control {
    int secondsPerMove = 0;
    int movesPerSession = 0;
    int incrementSeconds = 0;
    uint32_t clockMs = 300000;
    int moveNumber = 0;
    int engine = WHITE;
    bool ponder = false;
    bool ponderPending = false;
};

class TimeManager : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        apply(Control{});
        timeRecord.depthLimit = 0;
        timeRecord.infiniteTime = false;
        forgetTimerStart();
    }
    static void apply(const Control& c) {
        timeRecord.secondsPerMove = c.secondsPerMove;
        timeRecord.movesPerSession = c.movesPerSession;
        timeRecord.incrementSeconds = c.incrementSeconds;
        timeRecord.myTime = c.clockMs;
        setMoveNumber(c.moveNumber);
        engine.engineColour = c.engine;
        engine.ponderEnabled = c.ponder;
        engine.ponderKey = c.ponderPending ? 0x42 : NO_PONDER_KEY;
    }
    // The budget: the deadline counted from the pending clock reading.
    static uint32_t budget(const Control& c) {
        apply(c);
        setTimerStart();
        const uint32_t start = timeRecord.timerStart;
        timeManager();
        return timeRecord.endTime - start;
    }
};

TEST_F(TimeManager, BudgetPerTimeControl) {
    struct Case {
        const char* name;
        Control control;
        uint32_t expected;
    };
    const Case cases[] = {
        {"st 5 whatever the clock", {.secondsPerMove = 5, .clockMs = 1000}, 5000},
        {"40 moves, white, 10 made", {.movesPerSession = 40, .moveNumber = 20}, 300000 / (40 + 2 - 10)},
        {"40 moves, black, 10 made", {.movesPerSession = 40, .moveNumber = 21, .engine = BLACK}, 300000 / 32},
        {"40 moves, white, 11 made", {.movesPerSession = 40, .moveNumber = 21}, 300000 / 31},
        {"last move of a session", {.movesPerSession = 40, .moveNumber = 78}, 300000 / 3},
        {"second session", {.movesPerSession = 40, .moveNumber = 80}, 300000 / 42},
        {"sudden death", {.clockMs = 60000}, 1200},
        {"pondering, nothing pending", {.clockMs = 60000, .ponder = true}, 2400},
        {"pondering, position pending", {.clockMs = 60000, .ponder = true, .ponderPending = true}, 1200},
        {"increment", {.incrementSeconds = 12, .clockMs = 120000}, 120000 / 50 + 12000 - 100},
        {"empty budget", {.clockMs = 40}, 1000},
        {"flag fallen", {.clockMs = 0}, 1000},
        // Mended: a session length below 1 would divide by zero.
        {"negative session", {.movesPerSession = -2, .clockMs = 60000}, 1200},
        // Mended: the increment comes after the move, so stay inside the clock.
        {"increment beyond the clock", {.incrementSeconds = 10, .clockMs = 5000}, 4500},
        // Mended: an hour-long st and huge increments stay within the clock's range.
        {"huge st", {.secondsPerMove = INT_MAX}, 1u << 30},
        {"huge increment", {.incrementSeconds = INT_MAX, .clockMs = 4000000000u}, 1u << 30},
    };
    for (const Case& c : cases) EXPECT_EQ(budget(c.control), c.expected) << c.name;
}

// Decimal increments (xboard's "level 0 5 0.1") and the UCI fields count in
// ms; a whole-second increment gives the same budget either way.
TEST_F(TimeManager, MillisecondIncrementsMoveTimesAndTheCap) {
    struct Case {
        const char* name;
        uint32_t incrementMs, msPerMove, capMs, clockMs;
        uint32_t expected;
    };
    const Case cases[] = {
        {"twelve seconds in ms", 12000, 0, 0, 120000, 120000 / 50 + 12000 - 100},
        {"a tenth of a second keeps half", 100, 0, 0, 5000, 5000 / 50 + 100 - 50},
        {"a quarter of a second", 250, 0, 0, 60000, 60000 / 50 + 250 - 100},
        {"movetime", 0, 190, 0, 1000, 190},
        {"cap below the budget", 0, 0, 600, 60000, 600},
        {"cap above the budget", 0, 0, 5000, 60000, 1200},
        {"cap on the empty budget", 0, 0, 15, 30, 15},
    };
    for (const Case& c : cases) {
        timeRecord.incrementMs = c.incrementMs;
        timeRecord.msPerMove = c.msPerMove;
        timeRecord.budgetCapMs = c.capMs;
        EXPECT_EQ(budget({.clockMs = c.clockMs}), c.expected) << c.name;
    }
    timeRecord.incrementMs = 0;
    timeRecord.msPerMove = 0;
    timeRecord.budgetCapMs = 0;
}

TEST_F(TimeManager, DepthLimitMeansNoDeadline) {
    timeRecord.depthLimit = 5;
    timeRecord.endTime = 12345;
    timeManager();
    EXPECT_TRUE(timeRecord.infiniteTime);
    EXPECT_EQ(timeRecord.endTime, 12345u);
    setFiniteTime();
    EXPECT_TRUE(timeRecord.infiniteTime);
    EXPECT_EQ(timeIsUp(), 0);
}

TEST_F(TimeManager, BudgetCountsFromTheClockReadingOrFromNow) {
    apply({.secondsPerMove = 5});
    // A clock reading that arrived a minute ago: the budget is spent.
    setTimerStart();
    timeRecord.timerStart = getTimeMs() - 60000;
    timeManager();
    setFiniteTime();
    EXPECT_EQ(timeIsUp(), 1);
    // Mended: no reading since the last search (console play): the budget
    // counts from the search start, not from a moment long past.
    timeRecord.timerStart = getTimeMs() - 60000;
    const uint32_t before = getTimeMs();
    timeManager();
    EXPECT_GE(timeRecord.endTime - before, 5000u);
    EXPECT_LE(timeRecord.endTime - before, 5000u + (getTimeMs() - before));
    EXPECT_EQ(timeIsUp(), 0);
    setInfiniteTime();
    timeRecord.endTime = getTimeMs() - 1;
    EXPECT_EQ(timeIsUp(), 0);
}

TEST(Clock, DeadlinesAcrossTheWrapOfTheMillisecondClock) {
    struct Case {
        uint32_t now, deadline;
        bool reached;
    };
    const Case cases[] = {
        {5, 5, true},
        {4, 5, false},
        {0xFFFFFF00u, 0x00000100u, false},  // deadline just after the wrap
        {0x00000100u, 0xFFFFFF00u, true},   // deadline just before the wrap
        {0x7FFFFFFFu, 0x80000010u, false},
    };
    for (const Case& c : cases) EXPECT_EQ(clockReached(c.now, c.deadline), c.reached) << c.now << " " << c.deadline;
}

}  // namespace
