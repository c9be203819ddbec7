// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "test_support.h"

namespace {

// Binary mode keeps the bytes as written, and a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test runs inside a new temporary directory, so a log created under a relative name lands
// there and is deleted with it.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "quelm_log_XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        getcwd(old_, sizeof old_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        // The order matters: close the log, step back to the old directory, and only then delete
        // the one the test ran in.
        logClose();
        chdir(old_);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string dir_;
    char old_[4096];
};

// Spaces of the format become &nbsp; and its markup passes through raw, while arguments have their
// markup escaped and keep their spaces: <b>& stays, <script> turns into &lt;script&gt;. Likewise
// the format's newline becomes <br>, but the one inside the argument "new\n" stays a newline.
TEST_F(LogTest, LevelsFormatReplacementAndEscapedArguments) {
    logOpen();
    ASSERT_TRUE(logIsOpen());
    std::string name = logFileName();
    testing::internal::CaptureStdout();
    consolePrint("pong %d\n", 7);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "pong 7\n");
    logMessage(1, "%u > %s\n", 12345u, "new\n");
    logMessage(2, "Making book move\n");
    logMessage(3, "name <b>&%s\n", "<script>a & b</script> x");
    logClose();
    std::string log = readFile(name);
    // 21 is the length of the courier font tag, so the comparison starts right behind the header.
    size_t body = log.find("<font face=\"courier\">") + 21;
    EXPECT_EQ(log.substr(body),
              "pong&nbsp;7<br>"
              "<font color=\"red\">12345&nbsp;>&nbsp;new\n<br></font>"
              "<font color=\"green\">Making&nbsp;book&nbsp;move<br></font>"
              "<font color=\"blue\">name&nbsp;<b>&&lt;script&gt;a &amp; b&lt;/script&gt; x<br></font>"
              "</body>\n</html>\n");
}

TEST_F(LogTest, SecondOpenWritesTheHeaderAgain) {
    logOpen();
    std::string name = logFileName();
    logOpen();
    logClose();
    std::string log = readFile(name);
    size_t first = log.find("<html>");
    EXPECT_NE(log.find("<html>", first + 1), std::string::npos);
}

TEST(Output, NothingLoggedWithoutALog) {
    logClose();
    logMessage(2, "nothing %d\n", 1);  // must not crash or print
    testing::internal::CaptureStdout();
    reportError("unknown command", "foo\n");
    // Standard input of the test is not a terminal: no colour codes.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error (unknown command): foo\n\n");
}

void* noop(void*) { return nullptr; }

// after would be set by any frame that got control back, so depth 50 with after still false shows
// that exitThread returned to none of them. The limit of 100 ends the recursion if it did return.
TEST(Threads, ExitThreadUnwindsFromDepth) {
    struct State {
        int depth = 0;
        bool after = false;
    } state;
    struct Recurse {
        static void go(State* s, int d) {
            s->depth = d;
            if (d == 50) exitThread(0);
            if (d < 100) go(s, d + 1);
            s->after = true;
        }
    };
    ThreadHandle h;
    ASSERT_TRUE(createThread(
        &h, [](void* a) { Recurse::go(static_cast<State*>(a), 0); }, &state, 1 << 20));
    // state lives on this stack and is written by the thread, so it may be read only after the
    // join.
    joinThread(h);
    EXPECT_EQ(state.depth, 50);
    EXPECT_FALSE(state.after);
    (void)noop;
}

// One thread takes the lock twice; a plain lock would hang on the second call. Each lock has its
// unlock before the destroy.
TEST(Locks, AreRecursive) {
    Lock* l = nullptr;
    createLock(&l);
    lock(l);
    lock(l);
    unlock(l);
    unlock(l);
    destroyLock(l);
}

}  // namespace
