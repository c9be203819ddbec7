// SPDX-License-Identifier: GPL-3.0-or-later
// The colour symmetry transform, and the evaluation scoring every position
// and its colour-mirrored copy alike.
#include <string>
#include <vector>

#include "eval/eval.h"
#include "test_support.h"

namespace {

// Middlegames and endgames with castled and central kings, passed, doubled,
// isolated, backward and blocked pawns, open files, trapped bishops, queens
// near kings and promoted material.
const char* const kSeedPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1b1k2r/ppppqppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQkq - 0 1",
    "r1bqk2r/Bp3ppp/2n2n2/8/8/2N2N2/PPPP1PPP/R2QKB1R w - - 0 1",
    "1k6/pppq4/8/8/8/5B2/PPPQ4/1K6 b - - 0 1",
    "6k1/5ppp/8/8/8/8/q4PPP/6K1 w - - 0 1",
    "3rk3/pp6/8/8/8/8/PP6/3RK3 w - - 0 1",
    "4k3/8/8/3P4/2P5/8/8/4K3 w - - 0 1",
    "8/8/8/4k3/8/K7/8/3r4 b - - 0 1",
    "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/3PP3/2N5/PPP2PPP/R2QKBNR b KQkq - 3 4",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6",
    "r2q1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 0 11",
    "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1B2RK1 w - - 0 9",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP1Q1PP/2KR3R w - - 0 14",
    "3r1rk1/p1q2ppp/1pn1p3/2p5/2P1P3/P1B2P2/4Q1PP/R3R1K1 w - - 0 20",
    "6k1/pp3ppp/4p3/3pP3/3P4/P1r2PP1/5K1P/2R5 b - - 0 30",
    "8/p4pk1/1p4p1/2pP4/2P1P2p/7P/P4PK1/8 w - - 0 35",
    "1r4k1/5ppp/p1p5/2p5/2P1b3/1P2B3/P4PPP/3R2K1 w - - 0 25",
    "4k3/pp3p2/2p1p1p1/3pP2p/3P1P1P/2P3P1/PP6/4K3 w - - 0 1",
    "4k3/8/2p1p3/2PpPp2/3P1P2/8/8/4K3 w - - 0 1",
    "r4rk1/Bpp2ppp/8/8/8/8/PPP2PPb/R4RK1 w - - 0 1",
    "r1b2rk1/pppp1ppp/2n5/4q3/2B1n3/2N5/PPPP1PPP/R1BQR1K1 w - - 0 1",
    "rnb2rk1/ppp2ppp/5q2/3p4/3P4/2PB1N2/P1P2PPP/R2QK2R w KQ - 0 1",
    "8/8/3k4/2p5/3K4/8/8/8 w - - 0 1",
    "8/8/8/8/8/2p5/1k6/K7 w - - 0 1",
    "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1",
    "2b1k3/8/8/8/8/8/8/2B1KB2 b - - 0 1",
    "6k1/5p2/6p1/8/7Q/8/5PPK/3q4 b - - 0 1",
    "2r3k1/5ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1",
    "r1bq1rk1/ppp2ppp/2n5/3np3/2B5/2N2N2/PP1P1PPP/R1BQ1RK1 w - - 0 8",
    "2rq1rk1/pp1bppbp/3p1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 4 12",
    "r2qr1k1/1b1nbppp/p2p1n2/1pp1p3/3PP3/2P2N1P/PPBN1PP1/R1BQR1K1 w - - 0 13",
    "8/5k2/8/2Pp4/8/8/5K2/8 w - d6 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4r1k1/1q3ppp/8/8/8/8/1Q3PPP/4R1K1 w - - 0 1",
    "7k/6p1/8/8/8/8/1P6/K7 b - - 0 1",
    "k7/8/8/8/8/8/6PP/6KR w - - 0 1",
    // A king walled in by its pawns (shelter beyond its cap) and one swarmed
    // by queens (danger beyond its cap).
    "q3k3/8/8/8/3PPP2/3PPP2/3PKP2/8 w - - 0 1",
    "6k1/8/5QQQ/6N1/2B5/8/8/5RRK b - - 0 1",
};

// Parses FEN, tolerating rejection (the parser's message is swallowed).
bool tryFen(const std::string& fen, Position* p) {
    int ply = 0;
    testing::internal::CaptureStdout();
    const bool ok = parseFEN(fen.c_str(), p, &ply);
    testing::internal::GetCapturedStdout();
    return ok;
}

// The placement field as 64 letters by square (a1 = 0), '.' for empty.
std::string expandBoard(const std::string& placement) {
    std::string board(64, '.');
    int rank = 7, file = 0;
    for (char c : placement) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            board[rank * 8 + file++] = c;
        }
    }
    return board;
}

std::string packBoard(const std::string& board) {
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (c == '.') {
                ++gap;
                continue;
            }
            if (gap) out += char('0' + gap);
            gap = 0;
            out += c;
        }
        if (gap) out += char('0' + gap);
        if (rank) out += '/';
    }
    return out;
}

std::string flipFiles(const std::string& board) {
    std::string out(64, '.');
    for (int sq = 0; sq < 64; ++sq) out[sq ^ 7] = board[sq];
    return out;
}

// The seeds, their left-right mirror images, each with either side to move,
// and every one of those with one piece other than a king taken off.
std::vector<Position> variedPositions() {
    std::vector<Position> out;
    for (const char* seed : kSeedPositions) {
        const std::string fen = seed;
        const std::string placement = fen.substr(0, fen.find(' '));
        const std::string rest = fen.substr(fen.find(' ') + 1);
        const std::string boards[2] = {expandBoard(placement), flipFiles(expandBoard(placement))};
        for (const std::string& board : boards) {
            for (const char* tail : {"w - - 0 1", "b - - 0 1"}) {
                std::vector<std::string> fens = {packBoard(board) + " " + tail};
                if (&board == &boards[0]) fens.push_back(fen);  // with its own rights and en-passant square
                for (int sq = 0; sq < 64; ++sq) {
                    if (board[sq] == '.' || board[sq] == 'K' || board[sq] == 'k') continue;
                    std::string fewer = board;
                    fewer[sq] = '.';
                    fens.push_back(packBoard(fewer) + " " + tail);
                }
                for (const std::string& f : fens) {
                    Position p;
                    if (tryFen(f, &p)) out.push_back(p);
                }
            }
        }
    }
    return out;
}

bool samePosition(const Position& a, const Position& b) {
    return a.AllPieces == b.AllPieces && a.PiecesSide[0] == b.PiecesSide[0] && a.PiecesSide[1] == b.PiecesSide[1] &&
           std::equal(a.Pieces, a.Pieces + 6, b.Pieces) && a.HashKey == b.HashKey && a.Material[0] == b.Material[0] &&
           a.Material[1] == b.Material[1] && std::equal(a.Board, a.Board + 64, b.Board) &&
           a.KingPos[0] == b.KingPos[0] && a.KingPos[1] == b.KingPos[1] && a.EP == b.EP && a.Castle == b.Castle &&
           a.Fifty == b.Fifty && a.NullMove == b.NullMove && a.side == b.side && a.xside == b.xside;
}

TEST(SymmetryTransform, MirrorsEveryField) {
    Position src = fenPosition("r3k2r/8/8/8/3pP3/8/8/R3K2R b Kq e3 7 30");
    src.NullMove = 1;
    Position m;
    symmetryTransform(&m, &src);
    // The image reads as FEN: colours exchanged, ranks reflected.
    Position expected = fenPosition("r3k2r/8/8/3Pp3/8/8/8/R3K2R w Qk e6 7 30");
    EXPECT_EQ(m.AllPieces, expected.AllPieces);
    EXPECT_EQ(m.PiecesSide[WHITE], expected.PiecesSide[WHITE]);
    EXPECT_EQ(m.PiecesSide[BLACK], expected.PiecesSide[BLACK]);
    EXPECT_TRUE(std::equal(m.Pieces, m.Pieces + 6, expected.Pieces));
    EXPECT_TRUE(std::equal(m.Board, m.Board + 64, expected.Board));
    EXPECT_EQ(m.Material[WHITE], expected.Material[WHITE]);
    EXPECT_EQ(m.Material[BLACK], expected.Material[BLACK]);
    EXPECT_EQ(m.KingPos[WHITE], expected.KingPos[WHITE]);
    EXPECT_EQ(m.KingPos[BLACK], expected.KingPos[BLACK]);
    EXPECT_EQ(m.EP, expected.EP);
    EXPECT_EQ(m.Castle, expected.Castle);
    EXPECT_EQ(m.side, WHITE);
    EXPECT_EQ(m.xside, BLACK);
    // Kept as they were: the key, the fifty-move count and the null-move flag.
    EXPECT_EQ(m.HashKey, src.HashKey);
    EXPECT_EQ(m.Fifty, 7);
    EXPECT_EQ(m.NullMove, 1);
    EXPECT_TRUE(boardIsOk(&m));

    Position back;
    symmetryTransform(&back, &m);
    EXPECT_TRUE(samePosition(back, src));

    Position noEp = fenPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    symmetryTransform(&m, &noEp);
    EXPECT_EQ(m.EP, 0);  // no square stays no square, not a8
}

// A Chess960 position's rook files go with their rights to the other colour.
TEST(SymmetryTransform, MirrorsChess960RookFiles) {
    Position src;
    int ply = 0;
    std::string failure;
    ASSERT_TRUE(parseFEN960("1r2k2r/8/8/8/8/8/8/r3K1R1 w Gb - 0 1", &src, &ply, &failure)) << failure;
    Position expected;
    ASSERT_TRUE(parseFEN960("R3k1r1/8/8/8/8/8/8/1R2K2R b Bg - 0 1", &expected, &ply, &failure)) << failure;
    Position m;
    symmetryTransform(&m, &src);
    EXPECT_EQ(m.Castle, expected.Castle);
    EXPECT_EQ(m.Castle960, expected.Castle960);
}

TEST(EvalIsSymmetric, HoldsOnVariedPositions) {
    const std::vector<Position> positions = variedPositions();
    ASSERT_GT(positions.size(), 1000u);
    for (const Position& p : positions) {
        char fen[128];
        writeFEN(&p, 1, fen);
        ASSERT_EQ(evalIsSymmetric(&p), 1) << fen;
    }
}

// The lazy exits depend on the side to move only through the score, so a
// narrow window fails the same way on both copies, and returns the exact
// score, alpha or beta, nothing in between.
TEST(EvalIsSymmetric, NarrowWindowsAgreeOnBothCopies) {
    const std::vector<Position> positions = variedPositions();
    for (const Position& p : positions) {
        Position m;
        symmetryTransform(&m, &p);
        const int exact = evaluate(&p, -32000, 32000);
        for (int offset : {-450, -150, -60, 0, 60, 150, 450}) {
            const int alpha = exact + offset - 50, beta = exact + offset + 50;
            const int r = evaluate(&p, alpha, beta);
            char fen[128];
            writeFEN(&p, 1, fen);
            ASSERT_EQ(r, evaluate(&m, alpha, beta)) << fen << " window " << alpha << " " << beta;
            ASSERT_TRUE(r == exact || r == alpha || r == beta) << fen << " window " << alpha << " " << beta;
        }
    }
}

}  // namespace
