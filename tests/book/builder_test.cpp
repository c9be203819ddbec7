// SPDX-License-Identifier: GPL-3.0-or-later
// makebook in-process: parameters and messages, the report, the filters, the
// map of positions against games replayed here, and a book that cannot be
// written.
#include <map>

#include "book_helpers.h"

namespace {

using namespace book_test;

// Runs makeBook inside the test process on an argument vector laid out as a main function gets it,
// and returns what it printed. Its return value is dropped, so exit statuses have to be tested
// through the real binary.
std::string makeBookOutput(std::vector<std::string> args) {
    // The two leading words go in before any pointer is taken. Inserting later would move the
    // strings and leave argv pointing at their old places.
    args.insert(args.begin(), {"quelm", "makebook"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null pointer is not part of the count: argc comes from args, not from argv.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    makeBook(int(args.size()), argv.data());
    return testing::internal::GetCapturedStdout();
}

// Builds the whole output of a successful run. Both counts are of distinct positions, not of plies
// read: ten games that all start 1. e4 and stop there give read = 1.
std::string report(const std::vector<std::string>& pgns, const std::string& book, int read, int discarded) {
    std::string out;
    for (const std::string& p : pgns) out += "\nReading " + p + "\n";
    return out + "\nWriting to " + book + "\nFinished writing\n\nBook Statistics\n" +
           "Number of Positions Read      = " + std::to_string(read) + "\n" +
           "Number of Positions Discarded = " + std::to_string(discarded) + "\n" +
           "Number of Positions in Book   = " + std::to_string(read - discarded) + "\n";
}

// The result goes into the tag only, so the caller must also end the movetext with the matching
// token.
std::string game(const std::string& result, const std::string& movetext) {
    return "[Event \"Test\"]\n[Result \"" + result + "\"]\n\n" + movetext + "\n\n";
}

TEST(MakeBook, ParameterErrorsBuildNothing) {
    TempDir dir;
    const std::string book = dir / "p.book", pgn = dir / "p.pgn";
    writeFile(pgn, game("1-0", "1. e4 1-0"));
    // The arguments are book, ply limit, least number of games, razor and then the PGN files. Ply
    // limit and games share one message, so a bad games value is also expected to give "Bad ply
    // parameter".
    struct Case {
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {{}, "Not enough parameters\n"},
        {{book, "30", "1", "0"}, "Not enough parameters\n"},
        {{book, "x", "1", "0", pgn}, "Bad ply parameter\n"},
        {{book, "30", "many", "0", pgn}, "Bad ply parameter\n"},
        {{book, "30", "1", "sharp", pgn}, "Bad razor parameter\n"},
        // Out of range: no filter value may wrap round or mean nothing.
        {{book, "30", "-7", "0", pgn}, "Bad ply parameter\n"},
        {{book, "30", "-1", "0", pgn}, "Bad ply parameter\n"},
        {{book, "30", "99999999999999999999", "0", pgn}, "Bad ply parameter\n"},
        {{book, "-3", "1", "0", pgn}, "Bad ply parameter\n"},
        {{book, "3000000000", "1", "0", pgn}, "Bad ply parameter\n"},
        {{book, "30", "1", "150", pgn}, "Bad razor parameter\n"},
        {{book, "30", "1", "100.5", pgn}, "Bad razor parameter\n"},
        {{book, "30", "1", "-0.5", pgn}, "Bad razor parameter\n"},
        {{book, "30", "1", "nan", pgn}, "Bad razor parameter\n"},
        {{book, "30", "1", "inf", pgn}, "Bad razor parameter\n"},
        {{book, "30", "1", "-inf", pgn}, "Bad razor parameter\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeBookOutput(c.args), c.output) << c.args.size();
        // The PGN is valid and the folder writable, so a parameter that slipped through would
        // create the book and fail here.
        EXPECT_FALSE(fs::exists(book));
    }
}

TEST(MakeBook, ReportSkipsUnreadableFilesAndMergesTranspositions) {
    TempDir dir;
    const std::string book = dir / "t.book", pgn = dir / "t.pgn", missing = dir / "missing.pgn";
    // Six plies but five positions: both games end in the same position by different move orders.
    // One order ends with a double pawn push and the other with a knight move, and the key must
    // not tell them apart.
    writeFile(pgn, game("1-0", "1. Nf3 d5 2. d4 1-0") + game("1/2-1/2", "1. d4 d5 2. Nf3 1/2-1/2"));
    std::string expected = report({missing, pgn}, book, 5, 0);
    // The error belongs between the two "Reading" lines. Inserting before the newline that opens
    // the second one keeps the blank line between the files.
    expected.insert(expected.find("\nReading " + pgn), "Error: could not open " + missing + "\n");
    EXPECT_EQ(makeBookOutput({book, "30", "1", "0", missing, pgn}), expected);
    const std::vector<BookRecord> records = readBook(book);
    ASSERT_EQ(records.size(), 5u);
    // Strictly less, so this checks the order and also that no key occurs twice.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_LT(records[i - 1].key, records[i].key);
    const U64 both = keyAfter({"Nf3", "d5", "d4"});
    auto it = std::find_if(records.begin(), records.end(), [&](const BookRecord& r) { return r.key == both; });
    ASSERT_NE(it, records.end());
    // Two games, one win and one draw. White made the last move in both, so the 1-0 game counts as
    // a win for the side that moved.
    EXPECT_EQ(*it, (BookRecord{both, 2, 1, 1}));
}

TEST(MakeBook, RazorAndGamesFilters) {
    // Ten games through 1.e4: five won by white, two drawn, three lost: score 60.
    std::string pgn;
    // Games 0 to 4 are won by White, 5 and 6 drawn, 7 to 9 lost. A draw counts half, so the score
    // is (5 + 2/2) / 10, or 60 percent.
    for (int i = 0; i < 10; ++i) {
        const std::string result = i < 5 ? "1-0" : i < 7 ? "1/2-1/2" : "0-1";
        pgn += game(result, "1. e4 " + result);
    }
    TempDir dir;
    writeFile(dir / "r.pgn", pgn);
    // Both limits are inclusive: 10 games and a score of 60 pass, 11 and 60.5 do not. The value
    // 999999999999 does not fit in 32 bits. Cut down to a signed int it would be -727379969 and
    // let the position through.
    struct Case {
        const char* games;
        const char* razor;
        bool written;
    } cases[] = {{"1", "60", true},   {"1", "60.5", false}, {"10", "0", true},           {"11", "0", false},
                 {"0", "100", false}, {"0", "0", true},     {"999999999999", "0", false}};
    const std::string book = dir / "r.book";
    const std::vector<BookRecord> expected = {{keyAfter({"e4"}), 10, 5, 2}};
    for (const Case& c : cases) {
        // A book that filters would leave empty is not written over the last one.
        writeFile(book, "old");
        const std::string refused = "\nReading " + dir / "r.pgn" + "\n\nWriting to " + book +
                                    "\nError: no position passed the filters, " + book + " not written\n";
        EXPECT_EQ(makeBookOutput({book, "30", c.games, c.razor, dir / "r.pgn"}),
                  c.written ? report({dir / "r.pgn"}, book, 1, 0) : refused)
            << c.games << " " << c.razor;
        if (c.written)
            EXPECT_EQ(readBook(book), expected) << c.games << " " << c.razor;
        else
            EXPECT_EQ(readFile(book), "old") << c.games << " " << c.razor;
        // The two entries are the PGN and the book, which is there in both outcomes because the
        // loop wrote it first.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "a temporary file is left";
    }
}

// The games of a collection in the plain export layout (tags, one blank line,
// movetext, one blank line), replayed here without the builder's reader.
std::map<U64, BookRecord> replay(const std::string& path, int plys, int* gameCount) {
    // The map is ordered by key, so listing its values gives the ascending order the book file
    // has, and the two can be compared record by record.
    std::map<U64, BookRecord> positions;
    std::istringstream in(readFile(path));
    std::string line, result;
    *gameCount = 0;
    while (std::getline(in, line)) {
        // The prefix [Result " is 9 characters long, so the value starts at index 9 and runs to
        // the next quote. For [Result "1-0"] that quote is at 12, which gives a length of 3.
        if (line.rfind("[Result \"", 0) == 0) result = line.substr(9, line.find('"', 9) - 9);
        if (!line.empty() && line[0] != '[') {
            // Wrapped lines are joined with a space, or the last token of one line would fuse with
            // the first of the next.
            std::string movetext = line;
            while (std::getline(in, line) && !line.empty()) movetext += " " + line;
            std::istringstream tokens(movetext);
            std::string token;
            Position pos = StartPosition;
            int ply = 0;
            ++*gameCount;
            while (ply < plys && tokens >> token) {
                // The digit test drops move numbers and also results such as 1-0. The comparison
                // with the result is needed for "*", which does not start with a digit.
                if (token == result || std::isdigit(static_cast<unsigned char>(token[0]))) continue;
                const uint32_t m = parseMove(&pos, token.c_str());
                EXPECT_NE(m, 0u) << token;
                // A move of 0 must not reach makemove. The failure is already recorded, so the
                // rest of this game is given up.
                if (m == 0) break;
                makemove(&pos, m);
                ++ply;
                // The key is taken after the move, so the start position itself is not recorded.
                // try_emplace adds a zeroed record for a new key and otherwise returns the one
                // already there, so counts add up over the games.
                BookRecord& r = positions.try_emplace(pos.HashKey, BookRecord{pos.HashKey, 0, 0, 0}).first->second;
                r.games += 1;
                // makemove has already passed the turn, so Black to move means that White made
                // this move. Wins are counted for the mover: in a 0-1 game the position after 1.
                // e4 gets none and the one after 1... e5 gets one.
                const bool whiteMoved = pos.side == BLACK;
                r.wins += (result == "1-0" && whiteMoved) || (result == "0-1" && !whiteMoved);
                r.draws += result == "1/2-1/2" || result == "*";
            }
        }
    }
    return positions;
}

TEST(MakeBook, SmallCollectionAgainstReplayedGames) {
    const std::string data = testDataDir();
    const std::string pgn = data + "/pgn/tcec-standard-100.pgn";
    for (int plys : {1, 30}) {
        int games = 0;
        const std::map<U64, BookRecord> positions = replay(pgn, plys, &games);
        // Checks the replay itself before its map serves as the expected book.
        ASSERT_EQ(games, 100);
        std::vector<BookRecord> expected;
        for (const auto& kv : positions) expected.push_back(kv.second);
        TempDir dir;
        const std::string book = dir / "small.book";
        // games = 1 and razor 0 keep every position read.
        EXPECT_EQ(makeBookOutput({book, std::to_string(plys), "1", "0", pgn}),
                  report({pgn}, book, int(expected.size()), 0));
        EXPECT_EQ(readBook(book), expected) << plys;
        if (plys == 1) {
            // The start position has 20 legal moves, 16 by pawns and 4 by knights, so one ply
            // cannot give more positions.
            EXPECT_LE(expected.size(), 20u);
        }
    }
}

TEST(MakeBook, OdditiesFilesGiveTheirIllegalMoveLines) {
    const std::string data = testDataDir();
    const std::string torture = data + "/pgn/torture.pgn", derived = data + "/pgn/torture-derived.pgn";
    TempDir dir;
    // Both files go through one run, which shows that game numbers start again with each file:
    // game 22 of the first is followed by game 2 of the second.
    const std::string out = makeBookOutput({dir / "odd.book", "30", "1", "0", torture, derived});
    const std::string expectedStart = "\nReading " + torture +
                                      "\n"
                                      "Illegal Move: 1.vs in game 1\n"
                                      "Illegal Move: 1.vs in game 2\n"
                                      "Illegal Move: 1.Nf6+ in game 21\n"
                                      "Illegal Move: 1.Qd5+ in game 22\n"
                                      "\nReading " +
                                      derived +
                                      "\n"
                                      // Zero castling skipped, so the next move comes for the wrong side.
                                      "Illegal Move: 6...Qd2 in game 2\n"
                                      // "exd6 e.p." splits at its full stops.
                                      "Illegal Move: 8...e in game 3\n"
                                      // No result token: the game runs on into the next game's Event tag.
                                      "Illegal Move: 11.Cup in game 4\n"
                                      "\nWriting to " +
                                      dir / "odd.book" + "\nFinished writing\n";
    // Only the part before the statistics is compared, so the number of positions is left open.
    EXPECT_EQ(out.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(out.find("Number of Positions Discarded = 0\n"), std::string::npos);
}

TEST(MakeBook, UnwritableTargetsKeepWhatWasThere) {
    TempDir dir;
    const std::string pgn = dir / "w.pgn";
    writeFile(pgn, game("1-0", "1. e4 1-0"));
    // A folder that does not exist.
    const std::string nowhere = dir / "no/such/folder/w.book";
    // The PGN is read before the target is tried, so the "Reading" line comes before the error.
    EXPECT_EQ(
        makeBookOutput({nowhere, "30", "1", "0", pgn}),
        "\nReading " + pgn + "\n\nWriting to " + nowhere + "\nError: could not open " + nowhere + " for writing\n");
    // A folder in the book's place stays as it is, and nothing is left behind.
    const std::string folder = dir / "taken.book";
    fs::create_directory(folder);
    // A file inside makes it visible if the folder were emptied or replaced.
    writeFile(folder + "/inside", "kept");
    EXPECT_EQ(makeBookOutput({folder, "30", "1", "0", pgn}),
              "\nReading " + pgn + "\n\nWriting to " + folder + "\nError: could not open " + folder + " for writing\n");
    EXPECT_EQ(readFile(folder + "/inside"), "kept");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // A directory iterator gives names in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"taken.book", "w.pgn"}));
}

TEST(MakeBook, ReplacesAnOldBookThroughALink) {
    TempDir dir;
    const std::string pgn = dir / "n.pgn", real = dir / "real.book", link = dir / "link.book";
    writeFile(pgn, game("1-0", "1. e4 1-0"));
    // Longer than the new book, which holds a single record, so old bytes left at the end would
    // show up in the comparison.
    writeFile(real, std::string(64, 'x'));
    // Mode 0640 differs from what a new file gets under the common umask 022, so finding it
    // afterwards means it was carried over.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);
    makeBookOutput({link, "30", "1", "0", pgn});
    // A rename onto the link's own name would put a plain file in its place. The link has to be
    // followed to its target first.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBook(real), (std::vector<BookRecord>{{keyAfter({"e4"}), 1, 1, 0}}));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(MakeBook, BookNameAtTheFileNameLimit) {
    // No room for a suffix on the name itself: the temporary file uses a shorter one.
    TempDir dir;
    // 255 bytes is the longest file name on the usual Linux file systems.
    const std::string pgn = dir / "n.pgn", book = dir / std::string(255, 'b');
    writeFile(pgn, game("1-0", "1. e4 1-0"));
    EXPECT_EQ(makeBookOutput({book, "30", "1", "0", pgn}), report({pgn}, book, 1, 0));
    EXPECT_EQ(readBook(book).size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ShippedBook, IsSortedAndKnowsTheStart) {
    const std::string shipped = std::string(QUELM_SOURCE_DIR) + "/data/default.book";
    const std::vector<BookRecord> records = readBook(shipped);
    // Without this an empty book would pass the loop below with nothing to compare.
    ASSERT_GT(records.size(), 1000u);
    for (size_t i = 1; i < records.size(); ++i) ASSERT_LT(records[i - 1].key, records[i].key) << i;
    // Keys drawn in another order, or another key rule, would find nothing.
    std::string text;
    EXPECT_NE(bookMoveFrom(shipped.c_str(), &StartPosition, &text), 0u);
    // After 1. e4 Black is to move, so this also probes a key with the other side on turn.
    const Position afterE4 = afterMoves({"e4"});
    EXPECT_NE(bookMoveFrom(shipped.c_str(), &afterE4, &text), 0u) << text;
    // That it is exactly the collection's book (30 MB of games, not kept
    // here) is checked by scripts/check-book.sh.
}

}  // namespace
