// SPDX-License-Identifier: GPL-3.0-or-later
// The Nalimov reader's registration, checked on empty files with the tables'
// names, its cache set-up, and the glue around it when nothing answers.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "egdb_support.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A constant instead of an #if around the test keeps that test compiled in both kinds of build,
// and a sanitizer run reports it as skipped.
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// A fresh directory holding empty files of the given names.
std::string dirWith(const std::vector<std::string>& names) {
    // mkdtemp fills in the X characters in place, so the string has to be writable.
    std::string tmpl = (fs::temp_directory_path() / "quelm_nalimov_XXXXXX").string();
    const std::string dir = mkdtemp(tmpl.data());
    for (const std::string& name : names) std::ofstream(dir + "/" + name).close();
    return dir;
}

// Removes its directories at the end of the scope, also when a failed ASSERT leaves the test
// early. The error_code form of remove_all reports trouble without throwing, which a destructor
// must not do.
struct TempDirs {
    std::vector<std::string> dirs;
    ~TempDirs() {
        std::error_code ignored;
        for (const std::string& d : dirs) fs::remove_all(d, ignored);
    }
    // The reference points into the vector, and the next add may move the strings. Callers that
    // add again copy the result or are done with it by then.
    const std::string& add(const std::vector<std::string>& names) { return dirs.emplace_back(dirWith(names)); }
};

const char* const kThreeMen[] = {"kqk", "krk", "kbk", "knk", "kpk"};

// The 35 tables of three and four men, named the stronger side first.
std::vector<std::string> threeAndFourMen() {
    std::vector<std::string> names(std::begin(kThreeMen), std::end(kThreeMen));
    const std::string order = "qrbnp";
    // j starts at i, so a pair comes once and with the stronger piece first: kqrk is made, krqk is
    // not. That gives 5 + 4 + 3 + 2 + 1 = 15 pairs, each as two men against none and as one
    // against one, so 30 names and the five above make 35.
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i; j < order.size(); ++j) {
            names.push_back(std::string("k") + order[i] + order[j] + "k");
            names.push_back(std::string("k") + order[i] + "k" + order[j]);
        }
    return names;
}

// Two files for a table, so five tables make ten files but must still be counted as five.
std::vector<std::string> filesOf(const std::vector<std::string>& tables, const std::string& suffix) {
    std::vector<std::string> files;
    for (const std::string& t : tables) {
        files.push_back(t + ".nbw" + suffix);
        files.push_back(t + ".nbb" + suffix);
    }
    return files;
}

TEST(NalimovReader, MenServedFollowTheNumberOfTablesFound) {
    std::vector<std::string> all = filesOf(threeAndFourMen(), ".emd");
    std::vector<std::string> allPlusFive = all;
    allPlusFive.push_back("krpkr.nbw.emd");
    struct Case {
        std::vector<std::string> files;
        int tables, men;
        const char* why;
    };
    // The cases stand on both sides of each step: 5 tables serve three men and 6 serve four, 35
    // still serve four and 36 serve five. The names in the last case fail in different ways, among
    // them a wrong or missing extension, two kings in front, six men, and krqk with the weaker
    // piece first.
    const Case cases[] = {
        {{}, 0, 0, "empty directory"},
        {{"kqk.nbw.emd"}, 1, 3, "one compressed file"},
        {{"KQK.NBW"}, 1, 3, "names in capitals"},
        {filesOf({std::begin(kThreeMen), std::end(kThreeMen)}, ""), 5, 3, "both sides of every three-men table"},
        {{"kqk.nbw", "krk.nbb", "kbk.nbw", "knk.nbw", "kpk.nbb", "kqkr.nbb"}, 6, 4, "a sixth table"},
        {all, 35, 4, "every table of three and four men"},
        {allPlusFive, 36, 5, "one five-men table beyond them"},
        {{"kqk.txt", "kkq.nbw", "kqkr.nbx", "kqqqkr.nbw", "xyz.nbw", "kqk.nbw.gz", "kqk", "krqk.nbw"},
         0,
         0,
         "names that are no tables"},
    };
    TempDirs temp;
    // All cases run in one process, so each set-up must forget the one before: the last case
    // expects 0 tables right after 36 were registered.
    for (const Case& c : cases) {
        const std::string& dir = temp.add(c.files);
        EXPECT_EQ(initNalimov(dir.c_str(), 1 << 20), c.men > 0 ? 1 : 0) << c.why;
        EXPECT_EQ(nalimovTableCount(), c.tables) << c.why;
        EXPECT_EQ(egdb.nalimovMaxMen, c.men) << c.why;
    }
    // Drops the tables before temp goes out of scope and deletes their files.
    initNalimov("", 0);
}

TEST(NalimovReader, ReadsEveryDirectoryOfTheList) {
    TempDirs temp;
    // Copies, not references, because the next add may move the stored strings.
    const std::string a = temp.add({"kqk.nbw.emd", "krk.nbw.emd"});
    const std::string b = temp.add({"kbk.nbw.emd", "kqk.nbb.emd"});  // kqk again: one table
    const std::string c = temp.add({"knk.nbw", "kpk.nbw", "kqkr.nbw"});
    fs::create_directory(c + "/krkp.nbw");  // a directory is no table file
    for (const char* separator : {",", ";", ":"}) {
        // The doubled separator and the one at the end make empty entries, which must not end the
        // list early. The three directories hold 2 + 2 + 3 names, and with kqk counted once that
        // is 6 tables.
        const std::string list = a + separator + b + separator + separator + c + separator;
        EXPECT_EQ(initNalimov(list.c_str(), 1 << 20), 1) << separator;
        EXPECT_EQ(nalimovTableCount(), 6) << separator;
        EXPECT_EQ(egdb.nalimovMaxMen, 4) << separator;
        // Asked in capitals although the file is in small letters: the lookup ignores case.
        EXPECT_TRUE(nalimovHasTable("KQKR"));
        EXPECT_FALSE(nalimovHasTable("krkp"));
    }
    const std::string withMissing = a + ";no-such-tablebase-dir";
    EXPECT_EQ(initNalimov(withMissing.c_str(), 1 << 20), 1) << "an unreadable directory is passed over";
    EXPECT_EQ(nalimovTableCount(), 2);
    // An empty path is no error but a way to switch off: it returns 0 and clears the two tables of
    // the call before.
    EXPECT_EQ(initNalimov("", 1 << 20), 0);
    EXPECT_EQ(egdb.nalimovMaxMen, 0);
}

TEST(NalimovReader, CacheIsCutIntoBlocks) {
    struct Case {
        unsigned bytes, blocks;
    };
    // The counts fit 8260 bytes a block, rounded down: 1048576 / 8260 gives 126 with 7816 bytes
    // left over, and 8259 is one byte too few for a single block.
    const Case cases[] = {{1048576, 126}, {16777216, 2031}, {8260, 1}, {8259, 0}, {31, 0}, {0, 0}};
    TempDirs temp;
    const std::string dir = temp.add({"kqk.nbw"});
    for (const Case& c : cases) {
        // A cache too small for any block still returns 1, since registering the tables does not
        // depend on it.
        EXPECT_EQ(initNalimov(dir.c_str(), c.bytes), 1) << c.bytes;
        EXPECT_EQ(nalimovCacheBlocks(), c.blocks) << c.bytes;
    }
    initNalimov("", 0);
}

// In a child process: a 4 GB cache under a 1 GB address-space limit; exits
// with 0 when the engine is left without tablebases.
[[noreturn]] void initWithinOneGigabyte(const std::string& dir) {
    // The hard limit is lowered along with the soft one, and an ordinary process cannot raise it
    // again, which is why this runs in a child.
    const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_AS, &limit);
    // 0xF0000000 bytes is 3840 MB, well over the limit of 1024 MB and still within 32 bits; a full
    // 4 << 30 would wrap to 0.
    const int result = initNalimov(dir.c_str(), 0xF0000000u);
    const Position p = fenPosition("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    int lower = 1, upper = 2;
    // Three signs are needed together: the set-up reports failure, no men are served, and a probe
    // of an ending whose table file is there gets no answer.
    const bool none = result == 0 && egdb.nalimovMaxMen == 0 && probeTablebase(&p, &lower, &upper, 0) == 0;
    // The child made its own folder and leaves without running destructors.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    std::_Exit(none ? 0 : 1);
}

// A cache that cannot be had leaves the engine without tablebases rather than
// with a reader that has no memory.
TEST(NalimovReader, FailedCacheAllocationMeansNoTablebases) {
    if (kSanitizerBuild) GTEST_SKIP() << "sanitizer builds reserve more address space than the limit below allows";
    TempDirs temp;
    const std::string dir = temp.add({"kqk.nbw", "krk.nbw"});
    // In this style the child starts the program afresh and runs this test again up to
    // EXPECT_EXIT, so it makes a directory of its own, which it has to remove itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(initWithinOneGigabyte(dir), ::testing::ExitedWithCode(0), "");
}

TEST(TablebaseGlue, WithoutAnswersNothingIsTouched) {
    TempDirs temp;
    const std::string dir = temp.add({"kqk.nbw", "kqk.nbb"});
    const char* const fens[] = {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/q7/4K3 b - - 0 1",
                                "4k3/8/8/8/8/8/8/3RK3 w - - 0 1"};
    // Two ways to have no answer: no tables at all, and a kqk table that is registered but whose
    // files are empty. The rook ending has no file in either round.
    for (const char* path : {"", dir.c_str()}) {
        initNalimov(path, 1 << 20);
        for (const char* fen : fens) {
            const Position p = fenPosition(fen);
            // Values that show any write; the search may go on with its own bounds only if they
            // are left as they were.
            int lower = 12345, upper = -12345;
            EXPECT_EQ(probeTablebase(&p, &lower, &upper, 3), 0) << fen;
            EXPECT_EQ(lower, 12345);
            EXPECT_EQ(upper, -12345);
        }
    }
    initNalimov("", 0);
}

}  // namespace
