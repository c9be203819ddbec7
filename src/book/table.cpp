// SPDX-License-Identifier: GPL-3.0-or-later
// The builder's map of positions: single-game records gathered in a vector,
// sorted by key and merged once at the end. Very large collections are merged
// in batches, so that memory follows the number of distinct positions rather
// than the number of records read.
#include <algorithm>

#include "book/book_internal.h"

namespace {

constexpr size_t kBatchRecords = size_t(1) << 21;

bool gameByKey(const BookTable::Game& a, const BookTable::Game& b) { return a.key < b.key; }
bool recordByKey(const BookRecord& a, const BookRecord& b) { return a.key < b.key; }

// Hands the sorted games to f with equal keys merged; stops when f returns false.
template <typename F>
bool mergeRuns(const std::vector<BookTable::Game>& games, F&& f) {
    size_t i = 0;
    while (i < games.size()) {
        BookRecord record{games[i].key, 0, 0, 0};
        for (; i < games.size() && games[i].key == record.key; ++i) {
            record.games += 1;
            record.wins += games[i].wins;
            record.draws += games[i].draws;
        }
        if (!f(record)) return false;
    }
    return true;
}

}  // namespace

void BookTable::add(const BookRecord& record) {
    QASSERT(record.games == 1, "record.games==1");
    QASSERT(record.wins + record.draws <= 1, "record.wins+record.draws<=1");
    pending_.push_back(Game{record.key, uint32_t(record.wins), uint32_t(record.draws)});
    if (pending_.size() >= kBatchRecords) compact();
}

void BookTable::compact() {
    std::sort(pending_.begin(), pending_.end(), gameByKey);
    std::vector<BookRecord> batch;
    mergeRuns(pending_, [&](const BookRecord& r) {
        batch.push_back(r);
        return true;
    });
    pending_ = std::vector<Game>();
    std::vector<BookRecord> both;
    both.reserve(merged_.size() + batch.size());
    std::merge(merged_.begin(), merged_.end(), batch.begin(), batch.end(), std::back_inserter(both), recordByKey);
    merged_ = std::vector<BookRecord>();
    batch = std::vector<BookRecord>();
    // Merge the keys that both halves held.
    size_t out = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        if (out > 0 && both[out - 1].key == both[i].key) {
            both[out - 1].games += both[i].games;
            both[out - 1].wins += both[i].wins;
            both[out - 1].draws += both[i].draws;
        } else {
            both[out++] = both[i];
        }
    }
    both.resize(out);
    merged_.swap(both);
}

bool BookTable::drain(const std::function<bool(const BookRecord&)>& f) {
    bool complete;
    if (merged_.empty()) {
        // The usual case, one batch: stream the merged runs straight from the
        // sorted games without building a second table.
        std::sort(pending_.begin(), pending_.end(), gameByKey);
        complete = mergeRuns(pending_, f);
    } else {
        if (!pending_.empty()) compact();
        complete = std::all_of(merged_.begin(), merged_.end(), f);
    }
    pending_ = std::vector<Game>();
    merged_ = std::vector<BookRecord>();
    return complete;
}

float bookScore(const BookRecord& record) {
    const float wins = float(record.wins), draws = float(record.draws), games = float(record.games);
    return (2.0f * wins + draws) * 0.5f / games * 100.0f;
}

bool keepBookRecord(const BookRecord& record, long long minGames, float razor) {
    return bookScore(record) >= razor && record.games >= static_cast<uint64_t>(minGames);
}
