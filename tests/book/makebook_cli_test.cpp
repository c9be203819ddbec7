// SPDX-License-Identifier: GPL-3.0-or-later
// makebook through the real binary: exit status, a build killed or failing
// while it writes (the old book survives), and the progress line, which goes
// to a terminal on standard error only.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "book_helpers.h"

namespace {

using namespace book_test;

// The conditions the child process runs under. The defaults set no file limit, leave the limit's
// signal at its default action and put standard error on a pipe.
struct Options {
    rlim_t fileLimit = RLIM_INFINITY;  // largest file the process may write
    bool ignoreFileLimitSignal = false;
    bool stderrOnTerminal = false;
    // Called with the output so far; may kill the process.
    std::function<void(const std::string&, pid_t)> watch;
};

// status is the raw value from waitpid and has to be read through WIFEXITED and its relatives. It
// stays -1 if the pipes or the terminal could not be set up, and WIFEXITED is false for that value
// on Linux.
struct Outcome {
    std::string out, err;
    int status = -1;
};

// Forks, redirects the three standard streams, executes the binary and gathers both outputs until
// they close. The child is reaped only after that, because waiting first would hang as soon as it
// filled a pipe nobody was reading.
Outcome runMakeBook(const std::vector<std::string>& args, const Options& options = {}) {
    Outcome run;
    // In the terminal case err[1] stays -1, since a pseudoterminal has no separate write end for
    // the parent to close.
    int out[2], err[2] = {-1, -1};
    if (pipe(out) != 0) return run;
    std::string terminal;
    if (options.stderrOnTerminal) {
        // The parent holds the master side. O_NOCTTY keeps it from becoming the test's controlling
        // terminal, and grantpt and unlockpt must both succeed before the other side can be
        // opened.
        err[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0) return run;
        // ptsname returns a static buffer, so the name is copied at once.
        terminal = ptsname(err[0]);
    } else if (pipe(err) != 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Soft and hard limits are set to the same value, so the process cannot raise its soft
        // limit again without privilege. The core limit of 0 stops a fatal signal from dropping a
        // core file.
        const rlimit files{options.fileLimit, options.fileLimit}, cores{0, 0};
        setrlimit(RLIMIT_FSIZE, &files);
        setrlimit(RLIMIT_CORE, &cores);
        // An ignored signal stays ignored across exec, and so does the default action. Setting one
        // of the two explicitly keeps whatever the test runner inherited from deciding the
        // outcome.
        signal(SIGXFSZ, options.ignoreFileLimitSignal ? SIG_IGN : SIG_DFL);
        dup2(out[1], 1);
        if (!terminal.empty()) {
            // Opened in the child only, so the terminal loses its last writer when the child ends.
            // That is what ends the parent's reading.
            const int t = open(terminal.c_str(), O_RDWR | O_NOCTTY);
            dup2(t, 2);
        } else {
            dup2(err[1], 2);
        }
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::vector<std::string> copy = {QUELM_BINARY, "makebook"};
        copy.insert(copy.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and buffered output
        // that the child copied from the test process.
        _exit(127);
    }
    // As long as the parent kept its own write end open, the read below would not see end of file
    // after the child exits.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    // Counts the streams that have not ended yet.
    int open = 2;
    // Ends when both streams are closed, when poll fails, or after 30 seconds in which neither
    // stream had anything to report.
    while (open > 0 && poll(fds, 2, 30000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN. Testing for POLLIN alone would miss
            // the end and spin, as poll would return at once each time.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {  // a terminal reports EIO once its last writer is gone
                close(fds[i].fd);
                // poll skips entries with a negative descriptor, so the other stream can still be
                // waited for.
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buf, size_t(n));
            // The callback gets all output so far, so a phrase split over two reads is still
            // found. The child has not been reaped yet, so its pid cannot have passed to another
            // process when the callback sends a signal.
            if (i == 0 && options.watch) options.watch(run.out, pid);
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    waitpid(pid, &run.status, 0);
    return run;
}

// Adds the closing result token itself, so callers pass moves only: "1. e4 e5" with "1-0" becomes
// "1. e4 e5 1-0".
std::string game(const std::string& result, const std::string& movetext) {
    return "[Event \"Test\"]\n[Result \"" + result + "\"]\n\n" + movetext + " " + result + "\n\n";
}

// Every pair of first moves once: 420 distinct positions, 13440 bytes of book.
std::string firstMovesCollection() {
    // The 420 positions are the 20 after White's first move and the 20 times 20 after Black's
    // replies. At 32 bytes a record that makes the 13440 bytes.
    std::string pgn;
    MoveList white;
    genMoves(&StartPosition, &white);
    for (int i = 0; i < white.moveCount; ++i) {
        // makemove changes the position it is given, so each first move starts from a fresh copy.
        Position afterWhite = StartPosition;
        makemove(&afterWhite, white.moves[i].move);
        MoveList black;
        genMoves(&afterWhite, &black);
        for (int j = 0; j < black.moveCount; ++j) {
            // A move is put into SAN from the position before it is played, so White's uses the
            // start position and Black's the one after White's move.
            char w[16], b[16];
            moveToSAN(&StartPosition, white.moves[i].move, w);
            moveToSAN(&afterWhite, black.moves[j].move, b);
            // Wins and draws alternate: i = 0, j = 0 is drawn and i = 0, j = 1 is won by White.
            pgn += game((i + j) % 2 ? "1-0" : "1/2-1/2", std::string("1. ") + w + " " + b);
        }
    }
    return pgn;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory order is not fixed, and the expected lists are written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest makes a new fixture for each test, so every test starts with its own folder holding
// just the games and a small old book.
class MakeBookCli : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir_ / "games.pgn", firstMovesCollection());
        // The bytes are kept so that tests can show the old book unchanged. With two records it
        // cannot be mistaken for the 420 of a finished build.
        oldBook_ = encodeRecords({{1, 1, 1, 0}, {2, 2, 0, 2}});
        writeFile(dir_ / "my.book", oldBook_);
    }
    std::vector<std::string> args() const { return {dir_ / "my.book", "30", "1", "0", dir_ / "games.pgn"}; }
    TempDir dir_;
    std::string oldBook_;
};

TEST_F(MakeBookCli, BuildsTheBookAndExitsWithZero) {
    const Outcome run = runMakeBook(args());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.out, "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + dir_ / "my.book" +
                           "\nFinished writing\n\nBook Statistics\n"
                           "Number of Positions Read      = 420\n"
                           "Number of Positions Discarded = 0\n"
                           "Number of Positions in Book   = 420\n");
    // Standard error is a pipe here, so no progress line may appear.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readBook(dir_ / "my.book").size(), 420u);
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"games.pgn", "my.book"}));

    const Outcome bad = runMakeBook({"x.book", "30"});
    EXPECT_EQ(bad.out, "Not enough parameters\n");
    EXPECT_TRUE(WIFEXITED(bad.status) && WEXITSTATUS(bad.status) == 1) << "a build that did not run failed";
}

TEST_F(MakeBookCli, FileSizeLimitIsAWriteErrorThatLeavesNothingBehind) {
    // The limit strikes in the middle of the first write; its signal would
    // kill the builder with the temporary file still on disk.
    Options options;
    // Far below the 13440 bytes of the book. The PGN is only read and the output goes to pipes, so
    // the book's own file is what meets the limit.
    options.fileLimit = 4096;
    const Outcome run = runMakeBook(args(), options);
    // The runner set the signal to its default action, which kills. A normal exit therefore shows
    // that the program dealt with the signal itself.
    ASSERT_TRUE(WIFEXITED(run.status)) << "killed by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + dir_ / "my.book" +
                           "\nError: could not write " + dir_ / "my.book" + "\n");
    EXPECT_EQ(readFile(dir_ / "my.book"), oldBook_);
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"games.pgn", "my.book"}));
}

// Without a single game to build from, the old book stays, one line says so
// and the exit status is a failure.
TEST_F(MakeBookCli, NoGamesReadKeepsTheOldBook) {
    writeFile(dir_ / "empty.pgn", "");
    writeFile(dir_ / "tagless.pgn", "1. e4 e5 1-0\n");  // no result tag: no game starts
    struct Case {
        std::vector<std::string> pgns;
        std::string out;
    };
    const std::string missing = dir_ / "missing.pgn", empty = dir_ / "empty.pgn", tagless = dir_ / "tagless.pgn";
    const std::string refused = "Error: no games read, " + dir_ / "my.book" + " not written\n";
    // A file that cannot be opened does not stop the ones after it. With no game read the run ends
    // before any "Writing to" line, unlike a run whose filters reject everything.
    const Case cases[] = {
        {{missing}, "\nReading " + missing + "\nError: could not open " + missing + "\n" + refused},
        {{empty}, "\nReading " + empty + "\n" + refused},
        {{missing, empty, tagless},
         "\nReading " + missing + "\nError: could not open " + missing + "\n\nReading " + empty + "\n\nReading " +
             tagless + "\n" + refused},
    };
    for (const Case& c : cases) {
        std::vector<std::string> a = {dir_ / "my.book", "30", "1", "0"};
        a.insert(a.end(), c.pgns.begin(), c.pgns.end());
        const Outcome run = runMakeBook(a);
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << c.out;
        EXPECT_EQ(readFile(dir_ / "my.book"), oldBook_) << c.out;
    }
}

// Filter values that are no filter, and filters that keep no position: the
// old book stays byte for byte, one line says why, the exit status is a
// failure and nothing is left beside the book.
TEST_F(MakeBookCli, BadOrEmptyingFiltersKeepTheOldBook) {
    const std::string book = dir_ / "my.book";
    const std::string emptied = "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + book +
                                "\nError: no position passed the filters, " + book + " not written\n";
    struct Case {
        std::string plys, games, razor, out;
    };
    // 18446744073709551615 is 2^64 - 1, the value -1 wraps to, and is refused as a parameter.
    // 999999999999 is accepted but keeps nothing. So does 1000, since no position here occurs in
    // more than 20 games.
    const Case cases[] = {
        {"20", "1", "150", "Bad razor parameter\n"},
        {"20", "1", "nan", "Bad razor parameter\n"},
        {"20", "1", "-1", "Bad razor parameter\n"},
        {"20", "-7", "0", "Bad ply parameter\n"},
        {"20", "18446744073709551615", "0", "Bad ply parameter\n"},
        {"-20", "1", "0", "Bad ply parameter\n"},
        {"20", "999999999999", "0", emptied},
        {"30", "1000", "0", emptied},
    };
    for (const Case& c : cases) {
        // Adds the three parameters to any failure message from this round of the loop.
        SCOPED_TRACE(c.plys + " " + c.games + " " + c.razor);
        const Outcome run = runMakeBook({book, c.plys, c.games, c.razor, dir_ / "games.pgn"});
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
        EXPECT_EQ(readFile(book), oldBook_);
        EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"games.pgn", "my.book"}));
    }
}

// A build killed while it wrote leaves NAME.<pid>.<n>.tmp; the next build of
// the same book removes those whose process is gone, and nothing else.
TEST_F(MakeBookCli, NextBuildRemovesTemporariesOfDeadBuilds) {
    // A process that is surely gone: a child that has exited and been reaped.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is reaped an exited child remains as a zombie, and its pid would still count as
    // existing.
    waitpid(child, nullptr, 0);
    // The test process outlives the build it starts, so its own pid stands for a build still
    // running.
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());
    const std::vector<std::string> gone = {"my.book." + dead + ".0.tmp", "my.book." + dead + ".7.tmp"};
    const std::vector<std::string> kept = {
        "my.book." + alive + ".0.tmp",    // a build still running
        "other.book." + dead + ".0.tmp",  // another book's
        "my.book." + dead + ".x.tmp",     // not a name a build makes
        "my.book." + dead + ".tmp",      "my.book.notes",
    };
    for (const std::string& name : gone) writeFile(dir_ / name, std::string(1000, 'x'));
    for (const std::string& name : kept) writeFile(dir_ / name, "keep");
    // A folder whose name fits the pattern of a temporary file. It is expected to survive the
    // cleanup.
    fs::create_directory(dir_ / ("my.book." + dead + ".1.tmp"));

    const Outcome run = runMakeBook(args());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(readBook(dir_ / "my.book").size(), 420u);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"games.pgn", "my.book", "my.book." + dead + ".1.tmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir_.path()), expected);
}

// Names the file system refuses only when the finished book takes them.
TEST_F(MakeBookCli, NameRefusedAtTheRenameCannotBeOpenedForWriting) {
    // 300 characters is more than the 255 bytes the usual Linux file systems allow in a name.
    const std::string names[] = {"", dir_ / std::string(300, 'b')};
    for (const std::string& name : names) {
        const Outcome run = runMakeBook({name, "30", "1", "0", dir_ / "games.pgn"});
        EXPECT_EQ(run.out, "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + name + "\nError: could not open " +
                               name + " for writing\n");
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
        EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"games.pgn", "my.book"})) << name.size();
    }
}

// A writable book whose folder takes no new file: it could be written in
// place, but a failed build would then leave it half written. /proc/self
// refuses new files even to root; a locked folder does so for other users.
TEST_F(MakeBookCli, WritableBookInAFolderWithoutRoomForATemporaryFileIsLeftAlone) {
    std::vector<std::string> books = {"/proc/self/comm"};
    const std::string folder = dir_ / "locked";
    fs::create_directory(folder);
    writeFile(folder + "/my.book", oldBook_);
    // Without write permission on the folder no entry can be added or removed, while the book
    // inside it stays writable.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write there regardless of the mode, so this case is used only where the permission
    // takes effect.
    if (access(folder.c_str(), W_OK) != 0) books.push_back(folder + "/my.book");
    for (const std::string& book : books) {
        const std::string before = readFile(book);
        const Outcome run = runMakeBook({book, "30", "1", "0", dir_ / "games.pgn"});
        // The comparison stops at the bracket, leaving out the reason that follows it.
        const std::string head = "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + book + "\nError: " + book +
                                 " not replaced: no temporary file can be made in its folder (";
        EXPECT_EQ(run.out.substr(0, head.size()), head) << run.out;
        // Four line ends lie in the part compared above and one closes the error line, so nothing
        // may follow it.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
        // /proc/self means the process that looks, so reading it here shows the test's own entry
        // and says nothing about the builder's.
        if (book != "/proc/self/comm") {
            EXPECT_EQ(readFile(book), before);
        }
    }
    // Write permission is given back so that an ordinary user can delete the book inside along
    // with the folder.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(MakeBookCli, SigkillDuringTheWriteLeavesTheOldOrTheNewBook) {
    // An undisturbed build with the same parameters under another name supplies the bytes a
    // finished book must have.
    const Outcome complete = runMakeBook({dir_ / "new.book", "30", "1", "0", dir_ / "games.pgn"});
    ASSERT_EQ(readBook(dir_ / "new.book").size(), 420u);
    Options options;
    options.watch = [](const std::string& out, pid_t pid) {
        // How far the build has got when the signal lands varies from run to run. The check below
        // therefore accepts either complete book, but no mixture or shortened one.
        if (out.find("Writing to") != std::string::npos) kill(pid, SIGKILL);
    };
    runMakeBook(args(), options);
    const std::string now = readFile(dir_ / "my.book");
    EXPECT_TRUE(now == oldBook_ || now == readFile(dir_ / "new.book"));
}

TEST_F(MakeBookCli, FailedWriteReportsAndKeepsTheOldBook) {
    // The same limit with its signal ignored: the write fails with an error.
    Options options;
    options.fileLimit = 4096;
    // With the signal ignored the write call itself returns an error instead. The output and the
    // files left must be the same as when the signal is delivered.
    options.ignoreFileLimitSignal = true;
    const Outcome run = runMakeBook(args(), options);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + dir_ / "my.book" +
                           "\nError: could not write " + dir_ / "my.book" + "\n");
    EXPECT_EQ(readFile(dir_ / "my.book"), oldBook_);
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"games.pgn", "my.book"}));
}

TEST_F(MakeBookCli, UnwritableFolderGivesAnErrorLineAndNoBook) {
    const std::string folder = dir_ / "locked";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(folder.c_str(), W_OK) == 0) {
        // GTEST_SKIP leaves the test at once, so the mode has to be restored before it.
        fs::permissions(folder, fs::perms::owner_all);
        GTEST_SKIP() << "permissions do not bind this user";
    }
    const Outcome run = runMakeBook({folder + "/x.book", "30", "1", "0", dir_ / "games.pgn"});
    fs::permissions(folder, fs::perms::owner_all);
    // No book exists in this folder yet, so the message is the plain "could not open" one and not
    // the refusal to replace an existing book.
    EXPECT_EQ(run.out, "\nReading " + dir_ / "games.pgn" + "\n\nWriting to " + folder +
                           "/x.book\nError: could not open " + folder + "/x.book for writing\n");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(MakeBookCli, ProgressGoesToATerminalOnly) {
    std::string pgn;
    // All the games share two positions, after 1. e4 and after 1... e5, so the report counts 2.
    // With 1200 games the progress line must show both the step at 1000 and the final count.
    for (int i = 0; i < 1200; ++i) pgn += game("1-0", "1. e4 e5");
    const std::string name = dir_ / "many.pgn";
    writeFile(name, pgn);
    const std::string report = "\nReading " + name + "\n\nWriting to " + dir_ / "my.book" +
                               "\nFinished writing\n\nBook Statistics\n"
                               "Number of Positions Read      = 2\n"
                               "Number of Positions Discarded = 0\n"
                               "Number of Positions in Book   = 2\n";
    Options options;
    options.stderrOnTerminal = true;
    const Outcome tty = runMakeBook({dir_ / "my.book", "30", "1", "0", name}, options);
    EXPECT_EQ(tty.out, report);
    EXPECT_NE(tty.err.find(name + ": 1000 games"), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find(name + ": 1200 games"), std::string::npos) << tty.err;

    // The same build with standard error on a pipe: the report is unchanged and the progress line
    // is gone.
    const Outcome piped = runMakeBook({dir_ / "my.book", "30", "1", "0", name});
    EXPECT_EQ(piped.out, report);
    EXPECT_EQ(piped.err, "");
}

}  // namespace
