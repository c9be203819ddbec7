// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixtures of the book tests: temporary folders, hand-made book files
// and positions replayed from the start position.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "book/book_internal.h"
#include "movegen/movegen.h"
#include "temp_dir.h"
#include "test_support.h"

// Found by argument-dependent lookup, so at the record's own (global) scope.
inline bool operator==(const BookRecord& a, const BookRecord& b) {
    return a.key == b.key && a.games == b.games && a.wins == b.wins && a.draws == b.draws;
}

inline std::ostream& operator<<(std::ostream& os, const BookRecord& r) {
    // The stream is switched back to decimal after the key; otherwise the counts, and later
    // numbers on the same stream, would print in hex.
    return os << "{" << std::hex << r.key << std::dec << " " << r.games << "/" << r.wins << "/" << r.draws << "}";
}

namespace book_test {

namespace fs = std::filesystem;

using ::TempDir;

// Replaces any existing file. Binary mode keeps record bytes that look like line ends unchanged.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Takes the records by value, so sorting leaves the caller's list alone. Pass sort = false to
// build a book whose keys are out of order. Records with equal keys may change places when sorted.
inline std::string encodeRecords(std::vector<BookRecord> records, bool sort = true) {
    if (sort)
        std::sort(records.begin(), records.end(),
                  [](const BookRecord& a, const BookRecord& b) { return a.key < b.key; });
    // The full size is set first, because each record is encoded in place at i * kBookRecordBytes.
    std::string bytes(records.size() * kBookRecordBytes, '\0');
    for (size_t i = 0; i < records.size(); ++i)
        encodeBookRecord(records[i], reinterpret_cast<unsigned char*>(bytes.data()) + i * kBookRecordBytes);
    return bytes;
}

inline std::vector<BookRecord> readBook(const std::string& path) {
    const std::string bytes = readFile(path);
    std::vector<BookRecord> records;
    // Records come back in file order, and an incomplete record at the end is left out.
    for (size_t at = 0; at + kBookRecordBytes <= bytes.size(); at += kBookRecordBytes)
        records.push_back(decodeBookRecord(reinterpret_cast<const unsigned char*>(bytes.data()) + at));
    return records;
}

// The position after the moves (any text parseMove reads) from the start.
inline Position afterMoves(std::initializer_list<const char*> moves) {
    Position pos = StartPosition;
    for (const char* text : moves) {
        const uint32_t m = parseMove(&pos, text);
        EXPECT_NE(m, 0u) << text;
        // makemove would take 0 as a null move, so the replay stops at the last good position.
        if (m == 0) break;
        makemove(&pos, m);
    }
    return pos;
}

// StartPosition has a fixed key, so equal moves give equal keys, unlike positions parsed from a
// FEN.
inline U64 keyAfter(std::initializer_list<const char*> moves) { return afterMoves(moves).HashKey; }

}  // namespace book_test
