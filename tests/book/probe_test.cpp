// SPDX-License-Identifier: GPL-3.0-or-later
// Book probing: the keys, the weighted choice, the listing and the messages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "book_helpers.h"

namespace {

using namespace book_test;

class BookProbe : public ::testing::Test {
protected:
    std::string path() const { return dir_ / "test.book"; }
    void book(const std::vector<BookRecord>& records) { writeFile(path(), encodeRecords(records)); }
    uint32_t probe(const Position& pos, std::string* text) { return bookMoveFrom(path().c_str(), &pos, text); }
    std::string listing(const Position& pos) {
        std::string text;
        probe(pos, &text);
        return text;
    }
    TempDir dir_;
};

std::string sanOf(const Position& pos, uint32_t m) {
    char buf[16];
    moveToSAN(&pos, m, buf);
    return buf;
}

// Generation order of the start position's moves, by their SAN text.
int generationIndex(const char* san) {
    MoveList list;
    genMoves(&StartPosition, &list);
    for (int i = 0; i < list.moveCount; ++i)
        if (sanOf(StartPosition, list.moves[i].move) == san) return i;
    ADD_FAILURE() << san;
    return -1;
}

TEST(BookKey, AfterE4IsTheComplementOfThePawnKeys) {
    const int e2 = 12, e4 = 28;
    EXPECT_EQ(keyAfter({"e4"}), ~(ZobristPiece[WHITE][PAWN][e2] ^ ZobristPiece[WHITE][PAWN][e4]));
    EXPECT_EQ(keyAfter({"Nf3", "d5", "d4"}), keyAfter({"d4", "d5", "Nf3"}));
    EXPECT_NE(keyAfter({"Nf3", "d5", "d4"}), keyAfter({"d4", "d6", "Nf3"}));
}

TEST_F(BookProbe, WeightsListingAndChoiceOfTheE4D4Example) {
    book({{keyAfter({"e4"}), 10, 5, 2}, {keyAfter({"d4"}), 6, 1, 2}});
    EXPECT_EQ(listing(StartPosition), "e4(75%) d4(25%)");

    std::srand(20110425);
    int e4 = 0, d4 = 0;
    constexpr int kProbes = 8000;
    for (int i = 0; i < kProbes; ++i) {
        const std::string san = sanOf(StartPosition, probe(StartPosition, nullptr));
        e4 += san == "e4";
        d4 += san == "d4";
    }
    EXPECT_EQ(e4 + d4, kProbes);
    EXPECT_NEAR(double(e4) / kProbes, 0.75, 0.02);
}

TEST_F(BookProbe, ListingStopsAtTheFirstMoveWithoutARecord) {
    MoveList list;
    genMoves(&StartPosition, &list);
    ASSERT_GE(list.moveCount, 3);
    auto after = [](uint32_t m) {
        Position p = StartPosition;
        makemove(&p, m);
        return p.HashKey;
    };
    // Weight 0 for the first and last generated moves: the first is listed
    // (as 0%) right after e4, the last comes after unrecorded moves and is not.
    const int e4 = generationIndex("e4");
    ASSERT_NE(e4, list.moveCount - 1);
    const int first = e4 == 0 ? 1 : 0;
    const uint32_t firstMove = list.moves[first].move, lastMove = list.moves[list.moveCount - 1].move;
    book({{keyAfter({"e4"}), 4, 3, 2}, {after(firstMove), 3, 0, 0}, {after(lastMove), 5, 0, 0}});
    EXPECT_EQ(listing(StartPosition), "e4(100%) " + sanOf(StartPosition, firstMove) + "(0%)");
    // A move of weight 0 is never chosen while another has weight.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(sanOf(StartPosition, probe(StartPosition, nullptr)), "e4");
}

TEST_F(BookProbe, EqualWeightsKeepTheirGenerationOrder) {
    book({{keyAfter({"e4"}), 1, 1, 0}, {keyAfter({"d4"}), 2, 0, 2}, {keyAfter({"c4"}), 3, 1, 0}});
    std::vector<std::pair<int, std::string>> order = {
        {generationIndex("e4"), "e4"}, {generationIndex("d4"), "d4"}, {generationIndex("c4"), "c4"}};
    std::sort(order.begin(), order.end());
    EXPECT_EQ(listing(StartPosition),
              order[0].second + "(33%) " + order[1].second + "(33%) " + order[2].second + "(33%)");
}

TEST_F(BookProbe, Messages) {
    struct Case {
        const char* name;
        std::string bytes;  // book contents; "-" for no file
        Position pos;
        std::string text;
    };
    const std::string e4 = encodeRecords({{keyAfter({"e4"}), 5, 5, 0}});
    const std::string both = encodeRecords({{keyAfter({"e4"}), 5, 5, 0}, {keyAfter({"d4"}), 5, 5, 0}});
    // Which of the two records is last in the file depends on the keys.
    const bool d4Last = keyAfter({"d4"}) > keyAfter({"e4"});
    const Case cases[] = {
        {"missing file", "-", StartPosition, path() + " not found"},
        {"empty file", "", StartPosition, "no book move"},
        {"position not in the book", e4, afterMoves({"d4"}), "no book move"},
        {"only lost games", encodeRecords({{keyAfter({"e4"}), 7, 0, 0}}), StartPosition, "no book move"},
        {"truncated last record", both.substr(0, both.size() - 1), StartPosition, d4Last ? "e4(100%)" : "d4(100%)"},
        // One legal move (Kh2): the book is not asked.
        {"single move", e4, fenPosition("6rk/8/8/8/8/8/8/r6K w - - 0 1"), "book move unnecessary"},
        {"no move", e4, fenPosition("k7/8/8/8/8/8/5q2/7K w - - 0 1"), "book move unnecessary"},
        // A failed setboard leaves a board without pieces: it has no moves.
        {"empty board", e4, EmptyPosition, "book move unnecessary"},
    };
    for (const Case& c : cases) {
        std::remove(path().c_str());
        if (c.bytes != "-") writeFile(path(), c.bytes);
        std::string text = "stale";
        const uint32_t m = probe(c.pos, &text);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(m != 0, c.text.find('%') != std::string::npos) << c.name;
    }
}

TEST_F(BookProbe, DirectoryAsBookIsNotFound) {
    std::string text;
    EXPECT_EQ(bookMoveFrom(dir_.path().c_str(), &StartPosition, &text), 0u);
    EXPECT_EQ(text, dir_.path() + " not found");
}

// Opening a FIFO for reading waits for a writer: the probe must not. Should
// it wait, a watchdog plays the writer after a while so that the test ends
// (and fails) instead of hanging.
TEST_F(BookProbe, FifoAsBookIsNotFoundAndNeverWaits) {
    const std::string fifo = dir_ / "fifo.book";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false}, hung{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        hung = true;
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    std::string text;
    EXPECT_EQ(bookMoveFrom(fifo.c_str(), &StartPosition, &text), 0u);
    done = true;
    watchdog.join();
    EXPECT_FALSE(hung) << "the probe waited for a writer";
    EXPECT_EQ(text, fifo + " not found");
}

TEST_F(BookProbe, TextFitsTheCallersBufferAndLongPathsStayWhole) {
    book({{keyAfter({"e4"}), 10, 5, 2}, {keyAfter({"d4"}), 6, 1, 2}});
    const std::string saved = currentBookFile();
    setBookFile(path());
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_NE(bookMove(&StartPosition, small, sizeof small), 0u);
    EXPECT_EQ(std::string(small), "e4(75%)");
    char one[1] = {'x'};
    EXPECT_NE(bookMove(&StartPosition, one, sizeof one), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_NE(bookMove(&StartPosition, nullptr), 0u);

    // A book path far longer than any fixed buffer.
    const std::string longPath = dir_.path() + "/" + std::string(200, 'd') + "/" + std::string(3000, 'p');
    setBookFile(longPath);
    std::string text;
    EXPECT_EQ(bookMove(&StartPosition, &text), 0u);
    EXPECT_EQ(text, longPath + " not found");
    char buf[64];
    EXPECT_EQ(bookMove(&StartPosition, buf, sizeof buf), 0u);
    EXPECT_EQ(std::string(buf), longPath.substr(0, 63));
    setBookFile(saved);
}

}  // namespace
