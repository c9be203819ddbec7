// SPDX-License-Identifier: GPL-3.0-or-later
// The time manager's budget for each kind of time control, and the deadline
// it derives from the clock.
#include <algorithm>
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
        timeRecord.incrementMs = 0;
        timeRecord.msPerMove = 0;
        timeRecord.budgetCapMs = 0;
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
    // The budget: the deadline counted from the pending clock reading, made
    // as the protocol makes it, before the search has a deadline.
    static uint32_t budget(const Control& c) {
        apply(c);
        setTimerStart();
        const uint32_t start = timeRecord.timerStart;
        protocolBudget();
        return timeRecord.endTime - start;
    }
    static void protocolBudget() {
        timeRecord.infiniteTime = true;
        timeManager();
        timeRecord.infiniteTime = false;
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
        // Mended: a whole second with 40 ms left lost on time; it is what the
        // clock holds less the lag. A clock of 0 has fallen already.
        {"empty budget", {.clockMs = 40}, 30},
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

// The common fast controls in xboard, at the start of a game and with the
// clock run low, and the moment to stop for each; then every clock from 1 ms
// up gives a budget that leaves the lag on the clock.
TEST_F(TimeManager, FastControlsKeepAReserveAndStayInsideTheClock) {
    constexpr uint32_t kLagMs = 10;  // the time a move takes to reach the interface
    struct Case {
        const char* name;
        uint32_t clockMs, incrementMs;
        int movesToGo;  // in the session (its length, the engine at its first move)
        bool ponder;
        uint32_t expected;
    };
    const Case cases[] = {
        {"1+0.01 at the start", 1000, 10, 0, false, 1000 / 50 + 10 - 5},
        // Below 25 increments the budget shrinks with the square of the clock's share.
        {"1+0.01 at 200 ms", 200, 10, 0, false, (200 / 50 + 5) * 200 / 250 * 200 / 250},
        {"1+0.01 at 125 ms", 125, 10, 0, false, 1},
        {"1+0.01 nearly flagged", 12, 10, 0, false, 1},
        {"1+0.01 pondering", 1000, 10, 0, true, 1000 / 25 + 10 - 5},
        {"2+0.02 at the start", 2000, 20, 0, false, 2000 / 50 + 20 - 10},
        {"2+0.02 at 300 ms", 300, 20, 0, false, (300 / 50 + 10) * 300 / 500 * 300 / 500},
        {"4+0.05 at the start", 4000, 50, 0, false, 4000 / 50 + 50 - 25},
        {"4+0.05 at 600 ms", 600, 50, 0, false, (600 / 50 + 25) * 600 / 1250 * 600 / 1250},
        {"10+0.1 at the start", 10000, 100, 0, false, 10000 / 50 + 100 - 50},
        {"10+0.1 at 2.5 s", 2500, 100, 0, false, 2500 / 50 + 100 - 50},
        {"10+0.1 at 1 s", 1000, 100, 0, false, (1000 / 50 + 50) * 1000 / 2500 * 1000 / 2500},
        // A quarter of a second and more keeps 100 ms back, as it always did.
        {"10+0.25 at 300 ms", 300, 250, 0, false, 300 / 50 + 250 - 100},
        {"60 s sudden death", 60000, 0, 0, false, 60000 / 50},
        {"sudden death, 5 ms left", 5, 0, 0, false, 1},
        {"40 moves in 10 s", 10000, 0, 40, false, 10000 / 42},
        {"last move of the session", 300, 0, 1, false, 300 / 3},
        {"last move, 15 ms left", 15, 0, 1, false, 5},
    };
    for (const Case& c : cases) {
        timeRecord.incrementMs = c.incrementMs;
        const Control control{.movesPerSession = c.movesToGo, .clockMs = c.clockMs, .ponder = c.ponder};
        const uint32_t got = budget(control);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_LE(got + kLagMs, std::max(c.clockMs, kLagMs + 1)) << c.name;
    }
    for (const Case& c : cases) {
        timeRecord.incrementMs = c.incrementMs;
        for (uint32_t clock = 1; clock <= c.clockMs; clock += 1 + clock / 64) {
            const uint32_t got = budget({.movesPerSession = c.movesToGo, .clockMs = clock, .ponder = c.ponder});
            ASSERT_GE(got, 1u) << c.name << " at " << clock;
            ASSERT_LE(got, clock > kLagMs ? clock - kLagMs : 1) << c.name << " at " << clock;
        }
    }
}

// When the score falls the search takes a fresh budget from that moment on
// the same clock reading. Repeated, that spent more than the clock held;
// now a move ends by half the clock (movetime: by the movetime), and st
// keeps its extensions.
TEST_F(TimeManager, AFreshBudgetDuringTheSearchEndsInsideTheClock) {
    struct Case {
        const char* name;
        Control control;
        uint32_t incrementMs, msPerMove;
        uint32_t elapsed;   // since the clock reading, when the score falls
        uint32_t fromMove;  // the deadline, counted from the clock reading
    };
    const Case cases[] = {
        {"1+0.01, early in the move", {.clockMs = 1000}, 10, 0, 0, 25},
        {"1+0.01, near half the clock", {.clockMs = 1000}, 10, 0, 480, 500},
        {"1+0.01, past half the clock", {.clockMs = 1000}, 10, 0, 600, 600},
        {"60 s sudden death", {.clockMs = 60000}, 0, 0, 29000, 30000},
        {"last move of the session", {.movesPerSession = 1, .clockMs = 300}, 0, 0, 100, 150},
        {"movetime", {}, 0, 40, 30, 40},
        {"st keeps its extension", {.secondsPerMove = 5}, 0, 0, 4000, 9000},
    };
    for (const Case& c : cases) {
        apply(c.control);
        timeRecord.incrementMs = c.incrementMs;
        timeRecord.msPerMove = c.msPerMove;
        setTimerStart();
        const uint32_t reading = getTimeMs() - c.elapsed;
        timeRecord.timerStart = reading;
        protocolBudget();
        // The search, with its deadline, starts over on a fresh budget.
        setTimerStart();
        timeRecord.timerStart = reading + c.elapsed;
        timeManager();
        EXPECT_EQ(timeRecord.endTime - reading, c.fromMove) << c.name;
    }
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
