// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "hash/hash.h"
#include "hash/memory_limits.h"
#include "test_support.h"
#include "xboard/console.h"

namespace {

// Stdout is captured only around the command. GoogleTest allows one stdout capturer at a time, so
// don't call this inside another capture.
std::string run(void (*command)(const char*), const std::string& line) {
    testing::internal::CaptureStdout();
    command(line.c_str());
    return testing::internal::GetCapturedStdout();
}

// Each test starts from a 1024-byte table, which holds 61 entries; the failed-allocation test
// relies on that count.
class HashCommand : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(allocHashTable(1024)); }
};

TEST_F(HashCommand, SizesAndUnits) {
    struct Case {
        const char* line;
        uint32_t entries;  // afterwards
        const char* output;
    };
    // The counts sit just under bytes / 16: 1 MB gives 65536 slots and 65521 entries. Row order
    // matters, because the error rows expect the 65521 entries left by the last successful row.
    const Case cases[] = {
        {"hash 523 kb\n", 33469, ""},  // 535552 bytes
        {"hash 523kb\n", 33469, ""},
        {"hash 60 K\n", 3833, ""},
        {"hash 1 b\n", 65521, ""},  // any other unit means megabytes
        {"hash 3\n", 196597, ""},
        {"hash 1 Mb extra words\n", 65521, ""},
        {"hash\n", 65521, "Error (missing parameter): hash\n\n"},
        {"hash kb\n", 65521, "Error (missing parameter): hash kb\n\n"},
        {"hash -1\n", 65521, "Error (missing parameter): hash -1\n\n"},
        {"hash 0 gb\n", 65521, "Error (please allocate atleast 64 bytes): hash 0 gb\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(cmdHash, c.line), c.output) << c.line;
        EXPECT_EQ(hashEntryCount(), c.entries) << c.line;
    }
}

TEST_F(HashCommand, FourGigabytesAreHonoured) {
    if (availableMemory() < (C64(8) << 30)) GTEST_SKIP() << "needs 8 GB of free memory";
    EXPECT_EQ(run(cmdHash, "hash 4 gb\n"), "");
    // 4 GB is 2^32 bytes, one more than 32 bits can hold, so a size cut to 32 bits would become 0.
    EXPECT_EQ(hashEntryCount(), 268435399u);
    allocHashTable(1024);
}

TEST_F(HashCommand, FailedAllocationIsReportedAndTheTableKept) {
    if (kSanitized) GTEST_SKIP() << "address-space caps clash with the sanitizers";
    // The block runs in a child process, so the address-space cap ends with it; only the exit code
    // reports the result.
    EXPECT_EXIT(
        {
            limitAddressSpace(C64(64) << 20);
            const std::string out = run(cmdHash, "hash 2 gb\n");
            const bool ok = out == "Error (could not allocate memory): hash 2 gb\n\n" && hashEntryCount() == 61;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
