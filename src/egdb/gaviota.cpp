// SPDX-License-Identifier: GPL-3.0-or-later
// Gaviota tablebases through Debian's probing library (libgaviotatb), when
// the build found it. The tables answer a distance to mate in plies, turned
// here into moves with the same sign convention as the Nalimov reader.
#include <filesystem>
#include <string>

#include "egdb/egdb.h"

#ifdef QUELM_GAVIOTA
#include <gtb-probe.h>
#endif

#ifdef QUELM_GAVIOTA

namespace {

// The library keeps file names in buffers of tb_MAXPATHLEN bytes; leave room
// for the name of the table file behind the directory.
constexpr size_t kMaxDirectoryLength = tb_MAXPATHLEN - 64;
// Share of the cache (in 128ths) for win-draw-loss data, which we never ask.
constexpr int kWdlFraction = 16;

const char** tablePaths = nullptr;
bool tablesReady = false;

void shutDown() {
    if (tablesReady) {
        tbcache_done();
        tb_done();
        tablesReady = false;
    }
    if (tablePaths) tablePaths = tbpaths_done(tablePaths);
    egdb.gaviotaMaxMen = 0;
}

// The compression the files in the directories use, preferring the
// library's default scheme; -1 when there is no table file at all.
int compressionScheme(const std::vector<std::string>& dirs) {
    struct Suffix {
        const char* text;
        int scheme;
    };
    constexpr Suffix kSuffixes[] = {{".gtb.cp4", tb_CP4},
                                    {".gtb.cp1", tb_CP1},
                                    {".gtb.cp2", tb_CP2},
                                    {".gtb.cp3", tb_CP3},
                                    {".gtb", tb_UNCOMPRESSED}};
    int found = -1;
    size_t foundRank = std::size(kSuffixes);
    for (const std::string& dir : dirs) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            for (size_t rank = 0; rank < foundRank; ++rank)
                if (name.ends_with(kSuffixes[rank].text)) {
                    found = kSuffixes[rank].scheme;
                    foundRank = rank;
                    break;
                }
        }
    }
    return found;
}

int menAvailable(unsigned availability) {
    if (availability & 16) return 5;
    if (availability & 4) return 4;
    return (availability & 1) ? 3 : 0;
}

// Squares and pieces of one colour for the library, king first, each list
// ended by its terminator.
void listMen(const Position* pos, int colour, unsigned* squares, unsigned char* pieces) {
    constexpr unsigned char kCodes[] = {tb_PAWN, tb_KNIGHT, tb_BISHOP, tb_ROOK, tb_QUEEN};
    int n = 0;
    squares[n] = pos->KingPos[colour];
    pieces[n++] = tb_KING;
    for (int type = PAWN; type <= QUEEN; ++type)
        for (U64 set = pos->Pieces[type] & pos->PiecesSide[colour]; set && n < 16; set &= set - 1) {
            squares[n] = unsigned(FirstSquare(set));
            pieces[n++] = kCodes[type];
        }
    squares[n] = tb_NOSQUARE;
    pieces[n] = tb_NOPIECE;
}

}  // namespace

bool gaviotaSupported() { return true; }

int initGaviota(const char* paths, size_t cacheBytes) {
    shutDown();
    std::vector<std::string> dirs;
    for (std::string& dir : splitPathList(paths ? paths : ""))
        if (dir.size() <= kMaxDirectoryLength)
            dirs.push_back(std::move(dir));
        else
            logMessage(2, "Gaviota tablebase directory too long, skipped\n");
    const int scheme = compressionScheme(dirs);
    if (scheme >= 0) {
        tablePaths = tbpaths_init();
        for (const std::string& dir : dirs) tablePaths = tbpaths_add(tablePaths, dir.c_str());
        if (tablePaths) {
            const char* report = tb_init(0, scheme, tablePaths);
            tablesReady = true;
            if (report) logMessage(2, "%s", report);
            tbcache_init(cacheBytes, kWdlFraction);
            egdb.gaviotaMaxMen = menAvailable(tb_availability());
        }
    }
    if (egdb.gaviotaMaxMen > 0)
        logMessage(3, "Detected %d-man Gaviota EGTBs\n", egdb.gaviotaMaxMen);
    else
        logMessage(3, "Detected no Gaviota EGTBs\n");
    if (egdb.gaviotaMaxMen == 0) {
        shutDown();
        return 0;
    }
    return 1;
}

int probeGaviota(const Position* pos, int* dtm) {
    // The tables know no castling.
    if (!tablesReady || menFromMaterial(pos) > egdb.gaviotaMaxMen || pos->Castle) return 0;
    unsigned whiteSquares[17], blackSquares[17];
    unsigned char whitePieces[17], blackPieces[17];
    listMen(pos, WHITE, whiteSquares, whitePieces);
    listMen(pos, BLACK, blackSquares, blackPieces);
    unsigned info = tb_UNKNOWN, plies = 0;
    const unsigned ep = pos->EP ? pos->EP : unsigned(tb_NOSQUARE);
    if (!tb_probe_hard(unsigned(pos->side), ep, tb_NOCASTLE, whiteSquares, blackSquares, whitePieces, blackPieces,
                       &info, &plies))
        return 0;
    if (info == tb_DRAW) {
        *dtm = 0;
        return 1;
    }
    if (info != tb_WMATE && info != tb_BMATE) return 0;
    const bool sideToMoveWins = (info == tb_WMATE) == (pos->side == WHITE);
    // A win in n plies is a mate in (n + 1) / 2 moves; a loss counts to the
    // mate, so being mated on the board is -1.
    *dtm = sideToMoveWins ? int(plies + 1) / 2 : -(int(plies) / 2 + 1);
    return 1;
}

#else

bool gaviotaSupported() { return false; }

int initGaviota(const char* paths, size_t) {
    egdb.gaviotaMaxMen = 0;
    if (paths && *paths) logMessage(2, "this build has no Gaviota tablebase support\n");
    return 0;
}

int probeGaviota(const Position*, int*) { return 0; }

#endif
