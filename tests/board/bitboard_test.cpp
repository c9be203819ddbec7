// SPDX-License-Identifier: GPL-3.0-or-later
#include <random>

#include "test_support.h"

namespace {

U64 walk(int sq, U64 occ, bool rook) {
    static const int rd[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    static const int bd[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int(*d)[2] = rook ? rd : bd;
    U64 set = 0;
    for (int i = 0; i < 4; ++i) {
        int f = fileOf(sq) + d[i][0], r = rankOf(sq) + d[i][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            set |= BitMask[squareAt(f, r)];
            if (occ & BitMask[squareAt(f, r)]) break;
            f += d[i][0];
            r += d[i][1];
        }
    }
    return set;
}

TEST(Magic, MatchesRayWalkForRandomOccupancies) {
    std::mt19937_64 rng(12345);
    for (int sq = 0; sq < 64; ++sq) {
        for (int i = 0; i < 3000; ++i) {
            // Mix sparse and dense boards.
            U64 occ = rng() & rng();
            if (i % 3 == 0) occ |= rng();
            if (i % 5 == 0) occ &= rng() & rng();
            ASSERT_EQ(Bmagic(sq, occ), walk(sq, occ, false)) << "bishop sq " << sq;
            ASSERT_EQ(Rmagic(sq, occ), walk(sq, occ, true)) << "rook sq " << sq;
        }
        ASSERT_EQ(Rmagic(sq, 0), RookLines[sq]);
        ASSERT_EQ(Bmagic(sq, 0), BishopLines[sq]);
    }
}

TEST(Magic, ReducedRookSquaresAndSliceSizes) {
    // a8, b8, c8 and h8 use one index bit fewer than their masks.
    const int reduced[4] = {56, 57, 58, 63};
    const int shifts[4] = {53, 54, 54, 53};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RookMagic[reduced[i]].shift, shifts[i]);
    size_t bishops = 0, rooks = 0;
    for (int sq = 0; sq < 64; ++sq) {
        bishops += size_t(1) << (64 - BishopMagic[sq].shift);
        rooks += size_t(1) << (64 - RookMagic[sq].shift);
    }
    EXPECT_EQ(bishops, 5248u);
    EXPECT_EQ(rooks, 96256u);  // the reduced squares save 6144 of 102400
    // Every occupancy subset of the reduced squares' masks still maps right.
    for (int sq : reduced) {
        U64 mask = RookMagic[sq].mask;
        for (U64 sub = mask;; sub = (sub - 1) & mask) {
            ASSERT_EQ(Rmagic(sq, sub), walk(sq, sub, true));
            if (!sub) break;
        }
    }
}

TEST(Tables, EdgeCases) {
    EXPECT_EQ(Rmagic(0, 0), C64(0x01010101010101FE));
    EXPECT_EQ(Rmagic(0, BitMask[8] | BitMask[1]), BitMask[8] | BitMask[1]);
    EXPECT_EQ(Between[0][63], C64(0x0040201008040200));
    EXPECT_EQ(Between[0][17], 0u);                    // a1-b3: no common line
    EXPECT_EQ(Between[0][1], 0u);                     // adjacent
    EXPECT_EQ(Line[9][18], C64(0x8040201008040201));  // b2-c3: the long diagonal
    EXPECT_EQ(Line[5][5], 0u);
    EXPECT_EQ(Pcaps[WHITE][8], BitMask[17]);   // a2 -> b3
    EXPECT_EQ(Pcaps[BLACK][55], BitMask[46]);  // h7 -> g6
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(Pcaps[WHITE][56 + f], 0u);
        EXPECT_EQ(Pcaps[BLACK][f], 0u);
    }
    EXPECT_EQ(distance(0, 63), 7);
    EXPECT_EQ(distance(28, 28), 0);
    EXPECT_EQ(PopCount(Nmoves[0]), 2);
    EXPECT_EQ(PopCount(Nmoves[27]), 8);
    EXPECT_EQ(PopCount(Kmoves[7]), 3);
}

TEST(Tables, BetweenAndLineAreSymmetricAndConsistent) {
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            ASSERT_EQ(Between[a][b], Between[b][a]);
            ASSERT_EQ(Line[a][b], Line[b][a]);
            if (Line[a][b]) {
                ASSERT_TRUE(Line[a][b] & BitMask[a]);
                ASSERT_EQ(Between[a][b] & ~Line[a][b], 0u);
                // Between is what a slider on a sees up to b on an empty board.
                U64 ray = (RookLines[a] & BitMask[b]) ? Rmagic(a, BitMask[b]) & Rmagic(b, BitMask[a])
                                                      : Bmagic(a, BitMask[b]) & Bmagic(b, BitMask[a]);
                ASSERT_EQ(Between[a][b], ray);
            }
        }
}

TEST(BitScan, FastScanEqualsFoldingScan) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 64; ++n) ASSERT_EQ(FirstSquareFolding(C64(1) << n), n);
    for (int i = 0; i < 100000; ++i) {
        U64 bb = rng() >> (rng() % 64);
        if (!bb) continue;
        ASSERT_EQ(FirstSquare(bb), FirstSquareFolding(bb));
        int count = 0;
        for (U64 x = bb; x; x &= x - 1) ++count;
        ASSERT_EQ(PopCount(bb), count);
    }
}

TEST(Pins, PinnedPiecesAlongLinesAndDiagonals) {
    // White king e1, knight e2 pinned by the rook e8, bishop d2 pinned by the
    // bishop a5; the pawn f2 is shielded by nothing.
    Position p = fenPosition("4r1k1/8/8/b7/8/8/3BNP2/4K3 w - - 0 1");
    EXPECT_EQ(pinnedPieces(&p, WHITE), BitMask[12] | BitMask[11]);
    EXPECT_EQ(pinnedPieces(&p, BLACK), 0u);
}

}  // namespace
