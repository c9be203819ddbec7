// SPDX-License-Identifier: GPL-3.0-or-later
// The xboard dialogue through the real binary: handshake, moves, results,
// errors, time controls (read back from the log), the board editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine_process.h"

namespace {

// A directory of the run's own: no book, no earlier log. Removed with its
// files.
class RunDirectory {
public:
    RunDirectory() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quelm_protocol_XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~RunDirectory() {
        for (const std::string& name : files()) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

private:
    std::string path_;
};

// The engine's whole answer to the input, without its opening empty line.
std::string dialogue(const std::string& input) {
    RunDirectory dir;
    std::string out = runEngine({}, input, dir.path());
    EXPECT_EQ(out.substr(0, 1), "\n");
    return out.substr(1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The log as plain text: colour tags dropped, the format's blanks and
// newlines back to themselves.
std::string plainLog(std::string html) {
    for (const char* tag : {"<font color=\"red\">", "<font color=\"green\">", "<font color=\"blue\">", "</font>"})
        replaceAll(html, tag, "");
    replaceAll(html, "&nbsp;", " ");
    replaceAll(html, "<br>", "\n");
    return html;
}

struct LoggedRun {
    std::string out;  // standard output without its opening empty line
    std::string log;  // the log as plain text
    std::string rawLog;
};

// Runs the engine with -log (and the further arguments) and reads the log
// back.
LoggedRun loggedDialogue(const std::string& input, const std::vector<std::string>& args = {}) {
    RunDirectory dir;
    LoggedRun run;
    std::vector<std::string> all = {"-log"};
    all.insert(all.end(), args.begin(), args.end());
    run.out = runEngine(all, input, dir.path()).substr(1);
    for (const std::string& name : dir.files()) {
        std::ifstream f(dir.path() + "/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        run.rawLog = s.str();
    }
    run.log = plainLog(run.rawLog);
    return run;
}

size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The output without the engine's thinking lines (depth, score, time, nodes,
// variation).
std::string withoutThinking(const std::string& out) {
    const std::regex thinking("-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ .*");
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (!std::regex_match(line, thinking)) kept += line + "\n";
    return kept;
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string featureList(const std::string& book) {
    return "feature done=0\n"
           "feature ping=1\n"
           "feature playother=1\n"
           "feature san=0\n"
           "feature usermove=1\n"
           "feature time=1\n"
           "feature draw=1\n"
           "feature sigint=0\n"
           "feature sigterm=0\n"
           "feature reuse=1\n"
           "feature analyze=1\n"
           "feature myname=\"Quelm 1.0\"\n"
           "feature variants=\"normal\"\n"
           "feature colors=0\n"
           "feature ics=1\n"
           "feature name=1\n"
           "feature pause=0\n"
           "feature option=\"ResetHash -button\"\n"
           "feature option=\"log -check 0\"\n"
           "feature option=\"bookfile -path " +
           book +
           "\"\n"
           "feature option=\"icstalk -combo kibitz /// whisper /// *adaptive /// notalk \"\n"
           "feature smp=1 memory=1 egt=\"syzygy\" variants=\"normal,fischerandom\"\n"
           "feature option=\"MultiPV -spin 1 1 256\"\n"
           "feature exclude=1\n"
           "feature option=\"UCI_LimitStrength -check 0\" option=\"UCI_Elo -spin 1500 1000 2000\" "
           "option=\"Skill Level -spin 20 0 20\"\n"
           "feature done=1\n";
}

const std::string kShuffle = "g1f3\ng8f6\nf3g1\nf6g8\n";

TEST(Protocol, HandshakeAndFeatureList) {
    // "xboard" answers with an empty line first.
    std::string afterXboard = "\n";
    afterXboard += featureList("default.book");
    EXPECT_EQ(dialogue("xboard\nprotover 2\n"), afterXboard);
    EXPECT_EQ(dialogue("option bookfile=my.book\nprotover 2\n"), featureList("my.book"));
    // A quote would end the feature's value early and garble the line.
    EXPECT_EQ(dialogue("option bookfile=my.book\noption bookfile=a\"b.book\nprotover 2\n"),
              "Error (bad argument): option bookfile=a\"b.book\n\n" + featureList("my.book"));
    EXPECT_EQ(dialogue("option bookfile\nprotover 2\n"), featureList(""));
}

TEST(Protocol, RepliesComeInTheOrderOfTheCommands) {
    EXPECT_EQ(dialogue("foo\nping 1\nusermove e2e5\nping 2\nping\nping 3\n"),
              "Error (unknown command): foo\n\npong 1\nIllegal move: e2e5\npong 2\n"
              "Error (incorrect number of parameters): ping\n\npong 3\n");
}

TEST(Protocol, MovesAndGameCommands) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"bare and usermove moves", "force\ne2e4\nusermove e7e5\nusermove e7e5\n", "Illegal move: e7e5\n"},
        {"move followed by other words", "force\ne2e4 and more\nusermove e2e4\n", "Illegal move: e2e4\n"},
        {"algebraic move", "force\nNf3\nusermove g1f3\n", "Illegal move: g1f3\n"},
        {"illegal usermove", "usermove e2e5\n", "Illegal move: e2e5\n"},
        {"usermove without a move", "usermove\n", "Error (incorrect number of parameters): usermove\n\n"},
        {"null move passes the turn", "force\nnull\nusermove e2e4\nusermove null\nusermove e2e4\n",
         "Illegal move: e2e4\n"},
        {"undo and remove at the start", "force\nundo\nremove\ne2e4\nremove\nundo\nusermove e7e5\n",
         "Error (command not legal now): undo\nError (command not legal now): remove\n"
         "Error (command not legal now): remove\nIllegal move: e7e5\n"},
        {"remove takes back two plies", "force\ne2e4\ne7e5\nremove\nusermove e7e5\n", "Illegal move: e7e5\n"},
        {"new starts over", "force\ne2e4\nnew\nforce\nusermove e7e5\n", "Illegal move: e7e5\n"},
        {"unknown command", "foo bar\n", "Error (unknown command): foo bar\n\n"},
        {"blank line is unknown", "  \n", "Error (unknown command):   \n\n"},
        // Mended: the side change drops the en-passant square of the other side.
        {"black after a double step", "force\ne2e4\nd7d5\ne4e5\nf7f5\nblack\nforce\ne7e6\nusermove e5f6\n",
         "Illegal move: e5f6\n"},
        // Mended: the side to move keeps the move when the other king would be in check.
        {"black refused while white is in check",
         "nopost\nsetboard k7/8/8/8/8/8/8/K6r w - - 0 1\nblack\nforce\nusermove a1a2\n",
         "Error (command not legal now): black\n"},
        {"white in the start position changes nothing", "white\nforce\nusermove e7e5\n", "Illegal move: e7e5\n"},
        {"name", "name Fred Bloggs\n", "tellicsnoalias kibitz This is chessengine Quelm 1.0\n"},
        {"missing arguments", "time\notim\nsd\nst\nrating 1\nics\n",
         "Error (incorrect number of parameters): time\n\nError (incorrect number of parameters): otim\n\n"
         "Error (incorrect number of parameters): sd\n\nError (incorrect number of parameters): st\n\n"
         "Error (incorrect number of parameters): rating 1\n\nError (incorrect number of parameters): ics\n\n"},
        {"negative depth and per-move time", "sd -1\nst -5\n",
         "Error (bad argument): sd -1\n\nError (bad argument): st -5\n\n"},
        {"quiet commands",
         ".\nrandom\naccepted x\nrejected y\npost\nnopost\nhard\neasy\ncomputer\ndraw\nresult 1-0\n"
         "rating 2000 1900\nics -\noption icstalk=whisper\noption log=0\noption ResetHash\nhint\n",
         ""},
        {"console passwords", "Yellow\nyellow\nJackets\njackets\n", "Jackets\nJackets\nYellow\nYellow\n"},
        {"quit ends the dialogue", "quit\nping 1\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogue(c.input), c.expected) << c.name;
}

TEST(Protocol, ResultLines) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"fool's mate", "force\nf2f3\ne7e5\ng2g4\nd8h4\n", "0-1 {Black mates}\n"},
        {"white mates with the fifty-move count reached", "setboard k7/8/1K6/8/8/8/8/7R w - - 99 80\nforce\nh1h8\n",
         "1-0 {White mates}\n"},
        {"stalemate", "setboard k7/8/1K6/8/8/8/8/2Q5 w - - 0 1\nforce\nc1c7\n", "1/2-1/2 {Stalemate}\n"},
        {"fifty moves", "setboard 7k/8/8/8/8/8/R7/K7 w - - 99 80\nforce\na2b2\n", "1/2-1/2 {Draw by fifty moves}\n"},
        {"king and knight", "setboard 8/8/8/8/8/8/8/KN5k w - - 0 1\n", "1/2-1/2 {Insufficient material}\n"},
        {"king and two knights", "setboard 8/8/8/8/8/8/8/KNN4k w - - 0 1\n", ""},
        {"two knight shuffles are no repetition yet", "force\n" + kShuffle, ""},
        {"third occurrence", "force\n" + repeat(kShuffle, 2), "1/2-1/2 {Draw by repetition}\n"},
        {"a decided game takes further moves", "force\n" + repeat(kShuffle, 2) + "g1f3\n",
         "1/2-1/2 {Draw by repetition}\n1/2-1/2 {Draw by repetition}\n"},
        {"null move in check", "setboard k7/8/8/8/8/8/8/K6r w - - 0 1\nforce\nnull\n", "Illegal Move: Null\n"},
        // Mended: a position without pieces has no moves and no result.
        {"position without pieces", "setboard\nnull\nusermove e2e4\ne2e4\n",
         "tellusererror Illegal position: No piece placement data\nIllegal Move: Null\nIllegal move: e2e4\n"
         "Error (unknown command): e2e4\n\n"},
        // Mended: the FEN offset lies beyond a line that ends early.
        {"setboard at the end of input", "setboard", "tellusererror Illegal position: No piece placement data\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogue(c.input), c.expected) << c.name;
}

TEST(Protocol, FullGameRecordRefusesMoves) {
    // 2047 moves fill the record; the next one has no room.
    std::string moves = repeat(kShuffle, 512);
    const std::string input = "force\n" + moves + "undo\nf3g1\nf6g8\nping 1\n";
    const std::string out = dialogue(input);
    EXPECT_EQ(countOf(out, "Error (game record full): f6g8\n"), 2u);
    EXPECT_EQ(countOf(out, "Error ("), 2u);
    EXPECT_EQ(out.substr(out.size() - 7), "pong 1\n");
}

TEST(Protocol, OverlongLineIsRefusedWhole) {
    // The tail beyond 2047 characters must not run as a move of its own.
    const std::string head = "name " + std::string(2042, 'x');
    EXPECT_EQ(dialogue("force\n" + head + "e2e4\nusermove e7e5\n"),
              "Error (unknown command): " + head + "\n\nIllegal move: e7e5\n");
    EXPECT_EQ(dialogue("name " + std::string(2042, 'y') + "\n"),
              "tellicsnoalias kibitz This is chessengine Quelm 1.0\n");
}

TEST(Protocol, TimeControlsReachTheTimeManager) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;  // in the log, or "" for no budget at all
        std::string output;
    };
    const Case cases[] = {
        {"level with minutes", "level 40 5 0\ngo\n", "time to use 7142 (from myTime 300000) ms\n", ""},
        {"level with seconds and increment", "level 0 2:30 5\ngo\n", "time to use 7900 (from myTime 150000) ms\n", ""},
        {"time", "time 6000\ngo\n", "time to use 1200 (from myTime 60000) ms\n", ""},
        {"st", "st 5\ngo\n", "time to use 5000 (from myTime 300000) ms\n", ""},
        // Mended: the increment is decimal seconds, as xboard sends 5 s + 0.1 s.
        {"fractional increment", "level 40 0:30 0.5\ngo\n", "time to use 1114 (from myTime 30000) ms\n", ""},
        {"tenth of a second", "level 0 0:05 0.1\ngo\n", "time to use 150 (from myTime 5000) ms\n", ""},
        {"increment with a fraction", "level 0 1 2.5\ngo\n", "time to use 3600 (from myTime 60000) ms\n", ""},
        {"increment without a whole part", "level 0 1 .25\ngo\n", "time to use 1350 (from myTime 60000) ms\n", ""},
        // Mended: negative clocks are no time left, not four billion ms.
        {"negative time", "time -500\ngo\n", "time to use 1000 (from myTime 0) ms\n", ""},
        {"huge time", "time 99999999999999999999999\ngo\n", "time to use 80000000 (from myTime 4000000000) ms\n", ""},
        // Mended: no session length means sudden death, never a zero divisor.
        {"negative session", "level -2 5 0\ngo\n", "time to use 6000 (from myTime 300000) ms\n", ""},
        // Mended: an increment does not buy time before it is credited.
        {"increment beyond the clock", "level 0 0:05 10\ngo\n", "time to use 4500 (from myTime 5000) ms\n", ""},
        {"huge st", "st 99999999999\ngo\n", "time to use 1000000000 (from myTime 300000) ms\n", ""},
        // Mended: fields that are missing leave the old settings.
        {"level without increment", "level 40 1 0\nlevel 40 5\ngo\n", "time to use 1428 (from myTime 60000) ms\n",
         "Error (incorrect number of parameters): level 40 5\n\n"},
        {"level with a bad base", "level 40 x 0\ngo\n", "time to use 6000 (from myTime 300000) ms\n",
         "Error (incorrect number of parameters): level 40 x 0\n\n"},
        {"sd", "sd 5\ngo\n", "", ""},
        {"sd above the deepest search", "sd 500\ngo\nping 1\n", "", "pong 1\n"},
        {"negative sd keeps the time control", "st 3\nsd -2\ngo\n", "time to use 3000 (from myTime 300000) ms\n",
         "Error (bad argument): sd -2\n\n"},
        {"sd 0 is no depth limit", "sd 4\nsd 0\ngo\n", "time to use 6000 (from myTime 300000) ms\n", ""},
        {"force then go", "force\ne2e4\ne7e5\ngo\n", "time to use 6000 (from myTime 300000) ms\n", ""},
    };
    for (const Case& c : cases) {
        const LoggedRun run = loggedDialogue(c.input);
        ASSERT_FALSE(run.rawLog.empty()) << c.name;
        if (c.expected.empty()) {
            EXPECT_EQ(countOf(run.log, "time to use"), 0u) << c.name;
            EXPECT_NE(run.log.find("Timemanager - Error trying to set finite time on sd\n"), std::string::npos)
                << c.name;
        } else {
            EXPECT_EQ(countOf(run.log, "Timemanager - " + c.expected), 1u) << c.name << "\n" << run.log;
            EXPECT_NE(run.log.find("Timemanager - Infinite Time\nTimemanager - " + c.expected +
                                   "Timemanager - set end time to "),
                      std::string::npos)
                << c.name;
            EXPECT_NE(run.log.find("Timemanager - Finite Time\n"), std::string::npos) << c.name;
        }
        // The engine thinks only once, when it is told to go.
        EXPECT_EQ(countOf(run.log, "Timemanager - Infinite Time\n"), 1u) << c.name;
        // Once the engine searches, its thinking and its move come with the
        // answers; the end of input stops the search without a move.
        if (run.out.find("move ") == std::string::npos) {
            EXPECT_EQ(withoutThinking(run.out), c.output) << c.name << "\n" << run.out;
        } else {
            EXPECT_NE(run.out.find(c.output), std::string::npos) << c.name;
        }
    }
}

TEST(Protocol, InputLinesAndMovesAreLogged) {
    const LoggedRun run = loggedDialogue("force\ne2e4\n");
    // The input line keeps its newline inside the message.
    EXPECT_NE(run.rawLog.find("&nbsp;>&nbsp;e2e4\n<br></font>"), std::string::npos);
    // e2e4's move word: to 28, no capture, pawn, from 12, no promotion.
    EXPECT_NE(run.log.find("Played move e4  (1622428)\n"), std::string::npos);
    EXPECT_NE(run.log.find("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"), std::string::npos);
}

// The thread count and the table size that the command line and the
// interface set, read back from the log: counts out of range are clamped,
// table sizes below 64 bytes refused as `hash` refuses them.
TEST(Protocol, ThreadsAndMemoryReachTheEngine) {
    const std::string most = std::to_string(std::min(2 * int(std::thread::hardware_concurrency()), 256));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string logged;  // "" for no such line
        std::string output;
    };
    const Case cases[] = {
        {"cores", {}, "cores 3\n", "Search threads set to 3\n", ""},
        {"cores 0", {}, "cores 0\n", "Search threads set to 1\n", ""},
        {"cores beyond the machine", {}, "cores 99999999999\n", "Search threads set to " + most + "\n", ""},
        {"cores without a count", {}, "cores\n", "", "Error (incorrect number of parameters): cores\n\n"},
        {"-threads", {"-threads", "2"}, "", "Search threads set to 2\n", ""},
        {"-threads clamped", {"-threads", "-4"}, "", "Search threads set to 1\n", ""},
        {"-threads then cores", {"-threads", "2"}, "cores 5\n", "Search threads set to 5\n", ""},
        {"memory", {}, "memory 1\n", "Hash table of 65521 entries\n", ""},
        {"memory 0", {}, "memory 0\n", "", "Error (please allocate atleast 64 bytes): memory 0\n\n"},
        {"memory without a size", {}, "memory\n", "", "Error (incorrect number of parameters): memory\n\n"},
    };
    for (const Case& c : cases) {
        const LoggedRun run = loggedDialogue(c.input, c.args);
        if (c.logged.empty()) {
            EXPECT_EQ(countOf(run.log, "Search threads set to"), 0u) << c.name;
            EXPECT_EQ(countOf(run.log, "Hash table of"), 0u) << c.name;
        } else {
            EXPECT_NE(run.log.find(c.logged), std::string::npos) << c.name << "\n" << run.log;
        }
        EXPECT_EQ(run.out, c.output) << c.name;
    }
    // A search at the count the interface set ends with its move.
    RunDirectory dir;
    EngineProcess engine({}, dir.path());
    engine.send("cores 2\nsd 4\ngo\n");
    EXPECT_TRUE(engine.waitFor("move ", 20000)) << engine.output();
}

TEST(Protocol, AnalysisRestartsAfterEveryMove) {
    const LoggedRun run = loggedDialogue("analyze\ne2e4\nexit\ne7e5\n");
    EXPECT_EQ(countOf(run.log, "Timemanager - Infinite Time\n"), 2u);
    EXPECT_EQ(countOf(run.log, "time to use"), 0u);
}

TEST(Protocol, EditDialogue) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        std::string fen;  // logged after the move that follows the edit
    };
    const Case cases[] = {
        {"usual sequence", "edit\n#\nKe1\nPe2\nc\nKe8\n.\nforce\ne2e3\n", "", "4k3/8/8/8/8/4P3/8/4K3 b - - 0 1"},
        {"changes the current position", "edit\nxb1\nNe4\n.\nforce\ne2e3\n", "",
         "rnbqkbnr/pppppppp/8/8/4N3/4P3/PPPP1PPP/R1BQKBNR b KQkq - 0 1"},
        {"castling from the placement", "edit\n#\nKe1\nRh1\nc\nKe8\n.\nforce\nusermove e1c1\ne1g1\n",
         "Illegal move: e1c1\n", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"unknown line, editing goes on", "edit\n#\nz\nKe1\n\nRa1\nc\nKe8\n.\nforce\ne1d1\n",
         "Error (unknown command): z\n\n", "4k3/8/8/8/8/8/8/R2K4 b - - 1 1"},
        {"bad coordinate", "edit\nPz9\nX\n.\nforce\ne2e4\n", "Error (bad coordinate): Pz9\n\n",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"side to move kept", "force\ne2e4\nedit\n#\nKe1\nPa2\nc\nKe8\n.\nforce\ne8d8\n", "",
         "3k4/8/8/8/8/8/P7/4K3 w - - 1 1"},
        // Mended: the same piece twice stays on its square.
        {"placed twice", "edit\n#\nKe1\nPe4\nPe4\nc\nKe8\n.\nforce\ne4e5\n", "", "4k3/8/8/4P3/8/8/8/4K3 b - - 0 1"},
        // Mended: a king placed and removed again leaves the king square alone.
        {"king removed", "edit\n#\nKe1\nKg1\nxg1\nPa2\nc\nKe8\n.\nforce\ne1d1\n", "", "4k3/8/8/8/8/8/P7/3K4 b - - 1 1"},
        {"piece replaced", "edit\n#\nKe1\nNd4\nRd4\nc\nKe8\n.\nforce\nd4a4\n", "", "4k3/8/8/8/R7/8/8/4K3 b - - 1 1"},
        {"only black kings", "edit\n#\nc\nKe8\n.\nusermove e8e7\n",
         "tellusererror Illegal position: No kings for white\nIllegal move: e8e7\n", ""},
        {"two white kings", "edit\n#\nKe1\nKa1\nc\nKe8\n.\n",
         "tellusererror Illegal position: Too many kings for white\n", ""},
        {"end of input while editing", "edit\n#\nKe1", "tellusererror Illegal position: No kings for black\n", ""},
        {"decided at once", "edit\n#\nKe1\nc\nKe8\n.\n", "1/2-1/2 {Insufficient material}\n", ""},
    };
    for (const Case& c : cases) {
        const LoggedRun run = loggedDialogue(c.input);
        EXPECT_EQ(run.out, c.output) << c.name;
        if (!c.fen.empty()) {
            EXPECT_NE(run.log.find(c.fen + "\n"), std::string::npos) << c.name << "\n" << run.log;
        }
    }
}

TEST(Protocol, ConsoleHelp) {
    const std::string out = dialogue("help\ninfo\nclock\n");
    EXPECT_EQ(out.rfind("\nbench          - runs a benchmark\nclock          - prints the time since the epoch in "
                        "milliseconds\n",
                        0),
              0u);
    EXPECT_NE(out.find("symcolor       - performs a color symmetry transform on the current position\n\n\n"
                       "Program Version: Quelm 1.0\nBuild Date: "),
              std::string::npos);
    EXPECT_NE(out.find("-bit build\n\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), " ms\n");
}

}  // namespace
