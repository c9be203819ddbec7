// SPDX-License-Identifier: GPL-3.0-or-later
// Playing levels: the settings and their ranges, the choice among scored
// candidates, and whole searches at a level: mates in one seen for both
// sides, legal moves only, varied but reproducible choices, and a closing
// thinking line that shows the move played.
#include <regex>
#include <set>
#include <sstream>

#include "search/skill.h"
#include "search_fixture.h"

namespace {

class Level : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        setSearchThreads(1);  // one thread: the node counts and choices repeat
    }
    void TearDown() override {
        setLimitStrength(false);
        setLevelElo(kDefaultLevelElo);
        setSkillLevel(kMaxSkillLevel);
        game.GameRecord[0] = StartPosition;
        setMoveNumber(0);
        SearchTest::TearDown();
    }
    // Searches the current game position until the level ends the search by
    // itself; returns what the engine printed.
    std::string searchToEnd() {
        testing::internal::CaptureStdout();
        {
            LockGuard guard(engine.engineLock);
            EXPECT_TRUE(startSearchThread(newSearchArgs(currentPosition(), MAX_PLY)));
        }
        joinSearchThread();
        return testing::internal::GetCapturedStdout();
    }
    // The move the engine played from fen, in coordinates.
    std::string playedFrom(const char* fen) {
        const Position pos = startEngineGame(fen, fenPosition(fen).side);
        return playedMove(searchToEnd(), pos);
    }
    static std::string playedMove(const std::string& out, const Position& pos) {
        const size_t at = out.rfind("move ");
        if (at == std::string::npos) return "";
        const std::string text = out.substr(at + 5, out.find('\n', at) - at - 5);
        const uint32_t m = parseMove(&pos, text.c_str());
        return m ? coord(pos, m) : "illegal " + text;
    }
};

TEST_F(Level, SettingsAreClampedAndOnlyALevelBelowTwentyActs) {
    EXPECT_FALSE(levelPlan().active) << "the defaults are full strength";
    EXPECT_EQ(setSkillLevel(-3), 0);
    EXPECT_EQ(setSkillLevel(21), kMaxSkillLevel);
    EXPECT_EQ(setLevelElo(-100), kMinLevelElo);
    EXPECT_EQ(setLevelElo(1 << 30), kMaxLevelElo);
    EXPECT_EQ(levelElo(), kMaxLevelElo);
    // An Elo alone changes nothing until the strength is limited.
    setLevelElo(1200);
    EXPECT_FALSE(levelPlan().active);
    setLimitStrength(true);
    EXPECT_TRUE(levelPlan().active);
    EXPECT_NE(levelDescription().find("UCI_Elo 1200"), std::string::npos) << levelDescription();
    // The limited Elo governs, whatever the skill level says.
    setSkillLevel(3);
    EXPECT_NEAR(levelPlan().strength, strengthForElo(1200), 1e-9);
    setLimitStrength(false);
    EXPECT_EQ(levelPlan().strength, 3);
    EXPECT_NE(levelDescription().find("Skill Level 3"), std::string::npos) << levelDescription();
    // A low level leaves the book early, yet always has its first moves.
    setSkillLevel(0);
    EXPECT_TRUE(levelAllowsBook(0));
    EXPECT_TRUE(levelAllowsBook(1));
    EXPECT_FALSE(levelAllowsBook(40));
    setSkillLevel(kMaxSkillLevel);
    EXPECT_FALSE(levelPlan().active);
    EXPECT_TRUE(levelAllowsBook(400));
}

// Stronger levels see more and blur less, no level takes a move a minor
// piece below the best, and the Elo scale rises with the strength.
TEST_F(Level, PlansGrowWithTheLevel) {
    LevelPlan previous;
    for (int s = int(kLeastLevelStrength); s < kMaxSkillLevel; ++s) {
        const LevelPlan plan = planForStrength(s);
        ASSERT_TRUE(plan.active) << s;
        EXPECT_LT(plan.margin, 200) << s;
        if (s > int(kLeastLevelStrength)) {
            EXPECT_GT(plan.nodes, previous.nodes) << s;
            EXPECT_GE(plan.depth, previous.depth) << s;
            EXPECT_LE(plan.margin, previous.margin) << s;
            EXPECT_LE(plan.noise, previous.noise) << s;
            EXPECT_GE(plan.bookPlies, previous.bookPlies) << s;
        }
        previous = plan;
    }
    for (int elo = kMinLevelElo; elo < kMaxLevelElo; elo += 50)
        EXPECT_LT(strengthForElo(elo), strengthForElo(elo + 50)) << elo;
    EXPECT_GE(strengthForElo(kMinLevelElo), kLeastLevelStrength);
    EXPECT_LE(strengthForElo(kMaxLevelElo), double(kMaxSkillLevel));
}

TEST_F(Level, ChoiceAmongCandidates) {
    setSkillLevel(0);
    const LevelPlan weakest = levelPlan();
    struct Case {
        const char* name;
        std::vector<LevelCandidate> candidates;
        std::set<uint32_t> allowed;
    };
    const int mated = -(MATE - 2);
    const Case cases[] = {
        {"a mate in one is always played", {{1, 40}, {2, 35}, {3, MATE - 1}, {4, 38}}, {3}},
        {"a move into a mate is never played", {{1, mated}, {2, -50}, {3, -60}}, {2, 3}},
        {"when every move is mated, one of them", {{1, mated}, {2, mated + 2}}, {1, 2}},
        {"a piece down is beyond the spread", {{1, 20}, {2, 20 - 320}, {3, 10}}, {1, 3}},
    };
    setLevelSeed(7);
    for (const Case& c : cases)
        for (int i = 0; i < 200; ++i) {
            const LevelCandidate chosen = chooseLevelMove(c.candidates, weakest);
            ASSERT_TRUE(c.allowed.count(chosen.move)) << c.name << ": " << chosen.move;
            // The score shown is the chosen move's own.
            for (const LevelCandidate& k : c.candidates) {
                if (k.move == chosen.move) {
                    EXPECT_EQ(chosen.score, k.score) << c.name;
                }
            }
        }

    // Close candidates: each is played sometimes, in a series the seed repeats.
    const std::vector<LevelCandidate> close = {{1, 30}, {2, 25}, {3, 22}, {4, 10}};
    auto series = [&](uint64_t seed) {
        setLevelSeed(seed);
        std::vector<uint32_t> moves;
        for (int i = 0; i < 100; ++i) moves.push_back(chooseLevelMove(close, weakest).move);
        return moves;
    };
    const std::vector<uint32_t> first = series(12345);
    EXPECT_EQ(std::set<uint32_t>(first.begin(), first.end()).size(), close.size());
    EXPECT_EQ(series(12345), first);
    EXPECT_NE(series(54321), first);
    // Near full strength the spread is too small for a move 15 below.
    setSkillLevel(kMaxSkillLevel - 1);
    const LevelPlan strongest = levelPlan();
    const std::vector<LevelCandidate> apart = {{1, 30}, {2, 15}, {3, 10}};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(chooseLevelMove(apart, strongest).move, 1u);
}

// Whole searches at the weakest levels: the mate in one is found, and a
// move that lets the opponent mate in one is never played, for both sides.
TEST_F(Level, MatesInOneForBothSides) {
    struct Case {
        const char* name;
        const char* fen;
        const char* mate;     // the move that mates, or nullptr
        const char* blunder;  // the move that is mated at once, or nullptr
    };
    const Case cases[] = {
        {"scholar's mate", "r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 2 4", "h5f7", nullptr},
        {"back rank", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", nullptr},
        {"fool's mate", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", nullptr},
        {"smothered", "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", "g5f7", nullptr},
        {"white takes the knight and is mated", "4r1k1/2n2ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1", nullptr, "c1c7"},
        {"black takes the knight and is mated", "2r3k1/5ppp/8/8/8/8/2N2PPP/4R1K1 b - - 0 1", nullptr, "c8c2"},
    };
    for (int skill : {0, 4, 10}) {
        for (bool byElo : {false, true}) {
            if (byElo) {
                setLimitStrength(true);
                setLevelElo(kMinLevelElo + 150 * skill);
            } else {
                setLimitStrength(false);
                setSkillLevel(skill);
            }
            ASSERT_TRUE(levelPlan().active);
            for (const Case& c : cases) {
                for (uint64_t seed = 1; seed <= 3; ++seed) {
                    SCOPED_TRACE(std::string(c.name) + ", " + levelDescription() + ", seed " + std::to_string(seed));
                    setLevelSeed(seed);
                    clearSearchMemory();
                    const std::string played = playedFrom(c.fen);
                    ASSERT_FALSE(played.empty());
                    if (c.mate) {
                        EXPECT_EQ(played, c.mate);
                    }
                    if (c.blunder) {
                        EXPECT_NE(played, c.blunder);
                    }
                    EXPECT_EQ(played.find("illegal"), std::string::npos);
                }
            }
        }
    }
}

// Self-play at low levels: every move legal, and the closing thinking line
// before each move shows that move (the level's own choice) first.
TEST_F(Level, SelfPlayPlaysLegalMovesAndShowsThem) {
    xboardState.postThinking = true;
    for (int skill : {0, 6}) {
        setSkillLevel(skill);
        setLevelSeed(99 + skill);
        clearSearchMemory();
        Position board = startEngineGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE);
        for (int ply = 0; ply < 60; ++ply) {
            SCOPED_TRACE("skill " + std::to_string(skill) + ", ply " + std::to_string(ply));
            MoveList legal;
            genMoves(&board, &legal);
            if (legal.moveCount == 0 || board.Fifty >= 100) break;
            engine.engineColour = board.side;
            const std::string out = searchToEnd();
            const std::string played = playedMove(out, board);
            ASSERT_FALSE(played.empty()) << out;
            ASSERT_EQ(played.find("illegal"), std::string::npos) << out;
            const uint32_t m = parseMove(&board, played.c_str());
            ASSERT_TRUE(isLegalMove(&board, m));
            // The last thinking line: depth, score, time, nodes, then the
            // variation in SAN.
            std::string last;
            std::istringstream lines(out);
            const std::regex thinking("-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ (\\S+).*");
            for (std::string line; std::getline(lines, line);)
                if (std::smatch hit; std::regex_match(line, hit, thinking)) last = hit[1];
            if (legal.moveCount > 1) {
                char san[16];
                moveToSAN(&board, m, san);
                std::string shown = san;
                EXPECT_EQ(last.substr(0, shown.size()), shown) << out;
            }
            makemove(&board, m);
            LockGuard guard(engine.engineLock);
            ASSERT_EQ(currentPosition().HashKey, board.HashKey);
        }
    }
}

// Where several moves are close the level varies its choice from search to
// search, and a fixed seed repeats the series exactly.
TEST_F(Level, RepeatedSearchesVaryAndTheSeedRepeatsThem) {
    setSkillLevel(2);
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    auto series = [&](uint64_t seed) {
        setLevelSeed(seed);
        std::vector<std::string> moves;
        for (int i = 0; i < 12; ++i) {
            clearSearchMemory();
            moves.push_back(playedFrom(fen));
        }
        return moves;
    };
    const std::vector<std::string> first = series(2024);
    EXPECT_GE(std::set<std::string>(first.begin(), first.end()).size(), 3u);
    EXPECT_EQ(series(2024), first);
}

}  // namespace
