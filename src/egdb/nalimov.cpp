// SPDX-License-Identifier: GPL-3.0-or-later
// The Nalimov tablebase reader: it registers the table files found in a list
// of directories, sets up the block cache and answers probes. The files'
// index scheme and compression are not decoded, so a position whose table is
// registered is still left unanswered (see the module's README).
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "egdb/egdb.h"

namespace {

// One material combination, named with the stronger side first ("krkp"),
// and the files found for each side to move (0: .nbw, 1: .nbb).
struct TableFiles {
    std::string path[2];
};

std::map<std::string, TableFiles> registeredTables;
std::unique_ptr<unsigned char[]> cacheBuffer;
unsigned cacheBlocks = 0;

constexpr unsigned kBlockBytes = 8260;
constexpr unsigned kMinimumCacheBytes = 32;
constexpr int kMaxTableMen = 5;
constexpr char kPieceOrder[] = "qrbnp";

// Pieces of one side in the file names' order, queens first.
bool isOrderedSide(std::string_view side) {
    size_t last = 0;
    for (const char c : side) {
        const size_t rank = std::string_view(kPieceOrder).find(c);
        if (rank == std::string_view::npos || rank < last) return false;
        last = rank;
    }
    return true;
}

// "kqkr" and the like: two kings, three to five men, each side's pieces in
// order, the first side not bare.
bool isMaterialName(std::string_view name) {
    if (name.size() < 3 || name.size() > size_t(kMaxTableMen) || name[0] != 'k') return false;
    const size_t second = name.find('k', 1);
    if (second == std::string_view::npos || second == 1) return false;
    return isOrderedSide(name.substr(1, second - 1)) && isOrderedSide(name.substr(second + 1));
}

// Splits "kqkr.nbw.emd" into the material and the side to move; accepts the
// plain files and the compressed ones.
bool parseTableFileName(std::string fileName, std::string* material, int* side) {
    for (char& c : fileName) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string_view name(fileName);
    if (name.ends_with(".emd")) name.remove_suffix(4);
    if (name.ends_with(".nbw"))
        *side = 0;
    else if (name.ends_with(".nbb"))
        *side = 1;
    else
        return false;
    name.remove_suffix(4);
    if (!isMaterialName(name)) return false;
    *material = std::string(name);
    return true;
}

void registerDirectory(const std::string& dir) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        std::string material;
        int side = 0;
        if (!parseTableFileName(entry.path().filename().string(), &material, &side)) continue;
        std::string& path = registeredTables[material].path[side];
        if (path.empty()) path = entry.path().string();  // the first directory listed wins
    }
    if (error) logMessage(2, "*** cannot read tablebase directory %s: %s\n", dir.c_str(), error.message().c_str());
}

int menServed(size_t tables) {
    if (tables > 35) return 5;
    if (tables > 5) return 4;
    return tables >= 1 ? 3 : 0;
}

std::string sideLetters(uint32_t material) {
    std::string letters = "k";
    for (int type = QUEEN; type >= PAWN; --type)
        letters.append((material >> (6 * type)) & 63, kPieceOrder[QUEEN - type]);
    return letters;
}

}  // namespace

int initNalimov(const char* path, unsigned cacheBytes) {
    registeredTables.clear();
    egdb.nalimovMaxMen = 0;
    if (!path || !*path) return 0;
    for (const std::string& dir : splitPathList(path)) registerDirectory(dir);
    egdb.nalimovMaxMen = menServed(registeredTables.size());

    cacheBuffer.reset();
    cacheBlocks = 0;
    if (egdb.nalimovMaxMen == 0) return 0;

    cacheBuffer.reset(new (std::nothrow) unsigned char[cacheBytes]);
    if (!cacheBuffer) {
        // Without a cache the reader has nowhere to put its blocks.
        logMessage(2, "*** cannot allocate %u bytes of tablebase cache: no tablebases\n", cacheBytes);
        registeredTables.clear();
        egdb.nalimovMaxMen = 0;
        return 0;
    }
    if (cacheBytes >= kMinimumCacheBytes) cacheBlocks = cacheBytes / kBlockBytes;
    return 1;
}

int probeNalimov(const Position* pos, int* dtm) {
    if (menFromMaterial(pos) > egdb.nalimovMaxMen) return 0;
    const std::string white = sideLetters(pos->Material[WHITE]), black = sideLetters(pos->Material[BLACK]);
    if (!registeredTables.count(white + black) && !registeredTables.count(black + white)) return 0;
    // The table is there, but its contents are not decoded: no answer.
    (void)dtm;
    return 0;
}

int nalimovTableCount() { return int(registeredTables.size()); }

bool nalimovHasTable(const char* name) {
    std::string key(name ? name : "");
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return registeredTables.count(key) != 0;
}

unsigned nalimovCacheBlocks() { return cacheBlocks; }
