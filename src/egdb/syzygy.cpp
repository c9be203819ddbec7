// SPDX-License-Identifier: GPL-3.0-or-later
// Syzygy tablebases through Debian's probing library (libfathom), when the
// build found it: win-draw-loss answers for the search and the
// distance-to-zero choice of the root move.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "egdb/egdb.h"
#include "movegen/movegen.h"

#ifdef QUELM_SYZYGY
#include <tbprobe.h>
#endif

namespace {

namespace fs = std::filesystem;

int wdlTables = 0;
int dtzTables = 0;
std::vector<std::string> damagedTables;

bool isTableName(const std::string& name) { return name.ends_with(".rtbw") || name.ends_with(".rtbz"); }

// The checksum of every table is worked out once per version of its file:
// a set-up that names the same tables again reads nothing.
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modifiedNs;
    bool operator==(const FileVersion&) const = default;
};

struct CheckedTable {
    FileVersion version;
    SyzygyCheck result;
};

std::map<std::string, CheckedTable> checkedTables;
std::set<std::string> reportedDamage;

SyzygyCheck checkTable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return SyzygyCheck::Unreadable;
    const FileVersion version{st.st_dev, st.st_ino, st.st_size,
                              int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    auto it = checkedTables.find(path);
    if (it != checkedTables.end() && it->second.version == version) return it->second.result;
    const SyzygyCheck result = checkSyzygyFile(path);
    checkedTables[path] = {version, result};
    return result;
}

// The tables of one directory, by file name, and which of them are damaged.
struct DirectoryTables {
    std::vector<std::string> intact;
    std::vector<std::string> damaged;
};

DirectoryTables tablesIn(const std::string& dir, bool verify) {
    DirectoryTables tables;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isTableName(name)) continue;
        const std::string path = dir + "/" + name;
        if (verify && checkTable(path) == SyzygyCheck::Damaged) {
            tables.damaged.push_back(name);
            // Once per file and process, however often the tables are set up.
            if (reportedDamage.insert(path).second)
                logMessage(1, "Syzygy table %s is damaged (its checksum does not match): not used\n", path.c_str());
        } else {
            tables.intact.push_back(name);
        }
    }
    // The library takes an ending's distance-to-zero table for one it can
    // use and fails on the missing win-draw-loss table (leaving an entry that
    // its next set-up cannot release): an ending whose win-draw-loss table is
    // damaged is left out whole.
    std::erase_if(tables.intact, [&tables](const std::string& name) {
        if (!name.ends_with(".rtbz")) return false;
        const std::string wdl = name.substr(0, name.size() - 1) + "w";
        return std::find(tables.damaged.begin(), tables.damaged.end(), wdl) != tables.damaged.end();
    });
    return tables;
}

// The probing library takes directories and opens every table it finds
// there. A directory with a damaged table is handed over as a folder of
// links to its intact tables only, in a temporary folder of ours that lives
// as long as the set-up that uses it.
class LinkFolders {
public:
    ~LinkFolders() { remove(root_); }
    // A folder of links to the named files of dir; "" when none can be made.
    std::string linksTo(const std::string& dir, const std::vector<std::string>& names) {
        if (next_.empty()) {
            const fs::path temp = fs::temp_directory_path(ignored_);
            removeStale(temp);
            std::string pattern = (temp / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
            if (!::mkdtemp(pattern.data())) return "";
            next_ = pattern;
        }
        const std::string folder = next_ + "/" + std::to_string(count_++);
        if (!fs::create_directory(folder, ignored_) && ignored_) return "";
        const std::string absolute = fs::absolute(dir, ignored_).string();
        for (const std::string& name : names) fs::create_symlink(absolute + "/" + name, folder + "/" + name, ignored_);
        return folder;
    }
    // The folders made since the last call serve from now on; the older
    // ones go.
    void commit() {
        remove(root_);
        root_ = next_;
        next_.clear();
        count_ = 0;
    }

private:
    static constexpr const char* kPrefix = "quelm-syzygy-";
    void remove(const std::string& dir) {
        if (!dir.empty()) fs::remove_all(dir, ignored_);
    }
    // The folders of engines that were killed: quelm-syzygy-<pid>-XXXXXX of
    // a process that is gone.
    void removeStale(const fs::path& temp) {
        const std::string prefix = kPrefix;
        for (fs::directory_iterator it(temp, ignored_), end; !ignored_ && it != end; it.increment(ignored_)) {
            const std::string name = it->path().filename().string();
            if (!name.starts_with(prefix)) continue;
            const size_t dash = name.find('-', prefix.size());
            const std::string digits = name.substr(prefix.size(), dash - prefix.size());
            if (dash == std::string::npos || digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = pid_t(std::stol(digits));
            struct stat st;
            if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
                fs::remove_all(it->path(), ignored_);
        }
        ignored_.clear();
    }
    std::string root_, next_;
    int count_ = 0;
    std::error_code ignored_;
};

LinkFolders linkFolders;

// The intact tables of the last set-up with their sizes and times, so that
// a set-up of the same files is known for one.
std::string tableSignature;

// What the library is to read: the directories with their damaged tables
// left out, joined by ":". Counts the intact tables by their suffixes (all
// of them, unread, without verify).
std::string usableDirectories(const std::vector<std::string>& dirs, bool verify = true) {
    tableSignature.clear();
    wdlTables = dtzTables = 0;
    damagedTables.clear();
    std::string joined;
    for (const std::string& dir : dirs) {
        const DirectoryTables tables = tablesIn(dir, verify);
        for (const std::string& name : tables.intact) {
            const auto it = checkedTables.find(dir + "/" + name);
            if (it != checkedTables.end())
                tableSignature += name + " " + std::to_string(it->second.version.size) + " " +
                                  std::to_string(it->second.version.modifiedNs) + "\n";
            if (name.ends_with(".rtbw")) ++wdlTables;
            if (name.ends_with(".rtbz")) ++dtzTables;
        }
        for (const std::string& name : tables.damaged) damagedTables.push_back(dir + "/" + name);
        std::string use = dir;
        if (!tables.damaged.empty()) {
            use = linkFolders.linksTo(dir, tables.intact);
            // Without a folder of links the whole directory stays out.
            if (use.empty()) {
                logMessage(1, "Syzygy tables in %s not used: no folder for the intact ones\n", dir.c_str());
                continue;
            }
        }
        joined += (joined.empty() ? "" : ":") + use;
    }
    return joined;
}

}  // namespace

const std::vector<std::string>& damagedSyzygyTables() { return damagedTables; }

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

// Runs the library's set-up with standard error pointed at /dev/null. When
// it releases the tables of the last set-up, it reports "munmap: " and a
// stale error text for every table it unmapped, although the unmapping
// succeeded (the mappings are gone): noise, on the stream a GUI shows. What
// else it would say there (a table of the wrong size) cannot happen, as
// such tables are left out before it sees them.
template <typename SetUp>
bool quietly(SetUp&& setUp) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    const bool ok = setUp();
    std::fflush(stderr);
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    return ok;
}

}  // namespace

bool syzygySupported() { return libraryInit() != nullptr; }

int setSyzygyPath(std::string_view paths) {
    egdb.syzygyMaxMen = 0;
    // paths may view syzygyPath itself.
    egdb.syzygyPath = std::string(paths);
    const std::string joined = usableDirectories(splitPathList(egdb.syzygyPath, ":;"));
    // A new call of the library's set-up releases the tables of the last
    // one; an empty list leaves none. (Its tb_free would call the Gaviota
    // tb_init, see above.) The same tables again are not set up anew: there
    // is nothing to read again, and each release costs the mapped tables.
    static std::string lastSetUp;
    const std::string setUp = joined + "\n" + tableSignature;
    if (libraryInit() && libraryReady && setUp == lastSetUp && !joined.empty()) {
        egdb.syzygyMaxMen = int(TB_LARGEST);
    } else if (libraryInit() && (libraryReady || !joined.empty())) {
        libraryReady = quietly([&joined] { return libraryInit()(joined.c_str()); });
        lastSetUp = setUp;
        // The library leaves its count alone when it is given no directory.
        if (libraryReady && !joined.empty()) egdb.syzygyMaxMen = int(TB_LARGEST);
    }
    linkFolders.commit();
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
    usableDirectories(splitPathList(egdb.syzygyPath, ":;"), false);
    if (!egdb.syzygyPath.empty()) logMessage(2, "this build has no Syzygy tablebase support\n");
    return 0;
}

int probeSyzygyWdl(const Position*) { return -1; }

bool probeSyzygyRoot(const Position*, SyzygyRootMove*) { return false; }

#endif
