// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the command line, the start-up sequence, the protocol the
// first line chooses, and the teardown.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "book/book.h"
#include "egdb/egdb.h"
#include "engine/engine.h"
#include "entry/entry.h"
#include "hash/hash.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/timeman.h"
#include "uci/uci.h"
#include "xboard/xboard.h"

namespace {

// Turns true only when a name is accepted, so a refused one still leaves quelmMain free to fall
// back to the shipped book.
bool bookNamed = false;  // -book or -bk given

// The limits quoted here (1 to 256 variations, ratings 1000 to 2000) are plain text. parseOptions
// checks against MAX_MULTI_PV, kMinLevelElo and kMaxLevelElo, so a change to those constants has
// to be repeated here by hand.
const char* const kHelpText =
    "\n"
    "Book-Making Options\n"
    "-------------------\n"
    "quelm makebook <name> <plys> <games> <razor %> <pgnFile1> <pgnFile2> ... <pgnFileN>\n"
    "     <name>      - name/location of the book file\n"
    "     <plys>      - how many plys to use in the book\n"
    "     <games>     - add only positions with atleast <games> games\n"
    "     <razor %>   - positions that score below razor% will get pruned\n"
    "     <pgnFileX>  - the locations of the pgn files to use\n"
    "\n"
    "Example: quelm makebook grand.book 30 10 40 GM2001.pgn Tarn.pgn Massive.pgn\n"
    "Example: quelm makebook \"quelm books/grand.book\" 60 20 35.5 pgns/Massive.pgn\n"
    "\n"
    "Regular Options\n"
    "---------------\n"
    "Both - and / will be accepted as option indicators.\n"
    "-bk <file>, -book <file>\n"
    "     Gives the location of the book file to use.\n"
    "     Example: -book small.book\n"
    "     Example: -book \"mybooks/book with space.book\"\n"
    "     Default: default.book\n"
    "-h, -help\n"
    "     Show the command-line help.  This will only work by itself.\n"
    "-hash <megabytes>\n"
    "     Set the amout of memory to use for the hash table in megabytes.\n"
    "     Example: -hash 64\n"
    "     Default: 64 MB\n"
    "-icstalk <kibitz|whisper|adaptive|notalk>\n"
    "     Determine the manner in which analysis is given on an ics.\n"
    "     Parameter kibitz  : kibitz always\n"
    "     Parameter whisper : whisper always\n"
    "     Parameter adaptive: kibitz to computer, whisper to human\n"
    "     Parameter notalk  : no analysis information given\n"
    "     Example: -icstalk adaptive\n"
    "     Default: adaptive\n"
    "-l, -log\n"
    "     Reccomended as the first argument if used.\n"
    "     Engine will write to a log named MMDDYY_HHMMSS_log.html.\n"
    "     MMDDYY_HHMMSS represents the time of creation where\n"
    "     MM=month, DD=day, YY=year, HH=hour, MM=minute, and SS=second.\n"
    "-NalimovPath <path>, -egtb <path>\n"
    "     Give the engine the location of the Nalimov tablebases.\n"
    "     Example: -Nalimov \"egtb/3men;egtb/4men;C:/Nalimov/5-men\"\n"
    "-NalimovCache <megabytes>, -cache <megabytes>\n"
    "     Cache memory for Nalimov EGTBs.\n"
    "     Example: -cache 16\n"
    "     Default: 16 MB\n"
    "\n"
    "Quelm Options\n"
    "-------------\n"
    "-v, --version\n"
    "     Print the version and exit.  This will only work by itself.\n"
    "-qegbb <Scorpio bitbase path>\n"
    "-qcache <Scorpio cache size>\n"
    "-gtbpath <Gaviota tablebase paths>\n"
    "-gtbcache <Gaviota cache size in megabytes>\n"
    "-syzygypath <Syzygy tablebase paths>\n"
    "-threads <number of search threads>\n"
    "-multipv <number of principal variations, 1 to 256>\n"
    "-elo <rating>\n"
    "     Play at this strength (UCI_LimitStrength with UCI_Elo), clamped to 1000 .. 2000.\n"
    "quelm analyse <in.epd> <out.epd> depth <plies>|movetime <ms> [multipv <count>] [options]\n"
    "     Analyse every position of in.epd; write it to out.epd with bm, ce, acd, pv.\n";

const char* const kHelpWords[] = {"--h", "--help", "-h", "-help", "/h", "/help", "h", "help"};
const char* const kVersionWords[] = {"--version", "-v"};

// An empty argument gives false, since its first character is the terminating zero. A path such as
// /books/x counts as an option.
bool isOptionArgument(const char* arg) { return arg[0] == '-' || arg[0] == '/'; }

// Reads exactly one unsigned number like "%u"; a leading minus sign, which
// "%u" would wrap into a huge value, is refused.
bool readUnsigned(const char* text, unsigned* value) {
    // When this returns false through either exit, *value may be unset, so callers test the result
    // before they use the number. Text after the digits is not looked at: "64MB" reads as 64.
    if (text[0] == '-') return false;
    return std::sscanf(text, "%u", value) == 1;
}

// Works from left to right starting at argv[1], so a repeated option overrides the earlier one.
// Sizes and tablebase paths are only stored here; the caller has to allocate the hash table and
// set up the tablebases afterwards, or the options would come too late.
void parseOptions(int argc, char** argv) {
    int i = 1;
    while (i < argc) {
        const char* arg = argv[i];
        if (!isOptionArgument(arg)) {
            reportError("misplaced command-line option", arg);
            ++i;
            continue;
        }
        // Dropping one character makes -hash and /hash the same name. With two dashes the name
        // keeps one of them, matches nothing and is reported as an unknown switch.
        const std::string name(arg + 1);
        // This list and the chain of branches below must agree. A name listed here without a
        // branch would swallow its value silently, because ok starts out true; a branch whose name
        // is missing here would never be reached.
        const bool takesValue = name == "book" || name == "bk" || name == "hash" || name == "icstalk" ||
                                name == "NalimovPath" || name == "egtb" || name == "NalimovCache" || name == "cache" ||
                                name == "qegbb" || name == "qcache" || name == "gtbpath" || name == "gtbcache" ||
                                name == "syzygypath" || name == "threads" || name == "multipv" || name == "elo";
        if (!takesValue) {
            if (name == "l" || name == "log")
                logOpen();
            else if (name == "lousy")
                engine.neverPonder = true;
            else
                reportError("unknown switch", arg);
            ++i;
            continue;
        }
        // The option is the last word, so there is nothing left to parse and the loop can end
        // here.
        if (i + 1 >= argc) {
            reportError("missing argument", arg);
            return;
        }
        const char* value = argv[i + 1];
        // Branches that make no check leave this true and take the next word whatever it looks
        // like: "-syzygypath -log" stores "-log" as the path and opens no log.
        bool ok = true;
        if (name == "book" || name == "bk") {
            // The path goes back to the interface inside a quoted feature value.
            ok = std::strchr(value, '"') == nullptr;
            if (ok) setBookFile(std::string(value).substr(0, 2047));
            // Once true it stays true, even if a later -book is refused, because the earlier name
            // is still in force.
            bookNamed = bookNamed || ok;
        } else if (name == "hash") {
            unsigned mb;
            ok = readUnsigned(value, &mb) && mb != 0;
            // Counted in 64 bits so that 4096 MB and more do not wrap.
            if (ok) engine.hashBytes = uint64_t(mb) << 20;
        } else if (name == "icstalk") {
            const std::string v(value);
            if (v == "kibitz")
                xboardState.icsTalk = 3;
            else if (v == "whisper")
                xboardState.icsTalk = 2;
            else if (v == "adaptive")
                xboardState.icsTalk = 1;
            else if (v == "notalk")
                xboardState.icsTalk = 0;
            else
                ok = false;
        } else if (name == "NalimovPath" || name == "egtb") {
            egdb.nalimovPath = std::string(value).substr(0, 4095);
        } else if (name == "NalimovCache" || name == "cache") {
            unsigned mb;
            ok = readUnsigned(value, &mb) && mb != 0;
            if (ok) egdb.nalimovCacheSize = uint32_t(mb) << 20;
        } else if (name == "qegbb") {
            egdb.egbbPath = std::string(value).substr(0, 4095);
            egdb.egbbCommandLinePath = egdb.egbbPath;
        } else if (name == "qcache") {
            int mb;
            // The library takes the cache in bytes as an int: 2047 MB at most.
            ok = std::sscanf(value, "%d", &mb) == 1 && mb >= 0 && mb <= 2047;
            if (ok) egdb.egbbCacheSize = mb;
        } else if (name == "gtbpath") {
            egdb.gaviotaPath = value;
        } else if (name == "gtbcache") {
            unsigned mb;
            // 4095 is the largest whole number of megabytes whose size in bytes still fits in 32
            // bits.
            ok = readUnsigned(value, &mb) && mb != 0 && mb <= 4095;
            if (ok) egdb.gaviotaCacheMB = mb;
        } else if (name == "syzygypath") {
            egdb.syzygyPath = value;
        } else if (name == "threads") {
            // Any count is taken, clamped to what the machine can use.
            char* end;
            const long long n = std::strtoll(value, &end, 10);  // saturates
            // Only an argument that does not start with a number is refused. The clamp is done in
            // long long, before the cast to int could cut off high bits: "-3" becomes 0, and a
            // huge count becomes MAX_SEARCH_THREADS.
            ok = end != value;
            if (ok) setSearchThreads(int(std::clamp<long long>(n, 0, MAX_SEARCH_THREADS)));
        } else if (name == "multipv") {
            unsigned n;
            ok = readUnsigned(value, &n) && n >= 1 && n <= unsigned(MAX_MULTI_PV);
            if (ok) engine.multiPv = int(n);
        } else if (name == "elo") {
            char* end;
            const long long n = std::strtoll(value, &end, 10);
            // Stricter than -threads: the number must fill the whole argument, so "1500x" is
            // refused, while 5000 is accepted and clamped to the top rating.
            ok = end != value && *end == '\0';
            if (ok) {
                // A rating on the command line also switches the strength limit on; no second
                // option is needed for it.
                setLimitStrength(true);
                setLevelElo(int(std::clamp<long long>(n, kMinLevelElo, kMaxLevelElo)));
            }
        }
        if (ok) {
            i += 2;
        } else {
            // The rejected value is examined again as an argument of its own.
            reportError("bad argument", arg);
            // Stepping over the option alone means "-hash -log" reports -hash and then still opens
            // the log, while "-hash x" gives two reports, the second for the misplaced x.
            ++i;
        }
    }
}

void printBanner() {
    plainWrite("%s\n", kVersion);
    plainWrite("A chess engine for the xboard protocol\n");
    plainWrite("\n");
    plainWrite("This program is distributed in the hope that it will be useful,\n");
    plainWrite("but WITHOUT ANY WARRANTY; without even the implied warranty of\n");
    plainWrite("MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n");
    plainWrite("\n");
}

// The table the command line asks for; when it cannot be had, the session
// says so once it has begun, in its protocol's form.
void allocateHashAtStartUp() {
    const bool ok = allocHashTable(engine.hashBytes) && hashTableExists();
    // Bytes really obtained, or 0 after a failure. With a 64 MB budget, anything above 32 MB
    // counts as the full table and returns quietly; a table of 20 MB produces the message with
    // "using 20 MB" at its end.
    const uint64_t had = ok ? uint64_t(hashEntryCount()) * sizeof(HashEntry) : 0;
    // The table is the largest prime count of entries below the budget: a
    // reduced one has less than half of it.
    if (ok && had > engine.hashBytes / 2) return;
    engine.startUpTrouble = "could not allocate " + std::to_string(engine.hashBytes >> 20) + " MB for the hash table";
    if (ok) engine.startUpTrouble += ", using " + std::to_string(had >> 20) + " MB";
    logMessage(1, "%s\n", engine.startUpTrouble.c_str());
}

// quelm analyse IN OUT depth N|movetime MS [multipv K]
int analyseCommand(int argc, char** argv) {
    // The result becomes the exit status of the program: 2 for a malformed command, 1 when the
    // analysis reports a failure, 0 on success.
    EpdAnalysis how;
    // The regular options may follow (-hash, -threads, ...), with - only:
    // a path may start with /.
    int words = 4;
    while (words < argc && argv[words][0] != '-') ++words;
    // `words` is now the index just past the command's own words: 6 with one keyword and value
    // pair, 8 with two. It starts at 4, so a shorter command line fails this test before argv[2]
    // and argv[3] are read.
    bool ok = words == 6 || words == 8;
    if (ok) {
        how.input = argv[2];
        how.output = argv[3];
        for (int i = 4; ok && i + 1 < words; i += 2) {
            unsigned n;
            ok = readUnsigned(argv[i + 1], &n) && n > 0;
            const std::string word = argv[i];
            // The upper bounds are tested while n is still unsigned, so the casts to int cannot
            // turn a huge value negative. The movetime limit of 86400000 ms is 24 hours.
            if (ok && word == "depth" && n < unsigned(MAX_PLY))
                how.depth = int(n);
            else if (ok && word == "movetime" && n <= 86400000u)
                how.milliseconds = int(n);
            else if (ok && word == "multipv" && n <= unsigned(MAX_MULTI_PV))
                how.multiPv = int(n);
            else
                ok = false;
        }
        // Exactly one of depth and movetime must be given: "depth 8 multipv 3" passes, "depth 8
        // movetime 500" does not. This relies on neither field of a fresh EpdAnalysis being above
        // zero.
        ok = ok && (how.depth > 0) != (how.milliseconds > 0);
    }
    if (!ok) {
        plainWrite("usage: quelm analyse <in.epd> <out.epd> depth <plies>|movetime <ms> [multipv <count>] [options]\n");
        return 2;
    }
    // parseOptions skips its first element, so the array is shifted to put the first option at
    // index 1. For "quelm analyse a b depth 8 -hash 64", argc is 8 and words is 6: it receives 3
    // arguments, with -hash at 1 and 64 at 2.
    if (words < argc) parseOptions(argc - words + 1, argv + words - 1);
    allocHashTable(engine.hashBytes);
    // From here on currentGame takes this lock; while there is none it reads the game without
    // locking.
    createLock(&engine.engineLock);
    startNewGame();
    std::string failure;
    const int done = analyseEpdFile(how, &failure);
    // The text, not the count, tells whether the run failed.
    if (!failure.empty()) {
        plainWrite("analyse: %s\n", failure.c_str());
        return 1;
    }
    plainWrite("analysed %d positions\n", done);
    return 0;
}

// The line is the word `uci` alone.
bool isUciLine(std::string_view line) {
    // A copy that nextWord shortens from the front, so its second call sees what follows the first
    // word: "uci" passes, "uci now" does not.
    std::string_view rest = line;
    return nextWord(rest) == "uci" && nextWord(rest).empty();
}

}  // namespace

void runSession() {
    openSession();
    // The first command chooses the protocol: `uci` alone makes the whole
    // session UCI's, anything else xboard's.
    std::string line;
    // Only empty lines repeat the loop; the first line with content, or the end of input, leaves
    // it through one of the returns.
    for (;;) {
        const InputStatus status = readInputLine(line);
        if (line.empty() || line == "\n") {
            if (status != InputStatus::End) continue;
        } else {
            logMessage(1, "%u > %s\n", getTimeMs(), line.c_str());
        }
        if (status == InputStatus::Line && isUciLine(line)) {
            uciLoop();
            return;
        }
        // An xboard session opens with an empty line; a UCI session prints
        // only what that protocol defines.
        consolePrint("\n");
        // The line has already been taken from the input, so it is handed on for xboardLoop to
        // treat as its first command. At the end of input no protocol loop is started.
        if (status != InputStatus::End) xboardLoop(line, status);
        return;
    }
}

int quelmMain(int argc, char** argv) {
    // Comes before every branch, so the analyse and makebook commands also run on an initialised
    // engine.
    initEngine();
    std::srand(unsigned(std::time(nullptr)));

    if (argc > 1) {
        for (const char* word : kHelpWords)
            if (std::strcmp(argv[1], word) == 0) {
                // Written as plain text and not as a format, because the help contains per cent
                // signs ("<razor %>") that formatting would take for conversions.
                plainWriteText(kHelpText, std::strlen(kHelpText));
                std::fflush(stdout);
                return 0;
            }
        for (const char* word : kVersionWords)
            if (std::strcmp(argv[1], word) == 0) {
                plainWrite("%s\n", kVersion);
                std::fflush(stdout);
                return 0;
            }
        if (std::strcmp(argv[1], "analyse") == 0 || std::strcmp(argv[1], "analyze") == 0) {
            const int status = analyseCommand(argc, argv);
            std::fflush(stdout);
            return status;
        }
        // Receives the untouched command line, and its result is the exit status. Like analyse, it
        // returns before the session start-up below.
        if (std::strcmp(argv[1], "makebook") == 0) {
            const int status = makeBook(argc, argv);
            std::fflush(stdout);
            return status;
        }
    }
    // The first argument decides for the whole line: if it is not an option, nothing after it is
    // parsed and the start-up runs on the defaults.
    if (argc <= 1 || !isOptionArgument(argv[1])) {
        allocateHashAtStartUp();
        initNalimov(egdb.nalimovPath.c_str(), egdb.nalimovCacheSize);
    } else {
        // Must come first: the two calls after it read the hash size, the Nalimov path and the
        // cache size that the options store.
        parseOptions(argc, argv);
        allocateHashAtStartUp();
        initNalimov(egdb.nalimovPath.c_str(), egdb.nalimovCacheSize);
        if (egdb.nalimovMaxMen > 0)
            logMessage(3, "Detected %d-man Nalimov EGTBs\n", egdb.nalimovMaxMen);
        else
            logMessage(3, "Detected no Nalimov EGTBs\n");
        if (!egdb.gaviotaPath.empty()) initGaviota(egdb.gaviotaPath.c_str(), size_t(egdb.gaviotaCacheMB) << 20);
        if (!egdb.syzygyPath.empty()) setSyzygyPath(egdb.syzygyPath);
    }

    // Started elsewhere than in a folder with its book, the engine uses the
    // book it was built or installed with.
    if (!bookNamed && access("default.book", F_OK) != 0) {
        const std::string shipped = shippedDataFile("default.book");
        // Keeps the limits of -book, no quote and at most 2047 characters, but a longer path is
        // dropped instead of cut, since a shortened one would name a different file. If nothing
        // suitable is found, the book setting stays as it was.
        if (!shipped.empty() && shipped.size() <= 2047 && shipped.find('"') == std::string::npos) setBookFile(shipped);
    }
    // The banner is for a person at a terminal; an interface that drives the engine through a pipe
    // does not get it.
    engine.interactive = stdinIsTerminal();
    if (engine.interactive) printBanner();
    // Placed after the option parsing because -qegbb and -qcache only store their values.
    loadBitbases();
    runSession();
    // Completes the openSession made in runSession, which returns without closing; another caller
    // of runSession has to see to this itself.
    closeSession();
    return 0;
}
