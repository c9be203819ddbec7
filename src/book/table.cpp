// The builder's map of positions: single-game records gathered in a vector,
// then sorted by key and merged, in bounded batches so that memory follows the
// number of distinct positions rather than the number of records read.
#include <algorithm>

#include "book/book_internal.h"

namespace {

constexpr size_t kBatchRecords = size_t(1) << 21;

bool byKey(const BookRecord& a, const BookRecord& b) { return a.key < b.key; }
bool pendingByKey(const BookTable::Game& a, const BookTable::Game& b) { return a.key < b.key; }

// Merges runs of equal keys of a sorted vector in place.
void mergeEqualKeys(std::vector<BookRecord>& records) {
    size_t out = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (out > 0 && records[out - 1].key == records[i].key) {
            records[out - 1].games += records[i].games;
            records[out - 1].wins += records[i].wins;
            records[out - 1].draws += records[i].draws;
        } else {
            records[out++] = records[i];
        }
    }
    records.resize(out);
}

}  // namespace

void BookTable::add(const BookRecord& record) {
    QASSERT(record.games == 1, "record.games==1");
    QASSERT(record.wins + record.draws <= 1, "record.wins+record.draws<=1");
    pending_.push_back(Game{record.key, uint32_t(record.wins), uint32_t(record.draws)});
    if (pending_.size() >= kBatchRecords) compact();
}

void BookTable::compact() {
    std::sort(pending_.begin(), pending_.end(), pendingByKey);
    std::vector<BookRecord> batch;
    for (const Game& g : pending_) {
        if (!batch.empty() && batch.back().key == g.key) {
            batch.back().games += 1;
            batch.back().wins += g.wins;
            batch.back().draws += g.draws;
        } else {
            batch.push_back(BookRecord{g.key, 1, g.wins, g.draws});
        }
    }
    pending_.clear();
    pending_.shrink_to_fit();
    if (merged_.empty()) {
        merged_.swap(batch);
    } else {
        std::vector<BookRecord> both;
        both.reserve(merged_.size() + batch.size());
        std::merge(merged_.begin(), merged_.end(), batch.begin(), batch.end(), std::back_inserter(both), byKey);
        merged_.clear();
        merged_.shrink_to_fit();
        mergeEqualKeys(both);
        merged_.swap(both);
    }
}

std::vector<BookRecord> BookTable::takeSorted() {
    if (!pending_.empty()) compact();
    std::vector<BookRecord> out;
    out.swap(merged_);
    return out;
}

float bookScore(const BookRecord& record) {
    const float wins = float(record.wins), draws = float(record.draws), games = float(record.games);
    return (2.0f * wins + draws) * 0.5f / games * 100.0f;
}

bool keepBookRecord(const BookRecord& record, long long minGames, float razor) {
    return bookScore(record) >= razor && record.games >= static_cast<uint64_t>(minGames);
}
