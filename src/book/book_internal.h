// SPDX-License-Identifier: GPL-3.0-or-later
// Module-internal pieces of the book: the record format, the probe over a
// given path, the PGN reader and the builder's steps. The tests reach them
// here; the rest of the engine uses book.h only.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"

constexpr size_t kBookRecordBytes = 32;

void encodeBookRecord(const BookRecord& record, unsigned char* out);
BookRecord decodeBookRecord(const unsigned char* in);

// A book file opened for one probe and closed when it goes out of scope.
class BookReader {
public:
    explicit BookReader(const char* path);
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    uint64_t recordCount() const { return count_; }
    uint64_t byteSize() const { return size_; }
    // Binary search for key. A failed read ends the search as not found.
    bool find(U64 key, BookRecord* out) const;
    // Reads record index; false on a failed or short read.
    bool read(uint64_t index, BookRecord* out) const;
    // Reads n bytes at offset; false on a failed or short read.
    bool readBytes(uint64_t offset, unsigned char* out, size_t n) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t count_ = 0;
};

uint32_t bookMoveFrom(const char* path, const Position* pos, std::string* text);

// Whether the open file reads as position statistics: a sample of its records,
// spread over the whole file, has ascending keys and consistent counts. Any
// other content (and a file without one whole record) is a Polyglot book.
bool isStatisticsBook(const BookReader& book);

// Polyglot books: 16-byte big-endian entries sorted by key, several entries
// (one per book move) for a position.
constexpr size_t kPolyglotEntryBytes = 16;

struct PolyglotEntry {
    U64 key;
    uint16_t move;  // to file, to row, from file, from row (3 bits each), promotion
    uint16_t weight;
    uint32_t learn;
};

void encodePolyglotEntry(const PolyglotEntry& entry, unsigned char* out);
PolyglotEntry decodePolyglotEntry(const unsigned char* in);

// A name ending in ".bin" marks a Polyglot book whatever its content.
bool isPolyglotBookName(std::string_view path);
// The Polyglot key of the position: computed from the board itself, so it also
// finds positions set up from FEN.
U64 polyglotKey(const Position* pos);
// The book's code of a move of pos (castling as the king taking its rook).
uint16_t polyglotMove(const Position* pos, uint32_t move);
// Every entry of the book for key, in file order (none on a failed read).
std::vector<PolyglotEntry> polyglotEntries(const BookReader& book, U64 key);

// PGN reader state, kept across calls while one file is read.
struct PgnReader {
    FILE* pgnFile = nullptr;
    int plys = 0;            // plies of each game used
    int result = 0;          // 0 looking for a game, 1 "0-1", 2 "1-0", 3 "1/2-1/2", 4 "*"
    int plyCounter = 0;      // plies read in the current game
    int gamesInFile = 0;     // games started in this file
    Position board{};        // the current game's position
    std::string_view line;   // current line without its line end (in buffer)
    size_t at = 0;           // tokenizer position in line
    char* buffer = nullptr;  // line buffer of getline
    size_t capacity = 0;
    std::function<void()> beforeMessage;  // called before an illegal-move line

    PgnReader() = default;
    ~PgnReader();
    PgnReader(const PgnReader&) = delete;
    PgnReader& operator=(const PgnReader&) = delete;
};

// Starts reading file (already open) with the given ply limit.
void pgnReaderStart(PgnReader* reader, FILE* file, int plys);
// The record of the next position: 1 with *out filled, 0 at the end of the file.
int getPGNBookPosition(PgnReader* reader, BookRecord* out);

// Counts for every distinct key, built from many single-game records.
class BookTable {
public:
    struct Game {
        U64 key;
        uint32_t wins;
        uint32_t draws;
    };
    // A record of one game (games 1), as the PGN reader delivers it.
    void add(const BookRecord& record);
    // Hands every distinct key's record to f in ascending unsigned key order,
    // with equal keys merged, and empties the table. Stops early, returning
    // false, when f returns false.
    bool drain(const std::function<bool(const BookRecord&)>& f);

private:
    void compact();
    std::vector<BookRecord> merged_;  // sorted, one entry per key
    std::vector<Game> pending_;       // unsorted, not yet merged
};

// Score of a position in per cent, in single precision: (2 wins + draws) / 2 / games.
float bookScore(const BookRecord& record);
// The write filter: enough games (unsigned comparison) and a score of at least razor.
bool keepBookRecord(const BookRecord& record, long long minGames, float razor);
