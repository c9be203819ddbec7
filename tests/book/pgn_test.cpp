// SPDX-License-Identifier: GPL-3.0-or-later
// The PGN reader: result tags, tokens, the ply limit, what ends a game, the
// illegal-move lines, and the oddities of real files (CR LF, long lines).
#include <cstdio>

#include "book_helpers.h"

namespace {

using namespace book_test;

struct Read {
    std::vector<BookRecord> records;
    std::vector<int> games;  // games-in-file count at each record
    std::string output;
};

Read readPgn(const std::string& text, int plys) {
    Read r;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(f, nullptr);
    if (!f) return r;
    testing::internal::CaptureStdout();
    {
        PgnReader reader;
        pgnReaderStart(&reader, f, plys);
        BookRecord record;
        while (getPGNBookPosition(&reader, &record)) {
            r.records.push_back(record);
            r.games.push_back(reader.gamesInFile);
        }
        EXPECT_EQ(getPGNBookPosition(&reader, &record), 0);
    }
    r.output = testing::internal::GetCapturedStdout();
    std::fclose(f);
    return r;
}

std::string game(const std::string& result, const std::string& movetext) {
    return "[Event \"Test\"]\n[Site \"?\"]\n[Result \"" + result + "\"]\n[White \"A\"]\n\n" + movetext + "\n\n";
}

BookRecord rec(U64 key, U64 wins, U64 draws) { return {key, 1, wins, draws}; }

TEST(PgnReader, ResultsGiveWinsToTheSideThatMovedAndDrawsOtherwise) {
    struct Case {
        const char* result;
        U64 whiteWin, blackWin, draw;
    } cases[] = {{"1-0", 1, 0, 0}, {"0-1", 0, 1, 0}, {"1/2-1/2", 0, 0, 1}, {"*", 0, 0, 1}};
    for (const Case& c : cases) {
        const Read r = readPgn(game(c.result, std::string("1. e4 e5 2. Nf3 ") + c.result), 30);
        const std::vector<BookRecord> expected = {rec(keyAfter({"e4"}), c.whiteWin, c.draw),
                                                  rec(keyAfter({"e4", "e5"}), c.blackWin, c.draw),
                                                  rec(keyAfter({"e4", "e5", "Nf3"}), c.whiteWin, c.draw)};
        EXPECT_EQ(r.records, expected) << c.result;
        EXPECT_EQ(r.output, "") << c.result;
    }
}

TEST(PgnReader, WhatEndsAGameAndWhatIsSkipped) {
    const U64 e4 = keyAfter({"e4"}), e4e5 = keyAfter({"e4", "e5"}), nf3 = keyAfter({"e4", "e5", "Nf3"});
    struct Case {
        const char* name;
        std::string pgn;
        int plys;
        std::vector<U64> keys;
        std::string output;
    } cases[] = {
        {"comment", game("1-0", "1. e4 e5 {the usual} 2. Nf3 Nc6 1-0"), 30, {e4, e4e5}, ""},
        {"variation", game("1-0", "1. e4 e5 (1... c5 2. Nf3) 2. Nf3 1-0"), 30, {e4, e4e5}, ""},
        {"ply limit", game("1-0", "1. e4 e5 2. Nf3 1-0") + game("0-1", "1. d4 d5 0-1"), 1, {e4, keyAfter({"d4"})}, ""},
        {"no result tag", "[Event \"A\"]\n\n1. d4 d5 1-0\n\n" + game("1-0", "1. e4 1-0"), 30, {e4}, ""},
        {"numbers, NAGs, suffixes, tabs", game("1-0", "1.e4!? $1 1...e5\t2.\tNf3+ 1-0"), 30, {e4, e4e5, nf3}, ""},
        {"escape and semicolon lines",
         "%escape before the tags\n[Result \"1-0\"]\n%escape after the result\n[White \"A\"]\n\n"
         "1. e4 ; the rest is skipped 2. d4\n%2. d4\ne5 % 2. d4\n2. Nf3 1-0\n",
         30,
         {e4, e4e5, nf3},
         ""},
        {"illegal white move", game("1-0", "1. e4 e5 2. Qxf7 1-0"), 30, {e4, e4e5}, "Illegal Move: 2.Qxf7 in game 1\n"},
        {"illegal black move",
         game("1-0", "1. e4 1-0") + game("0-1", "1. e4 e4 0-1"),
         30,
         {e4, e4},
         "Illegal Move: 1...e4 in game 2\n"},
        // Zero castling reads as a move number; the next move then comes for
        // the wrong side.
        {"zero castling",
         game("1-0", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 1-0"),
         30,
         {e4, e4e5, nf3, keyAfter({"e4", "e5", "Nf3", "Nc6"}), keyAfter({"e4", "e5", "Nf3", "Nc6", "Bc4"}),
          keyAfter({"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"})},
         "Illegal Move: 4.Nf6 in game 1\n"},
        // Without a result token the game runs on into the next game's tags:
        // the first tag word that starts with a letter is an illegal move ...
        {"missing result token",
         game("1-0", "1. e4 e5") + "[Event \"Big Season\"]\n[Result \"0-1\"]\n\n1. d4 0-1\n\n" +
             game("1-0", "1. c4 1-0"),
         30,
         {e4, e4e5, keyAfter({"d4"}), keyAfter({"c4"})},
         "Illegal Move: 2.Season\"] in game 1\n"},
        // ... and tags without such a word let it swallow the next game.
        {"missing result token, quiet tags",
         game("1-0", "1. e4 e5") + game("0-1", "2. Nf3 0-1"),
         30,
         {e4, e4e5, nf3},
         ""},
        // CR LF line ends: the CR is part of the line end, so "1-0" ends the
        // first game and the second starts at its own result tag.
        {"CR LF",
         "[Result \"1-0\"]\r\n\r\n1. e4 e5 1-0\r\n\r\n[Event \"x\"]\r\n[Result \"0-1\"]\r\n\r\n1. d4 0-1\r\n",
         30,
         {e4, e4e5, keyAfter({"d4"})},
         ""},
        // A tag section that ends the file.
        {"no movetext", "[Result \"1-0\"]\n[White \"A\"]\n", 30, {}, ""},
    };
    for (const Case& c : cases) {
        const Read r = readPgn(c.pgn, c.plys);
        std::vector<U64> keys;
        for (const BookRecord& record : r.records) keys.push_back(record.key);
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(r.output, c.output) << c.name;
    }
}

TEST(PgnReader, TranspositionsReachTheSameKey) {
    const Read r = readPgn(game("1-0", "1. Nf3 d5 2. d4 1-0") + game("0-1", "1. d4 d5 2. Nf3 0-1"), 30);
    ASSERT_EQ(r.records.size(), 6u);
    EXPECT_EQ(r.records[2].key, r.records[5].key);
    EXPECT_EQ(r.games, (std::vector<int>{1, 1, 1, 2, 2, 2}));
}

TEST(PgnReader, LinesOfAnyLengthKeepTheirTokensWhole) {
    // "e5" straddles the 2047th character of the line.
    std::string line = "1. e4 ";
    while (line.size() < 2046) line += "$1 ";
    ASSERT_EQ(line.size(), 2046u);
    line += "e5 2. Nf3 " + std::string(5000, ' ') + "Nc6 1-0";
    const Read r = readPgn(game("1-0", line), 30);
    EXPECT_EQ(r.output, "");
    ASSERT_EQ(r.records.size(), 4u);
    EXPECT_EQ(r.records[3].key, keyAfter({"e4", "e5", "Nf3", "Nc6"}));
}

TEST(PgnReader, SharedOdditiesFile) {
    const std::string dir = testDataDir();
    FILE* f = std::fopen((dir + "/pgn/torture.pgn").c_str(), "r");
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStdout();
    std::vector<int> positionsPerGame;
    {
        PgnReader reader;
        pgnReaderStart(&reader, f, 1000);
        BookRecord record;
        while (getPGNBookPosition(&reader, &record)) {
            positionsPerGame.resize(size_t(reader.gamesInFile));
            positionsPerGame.back() += 1;
        }
        EXPECT_EQ(reader.gamesInFile, 26);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    std::fclose(f);
    // The last game: CR LF line ends and all of its 351 plies (to 176. Nf8) on
    // one line of more than 2047 characters.
    ASSERT_EQ(positionsPerGame.size(), 26u);
    EXPECT_EQ(positionsPerGame[25], 351);
    // The CCRL game in coordinate notation plays out to its end.
    EXPECT_GT(positionsPerGame[11], 60);
    EXPECT_EQ(output,
              "Illegal Move: 1.vs in game 1\n"
              "Illegal Move: 1.vs in game 2\n"
              "Illegal Move: 41...Z0 in game 11\n"
              "Illegal Move: 1.Nf6+ in game 21\n"
              "Illegal Move: 1.Qd5+ in game 22\n");
}

}  // namespace
