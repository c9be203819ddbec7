// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI options: one table entry each, listed in the `uci` answer and set
// by `setoption name <id> [value <x>]`.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "book/book.h"
#include "egdb/egdb.h"
#include "hash/hash.h"
#include "search/search.h"
#include "search/skill.h"
#include "uci/session.h"
#include "engine/engine.h"

namespace {

// The order counts: printUciOptions uses the enumerator's value as an index into kTypeNames, so an
// enumerator added or moved here needs the same change there.
enum class OptionType { Spin, Check, String, Button };

// What setoption hands a setter: a spin's value already clamped to its
// range, a check's as 0 or 1, a string's text ("<empty>" read as empty).
struct OptionValue {
    // Stays 0 for a string or a button, just as text stays empty for the types that carry a
    // number.
    long long number = 0;
    std::string text;
};

// One row of kOptions. The two function pointers can hold only lambdas without captures, so the
// rows read and write global state. Rows that are not spins put 0 in min and max.
struct UciOption {
    std::string_view name;
    OptionType type;
    long long min, max;  // spin only
    // The default the `uci` answer shows: the value in force, which the
    // command line may have set.
    std::string (*current)();
    // Runs after setUciOption has checked and converted the value; a setter that can still fail
    // reports that itself through uciInfo.
    void (*set)(const OptionValue& value);
    // The search must not run while it changes (the table, the tablebases).
    bool needsIdle;
};

constexpr long long kMaxHashMB = 65536;
constexpr long long kMaxOverheadMs = 5000;
constexpr long long kMaxBitbaseCacheMB = 2047;
// Shifted left by 20 in setGaviota this makes 4,293,918,720 bytes, just below 2^32, so it fits
// even a 32-bit size_t.
constexpr long long kMaxGaviotaCacheMB = 4095;

std::string boolText(bool b) { return b ? "true" : "false"; }
// The counterpart of the String case in setUciOption, which turns "<empty>" back into an empty
// string.
std::string orEmpty(const std::string& s) { return s.empty() ? "<empty>" : s; }

// engine.hashBytes changes only after the allocation succeeded, so the size listed by
// printUciOptions stays that of the table in use.
void setHash(const OptionValue& v) {
    // Widened before the shift: the largest setting, 65536 MB, is 2^36 bytes and would not fit 32
    // bits.
    const uint64_t bytes = uint64_t(v.number) << 20;
    if (allocHashTable(bytes))
        engine.hashBytes = bytes;
    else
        uciInfo("could not allocate " + std::to_string(v.number) + " MB for the hash table, keeping the old table");
}

// The folder as the system resolves it (links and dots), or empty.
std::string resolvedDir(const std::string& dir) {
    char resolved[PATH_MAX];
    // realpath fails for a path that does not exist, so such a folder gives the same empty result
    // as an empty name.
    return !dir.empty() && realpath(dir.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Code is loaded only from a folder the user chose on the command line or
// from the engine's own library folder: an interface, a bridge or a server
// that sends options must not make the engine run a library of its choice.
bool trustedLibraryDir(const std::string& dir) {
    // Both sides are compared in resolved form, so a symbolic link or a spelling with ".." matches
    // the folder it leads to.
    const std::string wanted = resolvedDir(dir);
    // Needed before the loop: a listed folder that does not resolve also gives an empty string and
    // would otherwise compare equal to this one.
    if (wanted.empty()) return false;
    std::vector<std::string> trusted = shippedLibraryDirs();
    // May be empty when no folder was given; it then resolves to an empty string, which cannot
    // equal wanted.
    trusted.push_back(egdb.egbbCommandLinePath);
    for (const std::string& t : trusted)
        if (resolvedDir(t) == wanted) return true;
    return false;
}

// Works from egdb.egbbPath rather than an argument, so that a new path and a new cache size can
// share it; callers store their setting first.
void setBitbases() {
    if (egdb.egbbPath.empty()) {
        egdb.bitbasesLoaded = false;
        return;
    }

    struct stat info;
    // Accepts the folder with or without a closing slash: "/opt/egbb" and "/opt/egbb/" both give
    // "/opt/egbb/egbbso.so". back() needs a non-empty path, which the return above ensures.
    const std::string library = egdb.egbbPath + (egdb.egbbPath.back() == '/' ? "" : "/") + "egbbso.so";
    if (stat(library.c_str(), &info) != 0) {
        egdb.bitbasesLoaded = false;
        uciInfo("no bitbase library " + library);
        return;
    }
    loadBitbases();
    // The outcome is read from the flag once loadBitbases has run.
    uciInfo(egdb.bitbasesLoaded ? "bitbases loaded from " + egdb.egbbPath
                                : "bitbases not loaded from " + egdb.egbbPath);
}

void setGaviota() {
    // Comes before the support check, so clearing the path brings no complaint in a build without
    // Gaviota.
    if (egdb.gaviotaPath.empty()) {
        initGaviota("", size_t(egdb.gaviotaCacheMB) << 20);
        return;
    }
    if (!gaviotaSupported()) {
        uciInfo("this build has no Gaviota tablebase support");
        return;
    }
    initGaviota(egdb.gaviotaPath.c_str(), size_t(egdb.gaviotaCacheMB) << 20);
    // Read only after initGaviota; a count of 0 is reported as no tablebases found.
    uciInfo(egdb.gaviotaMaxMen > 0 ? "Gaviota tablebases: " + std::to_string(egdb.gaviotaMaxMen) + " men"
                                   : "no Gaviota tablebases in " + egdb.gaviotaPath);
}

void setSyzygy(const OptionValue& v) {
    // An empty path passes even without Syzygy support: it goes on to setSyzygyPath and nothing is
    // reported.
    if (!v.text.empty() && !syzygySupported()) {
        uciInfo("this build has no Syzygy tablebase support");
        return;
    }
    const int men = setSyzygyPath(v.text);
    if (!v.text.empty())
        uciInfo(men > 0 ? "Syzygy tablebases: " + std::to_string(men) + " men" : "no Syzygy tablebases in " + v.text);
}

// One entry per option; later capabilities add theirs here.
const UciOption kOptions[] = {
    {"Hash", OptionType::Spin, 1, kMaxHashMB, [] { return std::to_string(engine.hashBytes >> 20); }, setHash, true},
    // Takes effect at the next search.
    {"Threads", OptionType::Spin, 1, maxSearchThreads(), [] { return std::to_string(searchThreads()); },
     [](const OptionValue& v) { setSearchThreads(int(v.number)); }, false},
    {"Clear Hash", OptionType::Button, 0, 0, nullptr, [](const OptionValue&) { clearSearchMemory(); }, true},
    {"Ponder", OptionType::Check, 0, 0, [] { return boolText(uci.settings.ponder); },
     [](const OptionValue& v) { uci.settings.ponder = v.number != 0; }, false},
    {"OwnBook", OptionType::Check, 0, 0, [] { return boolText(uci.settings.ownBook); },
     [](const OptionValue& v) { uci.settings.ownBook = v.number != 0; }, false},
    {"BookFile", OptionType::String, 0, 0, [] { return orEmpty(currentBookFile()); },
     [](const OptionValue& v) {
         setBookFile(v.text);
         // Misses counted with the previous book must not weigh on the new one.
         engine.bookMisses = 0;
     },
     false},
    {"Move Overhead", OptionType::Spin, 0, kMaxOverheadMs, [] { return std::to_string(uci.settings.moveOverheadMs); },
     [](const OptionValue& v) { uci.settings.moveOverheadMs = int(v.number); }, false},
    {"BitbasePath", OptionType::String, 0, 0, [] { return orEmpty(egdb.egbbPath); },
     [](const OptionValue& v) {
         // Checked before anything is stored, so a refused folder leaves the path and the loaded
         // state as they were. An empty text skips the check because it only switches the bitbases
         // off.
         if (!v.text.empty() && !trustedLibraryDir(v.text)) {
             uciInfo(
                 "BitbasePath refused: the bitbase library is loaded only from the folder given with -qegbb "
                 "or Quelm's own library folder");
             return;
         }
         egdb.egbbPath = v.text;
         setBitbases();
     },
     true},
    {"BitbaseCache", OptionType::Spin, 1, kMaxBitbaseCacheMB, [] { return std::to_string(egdb.egbbCacheSize); },
     [](const OptionValue& v) {
         egdb.egbbCacheSize = int(v.number);
         // Without a path there is nothing to load again, and the size is only stored.
         if (!egdb.egbbPath.empty()) setBitbases();
     },
     true},
    {"GaviotaTbPath", OptionType::String, 0, 0, [] { return orEmpty(egdb.gaviotaPath); },
     [](const OptionValue& v) {
         egdb.gaviotaPath = v.text;
         setGaviota();
     },
     true},
    {"GaviotaTbCache", OptionType::Spin, 1, kMaxGaviotaCacheMB, [] { return std::to_string(egdb.gaviotaCacheMB); },
     [](const OptionValue& v) {
         egdb.gaviotaCacheMB = unsigned(v.number);
         // setGaviota hands the cache size over together with the path, so a new size means
         // initialising again.
         if (!egdb.gaviotaPath.empty()) setGaviota();
     },
     true},
    {"SyzygyPath", OptionType::String, 0, 0, [] { return orEmpty(egdb.syzygyPath); }, setSyzygy, true},
    // Takes effect at the next search.
    {"MultiPV", OptionType::Spin, 1, MAX_MULTI_PV, [] { return std::to_string(engine.multiPv.load()); },
     [](const OptionValue& v) { engine.multiPv = int(v.number); }, false},
    {"UCI_ShowWDL", OptionType::Check, 0, 0, [] { return boolText(uci.settings.showWdl); },
     [](const OptionValue& v) { uci.settings.showWdl = v.number != 0; }, false},
    {"UCI_AnalyseMode", OptionType::Check, 0, 0, [] { return boolText(uci.settings.analyseMode); },
     [](const OptionValue& v) { uci.settings.analyseMode = v.number != 0; }, false},
    {"UCI_Chess960", OptionType::Check, 0, 0, [] { return boolText(uci.settings.chess960); },
     [](const OptionValue& v) { uci.settings.chess960 = v.number != 0; }, false},
    // Playing levels (search/skill.h), in force from the next search.
    {"UCI_LimitStrength", OptionType::Check, 0, 0, [] { return boolText(limitStrength()); },
     [](const OptionValue& v) { setLimitStrength(v.number != 0); }, false},
    {"UCI_Elo", OptionType::Spin, kMinLevelElo, kMaxLevelElo, [] { return std::to_string(levelElo()); },
     [](const OptionValue& v) { setLevelElo(int(v.number)); }, false},
    {"Skill Level", OptionType::Spin, 0, kMaxSkillLevel, [] { return std::to_string(skillLevel()); },
     [](const OptionValue& v) { setSkillLevel(int(v.number)); }, false},
};

bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal with three iterators would read past the end
    // of a shorter b. The casts keep tolower defined for characters with a negative value.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The result is a view into the caller's text and lives no longer than that text; an all-blank
// input gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The position of a whole word in text (blank before and after), or npos.
size_t findWord(std::string_view text, std::string_view word) {
    // A hit inside a longer word is passed over and the search resumes one character on: in
    // "rename name" the hit at 2 fails and the one at 7 is returned.
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + word.size();
        const bool after = end == text.size() || std::isspace(static_cast<unsigned char>(text[end]));
        if (before && after) return at;
    }
    return std::string_view::npos;
}

}  // namespace

void printUciOptions() {
    static constexpr const char* kTypeNames[] = {"spin", "check", "string", "button"};
    for (const UciOption& o : kOptions) {
        std::string line = "option name " + std::string(o.name) + " type " + kTypeNames[int(o.type)];
        // A button has no value, and its current is null, so it must not be called.
        if (o.type != OptionType::Button) line += " default " + o.current();
        if (o.type == OptionType::Spin) line += " min " + std::to_string(o.min) + " max " + std::to_string(o.max);
        consolePrint("%s\n", line.c_str());
    }
}

// Splits the text into name and value, finds the table row, converts the value by the row's type
// and calls its setter. Each failure is reported and returns before the setter runs, so the old
// setting stays.
void setUciOption(std::string_view args, bool searching) {
    args = trim(args);
    const size_t nameAt = findWord(args, "name");
    if (nameAt != 0) {
        uciInfo("setoption needs: setoption name <id> [value <x>]");
        return;
    }
    // Skips the four letters of "name". For "name Hash value 64" the rest is " Hash value 64",
    // "value" is found at 6, and trimming leaves "Hash" and "64".
    std::string_view rest = args.substr(4);
    const size_t valueAt = findWord(rest, "value");
    // Without a value valueAt is npos, and substr then takes the whole rest. The first separate
    // word "value" ends the name, so no option name may contain it as a word.
    const std::string_view name = trim(rest.substr(0, valueAt));
    const bool hasValue = valueAt != std::string_view::npos;
    // A missing value becomes an empty text: it clears a string option, is rejected for a check or
    // a spin, and does not matter to a button.
    const std::string_view text = hasValue ? trim(rest.substr(valueAt + 5)) : std::string_view();

    const UciOption* option = nullptr;
    for (const UciOption& o : kOptions)
        if (sameName(o.name, name)) option = &o;
    if (!option) {
        uciInfo("unknown option: " + std::string(name));
        return;
    }
    // The request is dropped, not kept for later; the interface has to send it again after the
    // search.
    if (option->needsIdle && searching) {
        uciInfo("option " + std::string(option->name) + " cannot change while searching");
        return;
    }
    OptionValue value;
    switch (option->type) {
        case OptionType::Button: break;
        case OptionType::Check:
            if (sameName(text, "true"))
                value.number = 1;
            else if (!sameName(text, "false")) {
                uciInfo("option " + std::string(option->name) + " takes true or false");
                return;
            }
            break;
        case OptionType::Spin: {
            long long n = 0;
            const char* first = text.data();
            const char* last = text.data() + text.size();
            // from_chars reads a minus sign but not a plus sign, so the plus is skipped by hand.
            if (!text.empty() && *first == '+') ++first;
            const auto [end, error] = std::from_chars(first, last, n);
            if (error == std::errc::result_out_of_range) {
                // from_chars leaves n untouched when the number overflows, so the sign picks the
                // end of the range: minus gives min, anything else max.
                n = (!text.empty() && text.front() == '-') ? option->min : option->max;
            } else if (error != std::errc() || end == first) {
                uciInfo("option " + std::string(option->name) + " takes a number");
                return;
            }
            // Out-of-range numbers are adjusted without a message: Hash 0 becomes 1 and UCI_Elo
            // 2500 becomes 2000. The int casts in the table's setters rely on this.
            value.number = std::clamp(n, option->min, option->max);
            break;
        }
        case OptionType::String: value.text = text == "<empty>" ? std::string() : std::string(text); break;
    }
    option->set(value);
}
