// SPDX-License-Identifier: GPL-3.0-or-later
// Polyglot books: the published keys, the move codes (castling, promotion, en
// passant), telling the two book formats apart, damaged files, and the bk
// listing against polyglot's own dump of real books.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "book_helpers.h"
#include "engine_process.h"

namespace {

using namespace book_test;

Position replay(const std::vector<std::string>& moves) {
    Position pos = StartPosition;
    for (const std::string& text : moves) {
        const uint32_t m = parseMove(&pos, text.c_str());
        EXPECT_NE(m, 0u) << text;
        if (m == 0) break;
        makemove(&pos, m);
    }
    return pos;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string polyglotBytes(const std::vector<PolyglotEntry>& entries) {
    std::string bytes(entries.size() * kPolyglotEntryBytes, '\0');
    for (size_t i = 0; i < entries.size(); ++i)
        encodePolyglotEntry(entries[i], reinterpret_cast<unsigned char*>(bytes.data()) + i * kPolyglotEntryBytes);
    return bytes;
}

// The book's code of a move written in coordinates (e1h1 for castling).
uint16_t code(const char* text) {
    const int from = squareFromText(text), to = squareFromText(text + 2);
    const char* promotions = " nbrq";
    const char* p = text[4] ? std::strchr(promotions, text[4]) : nullptr;
    return uint16_t(to | from << 6 | (p ? int(p - promotions) : 0) << 12);
}

std::string sanOf(const Position& pos, uint32_t m) {
    char buf[16];
    moveToSAN(&pos, m, buf);
    return buf;
}

bool isGenerated(const Position& pos, uint32_t move) {
    MoveList list;
    genMoves(&pos, &list);
    for (int i = 0; i < list.moveCount; ++i)
        if ((list.moves[i].move & MOVE_BITS) == move) return true;
    return false;
}

// The published example keys of the format, reached by moves from the start
// and set up from FEN (where the en-passant square counts only when a pawn
// can take).
TEST(PolyglotKey, PublishedExamples) {
    const struct {
        const char* moves;
        const char* fen;
        U64 key;
    } cases[] = {
        {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", C64(0x463b96181691fc9c)},
        {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", C64(0x823c9b50fd114196)},
        {"e2e4 d7d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", C64(0x0756b94461c50fb0)},
        {"e2e4 d7d5 e4e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", C64(0x662fafb965db29d4)},
        {"e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         C64(0x22a48b5a8e47ff78)},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
         C64(0x652a607ca3f242c1)},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
         C64(0x00fdd303c946bdd9)},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
         C64(0x3c8123ea7b067637)},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
         C64(0x5c3f9b829b279560)},
    };
    for (const auto& c : cases) {
        const Position played = replay(words(c.moves));
        EXPECT_EQ(polyglotKey(&played), c.key) << c.moves;
        const Position set = fenPosition(c.fen);
        EXPECT_EQ(polyglotKey(&set), c.key) << c.fen;
    }
}

TEST(PolyglotEntry, BigEndianFields) {
    const PolyglotEntry e{C64(0x0102030405060708), 0x090a, 0x0b0c, 0x0d0e0f10};
    unsigned char bytes[kPolyglotEntryBytes];
    encodePolyglotEntry(e, bytes);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i + 1);
    const PolyglotEntry back = decodePolyglotEntry(bytes);
    EXPECT_EQ(back.key, e.key);
    EXPECT_EQ(back.move, e.move);
    EXPECT_EQ(back.weight, e.weight);
    EXPECT_EQ(back.learn, e.learn);
}

class PolyglotProbe : public ::testing::Test {
protected:
    std::string path(const char* name = "test.bin") const { return dir_ / name; }
    // One entry per (move, weight) for pos, sorted by key as a book is.
    void book(const Position& pos, const std::vector<std::pair<const char*, int>>& moves,
              const std::string& name = "test.bin") {
        std::vector<PolyglotEntry> entries;
        for (const auto& [move, weight] : moves)
            entries.push_back({polyglotKey(&pos), code(move), uint16_t(weight), 0});
        writeFile(path(name.c_str()), polyglotBytes(entries));
    }
    std::string listing(const Position& pos, const std::string& name = "test.bin") {
        std::string text;
        bookMoveFrom(path(name.c_str()).c_str(), &pos, &text);
        return text;
    }
    TempDir dir_;
};

TEST_F(PolyglotProbe, CastlingPromotionAndEnPassantMapToTheEnginesMoves) {
    const struct {
        const char* fen;
        const char* move;  // as the book stores it
        const char* san;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "O-O-O"},
        {"1r5k/P7/8/8/8/8/8/K7 w - - 0 1", "a7a8q", "a8=Q"},
        {"1r5k/P7/8/8/8/8/8/K7 w - - 0 1", "a7b8n", "axb8=N"},
        {"k7/8/8/8/8/8/p7/7K b - - 0 1", "a2a1r", "a1=R"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "exd6"},
    };
    for (const auto& c : cases) {
        const Position pos = fenPosition(c.fen);
        book(pos, {{c.move, 10}});
        std::string text;
        const uint32_t m = bookMoveFrom(path().c_str(), &pos, &text);
        EXPECT_TRUE(isGenerated(pos, m)) << c.fen << " " << c.move;
        EXPECT_EQ(text, std::string(c.san) + "(100%)") << c.fen << " " << c.move;
        EXPECT_EQ(polyglotMove(&pos, m), code(c.move)) << c.move;
    }
    // The king's own two-square step is not how the book writes castling.
    const Position pos = fenPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    book(pos, {{"e1g1", 10}});
    EXPECT_EQ(listing(pos), "no book move");
    EXPECT_EQ(polyglotMove(&pos, CASTLE_KINGSIDE), code("e1h1"));
    EXPECT_EQ(polyglotMove(&pos, CASTLE_QUEENSIDE), code("e1a1"));
}

TEST_F(PolyglotProbe, WeightsListingAndChoice) {
    // Weights 3 : 1 as in the statistics book's e4/d4 example; unknown and
    // illegal codes are ignored, a move named twice adds up.
    book(StartPosition, {{"e2e4", 2}, {"d2d4", 1}, {"e2e4", 1}, {"e2e5", 50}, {"a1a8", 50}});
    EXPECT_EQ(listing(StartPosition), "e4(75%) d4(25%)");
    std::srand(20110425);
    int e4 = 0;
    constexpr int kProbes = 8000;
    for (int i = 0; i < kProbes; ++i) {
        const uint32_t m = bookMoveFrom(path().c_str(), &StartPosition, nullptr);
        ASSERT_TRUE(isGenerated(StartPosition, m));
        const std::string san = sanOf(StartPosition, m);
        ASSERT_TRUE(san == "e4" || san == "d4") << san;
        e4 += san == "e4";
    }
    EXPECT_NEAR(double(e4) / kProbes, 0.75, 0.02);

    // A move of weight 0 is listed but never chosen; only weights 0: no move.
    book(StartPosition, {{"g1f3", 0}, {"c2c4", 5}});
    EXPECT_EQ(listing(StartPosition), "c4(100%) Nf3(0%)");
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sanOf(StartPosition, bookMoveFrom(path().c_str(), &StartPosition, nullptr)), "c4");
    book(StartPosition, {{"g1f3", 0}});
    EXPECT_EQ(listing(StartPosition), "no book move");
}

TEST_F(PolyglotProbe, KeysComeFromTheBoardSoSetUpPositionsAreFound) {
    // The statistics book cannot know this position (its keys start from the
    // start position); a Polyglot book can.
    const Position pos = fenPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    book(pos, {{"c7c5", 3}, {"e7e5", 1}});
    EXPECT_EQ(listing(pos), "c5(75%) e5(25%)");
    EXPECT_EQ(listing(afterMoves({"e4"})), "c5(75%) e5(25%)");
    EXPECT_EQ(listing(StartPosition), "no book move");
}

TEST_F(PolyglotProbe, TheFormatFollowsTheNameOrTheContent) {
    const std::string stats = encodeRecords({{keyAfter({"e4"}), 10, 5, 2}, {keyAfter({"d4"}), 6, 1, 2}});
    // A statistics book read as such, and the same bytes named .bin read as a
    // Polyglot book (which has nothing for the position).
    writeFile(path("stats.book"), stats);
    EXPECT_EQ(listing(StartPosition, "stats.book"), "e4(75%) d4(25%)");
    writeFile(path("stats.bin"), stats);
    EXPECT_EQ(listing(StartPosition, "stats.bin"), "no book move");
    // A Polyglot book under any other name is known by its content.
    for (const char* name : {"poly.book", "poly", "poly.bin"}) {
        book(StartPosition, {{"e2e4", 3}, {"d2d4", 1}}, name);
        EXPECT_EQ(listing(StartPosition, name), "e4(75%) d4(25%)") << name;
    }
    // One entry is shorter than a statistics record.
    book(StartPosition, {{"g1f3", 1}}, "one.book");
    EXPECT_EQ(listing(StartPosition, "one.book"), "Nf3(100%)");
    // The shipped book is a statistics book through and through.
    BookReader shipped((std::string(QUELM_SOURCE_DIR) + "/data/default.book").c_str());
    ASSERT_TRUE(shipped.isOpen());
    EXPECT_TRUE(isStatisticsBook(shipped));
    // And the bookfile setting takes either.
    const std::string saved = currentBookFile();
    setBookFile(path("poly.book"));
    std::string text;
    EXPECT_NE(bookMove(&StartPosition, &text), 0u);
    EXPECT_EQ(text, "e4(75%) d4(25%)");
    setBookFile(saved);
}

TEST_F(PolyglotProbe, DamagedFilesGiveNoMoveOrALegalOne) {
    const std::string real = readFile(std::string(QUELM_SOURCE_DIR) + "/tests/book/data/tcec-40.bin");
    ASSERT_EQ(real.size() % kPolyglotEntryBytes, 0u);
    ASSERT_GT(real.size(), 1000u);
    std::mt19937_64 rng(18);
    std::string noise(4096, '\0');
    for (char& ch : noise) ch = char(rng());
    std::string sortedNoise = noise;
    {
        std::vector<std::string> entries;
        for (size_t at = 0; at < noise.size(); at += kPolyglotEntryBytes)
            entries.push_back(noise.substr(at, kPolyglotEntryBytes));
        std::sort(entries.begin(), entries.end());
        sortedNoise.clear();
        for (const std::string& e : entries) sortedNoise += e;
    }
    const struct {
        const char* name;
        std::string bytes;
        bool mayHaveMoves;
    } cases[] = {
        {"empty", "", false},
        {"shorter than an entry", real.substr(0, 7), false},
        {"random bytes", noise, false},
        {"sorted random entries", sortedNoise, false},
        {"cut inside an entry", real.substr(0, real.size() / 2 + 5), true},
        {"first entries only", real.substr(0, 5 * kPolyglotEntryBytes), true},
        {"last entries only", real.substr(real.size() - 5 * kPolyglotEntryBytes), true},
        {"shifted by a byte", real.substr(1), false},
    };
    const Position positions[] = {StartPosition, afterMoves({"e4"}), afterMoves({"d4", "Nf6"}),
                                  fenPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1")};
    for (const auto& c : cases) {
        writeFile(path(), c.bytes);
        for (const Position& pos : positions) {
            std::string text;
            const uint32_t m = bookMoveFrom(path().c_str(), &pos, &text);
            if (m != 0) {
                EXPECT_TRUE(c.mayHaveMoves) << c.name << ": " << text;
                EXPECT_TRUE(isGenerated(pos, m)) << c.name;
                EXPECT_NE(text.find('%'), std::string::npos) << c.name;
            } else {
                EXPECT_EQ(text, "no book move") << c.name;
            }
        }
    }
}

// The engine itself: -book, xboard's bookfile option and the engine's own
// move from a Polyglot book, with the statistics book still read as before.
TEST_F(PolyglotProbe, TheEngineTakesEitherBookFromEverySetting) {
    book(StartPosition, {{"e2e4", 3}, {"d2d4", 1}});
    book(afterMoves({"d4"}), {{"g8f6", 1}}, "named.book");
    writeFile(path("stats.book"), encodeRecords({{keyAfter({"c4"}), 4, 4, 0}}));
    const std::string out =
        runEngine({"-book", path()},
                  "xboard\nprotover 2\nforce\nbk\noption bookfile=" + path("stats.book") +
                      "\nbk\noption bookfile=" + path("named.book") + "\nusermove d2d4\nbk\ngo\nquit\n",
                  dir_.path());
    EXPECT_NE(out.find(" e4(75%) d4(25%)\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" c4(100%)\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Nf6(100%)\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("move g8f6\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// bk against `polyglot dump-book`, which lists, line by line, every way
// through the book with the share of each book move of one colour, such as
// "1: 1. e4{60%} c6 2. d4{86%} d5 ...".

std::string polyglotTool() {
    for (const char* dir : {"/usr/games", "/usr/bin", "/usr/local/bin"}) {
        const std::string tool = std::string(dir) + "/polyglot";
        struct stat st;
        if (::stat(tool.c_str(), &st) == 0 && (st.st_mode & S_IXUSR)) return tool;
    }
    return "";
}

using Shares = std::map<std::string, int>;  // SAN -> per cent

std::string plainSan(std::string san) {
    while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
    return san;
}

// Dumps the book for both colours at once (into white.txt and black.txt).
void runDumps(const std::string& tool, const std::string& book, const TempDir& dir) {
    std::string command;
    for (const char* colour : {"white", "black"})
        command += "'" + tool + "' dump-book -bin '" + book + "' -color " + colour + " -out '" +
                   (dir / (std::string(colour) + ".txt")) + "' >/dev/null 2>&1 & ";
    command += "wait";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Every position of a dump (as its moves from the start) with its book moves'
// shares.
std::map<std::string, Shares> readDump(const std::string& out) {
    std::map<std::string, Shares> positions;
    std::istringstream lines(readFile(out));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> tokens = words(line);
        if (tokens.empty() || tokens[0].back() != ':') continue;
        std::string moves;  // from the start, separated by blanks
        for (size_t i = 1; i < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            if (t[0] == '{') break;  // a transposition: listed where first met
            if (t.back() == '.') continue;
            const size_t brace = t.find('{');
            const std::string san = plainSan(t.substr(0, brace));
            if (brace != std::string::npos) {
                const int share = std::atoi(t.c_str() + brace + 1);
                auto [it, fresh] = positions[moves].emplace(san, share);
                EXPECT_EQ(it->second, share) << line;
            }
            moves += moves.empty() ? san : " " + san;
        }
    }
    return positions;
}

Shares bkShares(const std::string& book, const std::string& moves) {
    const Position pos = replay(words(moves));
    std::string text;
    bookMoveFrom(book.c_str(), &pos, &text);
    Shares shares;
    for (const std::string& entry : words(text)) {
        const size_t open = entry.find('(');
        EXPECT_NE(open, std::string::npos) << text;
        if (open != std::string::npos) shares[entry.substr(0, open)] = std::atoi(entry.c_str() + open + 1);
    }
    return shares;
}

std::string joined(const std::string& moves) { return "start " + moves; }

// The start position, 1.e4, 1.d4 Nf6 and the first position of each colour
// where the book castles; with everything set, every position of the dump.
void compareWithDump(const std::string& book, bool everyPosition) {
    const std::string tool = polyglotTool();
    if (tool.empty()) GTEST_SKIP() << "polyglot is not installed";
    TempDir dir;
    runDumps(tool, book, dir);
    const auto white = readDump(dir / "white.txt");
    const auto black = readDump(dir / "black.txt");
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(black.empty());

    std::vector<std::string> named = {"", "e4", "d4 Nf6"};
    for (const auto* dump : {&white, &black}) {
        auto castles = std::find_if(dump->begin(), dump->end(), [](const auto& p) {
            return p.second.count("O-O") != 0 || p.second.count("O-O-O") != 0;
        });
        ASSERT_NE(castles, dump->end()) << "the book never castles";
        named.push_back(castles->first);
    }
    for (const auto& moves : named) {
        const auto& dump = words(moves).size() % 2 == 0 ? white : black;
        auto it = dump.find(moves);
        ASSERT_NE(it, dump.end()) << joined(moves) << " is not in the dump";
        EXPECT_EQ(bkShares(book, moves), it->second) << joined(moves);
    }
    if (!everyPosition) return;

    // The same moves everywhere. The shares may differ by one where a share
    // lies at a half per cent: bk scales the weights by 1 / total first, as
    // the statistics book does, and the two roundings can fall apart there.
    int compared = 0;
    for (const auto* dump : {&white, &black})
        for (const auto& [moves, shares] : *dump) {
            const Position pos = replay(words(moves));
            MoveList list;
            genMoves(&pos, &list);
            // With one legal move the book is not asked.
            if (list.moveCount < 2) continue;
            const Shares ours = bkShares(book, moves);
            ++compared;
            ASSERT_EQ(ours.size(), shares.size()) << joined(moves);
            for (auto a = ours.begin(), b = shares.begin(); a != ours.end(); ++a, ++b) {
                EXPECT_EQ(a->first, b->first) << joined(moves);
                EXPECT_LE(std::abs(a->second - b->second), 1) << joined(moves) << " " << a->first;
            }
        }
    EXPECT_GT(compared, 100);
}

TEST(PolyglotDump, BkListsTheMovesOfTheShippedTestBook) {
    compareWithDump(std::string(QUELM_SOURCE_DIR) + "/tests/book/data/tcec-40.bin", true);
}

// Debian's gnuchess books, when installed: the small one in every position.
void compareWithInstalledBook(const char* book, bool everyPosition) {
    struct stat st;
    if (::stat(book, &st) != 0) GTEST_SKIP() << book << " is not installed";
    compareWithDump(book, everyPosition);
}

TEST(PolyglotDump, BkListsTheMovesOfGnuChessSmallBook) {
    compareWithInstalledBook("/usr/share/gnuchess/smallbook.bin", true);
}

TEST(PolyglotDump, BkListsTheMovesOfGnuChessBook) {
    compareWithInstalledBook("/usr/share/games/gnuchess/book.bin", false);
}

}  // namespace
