// SPDX-License-Identifier: GPL-3.0-or-later
// The book file: record layout, the binary search and its probe order, and
// reads that fail (partial records, files that shrink, files that are no book).
#include <unistd.h>

#include "book_helpers.h"

namespace {

using namespace book_test;

TEST(BookRecord, LittleEndianFieldsInOrder) {
    const BookRecord r{C64(0x0102030405060708), C64(0x1112131415161718), C64(0x2122232425262728),
                       C64(0xF1F2F3F4F5F6F7F8)};
    unsigned char bytes[kBookRecordBytes];
    encodeBookRecord(r, bytes);
    const unsigned char expected[kBookRecordBytes] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x18, 0x17, 0x16,
                                                      0x15, 0x14, 0x13, 0x12, 0x11, 0x28, 0x27, 0x26, 0x25, 0x24, 0x23,
                                                      0x22, 0x21, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2, 0xF1};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
              std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_EQ(decodeBookRecord(bytes), r);
}

TEST(BookReader, FindsEveryKeyOfEverySizeInUnsignedOrder) {
    // Keys on both sides of 2^63 catch a signed comparison.
    const U64 keys[] = {1, 5, 9, C64(0x7FFFFFFFFFFFFFFF), C64(0x8000000000000000), C64(0xFFFFFFFFFFFFFFFE)};
    const U64 absent[] = {0, 2, 6, 10, C64(0x8000000000000001), C64(0xFFFFFFFFFFFFFFFF)};
    TempDir dir;
    const std::string path = dir / "keys.book";
    for (size_t n = 0; n <= std::size(keys); ++n) {
        std::vector<BookRecord> records;
        for (size_t i = 0; i < n; ++i) records.push_back({keys[i], 100 + i, i, 0});
        writeFile(path, encodeRecords(records));
        BookReader book(path.c_str());
        ASSERT_TRUE(book.isOpen());
        EXPECT_EQ(book.recordCount(), n);
        for (size_t i = 0; i < n; ++i) {
            BookRecord found{};
            EXPECT_TRUE(book.find(keys[i], &found)) << n << " " << i;
            EXPECT_EQ(found, records[i]);
        }
        for (U64 key : absent) {
            BookRecord found{};
            EXPECT_FALSE(book.find(key, &found)) << n << " " << key;
        }
    }
}

TEST(BookReader, ProbeOrderStartsAtHalfOfTheLastIndex) {
    // Where a (malformed) file repeats a key, the probe order decides which
    // record is found: hi / 2 first, then the middle of what is left.
    struct Case {
        std::vector<U64> keys;
        U64 games;  // games field of the record found; each record holds its index
    } cases[] = {
        {{7}, 0},
        {{7, 7}, 0},
        {{7, 7, 7}, 1},
        {{7, 7, 7, 7}, 1},
        {{7, 7, 7, 7, 7}, 2},
        {{1, 2, 7, 7, 7, 7}, 2},
        {{7, 7, 9, 9, 9, 9}, 0},  // probes 2 (9), then (0 + 1) / 2 = 0
    };
    TempDir dir;
    const std::string path = dir / "dup.book";
    for (const Case& c : cases) {
        std::vector<BookRecord> records;
        for (size_t i = 0; i < c.keys.size(); ++i) records.push_back({c.keys[i], i, 0, 0});
        writeFile(path, encodeRecords(records, false));
        BookReader book(path.c_str());
        BookRecord found{};
        ASSERT_TRUE(book.find(7, &found));
        EXPECT_EQ(found.games, c.games) << c.keys.size();
    }
}

TEST(BookReader, PartialAndVanishingRecordsAreNotFound) {
    TempDir dir;
    const std::string path = dir / "short.book";
    const std::vector<BookRecord> records = {{10, 1, 0, 0}, {20, 2, 0, 0}, {30, 3, 0, 0}, {40, 4, 0, 0}};
    // A trailing partial record is no record.
    writeFile(path, encodeRecords(records).substr(0, 3 * kBookRecordBytes + 31));
    {
        BookReader book(path.c_str());
        EXPECT_EQ(book.recordCount(), 3u);
        BookRecord found{};
        EXPECT_TRUE(book.find(30, &found));
        EXPECT_FALSE(book.find(40, &found));
    }
    // The file shrinks after its size was taken: the reads past its new end
    // fail and count as not found, never as stale bytes.
    writeFile(path, encodeRecords(records));
    BookReader book(path.c_str());
    ASSERT_EQ(book.recordCount(), 4u);
    ASSERT_EQ(truncate(path.c_str(), 2 * kBookRecordBytes), 0);
    BookRecord found{99, 99, 99, 99};
    EXPECT_FALSE(book.find(40, &found));
    EXPECT_FALSE(book.find(30, &found));
    EXPECT_EQ(found, (BookRecord{99, 99, 99, 99}));
    EXPECT_TRUE(book.find(10, &found));
    EXPECT_FALSE(book.read(3, &found));
}

TEST(BookReader, OnlyRegularFilesAreBooks) {
    TempDir dir;
    EXPECT_FALSE(BookReader((dir / "missing.book").c_str()).isOpen());
    EXPECT_FALSE(BookReader(dir.path().c_str()).isOpen());
    writeFile(dir / "empty.book", "");
    BookReader empty((dir / "empty.book").c_str());
    EXPECT_TRUE(empty.isOpen());
    EXPECT_EQ(empty.recordCount(), 0u);
    BookRecord found{};
    EXPECT_FALSE(empty.find(0, &found));
}

}  // namespace
