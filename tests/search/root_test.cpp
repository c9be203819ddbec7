// SPDX-License-Identifier: GPL-3.0-or-later
// The search thread: its start and stop handshake, the moves it plays or
// drops, iterative deepening to a depth limit, and bench2's node count.
#include <pthread.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "search_fixture.h"

namespace {

class SearchThread : public SearchTest {
protected:
    void TearDown() override {
        game.GameRecord[0] = StartPosition;
        setMoveNumber(0);
        SearchTest::TearDown();
    }
    // The game starts from fen; the engine plays `colour`.
    Position startGame(const char* fen, int colour) { return startEngineGame(fen, colour); }
    // Runs a search thread on the current game position to the depth limit
    // and waits until it ends by itself; returns what it printed.
    std::string searchToEnd(int limit) {
        testing::internal::CaptureStdout();
        {
            LockGuard guard(engine.engineLock);
            EXPECT_TRUE(startSearchThread(newSearchArgs(currentPosition(), limit)));
        }
        joinSearchThread();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(SearchThread, StopWithoutASearchReturnsAtOnce) {
    stopRequest();
    stopRequest();
    EXPECT_FALSE(searchState.searchRunning);
    EXPECT_FALSE(searchState.stopInProgress);
}

// A stop that arrives at any moment after the start, even before the thread
// runs, ends that search; the next start is never refused as a second search.
TEST_F(SearchThread, StartsAndStopsNeverLoseAThread) {
    const Position pos = startGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(startSearchThread(newSearchArgs(pos, MAX_PLY))) << i;
        ASSERT_TRUE(searchState.searchRunning);
        if (i % 3 == 1) std::this_thread::yield();
        stopRequest();
        ASSERT_FALSE(searchState.searchRunning) << i;
    }
}

// A search that ends by itself (here: nothing to search) leaves no running
// flag and no thread behind that the next search would trip over.
TEST_F(SearchThread, SearchesThatEndByThemselves) {
    struct Case {
        const char* name;
        const char* fen;
    };
    const Case cases[] = {
        {"mate", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"},
        {"stalemate", "k7/8/1QK5/8/8/8/8/8 b - - 0 1"},
        {"fifty moves", "4k3/8/8/8/8/8/4P3/4K3 b - - 100 80"},
        {"dead material", "4k3/8/8/8/8/8/4B3/4K3 b - - 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame(c.fen, BLACK);
        EXPECT_EQ(searchToEnd(MAX_PLY), "");
        EXPECT_FALSE(searchState.searchRunning);
        EXPECT_EQ(game.moveNumber, 0);
    }
}

// The third occurrence of a position in the game is not searched.
TEST_F(SearchThread, ThirdOccurrenceIsNotSearched) {
    startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", WHITE);
    {
        LockGuard guard(engine.engineLock);
        for (const char* m : {"e1d1", "e8d8", "d1e1", "d8e8", "e1d1", "e8d8", "d1e1", "d8e8"})
            makeGameMove(moveOf(currentPosition(), m));
        engine.searchStartIndex = game.moveNumber;
    }
    EXPECT_EQ(searchToEnd(MAX_PLY), "");
    EXPECT_EQ(game.moveNumber, 8);
}

// The single legal move is played without a search.
TEST_F(SearchThread, SingleMoveIsPlayedAtOnce) {
    startGame("k7/2K5/8/8/8/8/8/7R b - - 0 1", BLACK);
    EXPECT_EQ(searchToEnd(MAX_PLY), "move a8a7\n");
    EXPECT_EQ(game.moveNumber, 1);
}

// A depth limit of d deepens to d - 1 and then plays the root entry's move;
// with no iteration at all the first legal move is played with an error line.
TEST_F(SearchThread, DepthLimitAndTheMoveFromTheTable) {
    const Position pos = startGame("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", WHITE);
    EXPECT_EQ(searchToEnd(5), "move a1a8\n1-0 {White mates}\n");
    HashEntry e;
    ASSERT_TRUE(probeHash(pos.HashKey, &e));
    EXPECT_EQ(e.depth, 4);

    startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", WHITE);
    clearSearchMemory();
    MoveList legal;
    genMoves(&currentPosition(), &legal);
    const std::string first = coord(currentPosition(), legal.moves[0].move);
    EXPECT_EQ(searchToEnd(1), "Error (no move in hash table): search 374\nmove " + first + "\n");
}

// The tables cleared while the search ran (ResetHash) take the root entry
// with them; the search's own best move is played, not the first legal one.
// The clear comes the moment the search has ended and asks whether the game
// still wants its move, just before it reads the root entry.
bool (*realGameWantsMove)(U64) = nullptr;
bool clearThenWantsMove(U64 key) {
    clearSearchMemory();
    return realGameWantsMove(key);
}

TEST_F(SearchThread, TablesClearedDuringTheSearchKeepItsMove) {
    realGameWantsMove = engine.protocol.gameWantsMove;
    engine.protocol.gameWantsMove = clearThenWantsMove;
    const Position pos = startGame("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", WHITE);
    const std::string out = searchToEnd(5);
    engine.protocol.gameWantsMove = realGameWantsMove;
    HashEntry e;
    EXPECT_FALSE(probeHash(pos.HashKey, &e)) << "the root entry went with the clear";
    EXPECT_EQ(out, "move a1a8\n1-0 {White mates}\n");
}

// When no search thread can be started the game still gets its move, the
// table's if it has one; the start reports the failure and nothing runs.
TEST_F(SearchThread, WithoutAThreadTheGameStillGetsItsMove) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const Position pos = startGame("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", WHITE);
    storeHash(pos.HashKey, moveOf(pos, "e1d1"), -MATE, MATE, 0, 3, 0);
    SearchArgs* args;
    {
        LockGuard guard(engine.engineLock);
        args = newSearchArgs(currentPosition(), MAX_PLY);
    }
    // A stack size no stack kept from earlier threads fits, in an address
    // space too small for it.
    pthread_attr_t defaults, unusual;
    pthread_getattr_default_np(&defaults);
    pthread_attr_init(&unusual);
    pthread_attr_setstacksize(&unusual, size_t(9) << 20);
    pthread_setattr_default_np(&unusual);
    rlimit old, low;
    getrlimit(RLIMIT_AS, &old);
    testing::internal::CaptureStdout();
    low = old;
    low.rlim_cur = addressSpaceInUse() + (size_t(4) << 20);
    setrlimit(RLIMIT_AS, &low);
    bool started;
    {
        LockGuard guard(engine.engineLock);
        started = startSearchThread(args);
    }
    setrlimit(RLIMIT_AS, &old);
    const std::string out = testing::internal::GetCapturedStdout();
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&unusual);
    pthread_attr_destroy(&defaults);
    EXPECT_FALSE(started);
    EXPECT_FALSE(searchState.searchRunning);
    // The interface is told why the move comes without a search.
    EXPECT_EQ(out,
              "Error (search): no search thread could be started: memory is short, playing without a search\n"
              "move e1d1\n");
    EXPECT_EQ(game.moveNumber, 1);
}

// The thinking lines: depth, score, centiseconds, nodes and the variation.
TEST_F(SearchThread, ThinkingLines) {
    startGame("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", WHITE);
    xboardState.postThinking = true;
    const std::string out = searchToEnd(3);
    std::istringstream lines(out);
    std::string line, last;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("move ", 0) == 0 || line.find('{') != std::string::npos) continue;
        ++count;
        int depth, score;
        unsigned centis;
        unsigned long long n;
        char pv[64];
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %u %llu %63[^\n]", &depth, &score, &centis, &n, pv), 5) << line;
        EXPECT_TRUE(depth == 1 || depth == 2) << line;
        EXPECT_EQ(line, std::to_string(depth) + " " + std::to_string(score) + " " + std::to_string(centis) + " " +
                            std::to_string(n) + " " + pv)
            << "no colour codes off a terminal";
        last = line;
    }
    // Every iteration closes with a line of its own after its best move's.
    EXPECT_GE(count, 4) << out;
    int depth, score;
    char pv[64];
    ASSERT_EQ(std::sscanf(last.c_str(), "%d %d %*u %*u %63[^\n]", &depth, &score, pv), 3) << last;
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(score, MATE - 1);
    EXPECT_STREQ(pv, "Ra8#");
}

// One thread searches exactly as before helper threads came: the thinking
// lines of fixed-depth searches, time column aside, are the recorded ones
// (tests/search/thinking_lines.txt).
TEST_F(SearchThread, OneThreadThinksAsRecorded) {
    setSearchThreads(1);
    const char* const fens[] = {
        "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
        "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    };
    std::string lines;
    for (const char* fen : fens) {
        clearSearchMemory();
        startGame(fen, fenPosition(fen).side);
        {
            // A fixed key, as the benches use, fills the table the same way on every run.
            LockGuard guard(engine.engineLock);
            game.GameRecord[0].HashKey = C64(0xF0C1A89D3B2F57E4);
        }
        xboardState.postThinking = true;
        std::istringstream out(searchToEnd(9));
        std::string line;
        while (std::getline(out, line)) {
            int depth, score;
            unsigned long long n;
            char pv[256];
            if (std::sscanf(line.c_str(), "%d %d %*u %llu %255[^\n]", &depth, &score, &n, pv) == 4)
                lines +=
                    std::to_string(depth) + " " + std::to_string(score) + " " + std::to_string(n) + " " + pv + "\n";
        }
        lines += "--\n";
    }
    std::ifstream file(std::string(QUELM_SOURCE_DIR) + "/tests/search/thinking_lines.txt");
    std::stringstream recorded;
    recorded << file.rdbuf();
    EXPECT_EQ(lines, recorded.str());
}

// bench2 searches to fixed depths with a fixed key per position, so its node
// count is the same on every run; a change to what the search does changes
// it, and the recorded count must then be renewed on purpose.
TEST(Bench2, NodeCountIsTheRecordedOne) {
    initSearchEnvironment();
    setSearchThreads(1);  // the one-thread search is the recorded one
    std::ifstream recorded(std::string(QUELM_SOURCE_DIR) + "/tests/search/bench2_nodes.txt");
    ASSERT_TRUE(recorded) << "tests/search/bench2_nodes.txt is missing";
    std::string word;
    uint64_t expected = 0;
    while (recorded >> word)
        if (word == "nodes") recorded >> expected;
    ASSERT_NE(expected, 0u);
    testing::internal::CaptureStdout();
    const uint64_t total = bench2Engine();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(total, expected) << out;
    EXPECT_NE(out.find("\nNodes: " + std::to_string(expected) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("......\nTime: "), std::string::npos) << out;
    EXPECT_EQ(engine.engineColour, BLACK);
    EXPECT_TRUE(xboardState.postThinking);
}

}  // namespace
