// SPDX-License-Identifier: GPL-3.0-or-later
// Protocol commands that run without engineLock: modes, clocks and time
// controls, opponent information, the feature list, book queries and engine
// options.
#include <algorithm>
#include <climits>
#include <string>

#include "engine/engine.h"
#include "book/book.h"
#include "egdb/egdb.h"
#include "hash/hash.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "xboard/console.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

// Clocks in centiseconds up to this many fit the u32 millisecond clock.
constexpr long long kMaxClockCentis = 400000000;
constexpr long long kMaxClockMs = kMaxClockCentis * 10;
// Larger per-move times and session lengths mean nothing to a game and would
// only overflow the budget arithmetic.
constexpr long long kMaxSeconds = 1000000;
constexpr int kMaxDepth = 128;
// Longest opponent name and chess-server host kept.
constexpr size_t kMaxNameChars = 1023;
constexpr size_t kMaxBookPathChars = 2047;

// The command's first argument as an integer; a missing one is reported and
// the command changes nothing.
std::optional<long long> integerArgument(const char* line) {
    std::string_view rest(line);
    nextWord(rest);
    const auto n = nextInteger(rest);
    if (!n) reportError("incorrect number of parameters", line);
    return n;
}

// A time-control base: minutes, or minutes:seconds. Negative gives 0.
std::optional<long long> baseMs(std::string_view word) {
    const size_t colon = word.find(':');
    std::string_view minutesText = word.substr(0, colon);
    const auto minutes = nextInteger(minutesText);
    if (!minutes) return std::nullopt;
    long long seconds = 0;
    if (colon != std::string_view::npos) {
        std::string_view secondsText = word.substr(colon + 1);
        const auto s = nextInteger(secondsText);
        if (!s) return std::nullopt;
        seconds = clampTo(*s, -kMaxClockMs, kMaxClockMs);
    }
    const long long total = (clampTo(*minutes, -kMaxClockMs, kMaxClockMs) * 60 + seconds) * 1000;
    return clampTo(total, 0, kMaxClockMs);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// option NAME=VALUE for a playing level: true when NAME is one of them. A
// value out of range is clamped; one that is no number changes nothing.
bool setLevelOption(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    const std::string_view name = std::string_view(text).substr(0, eq);
    if (name != "UCI_LimitStrength" && name != "UCI_Elo" && name != "Skill Level") return false;
    std::string_view rest = std::string_view(text).substr(eq + 1);
    const auto n = nextInteger(rest);
    if (!n) {
        logMessage(1, "option %s needs a number\n", text.c_str());
        return true;
    }
    const int value = int(std::clamp<long long>(*n, INT_MIN, INT_MAX));
    if (name == "UCI_LimitStrength")
        setLimitStrength(value != 0);
    else if (name == "UCI_Elo")
        setLevelElo(value);
    else
        setSkillLevel(value);
    return true;
}

}  // namespace

void protoIgnore(const char*) {}

void protoXboard(const char*) { consolePrint("\n"); }

void protoPost(const char*) { xboardState.postThinking = true; }

void protoNopost(const char*) { xboardState.postThinking = false; }

void protoHard(const char*) {
    if (!engine.neverPonder) engine.ponderEnabled = true;
}

void protoEasy(const char*) {
    bool pondering;
    {
        LockGuard guard(engine.engineLock);
        pondering = currentPosition().side != engine.engineColour;
    }
    if (pondering) stopRequest();
    engine.ponderEnabled = false;
}

void protoForce(const char*) { engine.engineColour = NO_ENGINE_COLOUR; }

void protoPing(const char* line) {
    if (const auto n = integerArgument(line)) consolePrint("pong %d\n", int(clampTo(*n, INT_MIN, INT_MAX)));
}

void protoTime(const char* line) {
    // A fallen flag shows as a negative clock: that is no time left.
    if (const auto n = integerArgument(line)) {
        timeRecord.myTime = uint32_t(clampTo(*n, 0, kMaxClockCentis) * 10);
        setTimerStart();
    }
}

void protoOtim(const char* line) {
    if (const auto n = integerArgument(line)) xboardState.opponentTime = uint32_t(clampTo(*n, 0, kMaxClockCentis) * 10);
}

void protoSd(const char* line) {
    const auto n = integerArgument(line);
    if (!n) return;
    if (*n < 0) {
        reportError("bad argument", line);
        return;
    }
    // The search takes at most this depth; 0 keeps meaning no limit.
    timeRecord.depthLimit = int(clampTo(*n, 0, kMaxDepth));
    timeRecord.secondsPerMove = 0;
    timeRecord.incrementSeconds = 0;
    timeRecord.msPerMove = 0;
    timeRecord.incrementMs = 0;
    timeRecord.movesPerSession = 0;
}

void protoSt(const char* line) {
    const auto n = integerArgument(line);
    if (!n) return;
    if (*n < 0) {
        reportError("bad argument", line);
        return;
    }
    timeRecord.secondsPerMove = int(clampTo(*n, 0, kMaxSeconds));
    timeRecord.incrementSeconds = 0;
    timeRecord.msPerMove = 0;
    timeRecord.incrementMs = 0;
    timeRecord.depthLimit = 0;
    timeRecord.movesPerSession = 0;
}

void protoLevel(const char* line) {
    std::string_view rest(line);
    nextWord(rest);
    const auto moves = nextInteger(rest);
    const std::string_view base = moves ? nextWord(rest) : std::string_view();
    const auto ms = base.empty() ? std::nullopt : baseMs(base);
    // xboard sends fractional increments as decimal seconds: "level 0 5 0.1".
    const auto increment = ms ? nextSecondsAsMs(rest) : std::nullopt;
    if (!increment) {
        reportError("incorrect number of parameters", line);
        return;
    }
    timeRecord.depthLimit = 0;
    timeRecord.secondsPerMove = 0;
    timeRecord.msPerMove = 0;
    // No moves per session, a negative increment or base: none of them.
    timeRecord.movesPerSession = int(clampTo(*moves, 0, kMaxSeconds));
    timeRecord.incrementSeconds = 0;
    timeRecord.incrementMs = uint32_t(clampTo(*increment, 0, kMaxSeconds * 1000));
    timeRecord.myTime = uint32_t(*ms);
    xboardState.opponentTime = uint32_t(*ms);
}

void protoCores(const char* line) {
    // Out-of-range counts are clamped, never refused: the next search uses them.
    if (const auto n = integerArgument(line)) setSearchThreads(int(clampTo(*n, INT_MIN, INT_MAX)));
}

void protoMemory(const char* line) {
    const auto n = integerArgument(line);
    if (!n) return;
    const uint64_t mb = uint64_t(clampTo(*n, 0, (long long)(UINT64_MAX >> 21)));
    resizeHashTable(mb << 20, line);
}

void protoComputer(const char*) { xboardState.opponentIsComputer = true; }

void protoRating(const char* line) {
    std::string_view rest(line);
    nextWord(rest);
    const auto own = nextInteger(rest);
    const auto opponent = own ? nextInteger(rest) : std::nullopt;
    if (!opponent) {
        reportError("incorrect number of parameters", line);
        return;
    }
    LockGuard guard(engine.engineLock);
    xboardState.ownRating = int(clampTo(*own, INT_MIN, INT_MAX));
    xboardState.opponentRating = int(clampTo(*opponent, INT_MIN, INT_MAX));
}

void protoName(const char* line) {
    {
        // The search thread reads the opponent's details when it moves.
        LockGuard guard(engine.engineLock);
        xboardState.opponentName = std::string(restOfLine(line).substr(0, kMaxNameChars));
    }
    consolePrint("tellicsnoalias kibitz This is chessengine Quelm " QUELM_VERSION "\n");
}

void protoIcs(const char* line) {
    const std::string_view host = restOfLine(line);
    if (host.empty()) {
        reportError("incorrect number of parameters", line);
        return;
    }
    LockGuard guard(engine.engineLock);
    xboardState.icsHost = std::string(host.substr(0, kMaxNameChars));
}

void protoProtover(const char*) {
    consolePrint(
        "feature done=0\n"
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
        "feature myname=\"Quelm " QUELM_VERSION
        "\"\n"
        "feature variants=\"normal\"\n"
        "feature colors=0\n"
        "feature ics=1\n"
        "feature name=1\n"
        "feature pause=0\n"
        "feature option=\"ResetHash -button\"\n"
        "feature option=\"log -check 0\"\n"
        "feature option=\"bookfile -path %s\"\n"
        "feature option=\"icstalk -combo kibitz /// whisper /// *adaptive /// notalk \"\n"
        "feature smp=1 memory=1 egt=\"syzygy\" variants=\"normal,fischerandom\"\n"
        "feature option=\"MultiPV -spin 1 1 256\"\n"
        "feature exclude=1\n",
        currentBookFile().c_str());
    // The playing levels, at their values in force.
    consolePrint(
        "feature option=\"UCI_LimitStrength -check %d\" option=\"UCI_Elo -spin %d %d %d\" "
        "option=\"Skill Level -spin %d 0 %d\"\n",
        limitStrength() ? 1 : 0, levelElo(), kMinLevelElo, kMaxLevelElo, skillLevel(), kMaxSkillLevel);
    consolePrint("feature done=1\n");
}

void protoBk(const char*) {
    const Position pos = currentPositionCopy();
    std::string text;
    bookMove(&pos, &text);
    consolePrint(" %s\n\n", text.c_str());
}

void protoHint(const char*) {
    Position pos;
    bool bookServes;
    {
        LockGuard guard(engine.engineLock);
        pos = currentPosition();
        bookServes = bookServesGame();
    }
    if (pos.AllPieces == 0) return;
    uint32_t move = bookServes ? bookMove(&pos, nullptr) : 0;
    if (move == 0) {
        // Another position may share the key: take only a move of this one.
        HashEntry entry;
        if (probeHash(pos.HashKey, &entry) && isLegalMove(&pos, entryMove(entry))) move = entryMove(entry);
    }
    if (move == 0) return;
    char text[16];
    moveToXboard(&pos, move, text);
    consolePrint("Hint: %s\n", text);
}

void protoResult(const char*) { stopRequest(); }

// egtpath TYPE PATH: the interface's tablebase directories. Only the Syzygy
// tables are announced, so other types are noted and left alone.
void protoEgtpath(const char* line) {
    const std::string_view args = restOfLine(line);
    std::string_view rest = args;
    const std::string type(nextWord(rest));
    const std::string_view path = restOfLine(args);
    if (type.empty() || path.empty()) {
        reportError("incorrect number of parameters", line);
        return;
    }
    if (type != "syzygy") {
        logMessage(2, "egtpath %s ignored\n", type.c_str());
        return;
    }
    if (path == egdb.syzygyPath) return;
    // The library cannot re-read its tables under a running probe.
    stopRequest();
    setSyzygyPath(path);
}

void protoOption(const char* line) {
    const std::string text(restOfLine(line));
    logMessage(2, "got engine option:%s\n", text.c_str());
    if (text == "ResetHash") {
        // Every word of the tables is atomic: a running search goes on with
        // them cleared.
        clearSearchMemory();
    } else if (startsWith(text, "log=0")) {
        logClose();
    } else if (startsWith(text, "log=1")) {
        logOpen();
    } else if (startsWith(text, "bookfile")) {
        const std::string path = text.size() > 9 ? text.substr(9, kMaxBookPathChars) : std::string();
        // The path goes back to the interface inside a quoted feature value.
        if (path.find('"') != std::string::npos) {
            reportError("bad argument", line);
            return;
        }
        logMessage(2, "bookfile set to %s\n", path.c_str());
        setBookFile(path);
    } else if (startsWith(text, "MultiPV=")) {
        // Takes effect at the next search.
        std::string_view value = std::string_view(text).substr(8);
        const auto n = nextInteger(value);
        if (!n || !value.empty()) {
            reportError("bad argument", line);
            return;
        }
        engine.multiPv = int(std::clamp<long long>(*n, 1, MAX_MULTI_PV));
    } else if (setLevelOption(text)) {
    } else if (startsWith(text, "icstalk=")) {
        const std::string_view value = std::string_view(text).substr(8);
        if (startsWith(value, "kibitz"))
            xboardState.icsTalk = 3;
        else if (startsWith(value, "whisper"))
            xboardState.icsTalk = 2;
        else if (startsWith(value, "adaptive"))
            xboardState.icsTalk = 1;
        else if (startsWith(value, "notalk"))
            xboardState.icsTalk = 0;
    }
}
