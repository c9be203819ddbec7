// SPDX-License-Identifier: GPL-3.0-or-later
// Syzygy tables through Debian's libfathom: the set-up, the scores the search
// takes from them, their answers checked against Debian's fathom command on
// random positions, and the engine converting won endings and holding drawn
// ones with them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "egdb_support.h"
#include "engine_process.h"
#include "temp_dir.h"
#include "movegen/movegen.h"

namespace {

namespace fs = std::filesystem;

// The tables the tests carry (see the README beside them).
std::string tableDir() { return std::string(QUELM_SOURCE_DIR) + "/tests/egdb/syzygy"; }

// Debian's fathom command, or "" when it is not installed.
std::string fathomCommand() {
    for (const char* path : {"/usr/games/fathom", "/usr/bin/fathom"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

bool parseQuietly(const std::string& fen, Position* pos) {
    int ply = 0;
    testing::internal::CaptureStdout();
    const bool ok = parseFEN(fen.c_str(), pos, &ply);
    testing::internal::GetCapturedStdout();
    return ok;
}

class SyzygyTables : public ::testing::Test {
protected:
    void SetUp() override {
        if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support (libfathom-dev not installed)";
        ASSERT_EQ(setSyzygyPath(tableDir()), 4);
    }
    void TearDown() override { setSyzygyPath(""); }
};

TEST_F(SyzygyTables, SetUpCountsTablesAndMen) {
    EXPECT_EQ(syzygyWdlTables(), 17);
    EXPECT_EQ(syzygyDtzTables(), 12);
    struct Case {
        std::string paths;
        int men;
    };
    const Case cases[] = {
        {"no-such-syzygy-dir:" + tableDir(), 4},
        {tableDir() + ";no-such-syzygy-dir;", 4},
        {"no-such-syzygy-dir", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setSyzygyPath(c.paths), c.men) << c.paths;
        EXPECT_EQ(egdb.syzygyMaxMen.load(), c.men) << c.paths;
        EXPECT_EQ(egdb.syzygyPath, c.paths);
    }
    EXPECT_EQ(syzygyWdlTables(), 0);
}

// What the search gets: wins and losses just below the mate range, draws 0,
// and nothing where the tables may not be asked.
TEST_F(SyzygyTables, SearchScoresBelowTheMateRange) {
    struct Case {
        const char* fen;
        int ply;
        bool answered;
        int score;
        const char* why;
    };
    const Case cases[] = {
        {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", 3, true, kSyzygyWinScore - 3, "a queen wins"},
        {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", 5, true, 5 - kSyzygyWinScore, "the lone king loses"},
        {"8/8/4k3/8/r7/8/7R/4K3 w - - 0 1", 7, true, 0, "rook against rook"},
        {"8/8/8/3pP3/8/8/8/K6k w - d6 0 1", 1, true, kSyzygyWinScore - 1, "en passant takes the last pawn"},
        {"8/8/8/8/8/2k5/8/KQ6 w - - 1 1", 3, false, 0, "the fifty-move count has started"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 2, false, 0, "castling rights"},
        {"8/8/8/8/8/2k5/1r6/KQ1R4 w - - 0 1", 2, false, 0, "five men"},
    };
    for (const Case& c : cases) {
        const Position p = fenPosition(c.fen);
        int score = 12345;
        const uint64_t hits = egdb.syzygyHits;
        EXPECT_EQ(probeSyzygyScore(&p, c.ply, &score), c.answered) << c.why;
        EXPECT_EQ(egdb.syzygyHits - hits, c.answered ? 1u : 0u) << c.why;
        EXPECT_EQ(score, c.answered ? c.score : 12345) << c.why;
    }
    // Above every evaluation, below the mate range even at the deepest ply.
    EXPECT_GT(kSyzygyWinScore - MAX_PLY, 31000);
    EXPECT_LE(kSyzygyWinScore, MATE_BOUND);
}

TEST(SyzygyOff, NothingIsProbedWithoutTables) {
    setSyzygyPath("");
    const Position p = fenPosition("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    int score = 1;
    EXPECT_FALSE(probeSyzygyScore(&p, 1, &score));
    EXPECT_EQ(probeSyzygyWdl(&p), -1);
    SyzygyRootMove root;
    EXPECT_FALSE(probeSyzygyRoot(&p, &root));
    EXPECT_EQ(score, 1);
}

// Every table the tests carry, through the format's own checksum.
TEST(SyzygyChecksum, EveryShippedTableIsIntact) {
    int tables = 0;
    for (const auto& entry : fs::directory_iterator(tableDir())) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".rtbw") && !name.ends_with(".rtbz")) continue;
        ++tables;
        EXPECT_EQ(int(checkSyzygyFile(entry.path().string())), int(SyzygyCheck::Intact)) << name;
    }
    EXPECT_EQ(tables, 29);
    EXPECT_EQ(int(checkSyzygyFile(tableDir())), int(SyzygyCheck::Unreadable)) << "a directory";
    EXPECT_EQ(int(checkSyzygyFile(tableDir() + "/no-such.rtbw")), int(SyzygyCheck::Unreadable));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void putBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The ways a table is found damaged: the bytes each makes of an intact one.
struct Damage {
    const char* what;
    std::string (*apply)(const std::string& intact);
};

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(rng());
    return bytes;
}

const Damage kDamages[] = {
    {"its real header and a random body of the same size",
     [](const std::string& t) { return t.substr(0, 16) + randomBytes(t.size() - 16, 29); }},
    {"one byte changed in the middle",
     [](const std::string& t) {
         std::string d = t;
         d[d.size() / 2] = char(d[d.size() / 2] ^ 0x10);
         return d;
     }},
    {"its checksum changed", [](const std::string& t) { return t.substr(0, t.size() - 1) + char(t.back() ^ 1); }},
    {"the header alone", [](const std::string& t) { return t.substr(0, 16); }},
    {"cut short", [](const std::string& t) { return t.substr(0, t.size() - 64); }},
    {"random bytes", [](const std::string& t) { return randomBytes(t.size(), 3); }},
};

// A copy of the tables with KPvK.rtbw damaged.
void damagedCopy(const TempDir& dir, const Damage& damage) {
    for (const auto& entry : fs::directory_iterator(tableDir()))
        if (entry.path().extension() == ".rtbw" || entry.path().extension() == ".rtbz")
            fs::copy_file(entry.path(), dir / entry.path().filename().string(), fs::copy_options::overwrite_existing);
    putBytes(dir / "KPvK.rtbw", damage.apply(fileBytes(tableDir() + "/KPvK.rtbw")));
}

// A damaged table is found before the library reads it and left out; the
// other tables still answer.
TEST(SyzygyDamage, ADamagedTableIsLeftOutAndTheOthersServe) {
    if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support (libfathom-dev not installed)";
    const Position kpk = fenPosition("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1");
    const Position kqk = fenPosition("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    ASSERT_EQ(setSyzygyPath(tableDir()), 4);
    const int kpkValue = probeSyzygyWdl(&kpk);
    ASSERT_EQ(kpkValue, SYZYGY_DRAW);
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        TempDir dir("quelm_syzygy");
        damagedCopy(dir, damage);
        EXPECT_EQ(int(checkSyzygyFile(dir / "KPvK.rtbw")), int(SyzygyCheck::Damaged));
        EXPECT_EQ(setSyzygyPath(dir.path()), 4);
        EXPECT_EQ(damagedSyzygyTables(), std::vector<std::string>{dir / "KPvK.rtbw"});
        EXPECT_EQ(syzygyWdlTables(), 16);
        EXPECT_EQ(syzygyDtzTables(), 11) << "the ending's distance-to-zero table goes with it";
        EXPECT_EQ(probeSyzygyWdl(&kpk), -1);
        SyzygyRootMove root;
        EXPECT_FALSE(probeSyzygyRoot(&kpk, &root));
        EXPECT_EQ(probeSyzygyWdl(&kqk), SYZYGY_WIN);
        EXPECT_TRUE(probeSyzygyRoot(&kqk, &root));
        // The intact tables of another directory later in the list take its place.
        EXPECT_EQ(setSyzygyPath(dir.path() + ":" + tableDir()), 4);
        EXPECT_EQ(probeSyzygyWdl(&kpk), kpkValue);
        setSyzygyPath("");
    }
    EXPECT_TRUE(damagedSyzygyTables().empty());
}

// The folders of links live as long as their set-up: the next set-up, the
// end of the process, or, for an engine that was killed, the next engine
// that needs one removes them.
TEST(SyzygyDamage, FoldersOfLinksDoNotOutliveTheirEngine) {
    if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support (libfathom-dev not installed)";
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const fs::path temp = fs::temp_directory_path();
    const fs::path dead = temp / ("quelm-syzygy-" + std::to_string(child) + "-test01");
    const fs::path alive = temp / ("quelm-syzygy-" + std::to_string(getppid()) + "-test01");
    for (const fs::path& folder : {dead, alive}) {
        fs::create_directories(folder / "0");
        fs::create_symlink(tableDir() + "/KQvK.rtbw", folder / "0" / "KQvK.rtbw");
    }
    auto linkFolders = [&temp] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(temp))
            n += entry.path().filename().string().starts_with("quelm-syzygy-" + std::to_string(getpid()) + "-");
        return n;
    };
    TempDir dir("quelm_syzygy");
    damagedCopy(dir, kDamages[0]);
    ASSERT_EQ(setSyzygyPath(dir.path()), 4);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive / "0" / "KQvK.rtbw")) << "a running engine's folder stays";
    EXPECT_EQ(linkFolders(), 1);
    ASSERT_EQ(setSyzygyPath(dir.path()), 4);
    EXPECT_EQ(linkFolders(), 1) << "the last set-up's folder went";
    ASSERT_EQ(setSyzygyPath(tableDir()), 4);
    EXPECT_EQ(linkFolders(), 0);
    EXPECT_TRUE(fs::exists(tableDir() + "/KQvK.rtbw")) << "the links went, not what they named";
    fs::remove_all(alive);
    setSyzygyPath("");
}

// The engine with a damaged table plays on, says so once in its log however
// often the tables are set up, and the probing library prints nothing.
TEST(SyzygyDamage, TheEnginePlaysOnAndLogsTheDamageOnce) {
    if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support (libfathom-dev not installed)";
    // A damaged body crashed the library at its first probe; a table it could
    // not map made its next set-up print "munmap: Invalid argument".
    for (const Damage& damage : {kDamages[0], kDamages[5]}) {
        SCOPED_TRACE(damage.what);
        TempDir dir("quelm_syzygy");
        damagedCopy(dir, damage);
        TempDir run("quelm_syzygy_run");
        // The library writes its complaints to standard error, which the test's
        // engine process does not show: a shell keeps it in a file.
        const std::string input = run / "input";
        putBytes(
            input,
            "xboard\nprotover 2\negtpath syzygy " + dir.path() + "\negtpath syzygy " + tableDir() +
                "\negtpath syzygy " + dir.path() +
                "\nnew\nforce\nsetboard 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1\n"
                "sd 4\ngo\nping 1\nnew\nforce\nsetboard 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\ngo\nping 2\negtpath syzygy " +
                tableDir() + "\n");
        const std::string command = "cd " + run.path() + " && (cat input; sleep 3; echo quit) | " + QUELM_BINARY +
                                    " -log -syzygypath " + dir.path() + " > out 2> err";
        ASSERT_EQ(std::system(command.c_str()), 0) << fileBytes(run / "out");
        const std::string out = fileBytes(run / "out");
        EXPECT_NE(out.find("\nmove "), std::string::npos) << out;
        EXPECT_NE(out.find("pong 1"), std::string::npos) << out;
        EXPECT_EQ(fileBytes(run / "err"), "");
        std::string log;
        for (const auto& entry : fs::directory_iterator(run.path()))
            if (entry.path().string().ends_with("_log.html")) log += fileBytes(entry.path().string());
        ASSERT_FALSE(log.empty()) << "no log";
        const std::string line = "KPvK.rtbw&nbsp;is&nbsp;damaged";
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << log;
    }
}

struct FathomAnswer {
    std::string wdl;
    int dtz = -1;
    std::string firstMove;
};

std::string tagValue(const std::string& text, const std::string& tag) {
    const std::string open = "[" + tag + " \"";
    const size_t at = text.find(open);
    if (at == std::string::npos) return "";
    const size_t start = at + open.size();
    return text.substr(start, text.find('"', start) - start);
}

FathomAnswer askFathom(const std::string& fathom, const std::string& fen) {
    const std::string command = fathom + " --path=" + tableDir() + " \"" + fen + "\" 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
        pclose(pipe);
    }
    FathomAnswer a;
    a.wdl = tagValue(text, "WDL");
    const std::string dtz = tagValue(text, "DTZ");
    if (!dtz.empty()) a.dtz = std::stoi(dtz);
    // The line of play after the tags: "1. Qe4 ..." or "1... Kd2 ...".
    const size_t line = text.find("\n\n1.");
    if (line != std::string::npos) {
        std::istringstream moves(text.substr(line + 2));
        std::string number;
        moves >> number >> a.firstMove;
        while (!a.firstMove.empty() && (a.firstMove.back() == '+' || a.firstMove.back() == '#')) a.firstMove.pop_back();
    }
    return a;
}

// A random legal placement of the men (white's first), side to move random.
std::string randomPosition(std::mt19937& rng, const std::string& white, const std::string& black) {
    for (;;) {
        char board[64];
        std::fill(std::begin(board), std::end(board), '.');
        bool placed = true;
        auto place = [&](char piece) {
            for (int tries = 0; tries < 100; ++tries) {
                const int sq = int(rng() % 64);
                if (board[sq] != '.') continue;
                if ((piece == 'P' || piece == 'p') && (sq < 8 || sq >= 56)) continue;
                board[sq] = piece;
                return;
            }
            placed = false;
        };
        for (char c : white) place(c);
        for (char c : black) place(char(std::tolower(c)));
        if (!placed) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[rank * 8 + file];
                if (c == '.') {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        fen += rng() % 2 ? " w - - 0 1" : " b - - 0 1";
        Position p;
        if (!parseQuietly(fen, &p)) continue;
        MoveList moves;
        genMoves(&p, &moves);
        if (moves.moveCount > 0) return fen;
    }
}

// Win-draw-loss, distance to zero and the chosen move of random positions of
// every ending the tests carry in full, with either colour stronger, and a
// few en-passant positions: the same as the fathom command answers.
TEST_F(SyzygyTables, AgreeWithFathomOnRandomPositions) {
    const std::string fathom = fathomCommand();
    if (fathom.empty()) GTEST_SKIP() << "Debian's fathom command is not installed";
    const char* const kEndings[][2] = {{"KQ", "K"},  {"KR", "K"},  {"KP", "K"},  {"KB", "K"},
                                       {"KN", "K"},  {"KQ", "KR"}, {"KR", "KB"}, {"KBN", "K"},
                                       {"KR", "KR"}, {"KQ", "KQ"}, {"KP", "KP"}, {"KQ", "KP"}};
    std::vector<std::string> fens = {"8/8/8/3pP3/8/8/8/K6k w - d6 0 1", "8/8/8/8/3Pp3/8/8/K6k b - d3 0 1",
                                     "k7/8/8/8/2pP4/8/8/7K b - d3 0 1", "7k/8/8/2Pp4/8/8/8/K7 w - d6 0 1"};
    std::mt19937 rng(18);
    for (int i = 0; i < 200; ++i) {
        const auto& ending = kEndings[i % std::size(kEndings)];
        const bool swap = (i / std::size(kEndings)) % 2;
        fens.push_back(randomPosition(rng, ending[swap], ending[!swap]));
    }
    const char* const kWdlNames[] = {"Loss", "BlessedLoss", "Draw", "CursedWin", "Win"};
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        const FathomAnswer expected = askFathom(fathom, fen);
        ASSERT_FALSE(expected.wdl.empty()) << "fathom gave no answer";
        const Position p = fenPosition(fen);
        const int wdl = probeSyzygyWdl(&p);
        ASSERT_GE(wdl, 0);
        EXPECT_EQ(kWdlNames[wdl], expected.wdl);
        SyzygyRootMove root;
        ASSERT_TRUE(probeSyzygyRoot(&p, &root));
        EXPECT_EQ(root.wdl, wdl);
        EXPECT_EQ(root.dtz, expected.dtz);
        char san[16];
        moveToSAN(&p, root.move, san);
        std::string ours = san;
        while (!ours.empty() && (ours.back() == '+' || ours.back() == '#')) ours.pop_back();
        EXPECT_EQ(ours, expected.firstMove);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine with the tables, through its protocol.

struct TablePosition {
    std::string fen, ending;
};

// The won positions of syzygy_won.txt.
static std::vector<TablePosition> wonPositions() {
    std::ifstream in(std::string(QUELM_SOURCE_DIR) + "/tests/egdb/syzygy_won.txt");
    std::vector<TablePosition> positions;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string fen, word;
        for (int i = 0; i < 6 && words >> word; ++i) fen += (i ? " " : "") + word;
        words >> word;
        positions.push_back({fen, word});
    }
    return positions;
}

// The text after "move " up to the end of its line, or "" on a timeout.
static std::string nextMove(EngineProcess& e, int timeoutMs = 60000) {
    if (!e.waitFor("move ", timeoutMs) || !e.waitFor("\n", timeoutMs)) return "";
    const std::string& out = e.output();
    const size_t end = out.rfind('\n');
    const size_t start = out.rfind("move ", end) + 5;
    return out.substr(start, end - start);
}

enum class GameEnd { Mate, Stalemate, FiftyMoves, Repetition, TooLong, NoMove, Changed };

// The engine plays both sides from fen, one `go` a move, and the test keeps
// the board. With keepDrawn, every position must stay a table draw, and the
// game stops after maxPlies.
static GameEnd playOut(const std::string& tables, const std::string& fen, int maxPlies, bool keepDrawn, int* plies,
                       int* matedSide) {
    EngineProcess e({"-syzygypath", tables});
    e.send("xboard\nprotover 2\nnew\nforce\nsetboard " + fen + "\nsd 6\n");
    Position board = fenPosition(fen);
    std::vector<U64> seen = {board.HashKey};
    for (*plies = 0; *plies < maxPlies; ++*plies) {
        e.send("go\n");
        const std::string text = nextMove(e);
        if (text.empty()) return GameEnd::NoMove;
        const uint32_t m = parseMove(&board, text.c_str());
        if (!m) return GameEnd::NoMove;
        makemove(&board, m);
        MoveList replies;
        genMoves(&board, &replies);
        if (replies.moveCount == 0) {
            *matedSide = board.side;
            ++*plies;
            return inCheck(&board) ? GameEnd::Mate : GameEnd::Stalemate;
        }
        if (board.Fifty >= 100) return GameEnd::FiftyMoves;
        // The engine announces the third occurrence instead of moving.
        seen.push_back(board.HashKey);
        if (std::count(seen.begin(), seen.end(), board.HashKey) >= 3) return GameEnd::Repetition;
        if (keepDrawn) {
            Position fresh = board;
            fresh.Fifty = 0;
            if (probeSyzygyWdl(&fresh) != SYZYGY_DRAW) return GameEnd::Changed;
        }
    }
    return GameEnd::TooLong;
}

// Twenty won positions of five endings, the engine playing both sides: each
// game ends in mate within the fifty-move rule (counted again after a
// capture or a promotion). The root move comes from the tables, so the games
// take no time.
TEST_F(SyzygyTables, WonEndingsEndInMate) {
    const std::vector<TablePosition> positions = wonPositions();
    ASSERT_EQ(positions.size(), 20u);
    for (const TablePosition& p : positions) {
        SCOPED_TRACE(p.fen + " " + p.ending);
        int plies = 0, mated = -1;
        const GameEnd end = playOut(tableDir(), p.fen, 400, false, &plies, &mated);
        EXPECT_EQ(int(end), int(GameEnd::Mate)) << "after " << plies << " plies";
        EXPECT_EQ(mated, fenPosition(p.fen).side ^ 1) << "the side to move wins";
    }
}

TEST_F(SyzygyTables, DrawnEndingsStayDrawn) {
    for (const char* fen :
         {"8/8/4k3/8/r7/8/7R/4K3 w - - 0 1", "3k4/8/8/8/8/8/q7/3QK3 b - - 0 1", "8/8/3k4/3p4/8/3P4/3K4/8 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        int plies = 0, mated = -1;
        const GameEnd end = playOut(tableDir(), fen, 30, true, &plies, &mated);
        EXPECT_TRUE(end == GameEnd::TooLong || end == GameEnd::Repetition)
            << int(end) << " after " << plies << " plies";
    }
}

// Thinking lines without their time column.
static std::string withoutTimes(const std::string& output) {
    std::istringstream in(output);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string depth, score, time, rest;
        if (!(words >> depth >> score >> time) || depth.find_first_not_of("0123456789") != std::string::npos) {
            text += line + "\n";
            continue;
        }
        std::getline(words, rest);
        text += depth + " " + score + rest + "\n";
    }
    return text;
}

// Tables that are not there change nothing; tables that are show their
// result at once, and the xboard command sets them up as the option does.
TEST_F(SyzygyTables, EngineWithAndWithoutTables) {
    const std::string dialogue =
        "xboard\nprotover 2\nnew\nforce\nsetboard 8/8/8/8/8/2k5/1r6/KQ6 w - - 0 1\npost\nsd 7\ngo\n";
    auto think = [&dialogue](const std::vector<std::string>& args, const std::string& before = "") {
        EngineProcess e(args);
        e.send(before + dialogue);
        const std::string move = nextMove(e);
        e.send("quit\n");
        e.waitExit();
        return withoutTimes(e.output());
    };
    const std::string today = think({});
    EXPECT_NE(today.find("move "), std::string::npos);
    EXPECT_EQ(think({"-syzygypath", "no-such-syzygy-dir"}), today);
    EXPECT_EQ(think({}, "egtpath gaviota " + tableDir() + "\n"), today) << "another type is left alone";

    // Five men: the search meets the tables after the first capture.
    const std::string withTables = think({"-syzygypath", tableDir()});
    EXPECT_NE(withTables, today);
    char winAtPlyOne[16];
    std::snprintf(winAtPlyOne, sizeof winAtPlyOne, " %d ", kSyzygyWinScore - 1);
    EXPECT_NE(withTables.find(winAtPlyOne), std::string::npos) << "Qxb2 wins by the tables:\n" << withTables;
    EXPECT_EQ(think({}, "egtpath syzygy " + tableDir() + "\n"), withTables);

    // Four men at the root: one line with the table's result, and its move.
    EngineProcess e({"-syzygypath", tableDir()});
    e.send("xboard\nprotover 2\nnew\nforce\nsetboard 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\npost\ngo\n");
    EXPECT_EQ(nextMove(e), "b1e4");
    EXPECT_NE(e.output().find("1 " + std::to_string(kSyzygyWinScore - 11) + " "), std::string::npos) << e.output();
    e.send("egtpath\nquit\n");
    EXPECT_NE(e.readAll().find("Error (incorrect number of parameters): egtpath"), std::string::npos);
}

TEST(SyzygyOptions, PathOptionNeedsItsValue) {
    EXPECT_EQ(runEngine({"-syzygypath"}, "quit\n"), "Error (missing argument): -syzygypath\n\n");
    EXPECT_EQ(runEngine({"-syzygypath", "no-such-syzygy-dir"}, "quit\n"), "\n");
}
