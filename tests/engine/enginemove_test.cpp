// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's move line, its chess-server talk and the principal variation
// text read from the transposition table.
#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "search/search_fixture.h"
#include "xboard/console.h"

namespace {

class EngineMove : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        engine.interactive = false;
        xboardState.icsHost.assign(1, '-');
        xboardState.icsTalk = 1;
        xboardState.opponentIsComputer = false;
    }
    void TearDown() override {
        xboardState.icsHost.assign(1, '-');
        engine.interactive = false;
        game.GameRecord[0] = StartPosition;
        setMoveNumber(0);
        SearchTest::TearDown();
    }
    // The game starts from fen with the engine to move.
    Position startGame(const char* fen) {
        const Position pos = fenPosition(fen);
        LockGuard guard(engine.engineLock);
        game.GameRecord[0] = pos;
        setMoveNumber(0);
        engine.engineColour = pos.side;
        return pos;
    }
    std::string play(uint32_t move, int isBook = 0) {
        testing::internal::CaptureStdout();
        makeEngineMove(move, isBook);
        return testing::internal::GetCapturedStdout();
    }
};

using PvText = SearchTest;

std::string pvOf(const Position& pos) {
    testing::internal::CaptureStdout();
    pvText(pos);
    return testing::internal::GetCapturedStdout();
}

void storeLine(Position pos, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        const uint32_t m = moveOf(pos, text);
        storeHash(pos.HashKey, m, -MATE, MATE, 0, 1, 0);
        makemove(&pos, m);
    }
}

TEST_F(PvText, VariationsFromTheTable) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<std::string> line;
        const char* text;
    };
    const Case cases[] = {
        {"mate ends the line", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, "Ra8#"},
        {"check", "k7/8/3K4/8/8/8/8/7R w - - 0 1", {"h1h8", "a8a7"}, "Rh8+ Ka7"},
        {"a cycle stops after the move that closes it",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"g1f3", "g8f6", "f3g1", "f6g8"},
         "Nf3 Nf6 Ng1 Ng8"},
        {"castling and promotion", "r3k3/7P/8/8/8/8/8/4K2R w Kq - 0 1", {"e1g1", "e8c8", "h7h8q"}, "O-O O-O-O h8=Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Position pos = fenPosition(c.fen);
        storeLine(pos, c.line);
        EXPECT_EQ(pvOf(pos), c.text);
    }
}

// A key shared with another position must not feed the variation a move of
// that other position.
TEST_F(PvText, StopsAtAMoveThatIsNotLegalHere) {
    const Position pos = fenPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const Position other = fenPosition("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    storeHash(pos.HashKey, moveOf(other, "d2d4"), -MATE, MATE, 0, 1, 0);
    EXPECT_EQ(pvOf(pos), "");
    storeLine(pos, {"e2e4"});
    EXPECT_EQ(pvOf(pos), "e4");
}

TEST_F(PvText, NothingForTheEmptyPosition) { EXPECT_EQ(pvOf(EmptyPosition), ""); }

// The move line, and the result line after it when the move ends the game.
TEST_F(EngineMove, MoveAndResultLines) {
    struct Case {
        const char* name;
        const char* fen;
        const char* move;
        bool atTerminal;
        const char* out;
    };
    const Case cases[] = {
        {"coordinates for a GUI", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", false, "move e2e4\n"},
        {"algebraic at a terminal", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", true, "move e4\n"},
        {"promotion", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", false, "move e7e8q\n"},
        {"mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", false, "move a1a8\n1-0 {White mates}\n"},
        {"stalemate", "k7/8/2K5/8/1Q6/8/8/8 w - - 0 1", "b4b6", false, "move b4b6\n1/2-1/2 {Stalemate}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position pos = startGame(c.fen);
        engine.interactive = c.atTerminal;
        EXPECT_EQ(play(moveOf(pos, c.move)), c.out);
        EXPECT_EQ(game.moveNumber, 1);
    }
}

// A move the game refuses (here one of another position) is not announced;
// the first legal move is played instead.
TEST_F(EngineMove, RefusedMoveFallsBackToTheFirstLegalMove) {
    const Position pos = startGame("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    const Position other = fenPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    MoveList legal;
    genMoves(&pos, &legal);
    const std::string first = coord(pos, legal.moves[0].move);
    EXPECT_EQ(play(moveOf(other, "e2e4")), "move " + first + "\n");
    EXPECT_EQ(game.moveNumber, 1);
}

TEST_F(EngineMove, NothingWhenTheEngineIsNotToMove) {
    const Position pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.engineColour = BLACK;
    EXPECT_EQ(play(moveOf(pos, "e2e4")), "");
    EXPECT_EQ(game.moveNumber, 0);
}

// On a chess server the engine whispers or kibitzes its book moves and its
// search summary before the move line.
TEST_F(EngineMove, ChessServerTalk) {
    struct Case {
        int talk;
        bool computer;
        const char* prefix;  // nullptr: silent
    };
    const Case cases[] = {
        {1, false, "tellothers "}, {1, true, "tellall "}, {2, true, "tellothers "},
        {3, false, "tellall "},    {0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.talk);
        xboardState.icsHost = "freechess.org";
        xboardState.icsTalk = c.talk;
        xboardState.opponentIsComputer = c.computer;
        Position pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        const std::string book = play(moveOf(pos, "e2e4"), 1);
        EXPECT_EQ(book, c.prefix ? std::string(c.prefix) + "Bookmove e2e4 \nmove e2e4\n" : "move e2e4\n");

        pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        clearSearchMemory();
        storeHash(pos.HashKey, moveOf(pos, "e2e4"), -MATE, MATE, 35, 4, 0);
        const std::string searched = play(moveOf(pos, "e2e4"));
        if (c.prefix) {
            EXPECT_EQ(searched.rfind(std::string(c.prefix) + "Depth=4 Score=35 Time(s)=", 0), 0u) << searched;
            EXPECT_NE(searched.find(" PV=e4\nmove e2e4\n"), std::string::npos) << searched;
        } else {
            EXPECT_EQ(searched, "move e2e4\n");
        }
    }
    // Off a chess server nothing is said, whatever the setting.
    xboardState.icsHost = "-";
    xboardState.icsTalk = 3;
    const Position pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(play(moveOf(pos, "e2e4"), 1), "move e2e4\n");
}

// After its move the engine thinks about the reply the table expects, in the
// position after that reply, and says so in its thinking lines.
TEST_F(EngineMove, PonderingStartsOnTheExpectedReply) {
    const Position pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    Position afterMove = pos;
    makemove(&afterMove, moveOf(pos, "e2e4"));
    storeHash(afterMove.HashKey, moveOf(afterMove, "e8d7"), -MATE, MATE, 0, 1, 0);
    engine.ponderEnabled = true;
    engine.bookMisses = 5;  // the book is not asked
    EXPECT_EQ(play(moveOf(pos, "e2e4")), "move e2e4\n");
    Position expected = afterMove;
    makemove(&expected, moveOf(afterMove, "e8d7"));
    EXPECT_EQ(engine.ponderKey.load(), expected.HashKey);
    EXPECT_EQ(game.GameRecord[2].HashKey, expected.HashKey);
    EXPECT_EQ(engine.ponderMove.load(), moveOf(afterMove, "e8d7") & MOVE_BITS);
    EXPECT_TRUE(searchState.searchRunning);

    // The ponder search's lines name the expected reply in parentheses.
    testing::internal::CaptureStdout();
    printThinkingLine(3, 12, &expected, false);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find(" (Kd7) "), std::string::npos) << line;

    // Stopping it plays nothing: the game waits for the opponent.
    testing::internal::CaptureStdout();
    stopRequest();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(searchState.searchRunning);
    EXPECT_EQ(game.moveNumber, 1);
}

// The console commands that show the game read it while the search thread
// records the engine's moves: they copy it under engineLock. The sanitizer
// build reports any read outside the lock; every build checks that each board
// shown is one the game passed through.
TEST_F(EngineMove, ConsoleReadsBesideRecordedMoves) {
    startGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const char* const cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    constexpr int kMoves = 2000;
    std::atomic<bool> done{false};
    testing::internal::CaptureStdout();
    std::thread recorder([&] {
        for (int i = 0; i < kMoves; ++i) {
            LockGuard guard(engine.engineLock);
            if (game.moveNumber >= 400) {
                setMoveNumber(0);
                game.plyCounter = 2;
            }
            makeGameMove(moveOf(currentPosition(), cycle[game.moveNumber % 4]));
        }
        done = true;
    });
    int rounds = 0;
    while (!done || rounds == 0) {
        cmdD("d\n");
        cmdFen("fen\n");
        cmdHashkey("hashkey\n");
        cmdLegalmoves("legalmoves\n");
        cmdQmoves("qmoves\n");
        cmdSee("see e2e4\n");
        cmdEval("eval\n");
        cmdPerft("perft 1\n");
        cmdDivide("divide 1\n");
        cmdHashinfo("hashinfo\n");
        ++rounds;
    }
    recorder.join();
    std::istringstream out(testing::internal::GetCapturedStdout());
    const std::string boards[4] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ",
                                   "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - ",
                                   "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - ",
                                   "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - "};
    int fens = 0;
    for (std::string line; std::getline(out, line);) {
        if (line.find('/') == std::string::npos || line[0] == '\t') continue;
        ++fens;
        EXPECT_TRUE(std::any_of(std::begin(boards), std::end(boards), [&](const std::string& b) {
            return line.rfind(b, 0) == 0;
        })) << line;
    }
    EXPECT_EQ(fens, rounds);
}

// The interface reads lines: a thinking line or a chess-server line written
// by the search thread must reach it whole while the command loop prints its
// pongs, or the pong is lost inside it.
TEST_F(EngineMove, LinesStayWholeWhileAnotherThreadPrints) {
    const Position pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    storeLine(pos, {"e2e4", "e8d7", "e1d2"});
    xboardState.icsHost = "freechess.org";
    xboardState.icsTalk = 3;
    constexpr int kLines = 2000;
    testing::internal::CaptureStdout();
    std::atomic<bool> go{false};
    std::thread pongs([&go] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kLines; ++i) consolePrint("pong %d\n", i);
    });
    go = true;
    for (int i = 0; i < kLines; ++i) {
        printThinkingLine(4, 35, &pos, i % 2 == 0);
        LockGuard guard(engine.engineLock);
        game.GameRecord[0] = pos;
        setMoveNumber(0);
        makeEngineMove(moveOf(pos, "e2e4"), i % 2);
    }
    pongs.join();
    std::istringstream out(testing::internal::GetCapturedStdout());
    int seen = 0;
    std::string broken;
    for (std::string line; std::getline(out, line);) {
        if (broken.empty() && line.find("pong", 1) != std::string::npos) broken = line;
        if (line.rfind("pong ", 0) == 0) ++seen;
    }
    EXPECT_EQ(broken, "");
    EXPECT_EQ(seen, kLines);
}

}  // namespace
