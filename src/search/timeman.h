// SPDX-License-Identifier: GPL-3.0-or-later
// search clocks: the time manager, which turns the clock settings into one
// deadline per search, and the millisecond wall clock.
#pragma once

#include <atomic>
#include <cstdint>

// Time manager and clocks. All times are u32 milliseconds of the wall clock.
struct TimeRecord {
    std::atomic<bool> infiniteTime{false};
    std::atomic<int> secondsPerMove{0};
    std::atomic<int> movesPerSession{0};
    std::atomic<int> incrementSeconds{0};
    // Fixed time per move and increment in ms (UCI movetime, decimal xboard
    // increments); added to the whole-second fields above.
    std::atomic<uint32_t> msPerMove{0};
    std::atomic<uint32_t> incrementMs{0};
    // No budget beyond this many ms (0: no cap). The UCI layer sets it from
    // the clock, so that the rule turning an empty budget into a second
    // never plans beyond the time left.
    std::atomic<uint32_t> budgetCapMs{0};
    std::atomic<uint32_t> timerStart{0};
    std::atomic<uint32_t> endTime{0};
    std::atomic<uint32_t> searchStartTime{0};
    // Inputs the protocol writes: the engine's clock in ms and the sd limit
    // (0: none).
    std::atomic<uint32_t> myTime{300000};
    std::atomic<int> depthLimit{0};
};
extern TimeRecord timeRecord;

uint32_t getTimeMs();
// Whether the clock has reached a deadline. Times wrap every 49.7 days, so
// compare by signed difference: budgets stay far below 2^31 ms.
constexpr bool clockReached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }
// The budget counts from here: a clock reading (the `time` command) or the
// bad-score extension's fresh start.
void setTimerStart();
// Drops a pending clock reading, so the next budget counts from the start of
// its own search (a new game without clock commands).
void forgetTimerStart();
void setSearchStartTime();
uint32_t elapsedMs();
int timeIsUp();
void timeManager();
void setInfiniteTime();
void setFiniteTime();

// How a search's clock starts, the one entry point for the protocols:
// Infinite, no deadline (analysis, fixed depth); Held, a budget computed but
// not yet in force (pondering: setFiniteTime at the ponder hit applies it);
// Timed, the budget in force from now on. Under an sd limit every search is
// infinite, as timeManager and setFiniteTime make it.
enum class ClockMode { Infinite, Held, Timed };
void armClock(ClockMode mode);

// The clock of one search as a protocol that gives it whole with each search
// (UCI's go, the EPD analysis) has it, in ms; no fixed depth and no
// whole-second settings.
struct ClockLimits {
    uint32_t myTime = 0;
    uint32_t msPerMove = 0;
    uint32_t incrementMs = 0;
    int movesPerSession = 0;
    uint32_t budgetCapMs = 0;  // 0: no cap
};
void setClockLimits(const ClockLimits& limits);
