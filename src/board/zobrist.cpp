// SPDX-License-Identifier: GPL-3.0-or-later
// MT19937-64 (the published reference algorithm) and the Zobrist keys drawn
// from it. The drawing order fixes every key stored in opening books.
#include "board/board.h"

// Fills the three key tables from one pseudo-random stream. initGenerator seeds the shared state
// array, genrand64 hands out its words in turn and regenerates all 312 once they are used up, and
// initZobrist stores the results. Call initGenerator before initZobrist, or genrand64 falls back
// to its own seed and the keys differ.
U64 ZobristPiece[2][6][64];
U64 ZobristEP[64];
U64 ZobristCastle[4];

namespace {

constexpr int NN = 312;
constexpr int MM = 156;
constexpr U64 MATRIX_A = C64(0xB5026F5AA96619E9);
constexpr U64 UM = C64(0xFFFFFFFF80000000);
constexpr U64 LM = C64(0x7FFFFFFF);

U64 mt[NN];
// NN + 1 means never seeded; NN means seeded or used up, so the next draw regenerates the array.
int mti = NN + 1;

void initGenrand64(U64 seed) {
    mt[0] = seed;
    for (mti = 1; mti < NN; mti++) mt[mti] = C64(6364136223846793005) * (mt[mti - 1] ^ (mt[mti - 1] >> 62)) + U64(mti);
}

void initByArray64(const U64* key, U64 keyLength) {
    initGenrand64(C64(19650218));
    U64 i = 1, j = 0;
    U64 k = NN > keyLength ? NN : keyLength;
    for (; k; k--) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 62)) * C64(3935559000370003845))) + key[j] + j;
        i++;
        j++;
        if (i >= NN) {
            // The next step reads mt[i - 1], so slot 0 must carry the last word across the wrap.
            mt[0] = mt[NN - 1];
            i = 1;
        }
        if (j >= keyLength) j = 0;
    }
    for (k = NN - 1; k; k--) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 62)) * C64(2862933555777941757))) - i;
        i++;
        if (i >= NN) {
            mt[0] = mt[NN - 1];
            i = 1;
        }
    }
    // A nonzero word keeps the state from being all zeros, which would yield only zeros.
    mt[0] = C64(1) << 63;
}

}  // namespace

void initGenerator() {
    static const U64 key[4] = {0x12345, 0x23456, 0x34567, 0x45678};
    initByArray64(key, 4);
}

U64 genrand64() {
    static const U64 mag01[2] = {0, MATRIX_A};
    U64 x;
    if (mti >= NN) {
        if (mti == NN + 1) initGenrand64(C64(5489));
        int i;
        for (i = 0; i < NN - MM; i++) {
            x = (mt[i] & UM) | (mt[i + 1] & LM);
            mt[i] = mt[i + MM] ^ (x >> 1) ^ mag01[int(x & 1)];
        }
        for (; i < NN - 1; i++) {
            x = (mt[i] & UM) | (mt[i + 1] & LM);
            // MM - NN is -156, so i = 156 reads mt[0], already regenerated in this pass.
            mt[i] = mt[i + (MM - NN)] ^ (x >> 1) ^ mag01[int(x & 1)];
        }
        x = (mt[NN - 1] & UM) | (mt[0] & LM);
        mt[NN - 1] = mt[MM - 1] ^ (x >> 1) ^ mag01[int(x & 1)];
        mti = 0;
    }
    x = mt[mti++];
    x ^= (x >> 29) & C64(0x5555555555555555);
    x ^= (x << 17) & C64(0x71D67FFFEDA60000);
    x ^= (x << 37) & C64(0xFFF7EEE000000000);
    x ^= (x >> 43);
    return x;
}

void initZobrist() {
    // Each square takes 13 draws, ZobristEP first, then six for each c; the last four draws make
    // 836.
    for (int sq = 0; sq < 64; ++sq) {
        ZobristEP[sq] = genrand64();
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < 6; ++p) ZobristPiece[c][p][sq] = genrand64();
    }
    for (int i = 0; i < 4; ++i) ZobristCastle[i] = genrand64();
}
