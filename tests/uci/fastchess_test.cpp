// SPDX-License-Identifier: GPL-3.0-or-later
// fastchess's own UCI conformance run against the real binary, where the
// tool is present: QUELM_FASTCHESS names it, else the shared tools folder
// beside the source tree is looked in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

std::string fastchessProgram() {
    if (const char* named = std::getenv("QUELM_FASTCHESS"); named && *named) return named;
    return std::string(QUELM_SOURCE_DIR) + "/../shared/tools/fastchess";
}

TEST(Fastchess, ComplianceRunPassesEveryStep) {
    const std::string tool = fastchessProgram();
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "fastchess not found (" << tool << "); set QUELM_FASTCHESS";
    TempDir dir;
    const std::string command =
        "cd '" + dir.path() + "' && '" + tool + "' --compliance '" + std::string(QUELM_BINARY) + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Engine passed all compliance checks."), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
}

}  // namespace
