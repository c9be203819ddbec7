// SPDX-License-Identifier: GPL-3.0-or-later
// Levels below full strength. A level plays as a weaker person does: it sees
// less deep (a node and depth limit that grow with the level), and among the
// few moves that look nearly as good as the best it takes one of them, its
// judgement of each blurred by noise. It never takes a move far below the
// best (a piece thrown away), always mates in one and never walks into a
// mate in one when something else avoids it. The candidates' scores come
// from a short full-window search of each root move after the main search,
// so the choice works on any list of scored root moves.
#include "search/skill.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

std::atomic<bool> limitOn{false};
std::atomic<int> eloSetting{kDefaultLevelElo};
std::atomic<int> skillSetting{kMaxSkillLevel};
std::atomic<uint64_t> seedSetting{0};
std::atomic<uint64_t> rngState{0};

// The strength on the scale of Stockfish 15.1's UCI_Elo, at 10 s + 0.1 s
// per game: fitted so that a limited Elo scores even against Stockfish
// limited to the same Elo (measured at 1400, 1700 and 2000), with full
// strength (20) above the top of the range. The mapping interpolates and
// carries the first segment on below Skill Level 0.
struct EloPoint {
    double strength;
    double elo;
};
constexpr std::array<EloPoint, 5> kEloCurve = {{
    {0, 1267},
    {5, 1533},
    {10, 1772},
    {15, 1945},
    {20, 2070},
}};

// The main search's share of the budget: the rest is left for the
// candidates. A level that is done earlier still thinks this share before
// it moves, as a person does not answer every move at once.
constexpr double kMainShare = 0.6;
constexpr double kLeastThinkShare = 0.3;
// The candidates' shallow pass: two plies see every mate in one, for and
// against the side to move.
constexpr int kShallowDepth = 2;

// splitmix64: small, fast, and the same series on every machine.
uint64_t nextRandom() {
    uint64_t z = rngState.fetch_add(0x9E3779B97F4A7C15ULL, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A random change in -limit .. limit, more often small than large (the sum
// of two even draws).
int noiseWithin(int limit) {
    if (limit <= 0) return 0;
    const int span = 2 * limit + 1;
    const int a = int(nextRandom() % uint64_t(span));
    const int b = int(nextRandom() % uint64_t(span));
    return (a + b) / 2 - limit;
}

[[maybe_unused]] const bool seeded = [] {
    const uint64_t clock = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    setLevelSeed(clock ^ (clock >> 17));
    return true;
}();

struct PassArgs {
    Position pos;
    int depth;
    std::vector<uint32_t> moves;
    std::vector<U64> history;
    std::vector<LevelCandidate>* scored;
};

// Scores each move with a full-window search in an iteration thread; the
// stop test may end it early, keeping the moves scored so far.
void scoreMoves(void* raw) {
    std::unique_ptr<PassArgs> args(static_cast<PassArgs*>(raw));
    SearchThread& t = mainSearchThread();
    t.gameKeys = args->history;
    t.keyPath[0] = args->pos.HashKey;
    t.rootDepth = args->depth;
    const Position pos = args->pos;
    const int depth = args->depth;
    const std::vector<uint32_t> moves = args->moves;
    std::vector<LevelCandidate>* scored = args->scored;
    args.reset();
    for (uint32_t m : moves) {
        const int v = -search(t, pos, m, -MATE, MATE, depth - 1, 1);
        scored->push_back({m, v});
    }
}

std::vector<LevelCandidate> scorePass(const Position& pos, int depth, const std::vector<uint32_t>& moves,
                                      const std::vector<U64>& history) {
    std::vector<LevelCandidate> scored;
    scored.reserve(moves.size());
    auto* args = new PassArgs{pos, depth, moves, history, &scored};
    ThreadHandle handle;
    if (!createThread(&handle, scoreMoves, args, kSearchStackBytes)) {
        delete args;
        logMessage(1, "Could not start the level's candidate search\n");
        return scored;
    }
    joinThread(handle);
    return scored;
}

// The deadline the main search had before the level shortened it.
std::atomic<uint32_t> fullDeadline{0};

}  // namespace

void setLimitStrength(bool on) {
    limitOn = on;
    logMessage(2, "UCI_LimitStrength set to %s\n", on ? "true" : "false");
}
bool limitStrength() { return limitOn; }

int setLevelElo(int elo) {
    const int kept = std::clamp(elo, kMinLevelElo, kMaxLevelElo);
    eloSetting = kept;
    logMessage(2, "UCI_Elo set to %d\n", kept);
    return kept;
}
int levelElo() { return eloSetting; }

int setSkillLevel(int level) {
    const int kept = std::clamp(level, 0, kMaxSkillLevel);
    skillSetting = kept;
    logMessage(2, "Skill Level set to %d\n", kept);
    return kept;
}
int skillLevel() { return skillSetting; }

void setLevelSeed(uint64_t seed) {
    seedSetting = seed;
    rngState = seed;
}
uint64_t levelSeed() { return seedSetting; }

double strengthForElo(int elo) {
    const double e = elo;
    for (size_t i = 1; i < kEloCurve.size(); ++i) {
        const EloPoint& lo = kEloCurve[i - 1];
        const EloPoint& hi = kEloCurve[i];
        if (e <= hi.elo || i + 1 == kEloCurve.size()) {
            const double s = lo.strength + (e - lo.elo) * (hi.strength - lo.strength) / (hi.elo - lo.elo);
            return std::clamp(s, kLeastLevelStrength, double(kMaxSkillLevel));
        }
    }
    return kMaxSkillLevel;
}

LevelPlan levelPlan() { return planForStrength(limitOn ? strengthForElo(eloSetting) : double(skillSetting)); }

LevelPlan planForStrength(double strength) {
    LevelPlan plan;
    plan.strength = strength;
    // Only a level below 20 changes anything.
    if (plan.strength >= kMaxSkillLevel - 1e-9) return plan;
    const double s = plan.strength;
    const double weakness = kMaxSkillLevel - s;
    plan.active = true;
    plan.nodes = uint64_t(std::llround(300.0 * std::exp2(0.6 * s)));
    plan.depth = std::max(1, 3 + int(std::floor(0.6 * s)));
    plan.margin = int(15 + 7 * weakness);
    plan.noise = int(5 * weakness);
    plan.candidates = 4 + int(weakness / 4);
    plan.bookPlies = std::max(2, 6 + int(2 * s));
    return plan;
}

std::string levelDescription() {
    const LevelPlan plan = levelPlan();
    char text[256];
    if (!plan.active) {
        std::snprintf(text, sizeof text, "full strength (UCI_LimitStrength %s, UCI_Elo %d, Skill Level %d)",
                      limitOn ? "true" : "false", int(eloSetting), int(skillSetting));
    } else {
        std::snprintf(text, sizeof text,
                      "%s, strength %.2f: nodes %llu, depth %d, margin %d, noise %d, candidates %d, book plies %d",
                      limitOn ? ("UCI_Elo " + std::to_string(eloSetting)).c_str()
                              : ("Skill Level " + std::to_string(skillSetting)).c_str(),
                      plan.strength, static_cast<unsigned long long>(plan.nodes), plan.depth, plan.margin, plan.noise,
                      plan.candidates, plan.bookPlies);
    }
    return text;
}

bool levelAllowsBook(int ply) {
    const LevelPlan plan = levelPlan();
    return !plan.active || ply < plan.bookPlies;
}

LevelCandidate chooseLevelMove(const std::vector<LevelCandidate>& candidates, const LevelPlan& plan) {
    LevelCandidate best = candidates.front();
    for (const LevelCandidate& c : candidates)
        if (c.score > best.score) best = c;
    // A mate in one is always seen.
    if (best.score >= MATE - 1) return best;
    const bool bestEscapes = best.score >= -MATE_BOUND;
    LevelCandidate chosen = best;
    int chosenValue = -2 * MATE;
    for (const LevelCandidate& c : candidates) {
        if (c.score < best.score - plan.margin) continue;
        if (bestEscapes && c.score < -MATE_BOUND) continue;
        const int value = c.score + noiseWithin(plan.noise);
        if (value > chosenValue) {
            chosenValue = value;
            chosen = c;
        }
    }
    return chosen;
}

void levelStartSearch(const LevelPlan& plan, int* depthLimit) {
    // The generator's state now: as a seed it repeats this search's choice.
    logMessage(2, "Playing level: %s, seed %llu\n", levelDescription().c_str(),
               static_cast<unsigned long long>(rngState.load()));
    const uint64_t limit = searchState.nodeLimit;
    searchState.nodeLimit = limit == 0 ? plan.nodes : std::min(limit, plan.nodes);
    // The loop searches depths below its limit.
    *depthLimit = std::min(*depthLimit, plan.depth + 1);
    const uint32_t end = timeRecord.endTime;
    fullDeadline = end;
    const uint32_t now = getTimeMs();
    const int32_t left = int32_t(end - now);
    if (left > 0) timeRecord.endTime = now + uint32_t(left * kMainShare);
}

bool levelFinishSearch(const LevelPlan& plan, const Position& pos, const std::vector<U64>& history,
                       const std::vector<uint32_t>& rootMoves) {
    // The candidates may use the rest of the budget, never more.
    const uint32_t end = fullDeadline;
    timeRecord.endTime = end;
    if (!searchState.searchRunning) return false;
    HashEntry entry;
    const uint32_t mainMove = probeHash(pos.HashKey, &entry) ? entryMove(entry) : 0;
    const int mainDepth = mainMove ? std::max(int(entry.depth), 1) : 1;

    MoveList list;
    genMoves(&pos, &list);
    std::vector<uint32_t> moves;
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t m = list.moves[i].move;
        if (rootMoves.empty() || std::find(rootMoves.begin(), rootMoves.end(), m & MOVE_BITS) != rootMoves.end())
            moves.push_back(m);
    }
    if (moves.empty()) return false;
    // The main search's move first: a pass cut short has scored it.
    if (mainMove) {
        const auto at = std::find_if(moves.begin(), moves.end(),
                                     [&](uint32_t m) { return (m & MOVE_BITS) == (mainMove & MOVE_BITS); });
        if (at != moves.end()) std::rotate(moves.begin(), at, at + 1);
    }
    searchState.nodeLimit = searchNodes() + std::max<uint64_t>(2 * plan.nodes, 20000);

    // Every move at two plies, then the best few again at the level's depth.
    std::vector<LevelCandidate> scored = scorePass(pos, kShallowDepth, moves, history);
    if (scored.empty()) return false;
    const int deepDepth = std::max(kShallowDepth, std::min(mainDepth - 1, plan.depth));
    int depthShown = kShallowDepth;
    if (deepDepth > kShallowDepth && scored.size() > 1) {
        std::vector<LevelCandidate> ranked = scored;
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const LevelCandidate& a, const LevelCandidate& b) { return a.score > b.score; });
        std::vector<uint32_t> few;
        if (mainMove) few.push_back(moves.front());
        for (const LevelCandidate& c : ranked) {
            if (int(few.size()) >= plan.candidates) break;
            if (std::find(few.begin(), few.end(), c.move) == few.end()) few.push_back(c.move);
        }
        std::vector<LevelCandidate> deep = scorePass(pos, deepDepth, few, history);
        // A mate in one the shallow pass saw stays a candidate.
        if (!deep.empty()) {
            for (const LevelCandidate& c : ranked)
                if (c.score >= MATE - 1 &&
                    std::none_of(deep.begin(), deep.end(), [&](const LevelCandidate& d) { return d.move == c.move; }))
                    deep.push_back(c);
            scored = std::move(deep);
            depthShown = deepDepth;
        }
    }

    const LevelCandidate chosen = chooseLevelMove(scored, plan);
    storeRootHash(pos.HashKey, chosen.move, -MATE, MATE, chosen.score, depthShown, 0);
    mainSearchThread().rootMove.store(chosen.move, std::memory_order_relaxed);
    logMessage(2, "Level move chosen among %d candidates\n", int(scored.size()));
    if (thinkingEnabled()) printThinkingLine(depthShown, chosen.score, &pos, true);

    // A level done early still thinks a part of its budget before moving.
    if (!timeRecord.infiniteTime) {
        const uint32_t start = timeRecord.searchStartTime;
        const int32_t budget = int32_t(end - start);
        if (budget > 0) {
            const uint32_t until = start + uint32_t(budget * kLeastThinkShare);
            while (searchState.searchRunning && !timeRecord.infiniteTime && !clockReached(getTimeMs(), until))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}
