// SPDX-License-Identifier: GPL-3.0-or-later
// egdb: the bridge to the Scorpio bitbase library and the tablebase interface.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

// The bitbases' and tablebases' settings (from the command line and the
// options) and what was found.
struct EgdbState {
    std::string egbbPath;
    // The folder -qegbb named: a protocol option may load code from it.
    std::string egbbCommandLinePath;
    int egbbCacheSize = 32;
    std::string nalimovPath;
    uint32_t nalimovCacheSize = 16777216;
    int nalimovMaxMen = 0;
    // Written only by the start-up, before any search thread exists.
    bool bitbasesLoaded = false;
    // Gaviota tablebases (Debian's libgaviotatb), off unless -gtbpath is given.
    std::string gaviotaPath;
    unsigned gaviotaCacheMB = 16;
    int gaviotaMaxMen = 0;
    // Syzygy tablebases (Debian's libfathom), off unless a path is given.
    std::string syzygyPath;
    // The most men the tables found serve (0: none, so nothing is probed).
    // Written only while no search runs.
    std::atomic<int> syzygyMaxMen{0};
    // Positions answered by the tables since the last search started.
    std::atomic<uint64_t> syzygyHits{0};
};
extern EgdbState egdb;

// Scorpio bitbases: the library egbbso.so in the directory egbbPath.
void loadBitbases();
int openEgbbLibrary(const char* dir, int cacheMB);
// The library's answer, or BITBASE_NO_ANSWER (also for an answer beyond the
// mate scores, which no evaluation gives).
constexpr int BITBASE_NO_ANSWER = 99999;
int probeBitbase(const Position* pos);

// Tablebases. initNalimov registers the tables and sets nalimovMaxMen;
// probeTablebase turns a distance to mate into a search score (the Gaviota
// tables answer too when they were set up).
int initNalimov(const char* path, unsigned cacheBytes);
int probeTablebase(const Position* pos, int* lowerScore, int* upperScore, int ply);

// The Nalimov reader: 0 when the position cannot be answered, else 1 with
// *dtm 0 for a draw, > 0 moves when the side to move wins, < 0 when it loses.
int probeNalimov(const Position* pos, int* dtm);
// Number of material tables registered, and whether one is (name as in
// "krkp", the stronger side first, any case).
int nalimovTableCount();
bool nalimovHasTable(const char* name);
// Number of blocks the cache buffer was divided into.
unsigned nalimovCacheBlocks();

// Gaviota tablebases.
// Whether this build links the Gaviota probing library.
bool gaviotaSupported();
// Sets the tables up from a list of directories (",", ";" or ":" between
// them): 0 when none was found (or without support), else 1.
int initGaviota(const char* paths, size_t cacheBytes);
// Same answer convention as probeNalimov.
int probeGaviota(const Position* pos, int* dtm);

// Syzygy tablebases.
// A table win scores this minus the ply: above every evaluation, below the
// mate range (beyond 31871) by more than the longest line, so that a real
// mate still counts more.
constexpr int kSyzygyWinScore = 31871 - 128;
// The tables' win-draw-loss values for the side to move; the two in the
// middle are a loss or win that the fifty-move rule turns into a draw.
enum SyzygyWdl : int { SYZYGY_LOSS, SYZYGY_BLESSED_LOSS, SYZYGY_DRAW, SYZYGY_CURSED_WIN, SYZYGY_WIN };
// Whether this build links the Syzygy probing library.
bool syzygySupported();
// Sets the tables up from directories separated by ":" or ";" (an empty
// list switches them off) and logs what was found; returns the most men
// served. Call only while no search runs: the library cannot re-read its
// tables under a probe.
int setSyzygyPath(std::string_view paths);
// Table files (.rtbw win-draw-loss, .rtbz distance-to-zero) in the
// directories of the last setSyzygyPath.
int syzygyWdlTables();
int syzygyDtzTables();
// The SyzygyWdl value of the position, -1 when unknown. Asks only
// positions with at most syzygyMaxMen men, no castling rights and a fresh
// fifty-move count.
int probeSyzygyWdl(const Position* pos);
// The search's probe at ply: kSyzygyWinScore - ply for a win, its negation
// for a loss, 0 for a draw (also for a win or loss that the fifty-move rule
// spoils). The search takes it as the node's exact score: the tables know
// the result, so searching on would only find a worse guess of it. Counts a
// hit.
inline bool probeSyzygyScore(const Position* pos, int ply, int* score) {
    const int men = egdb.syzygyMaxMen.load(std::memory_order_relaxed);
    if (men == 0 || pos->Fifty != 0 || pos->Castle || __builtin_popcountll(pos->AllPieces) > men) return false;
    const int wdl = probeSyzygyWdl(pos);
    if (wdl < 0) return false;
    egdb.syzygyHits.fetch_add(1, std::memory_order_relaxed);
    *score = wdl == SYZYGY_WIN ? kSyzygyWinScore - ply : wdl == SYZYGY_LOSS ? ply - kSyzygyWinScore : 0;
    return true;
}
// The root move the tables choose: among the moves that keep the best
// result, the one that makes progress under the fifty-move rule (a won
// ending is converted, a drawn one held). wdl a SyzygyWdl, dtz the plies to the
// next capture or pawn move, score the result on the search's scale.
struct SyzygyRootMove {
    uint32_t move = 0;
    int wdl = -1;
    int dtz = 0;
    int score = 0;
};
bool probeSyzygyRoot(const Position* pos, SyzygyRootMove* out);
// A Syzygy table's own checksum, the last 16 bytes of an intact file,
// computed from the bytes before them.
using SyzygyChecksum = std::array<unsigned char, 16>;
SyzygyChecksum syzygyChecksum(const unsigned char* data, size_t size);
enum class SyzygyCheck { Intact, Damaged, Unreadable };
// Whether the table file's checksum matches its contents (a file of the
// wrong size is damaged too; one that is no regular file or cannot be read
// is unreadable).
SyzygyCheck checkSyzygyFile(const std::string& path);
// The tables of the last setSyzygyPath left out as damaged, by path.
const std::vector<std::string>& damagedSyzygyTables();

// Men on the board, kings included, counted from the two Material words.
int menFromMaterial(const Position* pos);
// The directories of a path list separated by any of the separators, empty
// entries dropped.
std::vector<std::string> splitPathList(std::string_view list, std::string_view separators = ",;:");
