// SPDX-License-Identifier: GPL-3.0-or-later
// Debian's polyglot, a real UCI client, runs Quelm for an xboard dialogue:
// the handshake, an option set through it, moves in, moves out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "movegen/movegen.h"
#include "test_support.h"
#include "uci_session.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

// Returns the first executable match in PATH order, or an empty string, which the test takes as a
// reason to skip. /usr/games is added at the end because Debian installs games there and not every
// user's PATH has it.
std::string findProgram(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/games";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        // Empty entries are passed over. With PATH unset the list is ":/usr/games", whose first
        // entry would otherwise give "/polyglot".
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The move in `move XXXX`, checked legal in pos, and pos after it.
uint32_t engineMove(EngineProcess& polyglot, Position* pos) {
    // A line that starts with "move ".
    size_t at;
    // "move " can also turn up inside a longer line, so the loop goes on until a match stands at
    // the start of the output or just after a newline. The wait leaves the unread text right
    // behind the match; taking its size and the five characters of "move " from the whole gives
    // the match's position.
    do {
        if (!polyglot.waitFor("move ", 20000)) return 0;
        at = polyglot.output().size() - polyglot.unread().size() - 5;
    } while (at > 0 && polyglot.output()[at - 1] != '\n');
    // The move may arrive in pieces; only after the newline is its text complete.
    if (!polyglot.waitFor("\n", 5000)) return 0;
    const std::string rest = polyglot.output().substr(at + 5);
    const std::string text = rest.substr(0, rest.find('\n'));
    uint32_t move = 0;
    MoveList list;
    genMoves(pos, &list);
    // Each legal move is written out and compared as text, so an illegal or garbled answer leaves
    // move at 0 and pos unchanged.
    for (int i = 0; i < list.moveCount; ++i) {
        char coord[16];
        moveToCoord(pos, list.moves[i].move, coord);
        if (text == coord) move = list.moves[i].move;
    }
    EXPECT_NE(move, 0u) << "not a legal move: " << text;
    if (move) makemove(pos, move);
    return move;
}

TEST(Polyglot, XboardDialogueThroughPolyglotIntoQuelm) {
    const std::string polyglotPath = findProgram("polyglot");
    if (polyglotPath.empty()) GTEST_SKIP() << "polyglot is not installed";
    TempDir folder("quelm_polyglot");
    const std::string log = folder.path() + "/polyglot.log";
    // Polyglot is the process under test control and starts Quelm itself. Log and working files
    // stay in the temporary folder.
    EngineProcess polyglot({"-noini", "-ec", QUELM_BINARY, "-ed", folder.path(), "-log", "true", "-lf", log},
                           folder.path(), polyglotPath);

    polyglot.send("xboard\nprotover 2\n");
    ASSERT_TRUE(polyglot.waitFor("feature done=1", 20000));
    const std::string features = polyglot.output();
    EXPECT_NE(features.find(std::string("feature myname=\"") + kVersion + "\""), std::string::npos) << features;
    // Polyglot rewrites the UCI spin option for xboard, with default, minimum and maximum in that
    // order.
    EXPECT_NE(features.find("feature option=\"Move Overhead -spin 10 0 5000\""), std::string::npos) << features;

    polyglot.send("option Move Overhead=40\nnew\nsd 3\nusermove e2e4\n");
    // The test keeps its own board beside the engine's. It has to follow every move of both sides,
    // or the legality check in engineMove would judge the wrong position.
    Position pos = StartPosition;
    makemove(&pos, parseMove(&pos, "e2e4"));
    ASSERT_NE(engineMove(polyglot, &pos), 0u);
    // Our reply: the first legal move.
    MoveList list;
    genMoves(&pos, &list);
    ASSERT_GT(list.moveCount, 0);
    char coord[16];
    moveToCoord(&pos, list.moves[0].move, coord);
    makemove(&pos, list.moves[0].move);
    polyglot.send(std::string("usermove ") + coord + "\n");
    ASSERT_NE(engineMove(polyglot, &pos), 0u);
    polyglot.send("quit\n");
    polyglot.closeInput();
    polyglot.readAll(10000);
    // The log is read only after polyglot has ended, when all of it has been written.
    EXPECT_TRUE(polyglot.waitExit(10000));

    // Polyglot's log holds both sides of the UCI session.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string engineSide;
    for (const std::string& line : linesOf(text.str())) {
        const size_t at = line.find("Engine->Adapter: ");
        // 17 is the length of "Engine->Adapter: ", so what is left is the engine's bare output.
        // The log's own note of the end of file is no engine line and is left out.
        if (at != std::string::npos && line.find("EOF") == std::string::npos) engineSide += line.substr(at + 17) + "\n";
    }
    EXPECT_NE(engineSide.find("uciok\n"), std::string::npos) << engineSide;
    EXPECT_NE(text.str().find("Adapter->Engine: setoption name Move Overhead value 40"), std::string::npos);
    // The engine reports bad options and moves as info strings, so none here means that it
    // accepted everything polyglot sent.
    EXPECT_EQ(engineSide.find("info string"), std::string::npos) << engineSide;
    size_t bestmoves = 0;
    for (const std::string& line : linesOf(engineSide)) bestmoves += startsWith(line, "bestmove ");
    // Two user moves were sent, so there must be two answers.
    EXPECT_EQ(bestmoves, 2u) << engineSide;
    expectOnlyUciLines(engineSide);
}

}  // namespace
