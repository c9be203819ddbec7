// SPDX-License-Identifier: GPL-3.0-or-later
// Protocol commands with effects beyond their output: the engine options
// (chess-server talk, book path) and the hint from the table.
#include <string>

#include "book/book.h"
#include "hash/hash.h"
#include "test_support.h"
#include "xboard/protocol.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

class EngineOption : public ::testing::Test {
protected:
    // The lock is global and may already exist from another test in the same process, so it is
    // created only when absent.
    static void SetUpTestSuite() {
        if (!engine.engineLock) createLock(&engine.engineLock);
    }
    static std::string run(const std::string& line) {
        testing::internal::CaptureStdout();
        protoOption(line.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

// Text after a full keyword is accepted, so kibitzing gives 3 like kibitz. A shortened keyword, an
// empty value or a missing one leaves the setting at -1.
TEST_F(EngineOption, IcsTalkByPrefixOfTheValue) {
    const std::pair<const char*, int> cases[] = {
        {"option icstalk=kibitz\n", 3}, {"option icstalk=whisper\n", 2},   {"option icstalk=adaptive\n", 1},
        {"option icstalk=notalk\n", 0}, {"option icstalk=kibitzing\n", 3}, {"option icstalk=kib\n", -1},
        {"option icstalk=\n", -1},      {"option icstalk\n", -1},
    };
    for (const auto& [line, expected] : cases) {
        // No accepted value gives -1, so finding it afterwards means that the line chose nothing.
        xboardState.icsTalk = -1;
        EXPECT_EQ(run(line), "") << line;
        EXPECT_EQ(xboardState.icsTalk, expected) << line;
    }
    xboardState.icsTalk = 1;
}

// The line ending, \n or \r\n, is dropped and inner spaces are kept. A bare option clears the
// path, a quote gets it refused with the old path kept, and 3000 characters are cut to 2047.
TEST_F(EngineOption, BookFile) {
    const std::string saved = bookFile;
    struct Case {
        std::string line;
        std::string book;
        std::string output;
    };
    const Case cases[] = {
        {"option bookfile=my.book\n", "my.book", ""},
        {"option bookfile=books/with space.book\r\n", "books/with space.book", ""},
        {"option bookfile\n", "", ""},
        // The path goes back to the interface inside quotes.
        {"option bookfile=say\"hi\".book\n", "keep.book", "Error (bad argument): option bookfile=say\"hi\".book\n\n"},
        {"option bookfile=" + std::string(3000, 'y') + "\n", std::string(2047, 'y'), ""},
    };
    for (const Case& c : cases) {
        // Starting each case from a known name tells a refused path, still keep.book, from a
        // cleared one.
        bookFile = "keep.book";
        EXPECT_EQ(run(c.line), c.output) << c.line;
        EXPECT_EQ(bookFile, c.book) << c.line;
    }
    bookFile = saved;
}

TEST(Hint, TableMoveOnlyWhenLegalHere) {
    if (!engine.engineLock) createLock(&engine.engineLock);
    auto hint = [] {
        testing::internal::CaptureStdout();
        protoHint("hint\n");
        return testing::internal::GetCapturedStdout();
    };
    // No book: the hint comes from the table alone.
    const std::string book = currentBookFile();
    setBookFile("no such file.book");
    game.GameRecord[0] = StartPosition;
    setMoveNumber(0);
    // Emptied first, so that the silence checked next is the baseline and the later hint can only
    // come from the entry stored here.
    resetHashTable();
    EXPECT_EQ(hint(), "");
    const U64 key = StartPosition.HashKey;
    // Squares count from a1 = 0 along the ranks: e2 is 8 + 4 = 12 and e4 is 24 + 4 = 28. The
    // second entry's 36 is e5, which no pawn reaches from e2, so that move must not be shown.
    storeHash(key, makeMoveWord(12, 28, PAWN, EMPTY), -32000, 32000, 10, 5, 0);
    EXPECT_EQ(hint(), "Hint: e2e4\n");
    // A move of another position that shares the key.
    storeHash(key, makeMoveWord(12, 36, PAWN, EMPTY), -32000, 32000, 10, 6, 0);
    EXPECT_EQ(hint(), "");
    game.GameRecord[0] = EmptyPosition;
    EXPECT_EQ(hint(), "");
    // Position, table and book name are shared by the whole process, so they are put back for the
    // tests that follow.
    game.GameRecord[0] = StartPosition;
    resetHashTable();
    setBookFile(book);
}

}  // namespace
