// SPDX-License-Identifier: GPL-3.0-or-later
// book: opening-book probing and the book builder.
#pragma once

#include <cstddef>
#include <string>

#include "board/board.h"

// The book file path (command line -book/-bk, engine option bookfile): a
// statistics book, or a Polyglot book when the name ends in .bin or the content
// is not a statistics book; the probe tells them apart at every call. The
// entry may assign it directly before any other thread runs; once threads run,
// change it with setBookFile, which the probe reads under the same lock.
extern std::string bookFile;
void setBookFile(const std::string& path);
std::string currentBookFile();

// One book position: its key (the HashKey reached from the start position) and
// the games that reached it. Stored as 32 little-endian bytes in this order.
struct BookRecord {
    U64 key;
    U64 games;
    U64 wins;   // won by the side that moved into the position
    U64 draws;  // drawn, or of unknown result
};

// A book move of pos (always one of the moves genMoves produces), or 0 when
// the book has none. When text is given it receives either a message ("...
// not found", "book move unnecessary", "no book move") or the listing of the
// book moves, such as "e4(75%) d4(25%)".
uint32_t bookMove(const Position* pos, std::string* text);
// The same with a caller's buffer of size bytes: the text is cut to fit and
// always terminated.
uint32_t bookMove(const Position* pos, char* text, size_t size);

// The makebook command line: makebook name plys games razor pgn... Returns
// the exit status: 0 when the book was written, 1 when it was not (the old
// book, if any, is then left as it was).
int makeBook(int argc, char** argv);
