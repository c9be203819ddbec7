// SPDX-License-Identifier: GPL-3.0-or-later
// Syzygy tablebases through Debian's probing library (libfathom), when the
// build found it: win-draw-loss answers for the search and the
// distance-to-zero choice of the root move.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "egdb/egdb.h"
#include "movegen/movegen.h"

#ifdef QUELM_SYZYGY
#include <tbprobe.h>
#endif

namespace {

int wdlTables = 0;
int dtzTables = 0;

// Table files in the directories, counted by their suffixes.
void countTables(const std::vector<std::string>& dirs) {
    wdlTables = dtzTables = 0;
    for (const std::string& dir : dirs) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.ends_with(".rtbw")) ++wdlTables;
            if (name.ends_with(".rtbz")) ++dtzTables;
        }
    }
}

}  // namespace

int syzygyWdlTables() { return wdlTables; }
int syzygyDtzTables() { return dtzTables; }

#ifdef QUELM_SYZYGY

namespace {

bool libraryReady = false;
// The root probe keeps state of its own inside the library.
std::mutex rootProbeLock;

struct Boards {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool whiteToMove;
};

// Both sides use a1 = 0 ... h8 = 63, so the bitboards go over unchanged.
Boards boardsOf(const Position* pos) {
    return {pos->PiecesSide[WHITE], pos->PiecesSide[BLACK], pos->Pieces[KING],
            pos->Pieces[QUEEN],     pos->Pieces[ROOK],      pos->Pieces[BISHOP],
            pos->Pieces[KNIGHT],    pos->Pieces[PAWN],      pos->EP,
            pos->side == WHITE};
}

bool tablesServe(const Position* pos) {
    const int men = egdb.syzygyMaxMen.load(std::memory_order_relaxed);
    return men > 0 && !pos->Castle && PopCount(pos->AllPieces) <= men;
}

// The library's promotion codes, 1 queen to 4 knight, as our piece types.
int promotionType(unsigned promotes) {
    constexpr int kTypes[] = {EMPTY, QUEEN, ROOK, BISHOP, KNIGHT};
    return promotes < 5 ? kTypes[promotes] : -1;
}

// The Gaviota library exports a tb_init of its own, and the one linked first
// wins the name, also for calls inside libfathom: take the probing library's
// own from its object file, and never call what calls it by name.
using InitFunction = bool (*)(const char*);
InitFunction libraryInit() {
    static const InitFunction init = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&tb_free), &info) || !info.dli_fname) return InitFunction(nullptr);
        void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) return InitFunction(nullptr);
        return reinterpret_cast<InitFunction>(dlsym(handle, "tb_init"));
    }();
    return init;
}

}  // namespace

bool syzygySupported() { return libraryInit() != nullptr; }

int setSyzygyPath(std::string_view paths) {
    egdb.syzygyMaxMen = 0;
    // paths may view syzygyPath itself.
    egdb.syzygyPath = std::string(paths);
    const std::vector<std::string> dirs = splitPathList(egdb.syzygyPath, ":;");
    countTables(dirs);
    std::string joined;
    for (const std::string& dir : dirs) joined += (joined.empty() ? "" : ":") + dir;
    // A new call of the library's set-up releases the tables of the last
    // one; an empty list leaves none. (Its tb_free would call the Gaviota
    // tb_init, see above.)
    if (libraryInit() && (libraryReady || !joined.empty())) {
        libraryReady = libraryInit()(joined.c_str());
        // The library leaves its count alone when it is given no directory.
        if (libraryReady && !joined.empty()) egdb.syzygyMaxMen = int(TB_LARGEST);
    }
    if (egdb.syzygyMaxMen > 0)
        logMessage(3, "Detected %d-man Syzygy tablebases: %d WDL and %d DTZ tables\n", egdb.syzygyMaxMen.load(),
                   wdlTables, dtzTables);
    else
        logMessage(3, "Detected no Syzygy tablebases\n");
    return egdb.syzygyMaxMen;
}

int probeSyzygyWdl(const Position* pos) {
    if (!tablesServe(pos) || pos->Fifty != 0) return -1;
    const Boards b = boardsOf(pos);
    const unsigned wdl = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0,
                                      b.ep, b.whiteToMove);
    return wdl == TB_RESULT_FAILED ? -1 : int(wdl);
}

bool probeSyzygyRoot(const Position* pos, SyzygyRootMove* out) {
    if (!tablesServe(pos)) return false;
    const Boards b = boardsOf(pos);
    unsigned result;
    {
        std::lock_guard<std::mutex> guard(rootProbeLock);
        result = tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, pos->Fifty,
                               0, b.ep, b.whiteToMove, nullptr);
    }
    // Mate and stalemate on the board have no move to choose.
    if (result == TB_RESULT_FAILED || result == TB_RESULT_CHECKMATE || result == TB_RESULT_STALEMATE) return false;
    const int from = int(TB_GET_FROM(result)), to = int(TB_GET_TO(result));
    const int promotion = promotionType(TB_GET_PROMOTES(result));
    MoveList list;
    genMoves(pos, &list);
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t m = list.moves[i].move;
        if (moveFrom(m) != from || moveTo(m) != to || movePromotion(m) != promotion) continue;
        out->move = m;
        out->wdl = int(TB_GET_WDL(result));
        out->dtz = int(TB_GET_DTZ(result));
        out->score = out->wdl == TB_WIN    ? kSyzygyWinScore - out->dtz
                     : out->wdl == TB_LOSS ? out->dtz - kSyzygyWinScore
                                           : 0;
        egdb.syzygyHits.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    logMessage(2, "Syzygy root move %d-%d is not legal here\n", from, to);
    return false;
}

#else

bool syzygySupported() { return false; }

int setSyzygyPath(std::string_view paths) {
    egdb.syzygyMaxMen = 0;
    egdb.syzygyPath = std::string(paths);
    countTables(splitPathList(egdb.syzygyPath, ":;"));
    if (!egdb.syzygyPath.empty()) logMessage(2, "this build has no Syzygy tablebase support\n");
    return 0;
}

int probeSyzygyWdl(const Position*) { return -1; }

bool probeSyzygyRoot(const Position*, SyzygyRootMove*) { return false; }

#endif
