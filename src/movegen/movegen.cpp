// SPDX-License-Identifier: GPL-3.0-or-later
// The four legal-move generators. Legality is settled while generating (pin
// set, en-passant occupancy test, king danger set), so no move is ever tried
// and taken back. The append order is part of the contract: move ordering
// starts from it and parseMove returns the first match.
#include "movegen/movegen.h"

namespace {

constexpr U64 kFileA = C64(0x0101010101010101);
constexpr U64 kFileH = kFileA << 7;
constexpr U64 kRank1 = C64(0xFF);
constexpr U64 kRank8 = kRank1 << 56;

// Union of table[s] over the squares s of set.
constexpr U64 unionOver(const std::array<U64, 64>& table, U64 set) {
    U64 u = 0;
    for (int s = 0; s < 64; ++s)
        if (set & (C64(1) << s)) u |= table[s];
    return u;
}

// Only enemy pieces inside these zones can attack a square next to the king
// on k, so the danger set looks at them alone.
constexpr std::array<U64, 64> BishopZone =
    detail::table64([](int k) { return BishopLines[k] | unionOver(BishopLines, Kmoves[k]); });
constexpr std::array<U64, 64> RookZone = detail::table64([](int k) { return unionOver(RookLines, Kmoves[k]); });
constexpr std::array<U64, 64> KnightZone =
    detail::table64([](int k) { return Kmoves[k] | unionOver(Nmoves, Kmoves[k]); });

template <int D>
constexpr U64 shift(U64 bb) {
    if constexpr (D > 0)
        return bb << D;
    else
        return bb >> -D;
}

inline int popFirst(U64& bb) {
    const int sq = FirstSquare(bb);
    bb &= bb - 1;
    return sq;
}

constexpr uint32_t quietBase(int from, int piece, int promotion = EMPTY) {
    return uint32_t(from) << 12 | uint32_t(piece) << 9 | uint32_t(promotion) << 18;
}

// Generation state for side S. The list is never written past its last
// entry whatever the input: the index wraps, and a count of 256 or more is
// what the generators' final assertion then reports.
// Filtered (F) generation keeps only the moves onto the squares of a filter
// (castling always), in the order the full generation appends them.
// Counting (C) generation writes nothing: each target set adds its size,
// four per square for the four promotions, so n ends as the list's size.
template <int S, bool F = false, bool C = false>
struct Gen {
    static_assert(!(F && C), "a counting generation has no filter");
    static constexpr int X = S ^ 1;
    static constexpr int UP = S == WHITE ? 8 : -8;
    static constexpr int TOWARD_H = S == WHITE ? 9 : -7;
    static constexpr int TOWARD_A = S == WHITE ? 7 : -9;
    static constexpr U64 START_RANK = S == WHITE ? C64(0xFF00) : C64(0x00FF000000000000);
    static constexpr U64 LAST_RANK = S == WHITE ? kRank8 : kRank1;

    const Position* pos;
    MoveEntry* moves;
    int n = 0;
    U64 own, enemy, all, empty, pinned;
    int k;
    U64 filter = ~U64(0);

    explicit Gen(const Position* p, MoveEntry* list)
        : pos(p),
          moves(list),
          own(p->PiecesSide[S]),
          enemy(p->PiecesSide[X]),
          all(p->AllPieces),
          empty(~p->AllPieces),
          pinned(0),
          k(p->KingPos[S]) {}

    void add(uint32_t m) {
        if constexpr (C) {
            ++n;
            return;
        }
        if constexpr (F)
            if (!(filter & BitMask[moveTo(m)]) && movePiece(m) != 6) return;
        moves[n++ & 255].move = m;
    }
    // The filter applied early to a target set; add() applies it anyway.
    U64 onFilter(U64 targets) const {
        if constexpr (F) return targets & filter;
        return targets;
    }

    U64 mine(int piece) const { return own & pos->Pieces[piece]; }
    U64 theirs(int piece) const { return enemy & pos->Pieces[piece]; }
    U64 theirDiagonals() const { return enemy & (pos->Pieces[BISHOP] | pos->Pieces[QUEEN]); }
    U64 theirLines() const { return enemy & (pos->Pieces[ROOK] | pos->Pieces[QUEEN]); }

    // Own pieces first hit from the king on its diagonals (b1) and lines
    // (r1) are pinned when an enemy slider stands right behind them.
    void computePinned() { computePinned(Bmagic(k, all), Rmagic(k, all)); }
    void computePinned(U64 kingDiagonals, U64 kingLines) {
        U64 p = 0;
        // Only sliders on the king's empty-board lines can pin.
        if (const U64 diagonals = theirDiagonals() & BishopLines[k]) {
            const U64 b1 = kingDiagonals & own;
            for (U64 pinners = Bmagic(k, all ^ b1) & diagonals; pinners;) p |= Between[popFirst(pinners)][k] & b1;
        }
        if (const U64 lines = theirLines() & RookLines[k]) {
            const U64 r1 = kingLines & own;
            for (U64 pinners = Rmagic(k, all ^ r1) & lines; pinners;) p |= Between[popFirst(pinners)][k] & r1;
        }
        pinned = p;
    }

    bool attacked(int sq, U64 occ) const { return attackersBy(pos, sq, X, occ) != 0; }

    void addTargets(int from, int piece, U64 targets) {
        if constexpr (C) {
            n += PopCount(targets);
            return;
        }
        const uint32_t base = quietBase(from, piece);
        while (targets) {
            const int to = popFirst(targets);
            add(base | uint32_t(to) | uint32_t(pos->Board[to]) << 6);
        }
    }

    // A pawn move; onto the last rank either the four promotions (queen,
    // rook, bishop, knight) or the queen promotion alone.
    void addPawn(int from, int to, bool allFour) {
        if constexpr (C) {
            n += (LAST_RANK & BitMask[to]) && allFour ? 4 : 1;
            return;
        }
        const uint32_t word = uint32_t(to) | uint32_t(pos->Board[to]) << 6 | uint32_t(PAWN) << 9 | uint32_t(from) << 12;
        if (!(LAST_RANK & BitMask[to])) {
            add(word | uint32_t(EMPTY) << 18);
            return;
        }
        add(word | uint32_t(QUEEN) << 18);
        if (!allFour) return;
        add(word | uint32_t(ROOK) << 18);
        add(word | uint32_t(BISHOP) << 18);
        add(word | uint32_t(KNIGHT) << 18);
    }

    // Pawn moves by one shift D onto targets, lowest target first. The last
    // rank is the highest for white and the lowest for black, so the plain
    // moves and the promotions are two runs in that order.
    template <int D>
    void addPawnSet(U64 targets, bool allFour) {
        targets = onFilter(targets);
        if constexpr (C) {
            n += PopCount(targets & ~LAST_RANK) + (allFour ? 4 : 1) * PopCount(targets & LAST_RANK);
            return;
        }
        if constexpr (S == BLACK) addPromotionSet<D>(targets & LAST_RANK, allFour);
        for (U64 t = targets & ~LAST_RANK; t;) {
            const int to = popFirst(t);
            add(uint32_t(to) | uint32_t(pos->Board[to]) << 6 | quietBase(to - D, PAWN));
        }
        if constexpr (S == WHITE) addPromotionSet<D>(targets & LAST_RANK, allFour);
    }
    // Steps onto empty squares: the captured field is known.
    template <int D>
    void addPawnSteps(U64 targets) {
        targets = onFilter(targets);
        if constexpr (C) {
            n += PopCount(targets & ~LAST_RANK) + 4 * PopCount(targets & LAST_RANK);
            return;
        }
        if constexpr (S == BLACK) addPromotionSet<D>(targets & LAST_RANK, true);
        for (U64 t = targets & ~LAST_RANK; t;) {
            const int to = popFirst(t);
            add(uint32_t(to) | uint32_t(EMPTY) << 6 | quietBase(to - D, PAWN));
        }
        if constexpr (S == WHITE) addPromotionSet<D>(targets & LAST_RANK, true);
    }
    template <int D>
    void addPromotionSet(U64 targets, bool allFour) {
        while (targets) {
            const int to = popFirst(targets);
            addPawn(to - D, to, allFour);
        }
    }

    // Squares the king may not step to: the king itself is taken off the
    // board so it cannot retreat along a checking line.
    U64 kingDanger() const {
        const U64 occ = all ^ BitMask[k];
        const U64 pawns = theirs(PAWN);
        U64 d = Kmoves[pos->KingPos[X]];
        if constexpr (S == WHITE)
            d |= ((pawns & ~kFileA) >> 9) | ((pawns & ~kFileH) >> 7);
        else
            d |= ((pawns & ~kFileA) << 7) | ((pawns & ~kFileH) << 9);
        for (U64 b = theirs(KNIGHT) & KnightZone[k]; b;) d |= Nmoves[popFirst(b)];
        for (U64 b = theirDiagonals() & BishopZone[k]; b;) d |= Bmagic(popFirst(b), occ);
        for (U64 b = theirLines() & RookZone[k]; b;) d |= Rmagic(popFirst(b), occ);
        return d;
    }

    void kingMoves() {
        const U64 targets = onFilter(Kmoves[k] & ~own);
        if (targets) addTargets(k, KING, targets & ~kingDanger());
    }

    // King captures of pieces that nothing guards (the full attack test with
    // the king lifted off its square).
    void kingCaptures() {
        const U64 occ = all ^ BitMask[k];
        const uint32_t base = quietBase(k, KING);
        for (U64 t = Kmoves[k] & enemy; t;) {
            const int to = popFirst(t);
            if (!attacked(to, occ)) add(base | uint32_t(to) | uint32_t(pos->Board[to]) << 6);
        }
    }

    void enPassant() {
        const int ep = pos->EP;
        const int taken = ep - UP;
        const uint32_t word =
            uint32_t(ep) | uint32_t(PAWN) << 6 | uint32_t(PAWN) << 9 | uint32_t(EMPTY) << 18 | uint32_t(taken) << 21;
        for (U64 c = Pcaps[X][ep] & mine(PAWN); c;) {
            const int from = popFirst(c);
            if ((pinned & BitMask[from]) && !(Line[k][from] & BitMask[ep])) continue;
            // Both pawns leave their rank at once: a slider behind them may
            // then see the king.
            const U64 occ = (all ^ BitMask[from] ^ BitMask[taken]) | BitMask[ep];
            if (Rmagic(k, occ) & theirLines()) continue;
            if (Bmagic(k, occ) & theirDiagonals()) continue;
            add(word | uint32_t(from) << 12);
        }
    }

    void castling() {
        if (isChess960(pos)) [[unlikely]] {
            castling960<true>();
            castling960<false>();
            return;
        }
        const int castle = pos->Castle;
        const int base = S == WHITE ? 0 : 56;
        // The rights imply king and rook at home; checking it keeps a
        // position with inconsistent rights from producing a castle anyway.
        if (k != base + 4) return;
        if ((castle & (S == WHITE ? 1 : 4)) && !(all & (C64(0x60) << base)) && (mine(ROOK) & BitMask[base + 7]) &&
            !attacked(base + 5, all) && !attacked(base + 6, all))
            add(CASTLE_KINGSIDE);
        if ((castle & (S == WHITE ? 2 : 8)) && !(all & (C64(0x0E) << base)) && (mine(ROOK) & BitMask[base]) &&
            !attacked(base + 2, all) && !attacked(base + 3, all))
            add(CASTLE_QUEENSIDE);
    }

    // Chess960 castling on one wing: every square between the king and its
    // destination and between the rook and its own empty but for those two,
    // and no square the king crosses or ends on attacked. The test occupancy
    // lacks the rook, which may be all that shields the king's destination
    // from a slider behind it on the back rank (king c1, rook b1, queen a1).
    template <bool KingSide>
    void castling960() {
        constexpr int i = 2 * S + (KingSide ? 0 : 1);
        constexpr int base = S == WHITE ? 0 : 56;
        if (!(pos->Castle & (1 << i)) || rankOf(k) != rankOf(base)) return;
        const int rFrom = castleRookSquare(pos, i);
        if (!(mine(ROOK) & BitMask[rFrom]) || (KingSide ? rFrom < k : rFrom > k)) return;
        constexpr int kTo = base + (KingSide ? 6 : 2), rTo = base + (KingSide ? 5 : 3);
        const U64 occ = all ^ BitMask[k] ^ BitMask[rFrom];
        const U64 kingPath = Between[k][kTo] | BitMask[kTo];
        if ((kingPath | Between[rFrom][rTo] | BitMask[rTo]) & occ) return;
        for (U64 b = kingPath; b;)
            if (attacked(popFirst(b), occ)) return;
        add(KingSide ? CASTLE_KINGSIDE : CASTLE_QUEENSIDE);
    }

    // Pieces of one type: unpinned ones first, then pinned ones along their
    // pin line. Knights never move while pinned.
    template <int Piece>
    void pieceMoves(U64 mask) {
        U64 set = mine(Piece);
        // A filter of a few squares: only pieces that see one of them on
        // the empty board need their attacks.
        if constexpr (F) {
            if (!mask) return;
            for (U64 b = set; b;) {
                const int from = popFirst(b);
                if (!(emptyBoardAttacks<Piece>(from) & mask)) set &= ~BitMask[from];
            }
        }
        for (U64 b = set & ~pinned; b;) {
            const int from = popFirst(b);
            addTargets(from, Piece, attacks<Piece>(from) & mask);
        }
        if constexpr (Piece != KNIGHT) {
            for (U64 b = set & pinned; b;) {
                const int from = popFirst(b);
                addTargets(from, Piece, attacks<Piece>(from) & mask & Line[k][from]);
            }
        }
    }

    template <int Piece>
    static U64 emptyBoardAttacks(int from) {
        if constexpr (Piece == KNIGHT) return Nmoves[from];
        if constexpr (Piece == BISHOP) return BishopLines[from];
        if constexpr (Piece == ROOK) return RookLines[from];
        return BishopLines[from] | RookLines[from];
    }

    template <int Piece>
    U64 attacks(int from) const {
        if constexpr (Piece == KNIGHT) return Nmoves[from];
        if constexpr (Piece == BISHOP) return Bmagic(from, all);
        if constexpr (Piece == ROOK) return Rmagic(from, all);
        if constexpr (Piece == QUEEN) return Bmagic(from, all) | Rmagic(from, all);
        return 0;
    }

    // Pinned pawns' captures along the pin line, toward the h-file first.
    void pinnedPawnCaptures(U64 pinnedPawns, bool allFour) {
        for (U64 b = pinnedPawns & ~kFileH; b;) {
            const int from = popFirst(b);
            const int to = from + TOWARD_H;
            if (enemy & Line[k][from] & BitMask[to]) addPawn(from, to, allFour);
        }
        for (U64 b = pinnedPawns & ~kFileA; b;) {
            const int from = popFirst(b);
            const int to = from + TOWARD_A;
            if (enemy & Line[k][from] & BitMask[to]) addPawn(from, to, allFour);
        }
    }

    // Every legal move when not in check; returns the checkers instead (and
    // generates nothing) when in check.
    U64 allMoves() {
        const U64 kingDiagonals = Bmagic(k, all), kingLines = Rmagic(k, all);
        const U64 checkers =
            enemy & ((Pcaps[S][k] & pos->Pieces[PAWN]) | (Nmoves[k] & pos->Pieces[KNIGHT]) |
                     (Kmoves[k] & pos->Pieces[KING]) | (kingDiagonals & (pos->Pieces[BISHOP] | pos->Pieces[QUEEN])) |
                     (kingLines & (pos->Pieces[ROOK] | pos->Pieces[QUEEN])));
        if (checkers) return checkers;
        computePinned(kingDiagonals, kingLines);
        if (pos->Castle) castling();
        if (pos->EP) enPassant();

        const U64 pawns = mine(PAWN);
        const U64 freePawns = pawns & ~pinned;
        const U64 pinnedPawns = pawns & pinned;

        addPawnSteps<2 * UP>(shift<UP>(shift<UP>(freePawns & START_RANK) & empty) & empty);
        for (U64 b = pinnedPawns & START_RANK; b;) {
            const int from = popFirst(b);
            const int to = from + 2 * UP;
            if ((empty & BitMask[from + UP]) && (empty & Line[k][from] & BitMask[to])) addPawn(from, to, true);
        }
        addPawnSteps<UP>(shift<UP>(freePawns) & empty);
        addPawnSet<TOWARD_H>(shift<TOWARD_H>(freePawns & ~kFileH) & enemy, true);
        addPawnSet<TOWARD_A>(shift<TOWARD_A>(freePawns & ~kFileA) & enemy, true);
        for (U64 b = pinnedPawns; b;) {
            const int from = popFirst(b);
            const int to = from + UP;
            if (empty & Line[k][from] & BitMask[to]) addPawn(from, to, true);
        }
        pinnedPawnCaptures(pinnedPawns, true);

        const U64 notOwn = onFilter(~own);
        pieceMoves<KNIGHT>(notOwn);
        pieceMoves<BISHOP>(notOwn);
        pieceMoves<ROOK>(notOwn);
        pieceMoves<QUEEN>(notOwn);
        kingMoves();
        return 0;
    }

    void evasions(U64 checkers) {
        kingMoves();
        if (checkers & (checkers - 1)) return;
        computePinned();
        const int q = FirstSquare(checkers);
        const U64 freeOwn = own & ~pinned;
        if (pos->EP && q == pos->EP - UP) enPassant();

        for (U64 b = Pcaps[X][q] & mine(PAWN) & ~pinned; b;) addPawn(popFirst(b), q, true);
        const U64 diagonal = Bmagic(q, all), straight = Rmagic(q, all);
        addMovesTo(q, Nmoves[q] & freeOwn & pos->Pieces[KNIGHT]);
        addMovesTo(q, diagonal & freeOwn & pos->Pieces[BISHOP]);
        addMovesTo(q, straight & freeOwn & pos->Pieces[ROOK]);
        addMovesTo(q, (diagonal | straight) & freeOwn & pos->Pieces[QUEEN]);

        const U64 block = Between[k][q];
        if (!block) return;
        const U64 freePawns = mine(PAWN) & ~pinned;
        addPawnSteps<2 * UP>(shift<UP>(shift<UP>(freePawns & START_RANK) & empty) & empty & block);
        addPawnSteps<UP>(shift<UP>(freePawns) & block);
        for (U64 b = block; b;) {
            const int sq = popFirst(b);
            const U64 bd = Bmagic(sq, all), rd = Rmagic(sq, all);
            addMovesTo(sq, Nmoves[sq] & freeOwn & pos->Pieces[KNIGHT]);
            addMovesTo(sq, bd & freeOwn & pos->Pieces[BISHOP]);
            addMovesTo(sq, rd & freeOwn & pos->Pieces[ROOK]);
            addMovesTo(sq, (bd | rd) & freeOwn & pos->Pieces[QUEEN]);
        }
    }

    // Moves of the pieces in froms (one piece type) to square to.
    void addMovesTo(int to, U64 froms) {
        if constexpr (C) {
            n += PopCount(froms);
            return;
        }
        while (froms) {
            const int from = popFirst(froms);
            add(uint32_t(to) | uint32_t(pos->Board[to]) << 6 | quietBase(from, pos->Board[from]));
        }
    }

    void captures() {
        computePinned();
        if (pos->EP) enPassant();
        const U64 pawns = mine(PAWN);
        const U64 freePawns = pawns & ~pinned;
        // A capture onto the last rank gives all four promotions for white
        // but only the queen for black; steps give all four for both.
        constexpr bool allFourOnCapture = S == WHITE;
        addPawnSet<TOWARD_H>(shift<TOWARD_H>(freePawns & ~kFileH) & enemy, allFourOnCapture);
        addPawnSet<TOWARD_A>(shift<TOWARD_A>(freePawns & ~kFileA) & enemy, allFourOnCapture);
        addPawnSet<UP>(shift<UP>(freePawns) & empty & LAST_RANK, true);
        pinnedPawnCaptures(pawns & pinned, true);
        pieceMoves<KNIGHT>(enemy);
        pieceMoves<BISHOP>(enemy);
        pieceMoves<ROOK>(enemy);
        pieceMoves<QUEEN>(enemy);
        kingCaptures();
    }

    void capturesAndChecks() {
        computePinned();
        const int e = pos->KingPos[X];
        const U64 knightChecks = Nmoves[e] & ~own;
        const U64 bishopChecks = Bmagic(e, all) & ~own;
        const U64 rookChecks = Rmagic(e, all) & ~own;
        if (pos->EP) enPassant();
        const U64 pawns = mine(PAWN);
        const U64 freePawns = pawns & ~pinned;
        addPawnSet<TOWARD_H>(shift<TOWARD_H>(freePawns & ~kFileH) & enemy, false);
        addPawnSet<TOWARD_A>(shift<TOWARD_A>(freePawns & ~kFileA) & enemy, false);
        addPawnSet<UP>(shift<UP>(freePawns) & empty & LAST_RANK, false);
        pinnedPawnCaptures(pawns & pinned, false);
        pieceMoves<KNIGHT>(knightChecks | enemy);
        pieceMoves<BISHOP>(bishopChecks | enemy);
        pieceMoves<ROOK>(rookChecks | enemy);
        pieceMoves<QUEEN>(bishopChecks | rookChecks | enemy);
        kingCaptures();
    }
};

inline bool epIsValid(const Position* pos) {
    return (pos->EP >= 16 && pos->EP < 24) || (pos->EP >= 40 && pos->EP < 48);
}

template <int S, bool F = false>
[[gnu::flatten]] U64 allMovesFor(const Position* pos, MoveList* list, U64 filter = ~U64(0)) {
    Gen<S, F> g(pos, list->moves);
    g.filter = filter;
    const U64 checkers = g.allMoves();
    list->moveCount = g.n;
    return checkers;
}

template <int S, bool F = false>
[[gnu::flatten]] int evasionsFor(const Position* pos, MoveList* list, U64 checkers, U64 filter = ~U64(0)) {
    Gen<S, F> g(pos, list->moves);
    g.filter = filter;
    g.evasions(checkers);
    return g.n;
}

template <int S>
[[gnu::flatten]] int capturesFor(const Position* pos, MoveList* list) {
    Gen<S> g(pos, list->moves);
    g.captures();
    return g.n;
}

template <int S>
[[gnu::flatten]] int capturesAndChecksFor(const Position* pos, MoveList* list) {
    Gen<S> g(pos, list->moves);
    g.capturesAndChecks();
    return g.n;
}

// The size of genMoves' list, by the same generation counting.
template <int S>
[[gnu::flatten]] int countFor(const Position* pos) {
    Gen<S, false, true> g(pos, nullptr);
    const U64 checkers = g.allMoves();
    if (!checkers) return g.n;
    g.n = 0;
    g.evasions(checkers);
    return g.n;
}

}  // namespace

void genMoves(const Position* pos, MoveList* list) {
    list->moveCount = 0;
    // The empty position left by a rejected FEN has no kings, hence no moves.
    if (!pos->AllPieces) return;
    if (pos->EP) QASSERT(epIsValid(pos), "(pos->EP>=16 && pos->EP<24) || (pos->EP>=40 && pos->EP<48)");
    const U64 checkers = pos->side == WHITE ? allMovesFor<WHITE>(pos, list) : allMovesFor<BLACK>(pos, list);
    if (checkers) {
        genEvasions(pos, list, checkers);
        return;
    }
    QASSERT(list->moveCount < 256, "list->moveCount<256");
}

void genMovesTo(const Position* pos, MoveList* list, U64 targets) {
    list->moveCount = 0;
    if (!pos->AllPieces) return;
    if (pos->EP) QASSERT(epIsValid(pos), "(pos->EP>=16 && pos->EP<24) || (pos->EP>=40 && pos->EP<48)");
    const U64 checkers = pos->side == WHITE ? allMovesFor<WHITE, true>(pos, list, targets)
                                            : allMovesFor<BLACK, true>(pos, list, targets);
    if (checkers) {
        list->moveCount = pos->side == WHITE ? evasionsFor<WHITE, true>(pos, list, checkers, targets)
                                             : evasionsFor<BLACK, true>(pos, list, checkers, targets);
    }
    QASSERT(list->moveCount < 256, "list->moveCount<256");
}

void genEvasions(const Position* pos, MoveList* list, U64 checkers) {
    if (pos->EP) QASSERT(epIsValid(pos), "(pos->EP>=16 && pos->EP<24) || (pos->EP>=40 && pos->EP<48)");
    list->moveCount =
        pos->side == WHITE ? evasionsFor<WHITE>(pos, list, checkers) : evasionsFor<BLACK>(pos, list, checkers);
    QASSERT(list->moveCount < 256, "list->moveCount<256");
}

#define QUELM_NOT_IN_CHECK_TEXT                                                                                   \
    "!((Pcaps[!(!(pos->side))][(*pos).KingPos[pos->side]]&((*pos).Pieces[0]&(*pos).PiecesSide[!(pos->side)])) | " \
    "(((*pos).PiecesSide[!(pos->side)]) & (((Bmagic((*pos).KingPos[pos->side],(*pos).AllPieces) & "               \
    "((*pos).Pieces[2]|(*pos).Pieces[4])) | (Rmagic((*pos).KingPos[pos->side],(*pos).AllPieces) & "               \
    "((*pos).Pieces[3]|(*pos).Pieces[4]))) | (Nmoves[(*pos).KingPos[pos->side]] & (*pos).Pieces[1]) | "           \
    "(Kmoves[(*pos).KingPos[pos->side]] & (*pos).Pieces[5]) )))"

void genQMoves(const Position* pos, MoveList* list) {
    QASSERT(!checkersOf(pos), QUELM_NOT_IN_CHECK_TEXT);
    if (pos->EP) QASSERT(epIsValid(pos), "(pos->EP>=16 && pos->EP<24) || (pos->EP>=40 && pos->EP<48)");
    list->moveCount = pos->side == WHITE ? capturesFor<WHITE>(pos, list) : capturesFor<BLACK>(pos, list);
    QASSERT(list->moveCount < 256, "list->moveCount<256");
}

void genQCMoves(const Position* pos, MoveList* list) {
    QASSERT(!checkersOf(pos), QUELM_NOT_IN_CHECK_TEXT);
    if (pos->EP) QASSERT(epIsValid(pos), "(pos->EP>=16 && pos->EP<24) || (pos->EP>=40 && pos->EP<48)");
    list->moveCount =
        pos->side == WHITE ? capturesAndChecksFor<WHITE>(pos, list) : capturesAndChecksFor<BLACK>(pos, list);
    QASSERT(list->moveCount < 256, "list->moveCount<256");
}

int countMoves(const Position* pos) {
    if (!pos->AllPieces) return 0;
    if (pos->EP) QASSERT(epIsValid(pos), "(pos->EP>=16 && pos->EP<24) || (pos->EP>=40 && pos->EP<48)");
    const int n = pos->side == WHITE ? countFor<WHITE>(pos) : countFor<BLACK>(pos);
    QASSERT(n < 256, "list->moveCount<256");
    return n;
}
