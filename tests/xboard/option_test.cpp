// Engine options: the chess-server talk setting and the book path.
#include <string>

#include "book/book.h"
#include "test_support.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

// Sends option lines to the protocol handler and checks both what it prints and which global it
// changes. Accepted options, and talk values that match nothing, print nothing, so the globals
// have to be inspected to tell them apart.
class EngineOption : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!engineLock) createLock(&engineLock);
    }
    static std::string run(const std::string& line) {
        testing::internal::CaptureStdout();
        protoOption(line.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(EngineOption, IcsTalkByPrefixOfTheValue) {
    const std::pair<const char*, int> cases[] = {
        {"option icstalk=kibitz\n", 3},   {"option icstalk=whisper\n", 2}, {"option icstalk=adaptive\n", 1},
        {"option icstalk=notalk\n", 0},   {"option icstalk=kibitzing\n", 3}, {"option icstalk=kib\n", -1},
        {"option icstalk=\n", -1},        {"option icstalk\n", -1},
    };
    for (const auto& [line, expected] : cases) {
        // No keyword maps to -1, so it marks "unchanged"; without this reset "kib" would still
        // show the 3 left by "kibitzing".
        icsTalk = -1;
        EXPECT_EQ(run(line), "") << line;
        EXPECT_EQ(icsTalk, expected) << line;
    }
    icsTalk = 1;
}

TEST_F(EngineOption, BookFile) {
    const std::string saved = bookFile;
    struct Case {
        std::string line;
        std::string book;
        std::string output;
    };
    // The line ending is stripped, inner spaces are kept, a missing value clears the path, and
    // 3000 characters are cut to 2047 without an error.
    const Case cases[] = {
        {"option bookfile=my.book\n", "my.book", ""},
        {"option bookfile=books/with space.book\r\n", "books/with space.book", ""},
        {"option bookfile\n", "", ""},
        // The path goes back to the interface inside quotes.
        {"option bookfile=say\"hi\".book\n", "keep.book", "Error (bad argument): option bookfile=say\"hi\".book\n\n"},
        {"option bookfile=" + std::string(3000, 'y') + "\n", std::string(2047, 'y'), ""},
    };
    for (const Case& c : cases) {
        bookFile = "keep.book";
        EXPECT_EQ(run(c.line), c.output) << c.line;
        EXPECT_EQ(bookFile, c.book) << c.line;
    }
    // The path is global, so the value from before the test is put back for later tests.
    bookFile = saved;
}

}  // namespace
