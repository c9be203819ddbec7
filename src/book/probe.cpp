// SPDX-License-Identifier: GPL-3.0-or-later
// Book probing: the book gives each legal move a weight, and one move is drawn
// at random by weight. A statistics book weighs a move by how well the side
// that played it scored from the position it leads to; a Polyglot book names
// the moves of the position with their weights.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "book/book_internal.h"
#include "movegen/movegen.h"

std::string bookFile = "default.book";

namespace {

std::mutex bookFileMutex;

struct Candidate {
    uint32_t move;
    bool listed;  // has a book entry: listed by bk until the first move without one
    double weight;
};

void setText(std::string* text, const char* message) {
    if (text) *text = message;
}

}  // namespace

void setBookFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(bookFileMutex);
    bookFile = path;
}

std::string currentBookFile() {
    std::lock_guard<std::mutex> guard(bookFileMutex);
    return bookFile;
}

namespace {

// Statistics book: every move's weight comes from the record of the position
// it leads to; moves without a record stay in the list with weight 0.
bool statisticsCandidates(const BookReader& book, const Position* pos, const MoveList& list, Candidate* out) {
    bool found = false;
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t move = list.moves[i].move & MOVE_BITS;
        BookRecord record{0, 0, 0, 0};
        Position next = *pos;
        makemove(&next, move);
        if (book.find(next.HashKey, &record)) found = true;
        out[i].move = move;
        out[i].listed = record.games != 0;
        out[i].weight = record.games != 0 ? double(record.wins) + 0.5 * double(record.draws) : 0.0;
    }
    return found;
}

// Polyglot book: the position's entries give the weights of the moves they
// name; only generated moves count, so a damaged book gives no illegal move.
// Candidates keep generation order; a move named twice adds its weights.
int polyglotCandidates(const BookReader& book, const Position* pos, const MoveList& list, Candidate* out) {
    const std::vector<PolyglotEntry> entries = polyglotEntries(book, polyglotKey(pos));
    int n = 0;
    for (int i = 0; i < list.moveCount && !entries.empty(); ++i) {
        const uint32_t move = list.moves[i].move & MOVE_BITS;
        const uint16_t code = polyglotMove(pos, move);
        bool named = false;
        double weight = 0;
        for (const PolyglotEntry& e : entries)
            if (e.move == code) {
                named = true;
                weight += e.weight;
            }
        if (named) out[n++] = Candidate{move, true, weight};
    }
    return n;
}

}  // namespace

uint32_t bookMoveFrom(const char* path, const Position* pos, std::string* text) {
    if (text) text->clear();
    BookReader book(path);
    if (!book.isOpen()) {
        if (text) *text = std::string(path) + " not found";
        return 0;
    }

    MoveList list;
    list.moveCount = 0;
    // A board without pieces (a failed setboard) has no moves at all; the
    // generators would invent king moves for it.
    if (pos->AllPieces != 0) genMoves(pos, &list);
    if (list.moveCount < 2) {
        setText(text, "book move unnecessary");
        return 0;
    }

    Candidate candidates[256];
    int n = list.moveCount;
    bool found;
    if (isPolyglotBookName(path) || !isStatisticsBook(book)) {
        n = polyglotCandidates(book, pos, list, candidates);
        found = n > 0;
    } else {
        found = statisticsCandidates(book, pos, list, candidates);
    }
    if (!found) {
        setText(text, "no book move");
        return 0;
    }

    double total = 0;
    for (int i = 0; i < n; ++i) total += candidates[i].weight;
    // Positions that were only ever lost give no move to choose from.
    if (total <= 0) {
        setText(text, "no book move");
        return 0;
    }
    const double scale = 1.0 / total;
    for (int i = 0; i < n; ++i) candidates[i].weight *= scale;

    // Largest weight first; equal weights keep their generation order.
    for (int pass = 0; pass < n - 1; ++pass)
        for (int j = 0; j < n - 1 - pass; ++j)
            if (candidates[j + 1].weight > candidates[j].weight) std::swap(candidates[j], candidates[j + 1]);

    const double v = double(std::rand()) / 2147483648.0;
    int chosen = -1, lastPositive = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += candidates[i].weight;
        if (candidates[i].weight > 0) lastPositive = i;
        if (sum >= v) {
            chosen = i;
            break;
        }
    }
    // Rounding may leave the sum of all weights just below v.
    if (chosen < 0) chosen = lastPositive;

    if (text && candidates[0].listed) {
        for (int i = 0; i < n && candidates[i].listed; ++i) {
            char san[16], entry[48];
            moveToSAN(pos, candidates[i].move, san);
            std::snprintf(entry, sizeof entry, "%s(%0.f%%)", san, candidates[i].weight * 100);
            if (i > 0) *text += ' ';
            *text += entry;
        }
    }
    return candidates[chosen].move;
}

uint32_t bookMove(const Position* pos, std::string* text) {
    const std::string path = currentBookFile();
    return bookMoveFrom(path.c_str(), pos, text);
}

uint32_t bookMove(const Position* pos, char* text, size_t size) {
    std::string listing;
    uint32_t move = bookMove(pos, text ? &listing : nullptr);
    if (text && size > 0) {
        const size_t n = std::min(listing.size(), size - 1);
        std::memcpy(text, listing.data(), n);
        text[n] = '\0';
    }
    return move;
}
