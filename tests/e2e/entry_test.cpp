// The program entry through the real binary: help, option errors, the log.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_process.h"

namespace {

std::string tempDir() {
    char tmpl[] = "/tmp/quelm_e2e_XXXXXX";
    return mkdtemp(tmpl);
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* const kHelp =
    "\nBook-Making Options\n-------------------\n"
    "Plim makebook <name> <plys> <games> <razor %> <pgnFile1> <pgnFile2> ... <pgnFileN>\n"
    "     <name>      - name/location of the book file\n"
    "     <plys>      - how many plys to use in the book\n"
    "     <games>     - add only positions with atleast <games> games\n"
    "     <razor %>   - positions that score below razor% will get pruned\n"
    "     <pgnFileX>  - the locations of the pgn files to use\n\n"
    "Example: Plim makebook grand.book 30 10 40 GM2001.pgn Tarn.pgn Massive.pgn\n"
    "Example: Plim makebook \"plim books/grand.book\" 60 20 35.5 pgns/Massive.pgn\n\n"
    "Regular Options\n---------------\n";

TEST(Entry, HelpWordsPrintTheHelpAndExit) {
    for (const char* word : {"--h", "--help", "-h", "-help", "/h", "/help", "h", "help"}) {
        EngineProcess e({word});
        std::string out = e.readAll();
        ASSERT_TRUE(e.waitExit());
        EXPECT_EQ(WEXITSTATUS(e.exitStatus()), 0);
        EXPECT_EQ(out.rfind(kHelp, 0), 0u) << word;
        EXPECT_NE(out.find("-qegbb <Scorpio bitbase path>\n-qcache <Scorpio cache size>\n"), std::string::npos);
        // The Gaviota options follow the last line of the original text.
        const std::string tail =
            "-qcache <Scorpio cache size>\n-gtbpath <Gaviota tablebase paths>\n"
            "-gtbcache <Gaviota cache size in megabytes>\n"
            "-threads <number of search threads>\n";
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

TEST(Entry, OptionErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    };
    const Case cases[] = {
        {{"-hash"}, "Error (missing argument): -hash\n"},
        {{"-hash", "abc"}, "Error (bad argument): -hash\nError (misplaced command-line option): abc\n"},
        {{"-hash", "0"}, "Error (bad argument): -hash\nError (misplaced command-line option): 0\n"},
        {{"-icstalk", "Kibitz"}, "Error (bad argument): -icstalk\nError (misplaced command-line option): Kibitz\n"},
        {{"-x"}, "Error (unknown switch): -x\n"},
        {{"-l", "-help"}, "Error (unknown switch): -help\n"},
        {{"-lousy", "help"}, "Error (misplaced command-line option): help\n"},
        {{"-qcache", "-hash", "8"}, "Error (bad argument): -qcache\n"},
        {{"-qcache", "4096"}, "Error (bad argument): -qcache\nError (misplaced command-line option): 4096\n"},
        {{"/book", "my.book", "-icstalk", "whisper"}, ""},
        // A quote would break the bookfile feature line.
        {{"-book", "a\"b.book"}, "Error (bad argument): -book\nError (misplaced command-line option): a\"b.book\n"},
        {{"foo", "-x"}, ""},  // a first word without - or / ignores the rest
    };
    std::string dir = tempDir();
    for (const Case& c : cases) {
        std::string out = runEngine(c.args, "quit\n", dir);
        EXPECT_EQ(out, c.expect + "\n") << c.args[0];
    }
}

TEST(Entry, NoBannerUnderAPipe) {
    std::string out = runEngine({}, "quit\n");
    EXPECT_EQ(out, "\n");
}

TEST(Entry, LogFileNameHeaderFooterAndDetectedLine) {
    std::string dir = tempDir();
    runEngine({"-hash", "16", "-l"}, "quit\n", dir);
    auto files = filesIn(dir);
    ASSERT_EQ(files.size(), 1u);
    const std::string& name = files[0];
    // DDMMYY_HHMMSS_log.html with the month counted from 0.
    ASSERT_EQ(name.size(), 22u) << name;
    EXPECT_EQ(name.substr(6, 1), "_");
    EXPECT_EQ(name.substr(13), "_log.html");
    int month = std::stoi(name.substr(2, 2));
    EXPECT_GE(month, 0);
    EXPECT_LE(month, 11);
    std::string log = readFile(dir + "/" + name);
    const std::string header =
        "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"><title>Quelm Apr 25 "
        "2011 Logfile</title></head><body><font face=\"courier\">";
    EXPECT_EQ(log.rfind(header, 0), 0u);
    EXPECT_NE(log.find("<font color=\"blue\">Detected&nbsp;no&nbsp;Nalimov&nbsp;EGTBs<br></font>"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 16), "</body>\n</html>\n");
}

TEST(Entry, LogsOfTheSameSecondDoNotCollide) {
    std::string dir = tempDir();
    {
        EngineProcess a({"-l"}, dir);
        EngineProcess b({"-l"}, dir);
        a.send("quit\n");
        b.send("quit\n");
    }
    EXPECT_EQ(filesIn(dir).size(), 2u);
}

}  // namespace
