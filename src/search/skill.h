// SPDX-License-Identifier: GPL-3.0-or-later
// search levels: playing below full strength for people. The settings both
// protocols offer (UCI_LimitStrength, UCI_Elo, Skill Level), the plan a level
// gives a search (a node and depth limit growing with the level, a spread
// and noise for choosing among the best few root moves), and the choice of
// the move a level plays from the scores of its candidates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

constexpr int kMaxSkillLevel = 20;
// The Elo range a limited level names. The upper end is what the strongest
// limited level measures on the scale the levels are calibrated on; levels
// below the lowest measured point extrapolate the measured curve.
constexpr int kMinLevelElo = 1000;
constexpr int kMaxLevelElo = 2000;
constexpr int kDefaultLevelElo = 1500;

// The settings; each setter clamps to its range and returns what it kept.
// They take effect at the next search.
void setLimitStrength(bool on);
bool limitStrength();
int setLevelElo(int elo);
int levelElo();
int setSkillLevel(int level);
int skillLevel();
// The move choice's random numbers come from this seed; a fixed seed makes
// a series of searches repeat its choices. Start-up seeds from the clock.
void setLevelSeed(uint64_t seed);
uint64_t levelSeed();

// What a level does in a search. Strength runs from 0 (the weakest) to 20
// (full strength, which changes nothing); a limited Elo maps onto it.
struct LevelPlan {
    bool active = false;
    double strength = kMaxSkillLevel;
    uint64_t nodes = 0;  // node limit of the main search
    int depth = 0;       // depth limit of the main search
    int margin = 0;      // candidates within this many centipawns of the best
    int noise = 0;       // largest random change of a candidate's score
    int candidates = 0;  // searched again at the level's depth
    int bookPlies = 0;   // the book is asked before this many plies
};
LevelPlan levelPlan();
LevelPlan planForStrength(double strength);
// The weakest strength a limited Elo reaches: below Skill Level 0, the same
// plan carried on.
constexpr double kLeastLevelStrength = -6;
// The strength (kLeastLevelStrength .. 20) a limited Elo maps to.
double strengthForElo(int elo);
// The settings and the plan in force, as the log records them.
std::string levelDescription();
// The book is asked at this ply of the game (full strength: always).
bool levelAllowsBook(int ply);

struct LevelCandidate {
    uint32_t move;
    int score;
};
// The move a level plays among scored candidates (at least one): a mate in
// one always, never a move that walks into a mate while another does not,
// else the highest of score plus noise among those within the margin of the
// best. Draws from the seeded generator.
LevelCandidate chooseLevelMove(const std::vector<LevelCandidate>& candidates, const LevelPlan& plan);

// The search's part, called by the search thread. levelStartSearch narrows
// the main search's limits and deadline; levelFinishSearch, after it, scores
// the candidates, leaves the chosen move and its own score in the root entry
// and prints its closing thinking line, and holds a too quick move back for
// a part of the budget. It returns false when it chose nothing (the search
// was stopped), and the main search's move stands.
void levelStartSearch(const LevelPlan& plan, int* depthLimit);
bool levelFinishSearch(const LevelPlan& plan, const Position& pos, const std::vector<U64>& history,
                       const std::vector<uint32_t>& rootMoves);
