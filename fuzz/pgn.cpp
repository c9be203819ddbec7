// SPDX-License-Identifier: GPL-3.0-or-later
// The book builder's PGN reader over arbitrary bytes. Every record it hands
// out must describe the position its game has reached: one game, at most one
// win or draw, the key of a consistent board; no game gives more records than
// the ply limit, and the reader ends.
//
// Input: byte 0 gives the ply limit (1 to 64), the rest is the PGN file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "book/book_internal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    if (size < 2) return 0;
    const int plys = 1 + data[0] % 64;
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r");
    if (!file) return 0;
    PgnReader reader;
    pgnReaderStart(&reader, file, plys);
    BookRecord record;
    std::map<int, int> recordsOfGame;
    while (getPGNBookPosition(&reader, &record)) {
        if (record.games != 1 || record.wins + record.draws > 1) std::abort();
        if (record.key != reader.board.HashKey || !boardIsOk(&reader.board)) std::abort();
        if (++recordsOfGame[reader.gamesInFile] > plys) std::abort();
    }
    std::fclose(file);
    return 0;
}
