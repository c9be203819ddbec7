// SPDX-License-Identifier: GPL-3.0-or-later
// Console commands that search: the benches, the quiescence value of the
// current position and the test-suite runner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "xboard/console.h"
#include "xboard/xboard.h"

namespace {

constexpr int kEpdDepths = 12;
constexpr size_t kEpdLineLimit = 4095;

// The file name follows the command word and one blank; the line's newline
// is not part of it.
std::string epdFileName(const char* line) {
    std::string name(line);
    name = name.size() > 4 ? name.substr(4) : std::string();
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using EpdFile = std::unique_ptr<FILE, FileCloser>;

// A test suite is a regular file, opened as the book is: without waiting, as
// opening a FIFO would until a writer came, and anything else counts as a
// file that is not there.
EpdFile openEpdFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "r");
    if (!f) ::close(fd);
    return EpdFile(f);
}

// The next line without its newline; false at the end of the file.
bool readEpdLine(FILE* f, std::string* text) {
    char* buffer = nullptr;
    size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, f);
    if (n >= 0) text->assign(buffer, size_t(n));
    std::free(buffer);
    if (n < 0) return false;
    if (!text->empty() && text->back() == '\n') text->pop_back();
    return true;
}

// Sets the game up from one test-suite line as setboard does; false when the
// line is no position.
bool epdPosition(const std::string& text, Position* pos) {
    LockGuard guard(engine.engineLock);
    clearOpponent();
    colorRed();
    setboard(text.c_str());
    colorNormal();
    *pos = currentPosition();
    return pos->AllPieces != 0;
}

}  // namespace

void cmdBench(const char*) { benchEngine(); }

void cmdBench2(const char*) { bench2Engine(); }

void cmdQuies(const char*) {
    if (!claimSearchFlag()) {
        consolePrint("Quies cannot be done when a search is already running\n");
        return;
    }
    Position pos;
    {
        LockGuard guard(engine.engineLock);
        pos = currentPosition();
    }
    // The empty position left by a refused setboard has no kings to test.
    if (pos.AllPieces != 0) {
        setInfiniteTime();
        consolePrint("qsearch = %d\n", quiesceWithChecks(mainSearchThread(), pos, -MATE, MATE, 1, checkersOf(&pos)));
        setFiniteTime();
    }
    releaseSearchFlag();
}

void cmdEpd(const char* line) {
    const std::string name = epdFileName(line);
    const EpdFile file = openEpdFile(name);
    if (!file) {
        consolePrint("Bad File %s\n-\n", name.c_str());
        return;
    }
    // The runner clears the table and the search tables: no search may use
    // them meanwhile.
    stopRequest();
    setInfiniteTime();
    claimSearchFlag();
    std::array<uint64_t, kEpdDepths + 1> totals{};
    int number = 0;
    std::string text;
    while (readEpdLine(file.get(), &text)) {
        if (text.size() > kEpdLineLimit) text.resize(kEpdLineLimit);
        text += '\n';
        clearSearchMemory();
        Position pos;
        if (!epdPosition(text, &pos)) break;
        MoveList moves;
        genMoves(&pos, &moves);
        if (moves.moveCount == 0) {
            logMessage(2, "epd: skipping a position without legal moves\n");
            continue;
        }
        setTimerStart();
        SearchThread& main = mainSearchThread();
        main.nodes = 0;
        ++number;
        for (int d = 1; d <= kEpdDepths; ++d) {
            consolePrint("Position %d, Depth %d\n", number, d);
            if (!runRootSearch(pos, d, -MATE, MATE, {})) break;
            totals[size_t(d)] += main.nodes;
        }
    }
    releaseSearchFlag();
    for (int d = 1; d <= kEpdDepths; ++d) {
        consolePrint("%d ", d);
        printU64(totals[size_t(d)]);
        consolePrint("\n");
    }
}
