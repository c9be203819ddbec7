// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the ends of a session.
#include <csignal>
#include <cstdio>

#include "engine/engine.h"
#include "search/bench.h"
#include "search/threads.h"

void initEngine() {
    initGenerator();
    initZobrist();
    initAttackTables();
    createSearchLock();
    initDistance();
    createLock(&locks.outputLock);
    createLock(&locks.logLock);
    createLock(&locks.rootEntryLock);
}

void openSession() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    startNewGame();
    engine.engineColour = BLACK;
    createLock(&engine.engineLock);
}

void closeSession() {
    // A search still running would print and log under the locks we are
    // about to drop: stop it first. Nothing may follow the quit on standard
    // output, so the engine plays no colour from now on and the stopped
    // search keeps its move. engineLock stays alive: a search thread may
    // have been delivering its move until the stop.
    if (engine.engineLock) {
        LockGuard guard(engine.engineLock);
        engine.engineColour = NO_ENGINE_COLOUR;
    }
    stopRequest();
    logClose();
    std::fflush(stdout);
    // A detached perft may still print; the process exit takes its locks.
    if (perftThreadsRunning() == 0) {
        destroyLock(locks.rootEntryLock);
        destroyLock(locks.outputLock);
        destroyLock(locks.logLock);
        locks.rootEntryLock = locks.outputLock = locks.logLock = nullptr;
    }
}
