// SPDX-License-Identifier: GPL-3.0-or-later
// Time manager and clocks: one deadline per search from the clock settings
// the protocol receives, and the millisecond wall clock.
#include <algorithm>
#include <sys/time.h>

#include "search/threads.h"
#include "search/timeman.h"

TimeRecord timeRecord;

namespace {

// Budgets stay far below 2^31 ms so that clockReached compares them safely
// across the wrap of the 32-bit clock.
constexpr uint64_t kMaxBudgetMs = uint64_t(1) << 30;
// The budget never reaches the last tenth of the clock...
constexpr uint64_t kClockReserveDivisor = 10;
// ...nor the time it takes to stop the threads and send the move: the
// interface's lag, which xboard gives no option for (UCI's Move Overhead
// comes off the clock before the budget is made).
constexpr uint64_t kMoveLagMs = 10;
// Increments of at least this keep 100 ms back for the lag; smaller ones
// keep half of themselves.
constexpr uint64_t kFullKeepBackMs = 200;
// With a small increment, spending half of it plus a fiftieth of the clock
// settles the clock at 25 increments when moves cost nothing beyond their
// budget. Lag on a busy machine pushes it lower and, unchecked, to a loss on
// time; below this the budget shrinks with the square of the clock's share
// of it, so the clock climbs back.
constexpr uint64_t kReserveIncrements = 25;

// A clock reading arrived since the last budget was computed: count from it.
std::atomic<bool> timerStartPending{false};
// The latest moment the clock (or UCI's movetime) lets the current move end,
// set by the protocol's budget; a fresh budget during the search (the score
// fell) ends no later.
std::atomic<bool> moveLimitSet{false};
std::atomic<uint32_t> moveLimitEnd{0};

}  // namespace

uint32_t getTimeMs() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return uint32_t(uint64_t(tv.tv_sec) * 1000 + uint64_t(tv.tv_usec) / 1000);
}

void setTimerStart() {
    timeRecord.timerStart = getTimeMs();
    timerStartPending = true;
}

void forgetTimerStart() { timerStartPending = false; }

void setSearchStartTime() { timeRecord.searchStartTime = getTimeMs(); }

uint32_t elapsedMs() { return getTimeMs() - timeRecord.searchStartTime; }

int timeIsUp() {
    if (timeRecord.infiniteTime) return 0;
    return clockReached(getTimeMs(), timeRecord.endTime) ? 1 : 0;
}

void timeManager() {
    if (timeRecord.depthLimit != 0) {
        timeRecord.infiniteTime = true;
        return;
    }
    const uint64_t clock = timeRecord.myTime;
    // Whole seconds (st, level) and milliseconds (UCI, decimal increments)
    // add up to one figure in ms.
    const uint64_t perMove = uint64_t(std::max(timeRecord.secondsPerMove.load(), 0)) * 1000 + timeRecord.msPerMove;
    const int perSession = timeRecord.movesPerSession;
    const uint64_t increment =
        uint64_t(std::max(timeRecord.incrementSeconds.load(), 0)) * 1000 + timeRecord.incrementMs;

    uint64_t t;
    if (perMove > 0) {
        t = perMove;
    } else if (perSession > 0) {
        // Spread the clock over the moves left in this session, plus two in
        // reserve.
        const int made = std::max(engineMovesMade(), 0);
        t = clock / uint64_t(perSession + 2 - made % perSession);
    } else if (ponderingEnabled() && !ponderPositionPending()) {
        t = clock / 25;
    } else {
        t = clock / 50;
    }
    if (increment > 0) {
        // Keep 100 ms of every increment back for the interface's lag, but
        // never more than half of it: a tenth of a second still counts.
        t = t + increment - std::min<uint64_t>(100, increment / 2);
        if (const uint64_t reserve = increment * kReserveIncrements;
            perMove == 0 && increment < kFullKeepBackMs && clock < reserve)
            t = std::max<uint64_t>(t * clock / reserve * clock / reserve, 1);
        // The increment arrives only after the move: never plan beyond the
        // time that is on the clock now.
        t = std::min(t, clock - clock / kClockReserveDivisor);
    }
    if (t == 0) t = 1000;
    // The move takes a moment to reach the interface: leave that on the clock
    // too. A clock of 0 has already fallen, and nothing is saved by moving at
    // once: the budget of an empty clock stays.
    const uint64_t clockReserve = std::min(std::max(clock / kClockReserveDivisor, kMoveLagMs), clock);
    if (perMove == 0 && clock > 0) t = std::min(t, clock > clockReserve ? clock - clockReserve : 1);
    if (const uint32_t cap = timeRecord.budgetCapMs; cap != 0) t = std::min<uint64_t>(t, cap);
    t = std::min(t, kMaxBudgetMs);

    // Without a clock reading since the last search, count from now rather
    // than from a moment long past.
    if (!timerStartPending.exchange(false)) timeRecord.timerStart = getTimeMs();
    const uint32_t start = timeRecord.timerStart;
    // The protocol budgets a move while the search has no deadline yet; a
    // budget asked for while the deadline holds is the search's own fresh
    // start after a fall of the score, counted from that moment on the same
    // clock reading: repeated, it would spend more than the clock holds. A
    // fixed st keeps its extensions.
    const bool limited = (perMove == 0 && clock > 0) || (perMove > 0 && timeRecord.secondsPerMove <= 0);
    if (timeRecord.infiniteTime) {
        // A clocked move may take up to half the clock in all; movetime is
        // the most the interface allows.
        const uint64_t most = perMove > 0 ? t : std::max<uint64_t>(t, std::min(clock / 2, clock - clockReserve));
        moveLimitSet = limited;
        moveLimitEnd = start + uint32_t(std::min(most, kMaxBudgetMs));
    } else if (limited && moveLimitSet) {
        const uint32_t limit = moveLimitEnd;
        t = clockReached(start, limit) ? 0 : std::min<uint64_t>(t, limit - start);
    }
    logMessage(2, "Timemanager - time to use %u (from myTime %u) ms\n", unsigned(t), unsigned(clock));

    const uint32_t end = start + uint32_t(t);
    timeRecord.endTime = end;
    logMessage(2, "Timemanager - set end time to %u\n", unsigned(end));
}

void setInfiniteTime() {
    timeRecord.infiniteTime = true;
    logMessage(2, "Timemanager - Infinite Time\n");
}

void setFiniteTime() {
    if (timeRecord.depthLimit != 0) {
        logMessage(2, "Timemanager - Error trying to set finite time on sd\n");
        return;
    }
    timeRecord.infiniteTime = false;
    logMessage(2, "Timemanager - Finite Time\n");
}

void setClockLimits(const ClockLimits& limits) {
    timeRecord.depthLimit = 0;
    timeRecord.secondsPerMove = 0;
    timeRecord.incrementSeconds = 0;
    timeRecord.msPerMove = limits.msPerMove;
    timeRecord.movesPerSession = limits.movesPerSession;
    timeRecord.incrementMs = limits.incrementMs;
    timeRecord.myTime = limits.myTime;
    timeRecord.budgetCapMs = limits.budgetCapMs;
}

void armClock(ClockMode mode) {
    setInfiniteTime();
    if (mode == ClockMode::Infinite) return;
    timeManager();
    if (mode == ClockMode::Timed) setFiniteTime();
}
