// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960: perft of castling wherever king and rooks stand, against the
// published counts and against Stockfish; the move texts of Chess960
// castling; standard positions read as Chess960 behave as standard chess.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "movegen_helpers.h"
#include "temp_dir.h"

namespace {

// The first six are positions of the published Chess960 perft suite, with
// its counts; the others are made for the castling rules. Every count agrees
// with Stockfish 17 with UCI_Chess960.
const PerftCase kCases[] = {
    {"suite1", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, 326672},
    {"suite2", "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 4, 667366},
    {"suite3", "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", 4, 273318},
    {"suite4", "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", 4, 382958},
    {"suite5", "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9", 4, 1171749},
    {"suite6", "qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", 4, 824055},
    {"startBB", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 4, 201143},
    {"startXfen", "brkqnnrb/pppppppp/8/8/8/8/PPPPPPPP/BRKQNNRB w KQkq - 0 1", 4, 199113},
    // Both wings free at once; the king-side rook stands on the king's
    // destination; rights lost by every rook move below the root.
    {"bothWings", "1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", 4, 150969},
    {"bothWingsBlack", "1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 b GBgb - 0 1", 4, 150969},
    // The same with the g-file open: the rooks attack the kings' destination.
    {"destinationAttacked", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", 4, 272627},
    // The king already on its destination (g1; c1).
    {"kingOnG", "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", 4, 242097},
    {"kingOnC", "r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1", 4, 313736},
    // The rook already on its destination (d1; f1, the king crossing it).
    {"rookOnD", "3rk2r/3p4/8/8/8/8/3P4/3RK2R w HDhd - 0 1", 4, 112847},
    {"rookOnDAttacked", "3rk2r/8/8/8/8/8/8/3RK2R w HDhd - 0 1", 4, 210681},
    {"rookOnF", "1k3r2/5p2/8/8/8/8/5P2/1K3R2 w Ff - 0 1", 5, 593207},
    {"rookOnFAttacked", "1k3r2/8/8/8/8/8/8/1K3R2 w Ff - 0 1", 5, 1063375},
    // The castling rook shields the king's destination from the queen behind
    // it; pinned against the king by a rook; attacked by a bishop.
    {"rookShields", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1", 5, 256258},
    {"rookPinned", "4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", 5, 353895},
    {"rookAttacked", "4k3/8/8/8/8/8/b7/1R2K3 w B - 0 1", 5, 594594},
    // Castling with the a-rook blocked by the other rook on the king's far side.
    {"otherRookBlocks", "rkr5/2p5/8/8/8/8/2P5/RKR5 w CAca - 0 1", 4, 82099},
    {"otherRookBlocksOpen", "rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1", 4, 138584},
    {"kingOnF", "1r3k1r/8/8/8/8/8/8/1R3K1R w HBhb - 0 1", 4, 289409},
    // The right of the inner of two rooks (X-FEN needs its file letter).
    {"innerRook", "4k3/8/8/8/8/8/8/4K1RR w G - 0 1", 5, 356266},
    // The standard start and Kiwipete as Chess960 positions: standard counts.
    {"standardStart", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
};

// divide's lines as move text -> leaves.
std::map<std::string, uint64_t> quelmDivide(const Position& pos, int depth) {
    testing::internal::CaptureStdout();
    perftDivide(pos, depth);
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::map<std::string, uint64_t> lines;
    std::string move;
    uint64_t n;
    while (in >> move >> n) lines[move] = n;
    return lines;
}

class Perft960 : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft960, LeafCount) {
    const PerftCase& c = GetParam();
    EXPECT_EQ(perft(fen960(c.fen), c.depth), c.leaves) << c.fen << " depth " << c.depth;
}

// Every root move once in divide, written so that it reads back as itself,
// and the lines adding up to the count.
TEST_P(Perft960, Divide) {
    const PerftCase& c = GetParam();
    const Position pos = fen960(c.fen);
    const auto lines = quelmDivide(pos, c.depth);
    MoveList list;
    genMoves(&pos, &list);
    EXPECT_EQ(lines.size(), size_t(list.moveCount));
    uint64_t total = 0;
    for (const auto& [text, n] : lines) {
        total += n;
        const uint32_t m = parseMove(&pos, text.c_str());
        EXPECT_TRUE(listHasMove(list, m)) << text;
        EXPECT_EQ(coord(pos, m), text);
    }
    EXPECT_EQ(total, c.leaves);
}

INSTANTIATE_TEST_SUITE_P(Positions, Perft960, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PerftCase>& testCase) { return testCase.param.name; });

std::string stockfishPath() {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/games";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/stockfish").c_str(), X_OK) == 0) return dir + "/stockfish";
    return "";
}

// Stockfish's divide with UCI_Chess960 writes castling as the king taking its
// rook too, so the lines compare one by one.
TEST(Perft960Stockfish, DivideAgrees) {
    const std::string sf = stockfishPath();
    if (sf.empty()) GTEST_SKIP() << "stockfish not installed (apt-get install stockfish)";
    TempDir dir("chess960");
    for (const PerftCase& c : kCases) {
        {
            std::ofstream input(dir / "input");
            input << "setoption name UCI_Chess960 value true\nposition fen " << c.fen << "\ngo perft " << c.depth
                  << "\nquit\n";
        }
        FILE* out = popen(("'" + sf + "' < '" + (dir / "input") + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::map<std::string, uint64_t> expected;
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            const std::string text(line);
            const size_t colon = text.find(": ");
            if (colon == 4 || colon == 5) expected[text.substr(0, colon)] = std::stoull(text.substr(colon + 2));
        }
        pclose(out);
        EXPECT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(quelmDivide(fen960(c.fen), c.depth), expected) << c.name << ": " << c.fen;
    }
}

// Standard positions read as Chess960, with KQkq or HAha, give the standard
// lists word for word in the same order at every node, and the standard FEN.
TEST(Chess960, StandardPositionsAreStandardChess) {
    struct Case {
        const char* standard;
        const char* shredder;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w HAha - 0 1"},
        {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w HAha - 0 1"},
        {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b HAha - 0 1"},
    };
    for (const Case& c : cases) {
        for (const char* text : {c.standard, c.shredder}) {
            const Position chess960 = fen960(text);
            EXPECT_EQ(fenOf(chess960, 2), std::string(c.standard) + "\n");
            // The two walks side by side: the same moves lead to the same
            // positions in both.
            std::vector<Position> standardNodes, chess960Nodes;
            forEachNode(fenPosition(c.standard), 2, [&](const Position& p) { standardNodes.push_back(p); });
            forEachNode(chess960, 2, [&](const Position& p) { chess960Nodes.push_back(p); });
            ASSERT_EQ(standardNodes.size(), chess960Nodes.size()) << text;
            for (size_t i = 0; i < standardNodes.size(); ++i) {
                MoveList a, b;
                genMoves(&standardNodes[i], &a);
                genMoves(&chess960Nodes[i], &b);
                ASSERT_EQ(movesOf(a), movesOf(b)) << fenOf(standardNodes[i]);
                EXPECT_EQ(standardNodes[i].HashKey ^ standardNodes[0].HashKey,
                          chess960Nodes[i].HashKey ^ chess960Nodes[0].HashKey);
                ASSERT_EQ(fenOf(standardNodes[i]), fenOf(chess960Nodes[i]));
            }
            // The same castling from either notation (e1g1 and e1h1, O-O),
            // at the root and its children.
            forEachNode(chess960, 1, [&](const Position& node) {
                Position standard = node;
                standard.Castle960 = 0;
                MoveList list;
                genMoves(&node, &list);
                for (uint32_t m : movesOf(list)) {
                    const std::string standardText = coord(standard, m);
                    const std::string chess960Text = coord(node, m);
                    EXPECT_EQ(parseMove(&node, chess960Text.c_str()), m) << chess960Text;
                    EXPECT_EQ(parseMove(&node, standardText.c_str()), m) << standardText;
                    EXPECT_EQ(parseMove(&standard, standardText.c_str()), m) << standardText;
                    EXPECT_EQ(san(standard, m), san(node, m));
                    if (isCastleMove(m)) {
                        EXPECT_NE(standardText, chess960Text);
                    } else {
                        EXPECT_EQ(standardText, chess960Text);
                    }
                }
            });
        }
    }
}

// Castling's texts in Chess960 positions, and texts that only look like it.
TEST(Chess960, MoveText) {
    struct Case {
        const char* fen;
        const char* text;
        const char* coordText;  // the move read, as moveToCoord writes it ("" none)
        const char* sanText;
        const char* xboardText;
    } cases[] = {
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "e1g1", "e1g1", "O-O", "O-O"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "O-O", "e1g1", "O-O", "O-O"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "e1b1", "e1b1", "O-O-O", "O-O-O"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "e1c1", "e1b1", "O-O-O", "O-O-O"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "O-O-O", "e1b1", "O-O-O", "O-O-O"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 b GBgb - 0 1", "e8g8", "e8g8", "O-O", "O-O"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 b GBgb - 0 1", "e8b8", "e8b8", "O-O-O", "O-O-O"},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1a1", "b1a1", "O-O-O", "O-O-O"},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1h1", "b1h1", "O-O", "O-O"},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1g1", "b1h1", "O-O", "O-O"},
        // The king's step onto the castling square is the king's step.
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1c1", "b1c1", "Kc1", "b1c1"},
        {"r4k1r/8/8/8/8/8/8/R4K1R w HAha - 0 1", "f1g1", "f1g1", "Kg1", "f1g1"},
        // e1g1 where the king stands elsewhere, and where a rook makes it.
        {"r4k1r/8/8/8/8/8/8/R4K1R w HAha - 0 1", "e1g1", "", "", ""},
        {"3kr3/4p3/8/8/8/8/4P3/3KR3 w Ee - 0 1", "e1g1", "e1g1", "Rg1", "e1g1"},
        {"3kr3/4p3/8/8/8/8/4P3/3KR3 w Ee - 0 1", "d1e1", "d1e1", "O-O", "O-O"},
        {"3kr3/4p3/8/8/8/8/4P3/3KR3 w Ee - 0 1", "d1g1", "d1e1", "O-O", "O-O"},
        // The rook on e1 was all that kept the e8 rook off the king's path.
        {"3kr3/8/8/8/8/8/8/3KR3 w Ee - 0 1", "d1e1", "", "", ""},
        // Castling that is not legal is no move in any form.
        {"4k3/8/8/8/8/8/8/qRK5 w B - 0 1", "c1b1", "", "", ""},
        {"4k3/8/8/8/8/8/8/qRK5 w B - 0 1", "O-O-O", "", "", ""},
        {"rkr5/2p5/8/8/8/8/2P5/RKR5 w CAca - 0 1", "b1a1", "", "", ""},
        {"rkr5/2p5/8/8/8/8/2P5/RKR5 w CAca - 0 1", "b1c1", "b1c1", "O-O", "O-O"},
        {"rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1", "b1c1", "", "", ""},
    };
    for (const Case& c : cases) {
        const Position pos = fen960(c.fen);
        const uint32_t m = parseMove(&pos, c.text);
        if (!*c.coordText) {
            EXPECT_EQ(m, 0u) << c.fen << " " << c.text;
            continue;
        }
        ASSERT_NE(m, 0u) << c.fen << " " << c.text;
        EXPECT_EQ(coord(pos, m), c.coordText) << c.fen << " " << c.text;
        EXPECT_EQ(san(pos, m), c.sanText) << c.fen << " " << c.text;
        char buf[16];
        moveToXboard(&pos, m, buf);
        EXPECT_EQ(std::string(buf), c.xboardText) << c.fen << " " << c.text;
    }
}

// Every move's coordinate, SAN and xboard text reads back as the move, at
// every node of small Chess960 trees; in standard positions the xboard text
// is the coordinate text.
TEST(Chess960, EveryTextReadsBack) {
    const char* fens[] = {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1",
                          "r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1", "3rk2r/8/8/8/8/8/8/3RK2R w HDhd - 0 1",
                          "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"};
    long castles = 0;
    for (const char* fen : fens)
        forEachNode(fen960(fen), 2, [&](const Position& pos) {
            MoveList list;
            genMoves(&pos, &list);
            for (uint32_t m : movesOf(list)) {
                char buf[16];
                moveToXboard(&pos, m, buf);
                castles += isCastleMove(m);
                EXPECT_EQ(parseMove(&pos, coord(pos, m).c_str()), m) << fenOf(pos) << coord(pos, m);
                EXPECT_EQ(parseMove(&pos, san(pos, m).c_str()), m) << fenOf(pos) << san(pos, m);
                EXPECT_EQ(parseMove(&pos, buf), m) << fenOf(pos) << buf;
            }
        });
    EXPECT_GT(castles, 500);
    forEachNode(fenPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), 1,
                [&](const Position& pos) {
                    MoveList list;
                    genMoves(&pos, &list);
                    for (uint32_t m : movesOf(list)) {
                        char buf[16];
                        moveToXboard(&pos, m, buf);
                        EXPECT_EQ(std::string(buf), coord(pos, m));
                    }
                });
}

// Where king and rook stand after castling, and which rights are left.
TEST(Chess960, CastlingPlacesKingAndRook) {
    struct Case {
        const char* fen;
        const char* move;
        const char* after;  // Shredder-FEN
    } cases[] = {
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "O-O", "1r2k1r1/6p1/8/8/8/8/6P1/1R3RK1 b gb - 1 1"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1", "O-O-O", "1r2k1r1/6p1/8/8/8/8/6P1/2KR2R1 b gb - 1 1"},
        {"1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 b GBgb - 0 1", "O-O", "1r3rk1/6p1/8/8/8/8/6P1/1R2K1R1 w GB - 1 2"},
        {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "O-O", "r5kr/8/8/8/8/8/8/R4RK1 b ha - 1 1"},
        {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "O-O-O", "r5kr/8/8/8/8/8/8/2KR3R b ha - 1 1"},
        {"r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1", "O-O-O", "r1k4r/8/8/8/8/8/8/2KR3R b ha - 1 1"},
        {"3rk2r/3p4/8/8/8/8/3P4/3RK2R w HDhd - 0 1", "O-O-O", "3rk2r/3p4/8/8/8/8/3P4/2KR3R b hd - 1 1"},
        {"1k3r2/5p2/8/8/8/8/5P2/1K3R2 w Ff - 0 1", "O-O", "1k3r2/5p2/8/8/8/8/5P2/5RK1 b f - 1 1"},
        {"4k3/8/8/8/8/8/b7/1R2K3 w B - 0 1", "O-O-O", "4k3/8/8/8/8/8/b7/2KR4 b - - 1 1"},
    };
    for (const Case& c : cases) {
        int ply = 0;
        Position pos = fen960(c.fen, &ply);
        const uint32_t m = parseMove(&pos, c.move);
        ASSERT_TRUE(isCastleMove(m)) << c.fen << " " << c.move;
        makemove(&pos, m);
        char buf[128];
        writeFEN(&pos, ply + 1, buf, true);
        EXPECT_EQ(std::string(buf), std::string(c.after) + "\n") << c.fen << " " << c.move;
        EXPECT_TRUE(boardIsOk(&pos));
    }
}

// A right goes with its rook's move or capture and with the king's move,
// and a castling word needs that right: the same board reached by two move
// orders that lose the same rights carries the same key.
TEST(Chess960, RightsGoWithTheirRooks) {
    struct Case {
        const char* moves;
        const char* rights;  // Shredder letters left
    } cases[] = {
        {"b1a1", "Ggb"}, {"g1h1", "Bgb"},    {"b1b8", "Gg"},      {"g1f1", "Bgb"},
        {"e1d1", "gb"},  {"e1d2 b8b7", "g"}, {"g1f1 g8f8", "Bb"}, {"b1c1 b8c8 c1b1 c8b8", "Gg"},
    };
    const Position root = fen960("1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1");
    for (const Case& c : cases) {
        Position pos = root;
        std::istringstream in(c.moves);
        for (std::string move; in >> move;) {
            const uint32_t m = parseMove(&pos, move.c_str());
            ASSERT_NE(m, 0u) << c.moves << ": " << move;
            makemove(&pos, m);
        }
        char buf[128];
        writeFEN(&pos, 1, buf, true);
        std::istringstream fields(buf);
        std::string placement, side, rights;
        fields >> placement >> side >> rights;
        EXPECT_EQ(rights, c.rights) << c.moves;
        MoveList list;
        genMoves(&pos, &list);
        if (std::string(c.rights).find(pos.side == WHITE ? 'G' : 'g') == std::string::npos) {
            EXPECT_FALSE(listHasMove(list, CASTLE_KINGSIDE)) << c.moves;
        }
        if (std::string(c.rights).find(pos.side == WHITE ? 'B' : 'b') == std::string::npos) {
            EXPECT_FALSE(listHasMove(list, CASTLE_QUEENSIDE)) << c.moves;
        }
    }
    Position viaA = root, viaC = root;
    for (const char* move : {"b1a1", "b8a8", "a1b1", "a8b8"}) makemove(&viaA, parseMove(&viaA, move));
    for (const char* move : {"b1c1", "b8c8", "c1b1", "c8b8"}) makemove(&viaC, parseMove(&viaC, move));
    EXPECT_EQ(viaA.HashKey, viaC.HashKey);
    EXPECT_EQ(fenOf(viaA), fenOf(viaC));
    // White keeps the king-side right alone.
    MoveList list;
    genMoves(&viaA, &list);
    EXPECT_TRUE(listHasMove(list, CASTLE_KINGSIDE));
    EXPECT_FALSE(listHasMove(list, CASTLE_QUEENSIDE));
}

// A Chess960 game from the standard start keys its positions as the
// standard game does: the book's keys hold for it.
TEST(Chess960, StandardStartKeepsTheStandardKeys) {
    Position standard = StartPosition, chess960 = StartPosition;
    makeChess960(&chess960);
    for (const char* move : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6", "Re1", "O-O", "Rf1", "Re8"}) {
        const uint32_t m = parseMove(&standard, move);
        ASSERT_NE(m, 0u) << move;
        EXPECT_EQ(parseMove(&chess960, move), m) << move;
        makemove(&standard, m);
        makemove(&chess960, m);
        EXPECT_EQ(chess960.HashKey, standard.HashKey) << move;
        EXPECT_EQ(fenOf(chess960), fenOf(standard)) << move;
    }
}

}  // namespace
