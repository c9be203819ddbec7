// SPDX-License-Identifier: GPL-3.0-or-later
// The bitbase bridge: how it finds and loads egbbso.so, what it hands the
// library, and its failures. The fixture libraries record their arguments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "egdb_support.h"
#include "engine_process.h"
#include "temp_dir.h"
#include "hash/hash.h"

namespace {

// A symbol of a fixture library the bridge has open (nullptr when it is not).
template <typename F>
F fixtureSymbol(const char* fixture, const char* name) {
    void* handle = dlopen((egbbFixtureDir(fixture) + "/egbbso.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    void* symbol = dlsym(handle, name);
    dlclose(handle);  // only our own reference: the bridge keeps the library open
    return reinterpret_cast<F>(symbol);
}

std::string loadedPath() { return fixtureSymbol<const char* (*)()>("recording", "fixture_loaded_path")(); }
int loadedCacheBytes() { return fixtureSymbol<int (*)()>("recording", "fixture_loaded_cache_bytes")(); }
int loadedOption() { return fixtureSymbol<int (*)()>("recording", "fixture_loaded_option")(); }
int probeCalls() { return fixtureSymbol<int (*)()>("recording", "fixture_probe_calls")(); }
const int* probeArguments() { return fixtureSymbol<const int* (*)()>("recording", "fixture_probe_arguments")(); }
void setAnswer(int answer) { fixtureSymbol<void (*)(int)>("recording", "fixture_set_answer")(answer); }

// Runs openEgbbLibrary and returns what it printed.
std::string openPrinting(const std::string& dir, int cacheMB, int* result) {
    testing::internal::CaptureStdout();
    *result = openEgbbLibrary(dir.c_str(), cacheMB);
    return testing::internal::GetCapturedStdout();
}

TEST(BitbaseBridge, GivesTheLibraryItsDirectoryWithTheFinalSlash) {
    const std::string dir = egbbFixtureDir("recording");
    for (const std::string& given : {dir, dir + "/"}) {
        int result = 0;
        EXPECT_EQ(openPrinting(given, 32, &result), "");
        ASSERT_EQ(result, 1) << given;
        EXPECT_EQ(loadedPath(), dir + "/");
        EXPECT_EQ(loadedCacheBytes(), 33554432);
        EXPECT_EQ(loadedOption(), 1);
    }
}

TEST(BitbaseBridge, LoadBitbasesFollowsTheSettings) {
    egdb.egbbPath = egbbFixtureDir("recording");
    egdb.egbbCacheSize = 2047;
    loadBitbases();
    EXPECT_TRUE(egdb.bitbasesLoaded);
    EXPECT_EQ(loadedCacheBytes(), 2047 << 20);

    egdb.egbbPath = "";
    egdb.egbbCacheSize = 32;
    testing::internal::CaptureStdout();
    loadBitbases();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no path, no message";
    EXPECT_FALSE(egdb.bitbasesLoaded);
}

TEST(BitbaseBridge, HandsTheMenOverInTheLibrarysOrder) {
    struct Case {
        const char* fen;
        int arguments[9];  // side, white king, black king, then piece and square three times
    };
    const Case cases[] = {
        {"7k/8/8/8/8/8/1P6/K1R5 w - - 0 1", {0, 0, 63, 6, 9, 3, 2, 0, 0}},     // pawn before rook
        {"7k/8/8/8/8/2p5/8/KN1Q4 b - - 0 1", {1, 0, 63, 12, 18, 5, 1, 2, 3}},  // by group, not by colour
        {"k7/8/8/8/8/8/8/KR4R1 w - - 0 1", {0, 0, 56, 3, 1, 3, 6, 0, 0}},      // one group by square
        {"4k3/3q4/8/8/8/8/8/4K2b w - - 0 1", {0, 4, 60, 10, 7, 8, 51, 0, 0}},  // black bishop before queen
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {0, 4, 60, 0, 0, 0, 0, 0, 0}},       // bare kings: empty slots
    };
    int result = 0;
    openPrinting(egbbFixtureDir("recording"), 32, &result);
    ASSERT_EQ(result, 1);
    setAnswer(-31000);  // far outside any window: handed back unchanged
    for (const Case& c : cases) {
        const Position p = fenPosition(c.fen);
        EXPECT_EQ(probeBitbase(&p), -31000) << c.fen;
        const int* got = probeArguments();
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], c.arguments[i]) << c.fen << " argument " << i;
    }
    setAnswer(kNoAnswer);
}

// The answer becomes the evaluation: one beyond the mate scores would reach
// the table's range assertions or overflow, so it counts as no answer, and
// the log says so once.
TEST(BitbaseBridge, AnswersBeyondTheMateScoresAreNoAnswers) {
    int result = 0;
    openPrinting(egbbFixtureDir("recording"), 32, &result);
    ASSERT_EQ(result, 1);
    const TempDir folder("quelm_egbb_log");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    logOpen();
    const std::string log = logFileName();

    struct Case {
        int answer, expected;
    };
    const Case cases[] = {
        {MATE_BOUND, MATE_BOUND}, {-MATE_BOUND, -MATE_BOUND},  {0, 0},
        {kNoAnswer, kNoAnswer},   {MATE_BOUND + 1, kNoAnswer}, {-MATE_BOUND - 1, kNoAnswer},
        {32000, kNoAnswer},       {-40000, kNoAnswer},         {INT_MIN, kNoAnswer},
        {INT_MAX, kNoAnswer},
    };
    const Position p = fenPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    for (const Case& c : cases) {
        setAnswer(c.answer);
        EXPECT_EQ(probeBitbase(&p), c.expected) << c.answer;
    }
    setAnswer(kNoAnswer);
    logClose();
    std::string text;
    if (FILE* f = fopen(log.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
    }
    ASSERT_EQ(chdir(previous), 0);
    size_t lines = 0;
    for (size_t at = text.find("ignored"); at != std::string::npos; at = text.find("ignored", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << text;
}

// Through the real binary: a library answering 32000 everywhere, then the
// search of a three-men ending. It must play, not stop at an assertion.
TEST(BitbaseBridge, SearchWithAStrayLibraryPlaysOn) {
    for (const char* answer : {"32000", "-40000", "-2147483648"}) {
        setenv("QUELM_FIXTURE_EGBB_ANSWER", answer, 1);
        EngineProcess engine({"-qegbb", egbbFixtureDir("recording")});
        unsetenv("QUELM_FIXTURE_EGBB_ANSWER");
        engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\neval\nsd 4\ngo\n");
        EXPECT_TRUE(engine.waitFor("\nmove ", 20000)) << answer << ": " << engine.output();
        engine.send("ping 1\n");
        EXPECT_TRUE(engine.waitFor("pong 1", 20000)) << answer << ": " << engine.output();
        EXPECT_EQ(engine.output().find(std::string("eval ") + answer), std::string::npos) << answer;
    }
}

TEST(BitbaseBridge, MoreThanThreeMenNeverReachTheLibrary) {
    int result = 0;
    openPrinting(egbbFixtureDir("recording"), 32, &result);
    ASSERT_EQ(result, 1);
    const int calls = probeCalls();
    const Position p = fenPosition("4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1");
    EXPECT_EQ(probeBitbase(&p), kNoAnswer);
    EXPECT_EQ(probeCalls(), calls);
}

TEST(BitbaseBridge, LibraryWithoutTheProbeGivesNoBitbasesSilently) {
    egdb.egbbPath = egbbFixtureDir("noprobe");
    testing::internal::CaptureStdout();
    loadBitbases();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(egdb.bitbasesLoaded);
    EXPECT_EQ(fixtureSymbol<int (*)()>("noprobe", "fixture_load_calls")(), 0) << "never initialised";
    const Position p = fenPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(probeBitbase(&p), kNoAnswer);
    egdb.egbbPath = "";
}

TEST(BitbaseBridge, UnloadableLibrarySaysSo) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quelm_egbb_XXXXXX").string();
    const std::string emptyDir = mkdtemp(tmpl.data());
    const std::string dirs[] = {
        emptyDir,                    // no library in it
        emptyDir + "/no-such-dir/",  // no directory
        std::string(4095, 'd'),      // the longest path the option keeps: no room for the name
        std::string(4086, 'd'),      // one character too long with "/" and "egbbso.so"
        std::string(8000, 'd'),      // longer than the option would ever pass
    };
    const Position p = fenPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    for (const std::string& dir : dirs) {
        int result = 0;
        openPrinting(egbbFixtureDir("recording"), 32, &result);  // a library open before
        ASSERT_EQ(result, 1);
        setAnswer(77);
        EXPECT_EQ(openPrinting(dir, 32, &result), "EgbbProbe not Loaded!\n") << dir.size();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(probeBitbase(&p), kNoAnswer) << "the earlier library is closed";
    }
    rmdir(emptyDir.c_str());
}

TEST(BitbaseBridge, EmptyDirectoryLoadsNothingSilently) {
    int result = 1;
    EXPECT_EQ(openPrinting("", 32, &result), "");
    EXPECT_EQ(result, 0);
}

// The real start-up: the line appears on standard output before anything
// else, and our library loads without a word.
TEST(BitbaseBridge, EngineStartUpReportsOnlyAMissingLibrary) {
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    };
    const Case cases[] = {
        {{"-qegbb", "no-such-bitbase-dir"}, "EgbbProbe not Loaded!\n"},
        {{"-qegbb", std::string(5000, 'd')}, "EgbbProbe not Loaded!\n"},  // kept to 4095: still too long
        {{"-qegbb", egbbDir()}, ""},
        {{"-qegbb", egbbDir(), "-qcache", "2047"}, ""},
        // The cache reaches the library in bytes as an int.
        {{"-qcache", "0"}, ""},  // no cache is the library's affair, not an error
        {{"-qcache", "2048"}, "Error (bad argument): -qcache\nError (misplaced command-line option): 2048\n"},
        {{"-qcache", "-1"}, "Error (bad argument): -qcache\nError (unknown switch): -1\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runEngine(c.args, "quit\n"), c.expect + "\n") << c.args[0] << " " << c.args[1].size();
}

// Through the real binary: with our library loaded, the evaluation of a
// three-men position is the library's answer; without it, it is not.
TEST(BitbaseBridge, EvaluationScoresFromOurLibrary) {
    struct Case {
        const char* fen;
        const char* withLibrary;
    };
    const Case cases[] = {
        {"8/k1P5/8/K7/8/8/8/8 w - - 0 1", "eval 4989\n"},  // mate in six, by underpromotion
        {"2R5/k7/8/K7/8/8/8/8 b - - 0 1", "eval -4990\n"},
        {"8/8/8/8/8/k7/P7/K7 b - - 0 1", "eval 0\n"},  // rook pawn: drawn
    };
    for (const Case& c : cases) {
        const std::string input = std::string("setboard ") + c.fen + "\neval\nquit\n";
        const std::string with = runEngine({"-qegbb", egbbDir()}, input);
        EXPECT_NE(with.find(c.withLibrary), std::string::npos) << c.fen << ": " << with;
        const std::string without = runEngine({}, input);
        EXPECT_EQ(without.find(c.withLibrary), std::string::npos) << c.fen << ": " << without;
    }
}

}  // namespace
