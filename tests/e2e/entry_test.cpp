// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry through the real binary: help, option errors, the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_process.h"
#include "temp_dir.h"

namespace {

// Lists the names in readdir's order, which is unspecified, so callers should rely on the count or
// on a single entry. Names starting with a dot are skipped, which drops "." and ".." as well as
// hidden files. A folder that cannot be opened gives an empty list, the same as an empty one.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Copies the whole file byte for byte through its stream buffer. A file that cannot be opened
// gives an empty string instead of an error, so it shows up only in the caller's checks on the
// text.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The start of the help text, compared as a prefix. The option list that follows is checked
// separately, by a fragment from its middle and by its exact tail.
const char* const kHelp =
    "\nBook-Making Options\n-------------------\n"
    "quelm makebook <name> <plys> <games> <razor %> <pgnFile1> <pgnFile2> ... <pgnFileN>\n"
    "     <name>      - name/location of the book file\n"
    "     <plys>      - how many plys to use in the book\n"
    "     <games>     - add only positions with atleast <games> games\n"
    "     <razor %>   - positions that score below razor% will get pruned\n"
    "     <pgnFileX>  - the locations of the pgn files to use\n\n"
    "Example: quelm makebook grand.book 30 10 40 GM2001.pgn Tarn.pgn Massive.pgn\n"
    "Example: quelm makebook \"quelm books/grand.book\" 60 20 35.5 pgns/Massive.pgn\n\n"
    "Regular Options\n---------------\n";

TEST(Entry, HelpWordsPrintTheHelpAndExit) {
    for (const char* word : {"--h", "--help", "-h", "-help", "/h", "/help", "h", "help"}) {
        EngineProcess e({word});
        std::string out = e.readAll();
        // The exit status means something only once the process has ended, so a failed wait stops
        // the test here.
        ASSERT_TRUE(e.waitExit());
        EXPECT_EQ(WEXITSTATUS(e.exitStatus()), 0);
        EXPECT_EQ(out.rfind(kHelp, 0), 0u) << word;
        EXPECT_NE(out.find("-qegbb <Scorpio bitbase path>\n-qcache <Scorpio cache size>\n"), std::string::npos);
        // The Gaviota, Syzygy, thread and MultiPV options and the analysis mode follow the last line of the original
        // text.
        const std::string tail =
            "-qcache <Scorpio cache size>\n-gtbpath <Gaviota tablebase paths>\n"
            "-gtbcache <Gaviota cache size in megabytes>\n"
            "-syzygypath <Syzygy tablebase paths>\n"
            "-threads <number of search threads>\n"
            "-multipv <number of principal variations, 1 to 256>\n"
            "-elo <rating>\n"
            "     Play at this strength (UCI_LimitStrength with UCI_Elo), clamped to 1000 .. 2000.\n"
            "quelm analyse <in.epd> <out.epd> depth <plies>|movetime <ms> [multipv <count>] [options]\n"
            "     Analyse every position of in.epd; write it to out.epd with bm, ce, acd, pv.\n";
        // Comparing the end of the output means that an option line added after the analyse text
        // must be added to tail as well. The output has to be at least as long as tail, or the
        // unsigned subtraction wraps and substr throws.
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

TEST(Entry, VersionWordsPrintTheVersionAndExit) {
    for (const char* word : {"--version", "-v"}) {
        EngineProcess e({word});
        const std::string out = e.readAll();
        ASSERT_TRUE(e.waitExit());
        EXPECT_EQ(WEXITSTATUS(e.exitStatus()), 0) << word;
        EXPECT_EQ(out, "Quelm 1.0\n") << word;
    }
    // Only by itself, like the help: later on it is an unknown switch.
    EXPECT_EQ(runEngine({"-hash", "16", "-v"}, "quit\n"), "Error (unknown switch): -v\n\n");
}

// The book beside the executable (the build's binary keeps a copy there),
// used when the working directory has none and no -book is given.
TEST(Entry, FindsTheShippedBookFromAnyFolder) {
    TempDir temp("quelm_e2e");
    const std::string& dir = temp.path();
    const std::string binary = QUELM_BUILT_BINARY;
    // Cuts the binary's path at its last slash: "/b/quelm" gives "/b/default.book". The path
    // therefore has to contain a slash.
    const std::string shipped = binary.substr(0, binary.rfind('/')) + "/default.book";
    struct Case {
        std::vector<std::string> args;
        bool ownBook;  // a default.book in the working directory
        std::string bookFile;
        bool bookMoves;
    };
    // The feature line must name the book in use even when that file does not exist: "none.book"
    // is reported as given and yields no moves, with no fall back to the shipped book.
    const Case cases[] = {
        {{}, false, shipped, true},
        {{"-hash", "16"}, false, shipped, true},
        {{}, true, "default.book", false},                    // the working directory's book wins
        {{"-book", "none.book"}, false, "none.book", false},  // as does a named one
        {{"-book", "default.book"}, false, "default.book", false},
    };
    for (const Case& c : cases) {
        const std::string own = dir + "/default.book";
        if (c.ownBook) std::ofstream(own).close();  // an empty book: no moves
        EngineProcess e(c.args, dir, QUELM_BUILT_BINARY);
        e.send("protover 2\nbk\nquit\n");
        // All commands are written before the input is closed, and the output is then read to its
        // end, so both the feature list and the answer to bk are in out.
        e.closeInput();
        const std::string out = e.readAll();
        // Takes away this case's book so that the next case starts without one. Where none was
        // created, the call fails and its result is ignored.
        std::remove(own.c_str());
        EXPECT_NE(out.find("feature option=\"bookfile -path " + c.bookFile + "\"\n"), std::string::npos)
            << c.args.size() << ": " << out;
        // The start position's book moves, such as " e4(47%) d4(37%) ...".
        EXPECT_EQ(out.find(" e4(") != std::string::npos, c.bookMoves) << out;
    }
}

TEST(Entry, OptionErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    };
    // A refused value is not consumed but read again as an option of its own. So "-hash abc" gives
    // two errors, while "-qcache -hash 8" gives one, because "-hash 8" is then valid by itself.
    // The help words count only in first place: after "-l", "-help" is an unknown switch.
    const Case cases[] = {
        {{"-hash"}, "Error (missing argument): -hash\n"},
        {{"-hash", "abc"}, "Error (bad argument): -hash\nError (misplaced command-line option): abc\n"},
        {{"-hash", "0"}, "Error (bad argument): -hash\nError (misplaced command-line option): 0\n"},
        {{"-icstalk", "Kibitz"}, "Error (bad argument): -icstalk\nError (misplaced command-line option): Kibitz\n"},
        {{"-x"}, "Error (unknown switch): -x\n"},
        {{"-l", "-help"}, "Error (unknown switch): -help\n"},
        {{"-lousy", "help"}, "Error (misplaced command-line option): help\n"},
        {{"-qcache", "-hash", "8"}, "Error (bad argument): -qcache\n"},
        {{"-elo", "-hash", "8"}, "Error (bad argument): -elo\n"},
        {{"-qcache", "4096"}, "Error (bad argument): -qcache\nError (misplaced command-line option): 4096\n"},
        {{"/book", "my.book", "-icstalk", "whisper"}, ""},
        // A quote would break the bookfile feature line.
        {{"-book", "a\"b.book"}, "Error (bad argument): -book\nError (misplaced command-line option): a\"b.book\n"},
        {{"foo", "-x"}, ""},  // a first word without - or / ignores the rest
    };
    TempDir temp("quelm_e2e");
    const std::string& dir = temp.path();
    for (const Case& c : cases) {
        std::string out = runEngine(c.args, "quit\n", dir);
        // The added newline is the empty line the engine prints even without errors, so a case
        // expecting "" must print exactly "\n".
        EXPECT_EQ(out, c.expect + "\n") << c.args[0];
    }
}

TEST(Entry, NoBannerUnderAPipe) {
    std::string out = runEngine({}, "quit\n");
    EXPECT_EQ(out, "\n");
}

TEST(Entry, LogFileNameHeaderFooterAndDetectedLine) {
    TempDir temp("quelm_e2e");
    const std::string& dir = temp.path();
    // Taken before the engine starts, so that together with a second reading after it has ended it
    // brackets the moment the log was named.
    const time_t before = std::time(nullptr);
    runEngine({"-hash", "16", "-l"}, "quit\n", dir);
    auto files = filesIn(dir);
    // The folder starts out empty, so the only file in it must be the log. The check is fatal
    // because files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    const std::string& name = files[0];
    // MMDDYY_HHMMSS_log.html with the month counted from 1, taken from the
    // local time around the start (a change of day in between is allowed).
    ASSERT_EQ(name.size(), 22u) << name;
    EXPECT_EQ(name.substr(6, 1), "_");
    // Six date digits, an underscore and six time digits fill positions 0 to 12, so the suffix
    // starts at 13, and its 9 characters make up the length of 22.
    EXPECT_EQ(name.substr(13), "_log.html");
    char expected[2][16];
    // Entry 0 is the date before the run and entry 1 the date after it. A run across midnight
    // matches one or the other.
    for (int i = 0; i < 2; ++i) {
        const time_t t = i == 0 ? before : std::time(nullptr);
        struct tm lt;
        localtime_r(&t, &lt);
        std::strftime(expected[i], sizeof expected[i], "%m%d%y", &lt);
    }
    EXPECT_TRUE(name.substr(0, 6) == expected[0] || name.substr(0, 6) == expected[1]) << name;
    std::string log = readFile(dir + "/" + name);
    const std::string header =
        "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"><title>Quelm 1.0 "
        "Logfile</title></head><body><font face=\"courier\">";
    EXPECT_EQ(log.rfind(header, 0), 0u);
    EXPECT_NE(log.find("<font color=\"blue\">Detected&nbsp;no&nbsp;Nalimov&nbsp;EGTBs<br></font>"), std::string::npos);
    // The closing tags with their two newlines are exactly 16 characters. Finding them at the very
    // end shows that the footer was written on quit and nothing followed it.
    EXPECT_EQ(log.substr(log.size() - 16), "</body>\n</html>\n");
}

// File names resolve only to the second, so two engines started back to back would normally want
// the same one. Both are started before either is told to quit, and the inner scope destroys both
// process objects before the files are counted. If the starts fall in different seconds, the test
// still passes but does not exercise the clash.
TEST(Entry, LogsOfTheSameSecondDoNotCollide) {
    TempDir temp("quelm_e2e");
    const std::string& dir = temp.path();
    {
        EngineProcess a({"-l"}, dir);
        EngineProcess b({"-l"}, dir);
        a.send("quit\n");
        b.send("quit\n");
    }
    EXPECT_EQ(filesIn(dir).size(), 2u);
}

}  // namespace
