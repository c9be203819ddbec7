// SPDX-License-Identifier: GPL-3.0-or-later
// Searches with helper threads: every start and stop joins all of them, a
// search ends by itself at its depth limit with a legal move from the main
// search's root entry, the node count sums over the threads, and the thread
// count is clamped.
#include <dirent.h>
#include <sys/resource.h>

#include <thread>

#include "search/searching.h"
#include "search_fixture.h"

namespace {

constexpr int kThreads = 4;

// No node is marked as in progress: every mark went with its node.
bool noNodeMarked() {
    for (const std::atomic<U64>& slot : searchingKeys)
        if (slot.load() != 0) return false;
    return true;
}

// Threads of this process now.
int threadsInProcess() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Threads of this process once the joined ones have left the task list: the
// kernel wakes a joiner just before the exiting thread's entry goes.
int threadsSettled(int expected) {
    for (int i = 0; i < 200 && threadsInProcess() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadsInProcess();
}

class SearchThreads : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_EQ(setSearchThreads(kThreads), kThreads);
        // A first search and stop, so that threads a runtime starts with the
        // first thread of all (ThreadSanitizer's) are there in the baseline.
        ASSERT_TRUE(startSearchThread(newSearchArgs(StartPosition, 3)));
        stopRequest();
        baseline_ = threadsInProcess();
    }
    void TearDown() override {
        SearchTest::TearDown();
        EXPECT_EQ(threadsSettled(baseline_), baseline_) << "a search thread outlived its search";
        game.GameRecord[0] = StartPosition;
        setMoveNumber(0);
        setSearchThreads(1);
    }
    Position startGame(const char* fen, int colour) { return startEngineGame(fen, colour); }
    int baseline_ = 0;
};

// Stops at every moment of a search's life, before the helpers exist, while
// they start, while they search: each stop leaves no thread behind.
TEST_F(SearchThreads, EveryStopJoinsEveryThread) {
    const Position pos = startGame("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 2);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(startSearchThread(newSearchArgs(pos, MAX_PLY))) << i;
        if (i % 4 == 1) std::this_thread::yield();
        if (i % 4 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
        stopRequest();
        ASSERT_FALSE(searchState.searchRunning) << i;
        ASSERT_EQ(threadsSettled(baseline_), baseline_) << i;
        ASSERT_TRUE(noNodeMarked()) << i;
    }
}

// A late move into a node that another thread is searching is put off, not
// dropped. Black's first reply everywhere, Qxa2, is mated by Rd8; the replies
// after it are all marked as in progress elsewhere. Were they dropped, every
// White move would seem to mate.
TEST(SearchDeferral, PutOffMovesAreSearchedAfterTheOthers) {
    initSearchEnvironment();
    stopRequest();
    clearSearchMemory();
    const Position pos = fenPosition("6k1/5ppp/8/q7/8/8/P4PPP/3R2K1 w - - 0 1");
    const RootResult alone = searchTo(pos, 6);
    ASSERT_GT(alone.score, -MATE_BOUND);
    ASSERT_LT(alone.score, 0) << "a rook against a queen";

    clearSearchMemory();
    MoveList first, second;
    genMoves(&pos, &first);
    for (int i = 0; i < first.moveCount; ++i) {
        Position child = pos;
        makemove(&child, first.moves[i].move);
        genMoves(&child, &second);
        for (int j = 0; j < second.moveCount; ++j) {
            Position grandchild = child;
            makemove(&grandchild, second.moves[j].move);
            searchingSlot(grandchild.HashKey) = grandchild.HashKey;
        }
    }
    mainSearchThread().shareSearching = true;
    const RootResult shared = searchTo(pos, 6);
    mainSearchThread().shareSearching = false;
    for (std::atomic<U64>& slot : searchingKeys) slot = 0;
    EXPECT_GT(shared.score, -MATE_BOUND);
    EXPECT_LT(shared.score, 0) << "White mates only if Black's other replies were lost";
    EXPECT_EQ(shared.depth, 6);
}

// At its depth limit the main search stops its helpers, the best of the
// threads' results is chosen, and the move played is its move, shown as the
// search's line; the root entry stays the main search's last iteration.
TEST_F(SearchThreads, SearchToADepthEndsByItselfWithTheMainSearchsMove) {
    struct Case {
        const char* name;
        const char* fen;
        int colour;
        const char* move;  // "" for any legal move
    };
    const Case cases[] = {
        {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", WHITE, "a1a8"},
        {"middle game", "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1", BLACK, ""},
        {"pawn ending", "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1", WHITE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Position pos = startGame(c.fen, c.colour);
        testing::internal::CaptureStdout();
        {
            LockGuard guard(engine.engineLock);
            ASSERT_TRUE(startSearchThread(newSearchArgs(pos, 7)));
        }
        joinSearchThread();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(searchState.searchRunning);
        EXPECT_EQ(threadsSettled(baseline_), baseline_);
        ASSERT_EQ(game.moveNumber, 1) << out;
        ASSERT_EQ(out.rfind("move ", 0), 0u) << out;
        const std::string played = out.substr(5, out.find('\n') - 5);
        EXPECT_NE(parseMove(&pos, played.c_str()), 0u) << played;
        if (c.move[0]) {
            EXPECT_EQ(played, c.move);
        }
        const RootLine& line = mainSearchThread().line;
        EXPECT_EQ(coord(pos, line.move), played);
        EXPECT_EQ(line.pv[0], line.move);
        EXPECT_GE(line.depth, 6) << "no result shallower than the main search's last iteration is chosen";
        HashEntry e;
        ASSERT_TRUE(probeHash(pos.HashKey, &e));
        EXPECT_EQ(e.depth, 6) << "the root entry is the main search's last iteration";
    }
}

// An address space with room for two more search stacks: the third helper
// cannot start, and the main search's iteration thread then finds no room
// beside two helpers. One helper ends to make room; the main search still
// deepens to its limit, prints its lines and plays its move.
TEST_F(SearchThreads, WithTooFewStacksTheThreadsThatExistSearch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const Position pos = startGame("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", WHITE);
    xboardState.postThinking = true;
    SearchArgs* args;
    {
        LockGuard guard(engine.engineLock);
        args = newSearchArgs(pos, 6);
    }
    rlimit old, low;
    getrlimit(RLIMIT_AS, &old);
    testing::internal::CaptureStdout();
    low = old;
    low.rlim_cur = addressSpaceInUse() + 2 * kSearchStackBytes + kSearchStackBytes / 2;
    setrlimit(RLIMIT_AS, &low);
    bool started;
    {
        LockGuard guard(engine.engineLock);
        started = startSearchThread(args);
    }
    joinSearchThread();
    setrlimit(RLIMIT_AS, &old);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started);
    EXPECT_FALSE(searchState.searchRunning);
    EXPECT_NE(out.find("\n5 "), std::string::npos) << "the main search's line of depth 5\n" << out;
    EXPECT_NE(out.find("move a1a8\n"), std::string::npos) << out;
    EXPECT_EQ(game.moveNumber, 1);
}

// The helpers' nodes count in the total; the main search's share is less.
TEST_F(SearchThreads, NodeCountSumsOverTheThreads) {
    const Position pos = startGame("rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1", 2);
    {
        LockGuard guard(engine.engineLock);
        ASSERT_TRUE(startSearchThread(newSearchArgs(pos, 8)));
    }
    joinSearchThread();
    const uint64_t main = mainSearchThread().nodes;
    EXPECT_GT(main, 0u);
    EXPECT_GT(searchNodes(), main);
    clearSearchNodes();
    EXPECT_EQ(searchNodes(), 0u);
}

// The thinking lines of the main search alone: one closing line per depth,
// depths in order, node counts never falling.
TEST_F(SearchThreads, ThinkingLinesComeFromTheMainSearch) {
    startGame("3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1", WHITE);
    xboardState.postThinking = true;
    testing::internal::CaptureStdout();
    {
        LockGuard guard(engine.engineLock);
        ASSERT_TRUE(startSearchThread(newSearchArgs(currentPosition(), 7)));
    }
    joinSearchThread();
    std::istringstream lines(testing::internal::GetCapturedStdout());
    std::string line;
    int lastDepth = 1;
    unsigned long long lastNodes = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("move ", 0) == 0) break;
        int depth;
        unsigned long long n;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %*d %*u %llu", &depth, &n), 2) << line;
        EXPECT_TRUE(depth == lastDepth || depth == lastDepth + 1) << line;
        EXPECT_GE(n, lastNodes) << line;
        lastDepth = depth;
        lastNodes = n;
    }
    EXPECT_EQ(lastDepth, 6);
}

// A game search of several threads is selective; the next search of one
// thread is the plain search again, node for node.
TEST_F(SearchThreads, OneThreadSearchesAsBeforeAfterSeveral) {
    const Position pos = startGame("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 2);
    const auto nodesOfSearch = [&](int threads) {
        setSearchThreads(threads);
        clearSearchMemory();
        clearSearchNodes();
        {
            LockGuard guard(engine.engineLock);
            EXPECT_TRUE(startSearchThread(newSearchArgs(pos, 8)));
        }
        joinSearchThread();
        return searchNodes();
    };
    const uint64_t alone = nodesOfSearch(1);
    nodesOfSearch(kThreads);
    EXPECT_FALSE(mainSearchThread().selective);
    EXPECT_EQ(nodesOfSearch(1), alone);
}

// The selective search's reductions: at least the plain search's two plies,
// more only where the move keeps a ply before the horizon, and never fewer
// for a deeper node or a later move.
TEST(SelectiveSearch, ReductionsGrowAndLeaveAPly) {
    for (int depth = 3; depth <= MAX_PLY + 8; ++depth) {
        for (int move = 5; move <= 256; ++move) {
            const int r = selectiveReduction(depth, move);
            ASSERT_GE(r, 2) << depth << " " << move;
            if (r > 2) {
                ASSERT_GE(depth - 1 - r, 1) << depth << " " << move;
            }
            ASSERT_GE(r, selectiveReduction(depth - 1, move)) << depth << " " << move;
            ASSERT_GE(r, selectiveReduction(depth, move - 1)) << depth << " " << move;
        }
    }
    EXPECT_GT(selectiveReduction(30, 40), 2) << "deep nodes reduce late moves more";
}

// The choice among the threads' results: entry 0 is the main search's.
TEST(ThreadChoice, TheBestFinishedResultIsChosen) {
    constexpr uint32_t A = 0x111, B = 0x222, C = 0x333;
    const auto r = [](uint32_t move, int depth, int score, ScoreBound bound = ScoreBound::Exact) {
        RootLine line;
        line.move = move;
        line.depth = depth;
        line.score = score;
        line.bound = bound;
        return line;
    };
    const RootLine none;
    const struct Case {
        const char* name;
        std::vector<RootLine> results;
        int chosen;
    } cases[] = {
        {"one thread", {r(A, 10, 20)}, 0},
        {"a helper deeper and better", {r(A, 10, 20), r(B, 12, 60), r(A, 10, 20)}, 1},
        {"a helper deeper, the same score", {r(A, 10, 20), r(B, 11, 20)}, 1},
        {"deeper beats a better score", {r(A, 10, 30), r(B, 11, -20)}, 1},
        {"deeper beats two agreeing shallower", {r(A, 10, 30), r(A, 10, 30), r(B, 11, 35)}, 2},
        {"as deep, the better score", {r(A, 10, 30), r(C, 10, 50), r(B, 10, 40)}, 1},
        {"a full tie keeps the main search's", {r(A, 10, 30), r(B, 10, 30)}, 0},
        {"helpers without a result do not count", {r(A, 8, 0), none, none}, 0},
        {"no main result: the main search's", {none, r(B, 9, 50)}, 0},
        {"a proven mate beats any depth", {r(A, 14, 500), r(A, 14, 500), r(B, 9, MATE - 5)}, 2},
        {"the shorter of two mates", {r(A, 12, MATE - 9), r(B, 9, MATE - 3), r(C, 14, MATE - 7)}, 1},
        {"a mate score that is only a bound is no proof", {r(A, 12, 30), r(B, 9, MATE - 5, ScoreBound::Upper)}, 0},
        {"being mated later is better", {r(A, 12, -MATE + 4), r(B, 12, -MATE + 8)}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseResult(c.results.data(), int(c.results.size())), c.chosen) << c.name;
}

TEST(SearchThreadCount, ClampedToWhatTheMachineCanUse) {
    const int most = maxSearchThreads();
    EXPECT_EQ(most, std::min(2 * int(std::thread::hardware_concurrency()), MAX_SEARCH_THREADS));
    const struct {
        int asked, kept;
    } cases[] = {{1, 1}, {2, 2}, {0, 1}, {-7, 1}, {most, most}, {most + 1, most}, {INT32_MAX, most}};
    for (const auto& c : cases) {
        EXPECT_EQ(setSearchThreads(c.asked), c.kept) << c.asked;
        EXPECT_EQ(searchThreads(), c.kept) << c.asked;
    }
    setSearchThreads(1);
}

}  // namespace
