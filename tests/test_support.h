// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the unit tests: the tables every module reads, filled
// once per test program by the same calls the start-up makes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "hash/hash.h"
#include "search/search.h"
#include "xboard/xboard.h"
#include "util/util.h"

inline void initEngineTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        initEngine();
        // The engine never runs without a table; a small one will do.
        allocHashTable(1 << 20);
    });
}

namespace quelm_test {
class TablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { initEngineTables(); }
};
inline const bool kTablesRegistered = (::testing::AddGlobalTestEnvironment(new TablesEnvironment), true);
}  // namespace quelm_test

// Parses FEN into a position, failing the test on a rejected FEN.
inline Position fenPosition(const std::string& fen) {
    Position p;
    int ply = 0;
    testing::internal::CaptureStdout();
    bool ok = parseFEN(fen.c_str(), &p, &ply);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << fen << ": " << out;
    return p;
}

// The test data kept in the repository (tests/data).
inline std::string testDataDir() { return std::string(QUELM_SOURCE_DIR) + "/tests/data"; }
