// SPDX-License-Identifier: GPL-3.0-or-later
// Book probing over arbitrary book files: unsorted records, duplicate keys,
// absurd counts, a trailing partial record. The probe must answer one of the
// legal moves or none, and its text must fit the caller's buffer.
//
// Input: byte 0's low three bits give a number of plies from the start
// position, each chosen by one further byte among the legal moves (book keys
// are keys of positions reached from the start). The rest is the book file,
// read as a statistics book or, when its content is not one, as a Polyglot
// book. Bit 3 plants the position's Polyglot key into the 16-byte entries
// whose first byte is even, so that random entries name its moves; bit 4
// then sorts the entries by key, as a real book is.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "book/book_internal.h"
#include "fuzz_support.h"
#include "movegen/movegen.h"

namespace {

bool isLegal(const MoveList& list, uint32_t move) {
    for (int i = 0; i < list.moveCount; ++i)
        if ((list.moves[i].move & MOVE_BITS) == move) return true;
    return false;
}

// The book lives in a memory file, rewritten for every input.
int bookFd() {
    static const int fd = memfd_create("book", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    if (size < 1) return 0;
    Position pos = StartPosition;
    MoveList list;
    size_t at = 1;
    for (int i = 0; i < (data[0] & 7) && at < size; ++i) {
        genMoves(&pos, &list);
        if (list.moveCount == 0) break;
        makemove(&pos, list.moves[data[at++] % list.moveCount].move);
    }
    genMoves(&pos, &list);

    std::string bytes(reinterpret_cast<const char*>(data) + at, size - at);
    if (data[0] & 8) {
        const U64 key = polyglotKey(&pos);
        std::vector<std::string> entries;
        for (size_t e = 0; e + kPolyglotEntryBytes <= bytes.size(); e += kPolyglotEntryBytes) {
            std::string entry = bytes.substr(e, kPolyglotEntryBytes);
            if ((entry[0] & 1) == 0)
                for (int i = 0; i < 8; ++i) entry[size_t(i)] = char(key >> (56 - 8 * i));
            entries.push_back(entry);
        }
        if (data[0] & 16) std::sort(entries.begin(), entries.end());
        const std::string tail = bytes.substr(entries.size() * kPolyglotEntryBytes);
        bytes.clear();
        for (const std::string& entry : entries) bytes += entry;
        bytes += tail;
    }

    const int fd = bookFd();
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (!bytes.empty() && pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    setBookFile(path);

    std::srand(1);
    std::string text;
    const uint32_t move = bookMove(&pos, &text);
    if (move != 0 && !isLegal(list, move)) std::abort();

    // The same probe into a small buffer: cut, but always terminated.
    std::srand(1);
    char small[12];
    std::memset(small, 'x', sizeof small);
    if (bookMove(&pos, small, sizeof small) != move) std::abort();
    if (std::memchr(small, '\0', sizeof small) == nullptr) std::abort();
    if (text.compare(0, std::strlen(small), small) != 0) std::abort();
    return 0;
}
