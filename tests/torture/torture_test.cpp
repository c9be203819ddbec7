// SPDX-License-Identifier: GPL-3.0-or-later
// Thread torture through the real binary: random bursts of the commands that
// start, stop and redirect searches, with pondering on, against a model of
// the game kept here. Checks that every ping is answered within two seconds
// of its burst, that the engine survives to a clean exit, and that every move
// it prints is its own legal move in the game as it stands: none after
// `force`, none in a position the game has left.
//
// The engine reads its lines one after another but moves from another
// thread, so a move printed between two pongs may come before or after the
// command between them. The model therefore keeps every game the output so
// far allows, and a move must fit at least one of them.
//
// QUELM_TORTURE_STEPS sets the number of commands (default 300; a few
// thousand for the full run), QUELM_TORTURE_SEED the random seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "engine_process.h"
#include "movegen/movegen.h"
#include "test_support.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

constexpr int kPongTimeoutMs = 2000;
constexpr int kDefaultSteps = 300;
constexpr unsigned kDefaultSeed = 20240611;
// Real positions, positions where the engine is to move with few replies, a
// finished game and a refused FEN.
constexpr const char* kSetboardFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "1r2k3/P1P5/8/8/8/8/1p6/R3K3 b Q - 0 1",
    "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1",
    "8/8/8/8/8/8/8/8 w - - 0 1",
};
constexpr const char* kClockCommands[] = {
    "sd 1", "sd 2", "sd 3", "sd 4", "st 1", "level 40 0:05 0", "level 0 0:03 1", "time 300", "otim 300", "time 40",
};

// What the engine's game looks like from outside.
struct Game {
    std::vector<Position> record{StartPosition};
    int engineColour = BLACK;
    bool analyze = false;

    const Position& current() const { return record.back(); }
    bool operator==(const Game& o) const {
        if (engineColour != o.engineColour || analyze != o.analyze || record.size() != o.record.size()) return false;
        for (size_t i = 0; i < record.size(); ++i)
            if (std::memcmp(&record[i], &o.record[i], sizeof(Position)) != 0) return false;
        return true;
    }
};

std::vector<uint32_t> legalMoves(const Position& pos) {
    std::vector<uint32_t> moves;
    if (pos.AllPieces == 0) return moves;
    MoveList list;
    genMoves(&pos, &list);
    for (int i = 0; i < list.moveCount; ++i) moves.push_back(list.moves[i].move & MOVE_BITS);
    return moves;
}

std::string coord(const Position& pos, uint32_t move) {
    char text[16];
    moveToCoord(&pos, move, text);
    return text;
}

// The legal move written as `text` in pos, or 0.
uint32_t moveByText(const Position& pos, const std::string& text) {
    for (uint32_t m : legalMoves(pos))
        if (coord(pos, m) == text) return m;
    return 0;
}

void playMove(Game& g, uint32_t move) {
    if (int(g.record.size()) >= GAME_RECORD_SIZE) return;  // the record is full: refused
    Position next = g.current();
    makemove(&next, move);
    g.record.push_back(next);
}

// The command's effect on the game, as the protocol defines it.
void applyCommand(Game& g, const std::string& command) {
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (word == "usermove") {
        std::string text;
        in >> text;
        if (g.current().AllPieces != 0)
            if (const uint32_t m = parseMove(&g.current(), text.c_str())) playMove(g, m);
    } else if (word == "go") {
        g.engineColour = g.current().side;
    } else if (word == "force") {
        g.engineColour = 2;
    } else if (word == "undo") {
        if (g.record.size() > 1) g.record.pop_back();
    } else if (word == "remove") {
        if (g.record.size() > 2) g.record.resize(g.record.size() - 2);
    } else if (word == "new") {
        g.record.assign(1, StartPosition);
        g.engineColour = BLACK;
    } else if (word == "analyze") {
        g.engineColour = 2;
        g.analyze = true;
    } else if (word == "exit") {
        g.analyze = false;
    } else if (word == "setboard") {
        Position p;
        int ply = 0;
        testing::internal::CaptureStdout();
        parseFEN(command.c_str() + 9, &p, &ply);
        testing::internal::GetCapturedStdout();
        g.record.assign(1, p);
    }
}

// A move the engine may print in g: its own turn, a legal move.
bool engineMayPlay(Game& g, const std::string& text) {
    if (g.engineColour != g.current().side) return false;
    const uint32_t m = moveByText(g.current(), text);
    if (m == 0) return false;
    playMove(g, m);
    return true;
}

// Whether a pong or an engine move starts in the middle of the line.
bool brokenLine(const std::string& line) {
    for (size_t at = line.find("pong ", 1); at != std::string::npos; at = line.find("pong ", at + 1))
        if (at + 5 < line.size() && (std::isdigit(uint8_t(line[at + 5])) || line[at + 5] == '-')) return true;
    for (size_t at = line.find("move ", 1); at != std::string::npos; at = line.find("move ", at + 1))
        if (at + 9 <= line.size() && squareFromText(line.c_str() + at + 5) >= 0 &&
            squareFromText(line.c_str() + at + 7) >= 0)
            return true;
    return false;
}

struct Pending {
    std::string line;
    int ping = -1;  // the ping's number, or -1 for another command
};

// One game the output allows, with the number of pending commands it has
// already run.
struct Candidate {
    Game game;
    size_t applied = 0;
};

class Torture {
public:
    explicit Torture(unsigned seed) : rng_(seed), dir_(makeDir()), engine_({}, dir_) {
        // Short clocks, so that many searches end in a move.
        send("xboard\nprotover 2\nlevel 0 0:02 0\nhard\npost\n");
        sync();
    }
    ~Torture() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // Sends a burst of random commands, each followed by a ping, and checks
    // the output up to the last pong. False once a check failed.
    bool burst() {
        const int n = 1 + int(rng_() % 6);
        for (int i = 0; i < n && steps_ > 0; ++i, --steps_) {
            const std::string command = randomCommand();
            queue(command);
            queuePing();
        }
        return flush();
    }

    bool stepsLeft() const { return steps_ > 0; }
    void setSteps(int steps) { steps_ = steps; }

    // Sends the commands as one burst, each followed by a ping.
    bool scripted(const std::vector<std::string>& commands) {
        for (const std::string& c : commands) {
            queue(c);
            queuePing();
        }
        return flush();
    }

    // Lets the engine think for a while, reading what it prints.
    void pause(int ms) { engine_.waitFor("\x01", ms); }
    void randomPause() { pause(int(rng_() % 4 == 0 ? rng_() % 300 : rng_() % 30)); }

    // Ends the session: a clean exit, and nothing printed after the last
    // pong that the game does not allow.
    void quit() {
        send("quit\n");
        const bool exited = engine_.waitExit(20000);
        engine_.readAll(1000);
        if (!failed_) check(engine_.output().size());
        ASSERT_TRUE(exited) << "the engine did not exit after quit" << context();
        const int status = engine_.exitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "exit status " << status << context() << sanitizerReport();
    }

    bool failed() const { return failed_; }
    int movesChecked() const { return moves_; }

private:
    // A directory of the engine's own (no book, no log), where its sanitizer
    // reports go too. Empty when none could be made.
    static std::string makeDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quelm_torture_XXXXXX").string();
        const char* dir = mkdtemp(tmpl.data());
        if (!dir) return "";
        for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            static std::map<std::string, std::string> original;
            if (!original.count(name)) original[name] = std::getenv(name) ? std::getenv(name) : "";
            const std::string options = original[name] + " log_path=" + dir + "/sanitizer exitcode=66";
            setenv(name, options.c_str(), 1);
        }
        return dir;
    }

    std::string sanitizerReport() const {
        std::string report;
        if (dir_.empty()) return report;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
            std::ifstream f(entry.path());
            std::stringstream s;
            s << f.rdbuf();
            report += '\n';
            report += s.str();
        }
        return report;
    }

    void send(const std::string& text) {
        engine_.send(text);
        transcript_ += text;
        if (transcript_.size() > 4000) transcript_.erase(0, transcript_.size() - 3000);
    }

    void queue(const std::string& line) { outgoing_.push_back({line, -1}); }
    void queuePing() { outgoing_.push_back({"ping " + std::to_string(++lastPing_), lastPing_}); }

    bool flush() {
        std::string text;
        for (const Pending& p : outgoing_) {
            text += p.line + "\n";
            pending_.push_back(p);
        }
        outgoing_.clear();
        send(text);
        return sync();
    }

    // Waits for the last ping's pong and checks the output up to it.
    bool sync() {
        if (pending_.empty()) {
            queuePing();
            return flush();
        }
        const std::string pong = "pong " + std::to_string(lastPing_) + "\n";
        if (!engine_.waitFor(pong, kPongTimeoutMs)) {
            ADD_FAILURE() << "no " << pong.substr(0, pong.size() - 1) << " within " << kPongTimeoutMs << " ms"
                          << context() << sanitizerReport();
            failed_ = true;
            return false;
        }
        const size_t end = engine_.output().find(pong, checked_) + pong.size();
        return check(end);
    }

    // Runs the model over the output from checked_ to end (whole lines).
    bool check(size_t end) {
        const std::string& out = engine_.output();
        while (!failed_ && checked_ < end) {
            size_t eol = out.find('\n', checked_);
            if (eol == std::string::npos || eol >= end) break;
            const std::string line = out.substr(checked_, eol - checked_);
            checked_ = eol + 1;
            // A GUI reads lines: a pong or a move inside another line is lost.
            if (brokenLine(line)) {
                ADD_FAILURE() << "a pong or a move inside another line: " << line << context();
                failed_ = true;
                return false;
            }
            if (line.rfind("pong ", 0) == 0) {
                onPong(std::atoi(line.c_str() + 5));
            } else if (line.rfind("move ", 0) == 0) {
                onMove(line.substr(5));
            }
        }
        return !failed_;
    }

    void onPong(int n) {
        if (n <= 0) return;  // a ping of the random dialogue, not one of ours
        size_t upto = 0;
        while (upto < pending_.size() && pending_[upto].ping != n) ++upto;
        if (upto == pending_.size()) {
            ADD_FAILURE() << "pong " << n << " answers no pending ping" << context();
            failed_ = true;
            return;
        }
        ++upto;
        for (Candidate& c : candidates_) {
            for (; c.applied < upto; ++c.applied) applyCommand(c.game, pending_[c.applied].line);
            c.applied = 0;
        }
        pending_.erase(pending_.begin(), pending_.begin() + long(upto));
        dedupe();
    }

    // A move fits a game that has run the commands before the next pong, or
    // fewer of them.
    void onMove(const std::string& text) {
        size_t limit = 0;
        while (limit < pending_.size() && pending_[limit].ping < 0) ++limit;
        std::vector<Candidate> next;
        for (const Candidate& c : candidates_) {
            Candidate run = c;
            for (;;) {
                Candidate moved = run;
                if (engineMayPlay(moved.game, text)) next.push_back(moved);
                if (run.applied >= limit) break;
                applyCommand(run.game, pending_[run.applied++].line);
            }
        }
        if (next.empty()) {
            std::ostringstream games;
            for (const Candidate& c : candidates_) {
                char fen[128];
                writeFEN(&c.game.current(), 2, fen);
                games << "\n  game: engine colour " << c.game.engineColour << ", " << fen;
            }
            ADD_FAILURE() << "move " << text << " fits no game the dialogue allows:" << games.str() << context();
            failed_ = true;
            return;
        }
        candidates_ = std::move(next);
        ++moves_;
        dedupe();
    }

    void dedupe() {
        std::vector<Candidate> unique;
        for (Candidate& c : candidates_) {
            const bool seen = std::any_of(unique.begin(), unique.end(), [&](const Candidate& u) {
                return u.applied == c.applied && u.game == c.game;
            });
            if (!seen) unique.push_back(std::move(c));
        }
        candidates_ = std::move(unique);
        if (candidates_.size() > 64) {
            ADD_FAILURE() << "the model lost track of the game (" << candidates_.size() << " games)" << context();
            failed_ = true;
        }
    }

    // A legal move in every game the model holds, or empty.
    std::string commonMove() {
        const Position& pos = candidates_.front().game.current();
        std::vector<std::string> texts;
        for (uint32_t m : legalMoves(pos)) {
            const std::string text = coord(pos, m);
            const bool everywhere = std::all_of(candidates_.begin(), candidates_.end(), [&](const Candidate& c) {
                return moveByText(c.game.current(), text) != 0;
            });
            if (everywhere) texts.push_back(text);
        }
        return texts.empty() ? "" : texts[rng_() % texts.size()];
    }

    std::string randomCommand() {
        const unsigned r = rng_() % 100;
        if (r < 30) {
            const std::string move = commonMove();
            if (!move.empty()) return "usermove " + move;
            return "usermove a1a1";  // refused in every position
        }
        if (r < 38) return "go";
        if (r < 44) return "force";
        if (r < 49) return "undo";
        if (r < 53) return "remove";
        if (r < 57) return "new";
        if (r < 62) return "?";
        if (r < 67) return "hard";
        if (r < 70) return "easy";
        if (r < 74) return "analyze";
        if (r < 78) return "exit";
        if (r < 82) return "ping 0";
        if (r < 87) return std::string("setboard ") + kSetboardFens[rng_() % std::size(kSetboardFens)];
        return kClockCommands[rng_() % std::size(kClockCommands)];
    }

    std::string context() const {
        return "\n--- last input:\n" + transcript_ + "\n--- last output:\n" +
               engine_.output().substr(engine_.output().size() > 3000 ? engine_.output().size() - 3000 : 0);
    }

    std::mt19937 rng_;
    std::string dir_;
    EngineProcess engine_;
    int steps_ = 0;
    int lastPing_ = 0;
    std::vector<Pending> outgoing_;
    std::vector<Pending> pending_;
    std::vector<Candidate> candidates_{Candidate{}};
    size_t checked_ = 0;
    std::string transcript_;
    bool failed_ = false;
    int moves_ = 0;
};

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

TEST(ThreadTorture, RandomDialogue) {
    const unsigned seed = unsigned(envNumber("QUELM_TORTURE_SEED", int(kDefaultSeed)));
    const int steps = envNumber("QUELM_TORTURE_STEPS", kDefaultSteps);
    RecordProperty("seed", int(seed));
    RecordProperty("steps", steps);
    Torture t(seed);
    t.setSteps(steps);
    while (t.stepsLeft() && !t.failed()) {
        if (!t.burst()) break;
        t.randomPause();
    }
    t.quit();
    RecordProperty("engine_moves", t.movesChecked());
    std::cout << "seed " << seed << ", " << steps << " commands, " << t.movesChecked() << " engine moves checked\n";
}

// The races one command at a time: each burst starts a search (or a ponder
// search) and at once redirects or stops it.
TEST(ThreadTorture, StartThenRedirect) {
    const struct {
        const char* name;
        std::vector<std::string> burst;
    } kCases[] = {
        {"force while thinking", {"go", "force"}},
        {"move now then force", {"go", "?", "force"}},
        {"new while thinking", {"go", "new"}},
        {"undo while thinking", {"go", "undo"}},
        {"remove while thinking", {"go", "remove"}},
        {"setboard while thinking", {"go", "setboard 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1"}},
        {"analysis redirected", {"analyze", "usermove e2e4", "undo", "exit", "go"}},
        {"pondering switched off", {"hard", "go", "easy", "force"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Torture t(kDefaultSeed);
        ASSERT_TRUE(t.scripted({"new", "force", "sd 3", "usermove e2e4", "usermove e7e5"}));
        for (int round = 0; round < 20 && !t.failed(); ++round) {
            if (!t.scripted(c.burst)) break;
            t.pause(round % 5 * 20);
            if (!t.scripted({"force", "new", "force", "sd 3", "usermove d2d4"})) break;
        }
        t.quit();
    }
}

}  // namespace
