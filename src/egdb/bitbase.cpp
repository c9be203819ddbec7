// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge to the Scorpio bitbase library: a shared object named egbbso.so
// opened at run time from the -qegbb directory and asked for scores from the
// evaluation.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

#include "egdb/egdb.h"
#include "hash/hash.h"

namespace {

using LoadFunction = void (*)(const char* path, int cacheBytes, int loadOption);
using ProbeFunction = int (*)(int side, int whiteKing, int blackKing, int piece1, int square1, int piece2, int square2,
                              int piece3, int square3);

constexpr char kLibraryName[] = "egbbso.so";
// The library's directory and file name must fit a path of 4096 bytes.
constexpr size_t kMaxPathLength = 4095;
constexpr int kMaxCacheMB = 2047;  // the library takes the cache in bytes as an int

// Set while the start-up loads the library, read-only once searches run.
void* libraryHandle = nullptr;
ProbeFunction probeEntry = nullptr;
// An answer outside the evaluation's scale has been logged.
std::atomic<bool> strayAnswerLogged{false};

// The library's piece codes, in the order the men are handed over.
struct PieceGroup {
    int type, colour, code;
};
constexpr PieceGroup kPieceGroups[] = {{PAWN, WHITE, 6},   {PAWN, BLACK, 12},   {KNIGHT, WHITE, 5}, {KNIGHT, BLACK, 11},
                                       {BISHOP, WHITE, 4}, {BISHOP, BLACK, 10}, {ROOK, WHITE, 3},   {ROOK, BLACK, 9},
                                       {QUEEN, WHITE, 2},  {QUEEN, BLACK, 8}};

int notLoaded() {
    consolePrint("EgbbProbe not Loaded!\n");
    return 0;
}

}  // namespace

void loadBitbases() {
    egdb.bitbasesLoaded = false;
    egdb.bitbasesLoaded = openEgbbLibrary(egdb.egbbPath.c_str(), egdb.egbbCacheSize) != 0;
}

int openEgbbLibrary(const char* dir, int cacheMB) {
    const size_t length = dir ? std::strlen(dir) : 0;
    if (length == 0) return 0;
    std::string directory(dir, length);
    if (directory.back() != '/') directory += '/';
    const std::string fileName = directory + kLibraryName;

    if (libraryHandle) {
        probeEntry = nullptr;
        dlclose(libraryHandle);
        libraryHandle = nullptr;
    }
    // An over-long directory is refused rather than cut to another one.
    if (length > kMaxPathLength || fileName.size() > kMaxPathLength) {
        logMessage(2, "bitbase library path too long (%zu characters)\n", fileName.size());
        return notLoaded();
    }
    libraryHandle = dlopen(fileName.c_str(), RTLD_LAZY);
    if (!libraryHandle) {
        const char* why = dlerror();
        logMessage(2, "cannot open %s: %s\n", fileName.c_str(), why ? why : "unknown error");
        return notLoaded();
    }
    const auto load = reinterpret_cast<LoadFunction>(dlsym(libraryHandle, "load_egbb_5men"));
    const auto probe = reinterpret_cast<ProbeFunction>(dlsym(libraryHandle, "probe_egbb_5men"));
    if (!load || !probe) return 0;
    probeEntry = probe;
    const int megabytes = cacheMB < 0 ? 0 : cacheMB > kMaxCacheMB ? kMaxCacheMB : cacheMB;
    load(directory.c_str(), megabytes << 20, 1);
    return 1;
}

int probeBitbase(const Position* pos) {
    const ProbeFunction probe = probeEntry;
    if (!probe) return BITBASE_NO_ANSWER;
    int piece[3] = {0, 0, 0}, square[3] = {0, 0, 0};
    int used = 0;
    for (const PieceGroup& group : kPieceGroups)
        for (U64 set = pos->Pieces[group.type] & pos->PiecesSide[group.colour]; set; set &= set - 1) {
            if (used == 3) return BITBASE_NO_ANSWER;  // more men than the library takes
            piece[used] = group.code;
            square[used] = FirstSquare(set);
            ++used;
        }
    const int answer = probe(pos->side, pos->KingPos[WHITE], pos->KingPos[BLACK], piece[0], square[0], piece[1],
                             square[1], piece[2], square[2]);
    // The answer becomes the evaluation, which never reaches the mate scores:
    // anything beyond them would break the search's score arithmetic.
    if (answer != BITBASE_NO_ANSWER && (answer > MATE_BOUND || answer < -MATE_BOUND)) {
        if (!strayAnswerLogged.exchange(true))
            logMessage(1, "bitbase library answered %d, outside the evaluation's range: ignored\n", answer);
        return BITBASE_NO_ANSWER;
    }
    return answer;
}
