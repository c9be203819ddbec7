// SPDX-License-Identifier: GPL-3.0-or-later
// The transposition table: a prime-sized array of 16-byte entries, two
// candidate slots per key, written by the search thread without a lock.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

#include "hash/hash.h"
#include "util/util.h"

namespace {

// One entry as two words: the check word, and the body holding data (low
// half), score and depth (high half), the same bytes as a HashEntry. Each
// word is atomic, so a reader racing a writer may see the words of two
// different writes but never a torn word; the check word rejects the mix.
// Both words are stored XORed with the empty entry's, so that zeroed memory
// is an empty table: a fresh table is the kernel's zero pages, mapped lazily
// instead of written at start-up.
struct Slot {
    std::atomic<U64> check;
    std::atomic<U64> body;
};
static_assert(sizeof(Slot) == sizeof(HashEntry), "a slot holds one entry");

constexpr U64 EMPTY_CHECK = C64(0x1234567890ABCDEF);
constexpr U64 EMPTY_BODY = U64(uint16_t(-1)) << 48;  // data 0, score 0, depth -1
constexpr uint32_t AGE_MASK = 7;
constexpr uint32_t FRESH_AGE_TERM = 7;

// Resizing and clearing exclude each other: a perft thread clears the table
// when it starts, perhaps just as the command loop resizes it. Probes and
// stores need no such lock, because a resize first stops the search.
std::mutex tableChange;

std::atomic<Slot*> hashTable{nullptr};
std::atomic<uint32_t> numEntries{0};
std::atomic<uint32_t> age{0};

// Guarded by rootEntryLock. rootKey mirrors its check word so that a probe
// only takes the lock when the root entry may answer it.
HashEntry rootEntry = {0, 0, 0, 0, -1};
std::atomic<U64> rootKey{0};

constexpr U64 packBody(uint32_t data, int score, int depth) {
    return U64(data) | U64(uint16_t(score)) << 32 | U64(uint16_t(depth)) << 48;
}

// What the check word folds in besides the key: every other field.
constexpr U64 fieldWord(uint32_t data, int16_t score, int16_t depth) {
    return U64(data) << 32 ^ U64(int64_t(score)) << 16 ^ U64(int64_t(depth));
}

HashEntry decode(U64 check, U64 body) {
    HashEntry e;
    e.checkLow = uint32_t(check);
    e.checkHigh = uint32_t(check >> 32);
    e.data = uint32_t(body);
    e.score = int16_t(uint16_t(body >> 32));
    e.depth = int16_t(uint16_t(body >> 48));
    return e;
}

HashEntry loadSlot(const Slot& s) {
    return decode(s.check.load(std::memory_order_relaxed) ^ EMPTY_CHECK,
                  s.body.load(std::memory_order_relaxed) ^ EMPTY_BODY);
}

void storeSlot(Slot& s, U64 check, U64 body) {
    s.body.store(body ^ EMPTY_BODY, std::memory_order_relaxed);
    s.check.store(check ^ EMPTY_CHECK, std::memory_order_relaxed);
}

// The key an entry was written for (garbage for a torn or empty slot).
U64 decodedKey(const HashEntry& e) { return entryCheckWord(e) ^ fieldWord(e.data, e.score, e.depth); }

// (key + 1) % n from first = key % n, saving a division; key + 1 wraps to 0
// for the largest key.
uint32_t secondSlot(U64 key, uint32_t first, uint32_t n) {
    if (key == ~U64(0)) return 0;
    return first + 1 == n ? 0 : first + 1;
}

bool isAtHome(const HashEntry& e, uint32_t index, uint32_t n) {
    const U64 k = decodedKey(e);
    const uint32_t first = uint32_t(k % n);
    return first == index || secondSlot(k, first, n) == index;
}

uint32_t replacementValue(const HashEntry& e, uint32_t current) {
    const uint32_t stored = uint32_t(entryAge(e));
    const uint32_t ageTerm = current > stored ? current - stored : current + 7 - stored;
    return ageTerm << 16 | uint32_t(e.depth > 0 ? e.depth : 0);
}

bool isPrime(uint32_t n) {
    if (n % 2 == 0) return n == 2;
    for (uint64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

// Entry count for a budget: the largest prime not above the odd count the
// budget allows, or 0 below three entries.
uint32_t entriesFor(uint64_t bytes) {
    uint64_t n = bytes / sizeof(HashEntry);
    if (n <= 2) return 0;
    if (n > UINT32_MAX) n = UINT32_MAX;
    if (n % 2 == 0) --n;
    while (n > 2 && !isPrime(uint32_t(n))) n -= 2;
    return uint32_t(n);
}

// Tables are anonymous mappings: their pages are zero (empty entries) and
// are only backed by memory when first touched. Large tables sit on 2 MiB
// boundaries and ask for huge pages: random probes then miss the TLB far
// less often, and touching them takes fewer faults.
constexpr uint64_t HUGE_PAGE = C64(2) << 20;

// The mapping behind hashTable, for unmapping it (guarded by tableChange).
struct Mapping {
    void* base = nullptr;
    size_t bytes = 0;
};
Mapping tableMapping;

Slot* newSlots(uint32_t n, Mapping* mapping) {
    const uint64_t bytes = uint64_t(n) * sizeof(Slot);
    const bool huge = bytes >= HUGE_PAGE;
    const uint64_t rounded = huge ? (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE : bytes;
    // One huge page extra, so that an aligned start lies inside the mapping.
    const uint64_t span = huge ? rounded + HUGE_PAGE : rounded;
    if (span > SIZE_MAX) return nullptr;
    void* memory = mmap(nullptr, size_t(span), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(memory);
    size_t length = size_t(span);
    if (huge) {
        // Give back the unaligned head and the tail beyond the table.
        char* aligned =
            reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
        if (aligned > start) munmap(start, size_t(aligned - start));
        const size_t tail = size_t(span) - size_t(aligned - start) - size_t(rounded);
        if (tail) munmap(aligned + rounded, tail);
        start = aligned;
        length = size_t(rounded);
        madvise(start, length, MADV_HUGEPAGE);  // only advice: failure changes nothing
    }
    *mapping = Mapping{start, length};
    // Zero bytes are empty slots already (see Slot).
    return reinterpret_cast<Slot*>(start);
}

void freeSlots(const Mapping& mapping) {
    if (mapping.base) munmap(mapping.base, mapping.bytes);
}

void setRootEntry(U64 key, uint32_t data, int score, int depth) {
    LockGuard guard(locks.rootEntryLock);
    rootEntry.checkLow = uint32_t(key);
    rootEntry.checkHigh = uint32_t(key >> 32);
    rootEntry.data = data;
    rootEntry.score = int16_t(score);
    rootEntry.depth = int16_t(depth);
    rootKey.store(key, std::memory_order_relaxed);
}

int boundOf(int score, int alpha, int beta) {
    if (score >= beta) return HASH_LOWER;
    if (score <= alpha) return HASH_UPPER;
    return HASH_EXACT;
}

int scoreToHash(int score, int ply) {
    return score > MATE_BOUND ? score + ply : score < -MATE_BOUND ? score - ply : score;
}

uint32_t dataWord(uint32_t m, int bound) {
    return (m & MOVE_BITS) | age.load(std::memory_order_relaxed) << 29 | uint32_t(bound) << 27;
}

}  // namespace

bool allocHashTable(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(tableChange);
    uint32_t n = entriesFor(bytes);
    Slot* fresh = nullptr;
    Mapping mapping;
    if (n != 0) {
        fresh = newSlots(n, &mapping);
        if (!fresh && hashTable.load(std::memory_order_relaxed) != nullptr) {
            logMessage(1, "could not allocate %u hash entries, keeping the old table\n", n);
            return false;
        }
        // No table to keep (start-up): take the largest size there is memory for.
        const bool reduced = !fresh;
        for (uint64_t b = bytes / 2; !fresh && entriesFor(b) != 0; b /= 2) {
            n = entriesFor(b);
            fresh = newSlots(n, &mapping);
        }
        if (!fresh) return false;
        if (reduced)
            logMessage(2, "hash table reduced to %llu bytes for lack of memory\n",
                       (unsigned long long)(uint64_t(n) * sizeof(HashEntry)));
    }
    hashTable.store(fresh);
    numEntries.store(n, std::memory_order_relaxed);
    age.store(0, std::memory_order_relaxed);
    freeSlots(tableMapping);
    tableMapping = mapping;
    if (fresh)
        setRootEntry(EMPTY_CHECK, 0, 0, -1);
    else
        setRootEntry(0, 0, 0, -1);
    return true;
}

bool hashTableExists() { return hashTable.load(std::memory_order_relaxed) != nullptr; }

uint32_t hashEntryCount() { return numEntries.load(std::memory_order_relaxed); }

void resetHashTable() {
    std::lock_guard<std::mutex> guard(tableChange);
    Slot* t = hashTable.load(std::memory_order_relaxed);
    QASSERT(t != nullptr, "hashTable!=((void *)0)");
    const uint32_t n = numEntries.load(std::memory_order_relaxed);
    age.store(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) storeSlot(t[i], EMPTY_CHECK, EMPTY_BODY);
    setRootEntry(EMPTY_CHECK, 0, 0, -1);
}

void advanceHashAge() {
    QASSERT(hashTable.load(std::memory_order_relaxed) != nullptr, "hashTable!=((void *)0)");
    age.store((age.load(std::memory_order_relaxed) + 1) & AGE_MASK, std::memory_order_relaxed);
}

void prefetchHash(U64 key) {
    const Slot* t = hashTable.load(std::memory_order_relaxed);
    if (t) __builtin_prefetch(&t[key % numEntries.load(std::memory_order_relaxed)]);
}

int probeHash(U64 key, HashEntry* copy) {
    const Slot* t = hashTable.load(std::memory_order_relaxed);
    QASSERT(t != nullptr, "hashTable!=((void *)0)");
    const uint32_t n = numEntries.load(std::memory_order_relaxed);
    if (rootKey.load(std::memory_order_relaxed) == key) {
        LockGuard guard(locks.rootEntryLock);
        if (entryCheckWord(rootEntry) == key && entryMove(rootEntry) != 0) {
            *copy = rootEntry;
            return 1;
        }
    }
    const uint32_t first = uint32_t(key % n);
    const uint32_t slots[2] = {first, secondSlot(key, first, n)};
    for (uint32_t index : slots) {
        *copy = loadSlot(t[index]);
        if (decodedKey(*copy) == key && entryMove(*copy) != 0) {
            QASSERT(copy->depth > 0, "copy->depth>0");
            return 1;
        }
    }
    return 0;
}

void storeHash(U64 key, uint32_t m, int alpha, int beta, int score, int depth, int ply) {
    Slot* t = hashTable.load(std::memory_order_relaxed);
    QASSERT(t != nullptr, "hashTable!=((void *)0)");
    QASSERT(m != 0, "m!=0");
    QASSERT(alpha < beta, "alpha<beta");
    QASSERT(depth > 0, "depth>0");
    const int bound = boundOf(score, alpha, beta);
    score = scoreToHash(score, ply);
    QASSERT(depth >= -32768 && depth <= 32767, "depth>=-32768 && depth<=32767");
    QASSERT(score >= -32768 && score <= 32767, "score>=-32768 && score<=32767");

    const uint32_t n = numEntries.load(std::memory_order_relaxed);
    const uint32_t first = uint32_t(key % n), second = secondSlot(key, first, n);
    const HashEntry e1 = loadSlot(t[first]), e2 = loadSlot(t[second]);
    uint32_t victim;
    if (decodedKey(e1) == key) {
        victim = first;
    } else if (decodedKey(e2) == key) {
        victim = second;
    } else if (!isAtHome(e1, first, n)) {
        victim = first;
    } else if (!isAtHome(e2, second, n)) {
        victim = second;
    } else {
        const uint32_t g = age.load(std::memory_order_relaxed);
        const uint32_t v1 = replacementValue(e1, g), v2 = replacementValue(e2, g);
        victim = v2 < v1 ? second : first;
        if ((FRESH_AGE_TERM << 16 | uint32_t(depth)) < (v2 < v1 ? v2 : v1)) return;
    }
    const uint32_t data = dataWord(m, bound);
    storeSlot(t[victim], key ^ fieldWord(data, int16_t(score), int16_t(depth)), packBody(data, score, depth));
}

void storeRootHash(U64 key, uint32_t m, int alpha, int beta, int score, int depth, int ply) {
    storeHash(key, m, alpha, beta, score, depth, ply);
    const int bound = boundOf(score, alpha, beta);
    score = scoreToHash(score, ply);
    LockGuard guard(locks.rootEntryLock);
    // A lower bound of the same depth must not hide a better score already
    // found for the same root.
    if (entryCheckWord(rootEntry) == key && bound == HASH_LOWER && rootEntry.depth == depth && rootEntry.score > score)
        return;
    setRootEntry(key, dataWord(m, bound), score, depth);
}

int hashFullPermille() {
    constexpr uint32_t kSample = 1000;
    const uint32_t n = std::min(numEntries.load(std::memory_order_relaxed), kSample);
    if (n == 0) return 0;
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const HashEntry e = readHashSlot(i);
        if (entryCheckWord(e) != EMPTY_CHECK || e.depth != -1) ++used;
    }
    return int(used * 1000 / n);
}

HashEntry readHashSlot(uint32_t index) {
    const Slot* t = hashTable.load(std::memory_order_relaxed);
    QASSERT(t != nullptr, "hashTable!=((void *)0)");
    QASSERT(index < numEntries.load(std::memory_order_relaxed), "index<numEntries");
    return loadSlot(t[index]);
}

void writeHashSlot(uint32_t index, const HashEntry& entry) {
    Slot* t = hashTable.load(std::memory_order_relaxed);
    QASSERT(t != nullptr, "hashTable!=((void *)0)");
    QASSERT(index < numEntries.load(std::memory_order_relaxed), "index<numEntries");
    storeSlot(t[index], entryCheckWord(entry), packBody(entry.data, entry.score, entry.depth));
}
