// SPDX-License-Identifier: GPL-3.0-or-later
// Polyglot opening books, the format GUIs and other engines share: 16-byte
// big-endian entries (key, move, weight, learn) sorted by key, the key being a
// hash of the position itself rather than of the moves that led to it. The
// probe finds every entry of the position; probe.cpp weighs them.
#include <algorithm>

#include "book/book_internal.h"
#include "book/polyglot_random.h"

namespace {

constexpr size_t kSampleRecords = 16;
constexpr size_t kScanEntries = 64;

U64 getBigEndian(const unsigned char* in, int bytes) {
    U64 value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | in[i];
    return value;
}

void putBigEndian(U64 value, int bytes, unsigned char* out) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// Kinds in key order: black pawn, white pawn, black knight ... white king.
constexpr int polyglotKind(int colour, int piece) { return 2 * piece + (colour == WHITE ? 1 : 0); }

constexpr uint16_t polyglotCode(int from, int to, int promotion) {
    return static_cast<uint16_t>(to | from << 6 | promotion << 12);
}

}  // namespace

void encodePolyglotEntry(const PolyglotEntry& entry, unsigned char* out) {
    putBigEndian(entry.key, 8, out);
    putBigEndian(entry.move, 2, out + 8);
    putBigEndian(entry.weight, 2, out + 10);
    putBigEndian(entry.learn, 4, out + 12);
}

PolyglotEntry decodePolyglotEntry(const unsigned char* in) {
    return {getBigEndian(in, 8), uint16_t(getBigEndian(in + 8, 2)), uint16_t(getBigEndian(in + 10, 2)),
            uint32_t(getBigEndian(in + 12, 4))};
}

bool isPolyglotBookName(std::string_view path) {
    constexpr std::string_view suffix = ".bin";
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
}

U64 polyglotKey(const Position* pos) {
    U64 key = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int piece = PAWN; piece <= KING; ++piece)
            for (U64 set = pos->Pieces[piece] & pos->PiecesSide[colour]; set; set &= set - 1)
                key ^= kPolyglotRandom[64 * polyglotKind(colour, piece) + FirstSquare(set)];
    // Castle bits 1, 2, 4, 8 are white short, white long, black short, black
    // long: the order of the key's four castling numbers.
    for (int right = 0; right < 4; ++right)
        if (pos->Castle & (1 << right)) key ^= kPolyglotRandom[kPolyglotCastleOffset + right];
    // The en-passant file counts only when a pawn of the side to move stands
    // ready to take; a FEN may name the square without one.
    if (pos->EP != 0 && (Pcaps[pos->xside][pos->EP] & pos->Pieces[PAWN] & pos->PiecesSide[pos->side]))
        key ^= kPolyglotRandom[kPolyglotEnPassantOffset + fileOf(pos->EP)];
    if (pos->side == WHITE) key ^= kPolyglotRandom[kPolyglotTurnOffset];
    return key;
}

uint16_t polyglotMove(const Position* pos, uint32_t move) {
    move &= MOVE_BITS;
    const int home = pos->side == WHITE ? 4 : 60;  // e1, e8
    if (move == CASTLE_KINGSIDE) return polyglotCode(home, home + 3, 0);
    if (move == CASTLE_QUEENSIDE) return polyglotCode(home, home - 4, 0);
    // Knight to queen are 1 to 4, as in the book's promotion field.
    const int promotion = movePromotion(move) == EMPTY ? 0 : movePromotion(move);
    return polyglotCode(moveFrom(move), moveTo(move), promotion);
}

std::vector<PolyglotEntry> polyglotEntries(const BookReader& book, U64 key) {
    std::vector<PolyglotEntry> entries;
    const uint64_t count = book.byteSize() / kPolyglotEntryBytes;
    unsigned char bytes[kScanEntries * kPolyglotEntryBytes];
    // The first entry whose key is not below key.
    uint64_t lo = 0, hi = count;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (!book.readBytes(mid * kPolyglotEntryBytes, bytes, 8)) return entries;
        if (getBigEndian(bytes, 8) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The position's entries follow one another; read them a block at a time.
    for (uint64_t at = lo; at < count;) {
        const size_t n = size_t(std::min<uint64_t>(kScanEntries, count - at));
        if (!book.readBytes(at * kPolyglotEntryBytes, bytes, n * kPolyglotEntryBytes)) return {};
        for (size_t i = 0; i < n; ++i) {
            const PolyglotEntry entry = decodePolyglotEntry(bytes + i * kPolyglotEntryBytes);
            if (entry.key != key) return entries;
            entries.push_back(entry);
        }
        at += n;
    }
    return entries;
}

bool isStatisticsBook(const BookReader& book) {
    const uint64_t count = book.recordCount();
    if (count == 0) return false;
    // Read this way, a Polyglot book's records have keys in no order and, for
    // wins, the next entry's key: a random number far above games, which holds
    // a move and a weight. Sixteen records tell, and a single one mostly
    // does. The counts are only bounded one by one: a hand-made book may
    // count more wins and draws together than games.
    const uint64_t samples = std::min<uint64_t>(count, kSampleRecords);
    U64 lastKey = 0;
    for (uint64_t i = 0; i < samples; ++i) {
        const uint64_t index = samples == 1 ? 0 : i * (count - 1) / (samples - 1);
        BookRecord r;
        if (!book.read(index, &r)) return false;
        if (i > 0 && r.key <= lastKey) return false;
        if (r.games == 0 || r.wins > r.games || r.draws > r.games) return false;
        lastKey = r.key;
    }
    return true;
}
