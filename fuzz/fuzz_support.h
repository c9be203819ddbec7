// Shared set-up for the fuzz targets: the tables the start-up fills.
#pragma once

#include <cstdio>

#include "board/board.h"
#include "util/util.h"

inline void fuzzInitOnce() {
    static bool done = [] {
        initGenerator();
        initZobrist();
        initAttackTables();
        initDistance();
        createLock(&outputLock);
        createLock(&logLock);
        createLock(&rootEntryLock);
        // The targets print a lot through the console channel.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)done;
}
