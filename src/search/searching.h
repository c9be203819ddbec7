// SPDX-License-Identifier: GPL-3.0-or-later
// The search's own: the marks of the nodes the threads of a search are
// searching, and the deferral of moves into them. Only the search's files
// (and its tests) include this.
#pragma once

#include <atomic>

#include "search/search.h"

// Nodes in progress, by key, for the threads of one search; only nodes this
// deep are marked and put off.
constexpr int kSearchingSlots = 1 << 14;
constexpr int kDeferDepth = 3;
// What a node put off answers: never a score.
constexpr int kDeferred = MATE + 1000;
extern std::atomic<U64> searchingKeys[kSearchingSlots];
inline std::atomic<U64>& searchingSlot(U64 key) { return searchingKeys[key & (kSearchingSlots - 1)]; }

// Marks a node in progress for its lifetime, also when the stop test leaves
// the search through it. Two nodes sharing a slot only lose a mark.
class SearchingMark {
public:
    SearchingMark(bool active, U64 key) : slot_(active ? &searchingSlot(key) : nullptr), key_(key) {
        if (slot_) slot_->store(key, std::memory_order_relaxed);
    }
    ~SearchingMark() {
        U64 expected = key_;
        if (slot_) slot_->compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    }
    SearchingMark(const SearchingMark&) = delete;
    SearchingMark& operator=(const SearchingMark&) = delete;

private:
    std::atomic<U64>* slot_;
    U64 key_;
};
