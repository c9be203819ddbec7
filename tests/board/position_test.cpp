// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstring>
#include <string>

#include "test_support.h"

namespace {

// Checks the random keys, the moves made by makemove, the board check boardIsOk and the material
// draw rule. Key tests save the old HashKey, make a move and rebuild the new key by hand: the XOR
// of the old key with the terms that changed, then the complement of the whole, once for each move
// made. This helper supplies the term for a colour, piece and square. The key tables and the
// generator are shared by all tests, so a test that restarts the generator draws the tables again
// before it ends.
U64 psq(int c, int p, int s) { return ZobristPiece[c][p][s]; }

// Reads the moving and the captured piece from the board, so it must get the position as it is
// before the move. It checks neither legality nor the side to move. With an en-passant square
// given, the captured piece is set to PAWN, because the target square itself is empty.
uint32_t findMove(int from, int to, const Position& p, int promotion = EMPTY, int ep = 0) {
    return makeMoveWord(from, to, p.Board[from], ep ? int(PAWN) : int(p.Board[to]), promotion, ep);
}

// initGenerator must restart the sequence from its beginning, however many numbers were drawn
// before. Otherwise these two values would depend on which tests ran first.
TEST(Generator, ReferenceOutputForTheSeedKey) {
    initGenerator();
    EXPECT_EQ(genrand64(), C64(7266447313870364031));
    EXPECT_EQ(genrand64(), C64(4946485549665804864));
    // Re-draw the tables so the other tests see the start-up keys.
    initGenerator();
    initZobrist();
}

// The keys depend on the order of drawing as well as on the seed, so reordering the loops would
// change them without any other sign. Each square takes 13 numbers: its en-passant key, then
// twelve piece keys for two colours and six pieces.
TEST(Zobrist, DrawingOrder) {
    initGenerator();
    U64 first = genrand64();   // ZobristEP[0]
    U64 second = genrand64();  // ZobristPiece[0][0][0]
    // One of the twelve piece keys of square 0 is already drawn. Skipping the other 11 makes the
    // next number the fourteenth, the first one of square 1.
    for (int i = 0; i < 11; ++i) genrand64();
    U64 ep1 = genrand64();  // ZobristEP[1]
    initGenerator();
    initZobrist();
    EXPECT_EQ(ZobristEP[0], first);
    EXPECT_EQ(ZobristPiece[0][0][0], second);
    EXPECT_EQ(ZobristEP[1], ep1);
    // 64 x 13 numbers, then the four castling keys.
    initGenerator();
    // 64 * 13 = 832 numbers are passed over, so the next one is the first castling key. The two
    // draws after it skip the second and third.
    for (int i = 0; i < 64 * 13; ++i) genrand64();
    EXPECT_EQ(genrand64(), ZobristCastle[0]);
    genrand64();
    genrand64();
    EXPECT_EQ(genrand64(), ZobristCastle[3]);
    initGenerator();
    initZobrist();
}

TEST(Positions, Constants) {
    EXPECT_TRUE(boardIsOk(&StartPosition));
    EXPECT_EQ(StartPosition.HashKey, 0u);
    // Material packs the piece counts into one word: a pawn adds 1, a knight 1 << 6, a bishop 1 <<
    // 12, a rook 1 << 18 and a queen 1 << 24. Eight pawns, two of each knight, bishop and rook and
    // one queen give 8 + 0x80 + 0x2000 + 0x80000 + 0x1000000 = 0x01082088. Kings add nothing.
    EXPECT_EQ(StartPosition.Material[WHITE], 0x01082088u);
    EXPECT_EQ(countMaterial(&StartPosition, BLACK), 0x01082088u);
    EXPECT_FALSE(boardIsOk(&EmptyPosition));
    EXPECT_EQ(EmptyPosition.HashKey, ~C64(0));
    // The king squares hold e1 and e8 even though the position has no pieces, so KingPos alone
    // doesn't prove that a king is there.
    EXPECT_EQ(EmptyPosition.KingPos[WHITE], 4);
    EXPECT_EQ(EmptyPosition.KingPos[BLACK], 60);
}

TEST(MakeMove, PawnDoubleStepWithoutCapturer) {
    Position p = StartPosition;
    makemove(&p, findMove(12, 28, p));
    // No black pawn stands on d4 or f4, so the double step sets no en-passant square and adds no
    // en-passant key.
    EXPECT_EQ(p.EP, 0);
    // The start position's key is 0, which leaves just the two pawn terms under the complement.
    EXPECT_EQ(p.HashKey, ~(psq(WHITE, PAWN, 12) ^ psq(WHITE, PAWN, 28)));
    EXPECT_EQ(p.side, BLACK);
    EXPECT_EQ(p.Fifty, 0);
}

TEST(MakeMove, EnPassantKeyAppearsAndGoes) {
    Position p = fenPosition("4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1");
    U64 k0 = p.HashKey;
    makemove(&p, findMove(12, 28, p));
    // The black pawn on f4 can take on e3, so this time the square is set and its key enters the
    // hash.
    EXPECT_EQ(p.EP, 20);  // e3
    EXPECT_EQ(p.HashKey, ~(k0 ^ psq(WHITE, PAWN, 12) ^ psq(WHITE, PAWN, 28) ^ ZobristEP[20]));
    U64 k1 = p.HashKey;
    makemove(&p, 0);  // the null move also clears it
    EXPECT_EQ(p.EP, 0);
    // A null move moves no piece. What changes is the en-passant term, which is XORed out, and the
    // complement.
    EXPECT_EQ(p.HashKey, ~(k1 ^ ZobristEP[20]));
    EXPECT_EQ(p.NullMove, 1);
    EXPECT_EQ(p.Fifty, 1);
    // The null move used up Black's turn, so a white king move follows, and a real move resets
    // NullMove.
    makemove(&p, findMove(4, 5, p));
    EXPECT_EQ(p.NullMove, 0);
}

TEST(MakeMove, EnPassantCaptureKeepsTheTargetSquareTerm) {
    Position p = fenPosition("4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1");
    makemove(&p, findMove(12, 28, p));
    U64 k = p.HashKey;
    // Black's pawn goes from f4 to e3. The last argument is the square of the captured pawn, e4,
    // not the target square.
    uint32_t ep = makeMoveWord(29, 20, PAWN, PAWN, EMPTY, 28);
    makemove(&p, ep);
    EXPECT_EQ(p.Board[28], EMPTY);
    EXPECT_EQ(p.Board[20], PAWN);
    EXPECT_EQ(p.Pieces[PAWN], BitMask[20]);
    EXPECT_EQ(p.Material[WHITE], 0u);
    // The expected key has a white pawn term for the target square e3 as well as the one for e4,
    // where the captured pawn stood. A key rebuilt by hand must include both to match makemove.
    EXPECT_EQ(p.HashKey, ~(k ^ ZobristEP[20] ^ psq(WHITE, PAWN, 20) ^ psq(BLACK, PAWN, 29) ^ psq(BLACK, PAWN, 20) ^
                           psq(WHITE, PAWN, 28)));
}

TEST(MakeMove, CastlingKeepsCastleKeysAndCountsFifty) {
    Position p = fenPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 7 1");
    U64 k = p.HashKey;
    makemove(&p, CASTLE_KINGSIDE);
    EXPECT_EQ(p.Castle, 12);
    // Castling is neither a pawn move nor a capture, so the clock runs on from 7 to 8.
    EXPECT_EQ(p.Fifty, 8);
    EXPECT_EQ(p.KingPos[WHITE], 6);
    EXPECT_EQ(p.Board[5], ROOK);
    EXPECT_EQ(p.Board[7], EMPTY);
    // The rights drop from 15 to 12, yet the key changes by the king and rook terms alone. Other
    // moves that lose rights do XOR the castling keys, as the next test shows.
    EXPECT_EQ(p.HashKey, ~(k ^ psq(WHITE, KING, 4) ^ psq(WHITE, KING, 6) ^ psq(WHITE, ROOK, 7) ^ psq(WHITE, ROOK, 5)));
    k = p.HashKey;
    // The castling words name a wing and no colour. With Black to move this one takes the king
    // from 60 to 58 and the rook from 56 to 59.
    makemove(&p, CASTLE_QUEENSIDE);
    EXPECT_EQ(p.Castle, 0);
    EXPECT_EQ(p.KingPos[BLACK], 58);
    EXPECT_EQ(p.Board[59], ROOK);
    EXPECT_EQ(p.HashKey,
              ~(k ^ psq(BLACK, KING, 60) ^ psq(BLACK, KING, 58) ^ psq(BLACK, ROOK, 56) ^ psq(BLACK, ROOK, 59)));
}

TEST(MakeMove, RookAndKingMovesAndRookCapturesClearRights) {
    struct Case {
        const char* fen;
        int from, to;
        // The rights left of the initial 15. When the h1 rook takes on h8, 15 - 1 - 4 = 10,
        // because both the moving and the captured rook lose their right.
        int castleAfter;
        U64 keysCleared;
    };
    const Case cases[] = {
        // h1 rook leaves: right 1 only.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 7, 15, 14, 0},
        // king moves: both white rights.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, 12, 12, 0},
        // the h1 rook takes the h8 rook: rights 1 and 4.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 7, 63, 10, 0},
        // the a1 rook takes the a8 rook: rights 2 and 8.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, 56, 5, 0},
    };
    for (const Case& c : cases) {
        Position p = fenPosition(c.fen);
        U64 k = p.HashKey;
        // The word and the old rights must be taken before makemove, which changes the board and
        // Castle in place.
        uint32_t m = findMove(c.from, c.to, p);
        int before = p.Castle;
        makemove(&p, m);
        EXPECT_EQ(p.Castle, c.castleAfter) << c.from << "-" << c.to;
        U64 expect = k;
        // Right 1 << i has the key ZobristCastle[i], and only rights that were present and are now
        // gone count. Going from 15 to 10 clears bits 0 and 2, so keys 0 and 2 enter.
        for (int i = 0; i < 4; ++i)
            if ((before & (1 << i)) && !(c.castleAfter & (1 << i))) expect ^= ZobristCastle[i];
        int piece = movePiece(m), captured = moveCaptured(m);
        expect ^= psq(WHITE, piece, c.from) ^ psq(WHITE, piece, c.to);
        if (captured != EMPTY) expect ^= psq(BLACK, captured, c.to);
        EXPECT_EQ(p.HashKey, ~expect) << c.from << "-" << c.to;
    }
}

TEST(MakeMove, PromotionWithCapture) {
    Position p = fenPosition("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    U64 k = p.HashKey;
    // The moving piece stays PAWN in the word and the queen goes in the promotion field. The key
    // therefore loses a pawn on a7 and gains a queen on b8, with no pawn term for b8.
    uint32_t m = makeMoveWord(48, 57, PAWN, ROOK, QUEEN);
    makemove(&p, m);
    EXPECT_EQ(p.Board[57], QUEEN);
    EXPECT_EQ(p.Material[WHITE], 1u << 24);
    EXPECT_EQ(p.Material[BLACK], 0u);
    EXPECT_EQ(p.Pieces[PAWN], 0u);
    EXPECT_EQ(p.HashKey, ~(k ^ psq(BLACK, ROOK, 57) ^ psq(WHITE, PAWN, 48) ^ psq(WHITE, QUEEN, 57)));
    EXPECT_TRUE(boardIsOk(&p));
}

// Both lines play the same three knight moves, with White's two in swapped order. The XOR terms
// don't depend on order, and three moves mean three complements in each line.
TEST(MakeMove, TranspositionsReachTheSameKey) {
    Position a = StartPosition, b = StartPosition;
    makemove(&a, findMove(6, 21, a));
    makemove(&a, findMove(62, 45, a));
    makemove(&a, findMove(1, 18, a));
    makemove(&b, findMove(1, 18, b));
    makemove(&b, findMove(62, 45, b));
    makemove(&b, findMove(6, 21, b));
    EXPECT_EQ(a.HashKey, b.HashKey);
}

TEST(BoardIsOk, DetectsEachBrokenInvariant) {
    Position p = StartPosition;
    EXPECT_TRUE(boardIsOk(&p));
    Position q = p;
    q.Board[27] = KNIGHT;  // Board disagrees with the bitboards
    EXPECT_FALSE(boardIsOk(&q));
    q = p;
    q.Material[WHITE] -= 1;
    EXPECT_FALSE(boardIsOk(&q));
    q = p;
    // With White to move, an en-passant square has to lie on the sixth rank, behind a black pawn.
    q.EP = 20;  // e3 with white to move
    EXPECT_FALSE(boardIsOk(&q));
    q = p;
    // Square 1 already holds a knight, so the overlap comes from the a2 pawn on square 8. The
    // union of the piece boards stays the same, and a check of the union alone would not notice.
    q.Pieces[KNIGHT] |= BitMask[1] | BitMask[8];  // overlapping piece boards
    EXPECT_FALSE(boardIsOk(&q));
}

// The king that is not to move may not stand attacked, by any piece kind;
// a blocked slider or a piece off its lines does not attack it.
TEST(BoardIsOk, KingOfTheSideNotToMove) {
    struct Case {
        const char* name;
        const char* placement;  // white to move; the black king is on e8
        bool ok;
    };
    const Case cases[] = {
        {"pawn", "4k3/3P4/8/8/8/8/8/4K3", false},
        {"pawn behind", "4k3/8/3P4/8/8/8/8/4K3", true},
        {"knight", "4k3/8/5N2/8/8/8/8/4K3", false},
        {"knight elsewhere", "4k3/8/4N3/8/8/8/8/4K3", true},
        {"bishop", "4k3/8/8/8/B7/8/8/4K3", false},
        {"bishop blocked", "4k3/8/8/1p6/B7/8/8/4K3", true},
        {"rook", "R3k3/8/8/8/8/8/8/4K3", false},
        {"rook blocked", "Rn2k3/8/8/8/8/8/8/4K3", true},
        {"queen on a diagonal", "4k3/8/8/7Q/8/8/8/4K3", false},
        {"queens off the lines", "4k3/8/8/8/8/8/8/4KQ1Q", true},
        {"queen on the file", "4k3/8/8/8/4Q3/8/8/4K3", false},
        {"queen behind own king", "4k3/8/8/8/8/8/8/3QK3", true},
        {"king", "8/8/8/8/8/8/8/4kK2", false},
        {"king two squares off", "8/8/8/8/8/8/8/3k1K2", true},
    };
    for (const Case& c : cases) {
        // The parser refuses a position whose side not on move is in check, so the attacked cases
        // are built with rawPosition instead.
        const Position pos = rawPosition(c.placement, WHITE);
        EXPECT_EQ(boardIsOk(&pos), c.ok ? 1 : 0) << c.name;
    }
}

// Each invariant broken on its own, on a sound middlegame position.
TEST(BoardIsOk, EveryInvariantOnItsOwn) {
    const Position sound = rawPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", WHITE);
    ASSERT_EQ(boardIsOk(&sound), 1);
    struct Case {
        const char* name;
        void (*corrupt)(Position*);
    };
    const Case cases[] = {
        {"no pieces", [](Position* p) { *p = EmptyPosition; }},
        {"colour boards", [](Position* p) { p->PiecesSide[WHITE] ^= BitMask[0]; }},
        {"piece boards' union", [](Position* p) { p->Pieces[ROOK] ^= BitMask[0]; }},
        {"piece boards overlap", [](Position* p) { p->Pieces[QUEEN] |= BitMask[0]; }},
        {"board code above 6", [](Position* p) { p->Board[0] = 7; }},
        {"board code far above 6", [](Position* p) { p->Board[63] = 0x83; }},
        {"board code of another piece", [](Position* p) { p->Board[0] = BISHOP; }},
        {"board code on an empty square", [](Position* p) { p->Board[40] = PAWN; }},
        {"board empty on a piece", [](Position* p) { p->Board[21] = EMPTY; }},
        {"en-passant square on the wrong rank", [](Position* p) { p->EP = 20; }},
        {"second white king",
         [](Position* p) {
             // The a1 rook becomes a king in the piece boards, in Board and in Material, while its
             // colour board stays right. Everything still agrees, which leaves the number of kings
             // as the broken rule.
             p->Pieces[ROOK] ^= BitMask[0];
             p->Pieces[KING] ^= BitMask[0];
             p->Board[0] = KING;
             p->Material[WHITE] -= 1u << 18;
         }},
        {"no black king",
         [](Position* p) {
             // In the same way the e8 king becomes a bishop. Material gains a bishop's 1 << 12 and
             // loses nothing, since kings aren't counted.
             p->Pieces[KING] ^= BitMask[60];
             p->Pieces[BISHOP] ^= BitMask[60];
             p->Board[60] = BISHOP;
             p->Material[BLACK] += 1u << 12;
         }},
        {"side out of range", [](Position* p) { p->side = 2; }},
        {"pawn on the last rank",
         [](Position* p) {
             p->Pieces[ROOK] ^= BitMask[56];
             p->Pieces[PAWN] ^= BitMask[56];
             p->Board[56] = PAWN;
             // One pawn replaces one rook. The negative difference relies on unsigned arithmetic
             // wrapping round.
             p->Material[BLACK] += 1 - (1u << 18);
         }},
        {"white material", [](Position* p) { p->Material[WHITE] += 1u << 24; }},
        {"black material", [](Position* p) { p->Material[BLACK] -= 1; }},
    };
    for (const Case& c : cases) {
        Position broken = sound;
        c.corrupt(&broken);
        EXPECT_EQ(boardIsOk(&broken), 0) << c.name;
    }
}

// makemove's assertions, with their text, module and function. The entry
// check trusts a position only when its bytes equal one that passed the full
// check: a copy corrupted after its original was checked (and remembered)
// still stops makemove.
TEST(MakeMoveAssertions, StopWithTheirText) {
    // The line number is left open so that edits to the board module don't break the pattern. The
    // text starts with the quote that closes the asserted expression.
    const std::string where = "\" failed: module board, line [0-9]+, function makemove";
    const Position start = StartPosition;
    // Built once from the intact position, so the corrupted copies get a well-formed move word.
    const uint32_t e2e4 = findMove(12, 28, start);
    struct Case {
        const char* name;
        void (*corrupt)(Position*);
        uint32_t move;
        const char* text;
    };
    // A side of 2 would also fail boardIsOk, so expecting the text about side pins down that
    // makemove tests it first. The last word, 0x601C00, has the bits of both castling words and
    // equals neither.
    const Case cases[] = {
        {"board byte", [](Position* p) { p->Board[27] = KNIGHT; }, e2e4, "boardIsOk\\(pos\\)"},
        {"material", [](Position* p) { p->Material[BLACK] += 1; }, e2e4, "boardIsOk\\(pos\\)"},
        {"en-passant square", [](Position* p) { p->EP = 20; }, e2e4, "boardIsOk\\(pos\\)"},
        {"null move from a broken board", [](Position* p) { p->Pieces[PAWN] ^= BitMask[35]; }, 0, "boardIsOk\\(pos\\)"},
        {"side", [](Position* p) { p->side = 2; }, e2e4, "pos->side==0 \\|\\| pos->side==1"},
        {"xside", [](Position* p) { p->xside = 7; }, e2e4, "pos->xside==0 \\|\\| pos->xside==1"},
        // Sound on entry, broken by the move: a piece taken from an empty square.
        {"result", [](Position*) {}, makeMoveWord(20, 28, PAWN, EMPTY), "boardIsOk\\(pos\\)"},
        {"castling word", [](Position*) {}, 0x601C00, "m==0x201C00 \\|\\| m==0x401C00"},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so what its makemove calls remember doesn't reach
        // the other tests.
        EXPECT_DEATH(
            {
                // The intact position passes first and is remembered.
                Position intact = start;
                makemove(&intact, e2e4);
                Position broken = start;
                c.corrupt(&broken);
                makemove(&broken, c.move);
            },
            std::string("\"") + c.text + where)
            << c.name;
    }
}

// The word for d7-d5 comes from the intact node, and the move never touches e5, where the copy is
// corrupted.
TEST(MakeMoveAssertions, AMadePositionIsTrustedOnlyAsItWasChecked) {
    // A made position is remembered by the check that passed it; a copy of
    // it corrupted afterwards still stops makemove on entry, also after a
    // child was made from the intact one.
    EXPECT_DEATH(
        {
            Position node = StartPosition;
            makemove(&node, findMove(12, 28, node));
            Position child = node;
            makemove(&child, findMove(52, 36, child));
            Position broken = node;
            broken.Board[36] = KNIGHT;
            makemove(&broken, findMove(51, 35, node));
        },
        "\"boardIsOk\\(pos\\)\" failed: module board, line [0-9]+, function makemove");
}

TEST(MakeMoveAssertions, ACopyDifferingOnlyInTheClockIsStillTrusted) {
    // The checks read no half-move clock: a remembered position with another
    // clock is made exactly like the original.
    Position a = StartPosition;
    makemove(&a, findMove(12, 28, a));
    Position other = a;
    other.Fifty = 5;
    makemove(&a, findMove(62, 45, a));
    makemove(&other, findMove(62, 45, other));
    // The bytes before Fifty are compared, so members placed after it in Position are not covered.
    // Both clocks then go up by one for the knight move, from 0 and from 5.
    EXPECT_EQ(std::memcmp(&a, &other, offsetof(Position, Fifty)), 0);
    EXPECT_EQ(a.Fifty, 1);
    EXPECT_EQ(other.Fifty, 6);
}

// Bare kings and a single minor piece on the whole board count as a draw. Two knights on one side,
// one minor on each side, or a minor with an enemy pawn left do not.
TEST(MaterialDraw, LoneMinorsOnly) {
    const std::pair<const char*, int> cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},   {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 1},
        {"4kb2/8/8/8/8/8/8/4K3 w - - 0 1", 1},  {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 0},
        {"4k3/p7/8/8/8/8/8/4KB2 w - - 0 1", 0}, {"4kn2/8/8/8/8/8/8/4KB2 w - - 0 1", 0},
    };
    for (auto& [fen, expect] : cases) {
        Position p = fenPosition(fen);
        EXPECT_EQ(isMaterialDraw(&p), expect) << fen;
    }
}

}  // namespace
