// SPDX-License-Identifier: GPL-3.0-or-later
// Attack tables: magic slices for the sliders, Between, Line and distance.
#include "board/board.h"

// Builds, at run time, the lookup tables behind Bmagic and Rmagic along with the square-pair
// tables Between, Line and distance. For each square, fillSlices walks every blocker set inside
// the mask, works out the attacks by ray, and stores them at the index the magic multiplication
// yields, so a later lookup is one multiply and one shift. initAttackTables must run before the
// first slider lookup, since until then the Magic entries hold null attack pointers. initDistance
// fills its table separately and must precede calls to distance.
Magic BishopMagic[64];
Magic RookMagic[64];
// Squares strictly between two aligned squares; empty when they are adjacent, equal or not on a
// common rank, file or diagonal.
U64 Between[64][64];
// The whole edge-to-edge line through two aligned squares, both included; empty when they are
// equal or not aligned.
U64 Line[64][64];

namespace {

// Indexed by square, a1 = 0 to h8 = 63. Each constant works only with the mask and shift that
// fillSlices derives for the same square.
constexpr U64 kBishopMagics[64] = {
    C64(0x0002020202020200), C64(0x0002020202020000), C64(0x0004010202000000), C64(0x0004040080000000),
    C64(0x0001104000000000), C64(0x0000821040000000), C64(0x0000410410400000), C64(0x0000104104104000),
    C64(0x0000040404040400), C64(0x0000020202020200), C64(0x0000040102020000), C64(0x0000040400800000),
    C64(0x0000011040000000), C64(0x0000008210400000), C64(0x0000004104104000), C64(0x0000002082082000),
    C64(0x0004000808080800), C64(0x0002000404040400), C64(0x0001000202020200), C64(0x0000800802004000),
    C64(0x0000800400A00000), C64(0x0000200100884000), C64(0x0000400082082000), C64(0x0000200041041000),
    C64(0x0002080010101000), C64(0x0001040008080800), C64(0x0000208004010400), C64(0x0000404004010200),
    C64(0x0000840000802000), C64(0x0000404002011000), C64(0x0000808001041000), C64(0x0000404000820800),
    C64(0x0001041000202000), C64(0x0000820800101000), C64(0x0000104400080800), C64(0x0000020080080080),
    C64(0x0000404040040100), C64(0x0000808100020100), C64(0x0001010100020800), C64(0x0000808080010400),
    C64(0x0000820820004000), C64(0x0000410410002000), C64(0x0000082088001000), C64(0x0000002011000800),
    C64(0x0000080100400400), C64(0x0001010101000200), C64(0x0002020202000400), C64(0x0001010101000200),
    C64(0x0000410410400000), C64(0x0000208208200000), C64(0x0000002084100000), C64(0x0000000020880000),
    C64(0x0000001002020000), C64(0x0000040408020000), C64(0x0004040404040000), C64(0x0002020202020000),
    C64(0x0000104104104000), C64(0x0000002082082000), C64(0x0000000020841000), C64(0x0000000000208800),
    C64(0x0000000010020200), C64(0x0000000404080200), C64(0x0000040404040400), C64(0x0002020202020200),
};

constexpr U64 kRookMagics[64] = {
    C64(0x0080001020400080), C64(0x0040001000200040), C64(0x0080081000200080), C64(0x0080040800100080),
    C64(0x0080020400080080), C64(0x0080010200040080), C64(0x0080008001000200), C64(0x0080002040800100),
    C64(0x0000800020400080), C64(0x0000400020005000), C64(0x0000801000200080), C64(0x0000800800100080),
    C64(0x0000800400080080), C64(0x0000800200040080), C64(0x0000800100020080), C64(0x0000800040800100),
    C64(0x0000208000400080), C64(0x0000404000201000), C64(0x0000808010002000), C64(0x0000808008001000),
    C64(0x0000808004000800), C64(0x0000808002000400), C64(0x0000010100020004), C64(0x0000020000408104),
    C64(0x0000208080004000), C64(0x0000200040005000), C64(0x0000100080200080), C64(0x0000080080100080),
    C64(0x0000040080080080), C64(0x0000020080040080), C64(0x0000010080800200), C64(0x0000800080004100),
    C64(0x0000204000800080), C64(0x0000200040401000), C64(0x0000100080802000), C64(0x0000080080801000),
    C64(0x0000040080800800), C64(0x0000020080800400), C64(0x0000020001010004), C64(0x0000800040800100),
    C64(0x0000204000808000), C64(0x0000200040008080), C64(0x0000100020008080), C64(0x0000080010008080),
    C64(0x0000040008008080), C64(0x0000020004008080), C64(0x0000010002008080), C64(0x0000004081020004),
    C64(0x0000204000800080), C64(0x0000200040008080), C64(0x0000100020008080), C64(0x0000080010008080),
    C64(0x0000040008008080), C64(0x0000020004008080), C64(0x0000800100020080), C64(0x0000800041000080),
    C64(0x00FFFCDDFCED714A), C64(0x007FFCDDFCED714A), C64(0x003FFFCDFFD88096), C64(0x0000040810002101),
    C64(0x0001000204080011), C64(0x0001000204000801), C64(0x0001000082000401), C64(0x0001FFFAABFAD1A2),
};

// Steps are {file, rank}. The order also numbers the rays in RaySet, so rays and directions must
// come from the same array.
constexpr int kBishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int kRookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

// The sum of 2^bits over all squares: 28 border squares take 4 * 64 + 24 * 32, the next rings 20 *
// 32 and 12 * 128, the centre 4 * 512, together 5248.
U64 bishopTable[5248];
U64 rookTable[100352];
int distanceTable[64][64];

// Empty-board rays without the edge square of each ray.
U64 maskOf(int sq, const int (*dirs)[2]) {
    // A piece on the last square of a ray cannot hide anything behind it, so leaving it out halves
    // the slice without changing an attack set. A rook on a1 keeps a2-a7 and b1-g1: 12 bits.
    U64 mask = 0;
    for (int d = 0; d < 4; ++d) {
        int f = fileOf(sq) + dirs[d][0], r = rankOf(sq) + dirs[d][1];
        while (f + dirs[d][0] >= 0 && f + dirs[d][0] < 8 && r + dirs[d][1] >= 0 && r + dirs[d][1] < 8 && f >= 0 &&
               f < 8 && r >= 0 && r < 8) {
            mask |= BitMask[squareAt(f, r)];
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return mask;
}

// Rays[d][sq]: the squares from sq (excluded) to the edge in direction d.
struct RaySet {
    U64 ray[4][64];
};

// Unlike maskOf, these rays include the edge square, because a slider does attack it.
RaySet raysOf(const int (*dirs)[2]) {
    RaySet r{};
    for (int d = 0; d < 4; ++d)
        for (int sq = 0; sq < 64; ++sq) {
            for (int f = fileOf(sq) + dirs[d][0], k = rankOf(sq) + dirs[d][1]; f >= 0 && f < 8 && k >= 0 && k < 8;
                 f += dirs[d][0], k += dirs[d][1])
                r.ray[d][sq] |= BitMask[squareAt(f, k)];
        }
    return r;
}

// Attacks from sq with occupancy occ: each ray up to and including its first
// blocker, the blocker being the nearest set bit in the ray's direction.
U64 rayAttacks(const RaySet& rays, int sq, U64 occ, const int (*dirs)[2]) {
    U64 set = 0;
    for (int d = 0; d < 4; ++d) {
        const U64 ray = rays.ray[d][sq];
        const U64 blockers = ray & occ;
        if (!blockers) {
            set |= ray;
            continue;
        }
        // True when a step raises the square number. The nearest blocker is then the lowest set
        // bit, otherwise the highest.
        const bool upward = dirs[d][1] > 0 || (dirs[d][1] == 0 && dirs[d][0] > 0);
        const int first = upward ? FirstSquare(blockers) : 63 - __builtin_clzll(blockers);
        // The ray beyond the blocker is a subset of this ray, so XOR removes it. Rook a1 with a
        // blocker on a4: a2-a8 minus a5-a8 leaves a2, a3 and a4.
        set |= ray ^ rays.ray[d][first];
    }
    return set;
}

void fillSlices(Magic* magics, const U64* constants, U64* table, const int (*dirs)[2], bool rook) {
    const RaySet rays = raysOf(dirs);
    size_t offset = 0;
    for (int sq = 0; sq < 64; ++sq) {
        Magic& m = magics[sq];
        m.mask = maskOf(sq, dirs);
        m.magic = constants[sq];
        int bits = PopCount(m.mask);
        // The rook magics of a8, b8, c8 and h8 need one index bit fewer.
        if (rook && (sq == 56 || sq == 57 || sq == 58 || sq == 63)) --bits;
        // The product's top bits form the index: 12 mask bits give shift 52 and 4096 entries. With
        // one bit fewer, several occupancies share an entry, which is correct only if their
        // attacks are equal.
        m.shift = 64 - bits;
        m.attacks = table + offset;
        // Every subset of the mask, by the carry-rippler walk.
        U64 occ = 0;
        // The empty set is both the first subset and the stop sign, hence the test at the end.
        // Mask 0b101 gives 0, 1, 4, 5, then 0 again.
        do {
            table[offset + ((occ * m.magic) >> m.shift)] = rayAttacks(rays, sq, occ, dirs);
            occ = (occ - m.mask) & m.mask;
        } while (occ);
        offset += size_t(1) << (64 - m.shift);
    }
}

}  // namespace

int FirstSquareFolding(U64 bb) {
    static const auto table = [] {
        std::array<uint8_t, 64> t{};
        for (int n = 0; n < 64; ++n) {
            // All ones from bit 0 to bit n, the same value the lookup below computes for any set
            // whose lowest bit is n.
            U64 x = (C64(1) << n) ^ ((C64(1) << n) - 1);
            uint32_t folded = uint32_t(x) ^ uint32_t(x >> 32);
            t[(folded * 0x78291ACFu) >> 26] = uint8_t(n);
        }
        return t;
    }();
    // Bits above the lowest one cancel out: 0b101000 becomes 0b001111, as for n = 3. An empty set
    // becomes all ones and so returns 63.
    U64 x = bb ^ (bb - 1);
    uint32_t folded = uint32_t(x) ^ uint32_t(x >> 32);
    return table[(folded * 0x78291ACFu) >> 26];
}

void initAttackTables() {
    fillSlices(BishopMagic, kBishopMagics, bishopTable, kBishopDirs, false);
    fillSlices(RookMagic, kRookMagics, rookTable, kRookDirs, true);
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            Between[a][b] = 0;
            Line[a][b] = 0;
            if (a == b) continue;
            U64 lines = 0;
            int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
            // Neither line set contains its own square, so the intersection holds the shared line
            // without a and b, which are added back below.
            if (RookLines[a] & BitMask[b])
                lines = RookLines[a] & RookLines[b];
            else if (BishopLines[a] & BitMask[b])
                lines = BishopLines[a] & BishopLines[b];
            else
                continue;
            Line[a][b] = BitMask[a] | BitMask[b] | lines;
            // Grow from a towards b one step at a time.
            int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            U64 between = 0;
            int s = a + sr * 8 + sf;
            // Ends only because a and b are aligned; the continue above keeps other pairs out.
            // From a1 to d4 the step is 9, collecting b2 and c3.
            while (s != b) {
                between |= BitMask[s];
                s += sr * 8 + sf;
            }
            Between[a][b] = between;
        }
    }
}

void initDistance() {
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            int df = fileOf(a) - fileOf(b), dr = rankOf(a) - rankOf(b);
            if (df < 0) df = -df;
            if (dr < 0) dr = -dr;
            // The larger of the two differences is the number of king moves on an empty board: a1
            // to c8 gives max(2, 7) = 7.
            distanceTable[a][b] = df > dr ? df : dr;
        }
}

int distance(int sq1, int sq2) {
    // The unsigned cast turns a negative square into a huge value, so one comparison checks both
    // ends of the range.
    QASSERT(unsigned(sq1) < 64, "sq1<64");
    QASSERT(unsigned(sq2) < 64, "sq2<64");
    return distanceTable[sq1][sq2];
}
