// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

namespace {

// Checks the FEN parsers and writer, the small text helpers and the board display by what they
// return and what they print. Lenient cases go through parse, which gathers the return value,
// position, ply and captured stdout in this struct so that one case can check them together.
// Accepted texts are compared through fenOf or single fields. Refused ones are compared by their
// exact message and by the position left behind, which must equal EmptyPosition byte for byte. The
// strict parser is called directly, because it hands its message back in a string.
struct ParseResult {
    bool ok;
    Position pos;
    int ply;
    std::string out;
};

// Without a failure string parseFEN reports on stdout, so the call runs inside a capture.
// Googletest allows one stdout capture at a time, so parse must not be called while another is
// open. The ply is set to 0 first, the value FieldRules expects for a FEN without move counters.
ParseResult parse(const std::string& text) {
    ParseResult r;
    r.ply = 0;
    testing::internal::CaptureStdout();
    r.ok = parseFEN(text.c_str(), &r.pos, &r.ply);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// The texts must already be in the writer's own form, since the output is compared character by
// character. For example, e3 in the third one survives because the black pawn on d4 can really
// capture there. The writer ends its line with a newline, which is added to the expected text.
TEST(Fen, RoundTripsThroughTheWriter) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 12 40",
    };
    for (const char* fen : fens) {
        ParseResult r = parse(fen);
        ASSERT_TRUE(r.ok) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fenOf(r.pos, r.ply), std::string(fen) + "\n");
        EXPECT_TRUE(boardIsOk(&r.pos));
    }
}

TEST(Fen, ErrorMessagesAndEmptyPositionAfterFailure) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "tellusererror Illegal position: No piece placement data\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "tellusererror Illegal position: No activeColor data\n"},
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
         "tellusererror Illegal position: The inputs for rank 7 exceeds 8 squares\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w",
         "tellusererror Illegal position: Unrecognized charecter X in rank 1 of the piece placement data\n"},
        {"8/8/8/8/8/8/8/7k w", "tellusererror Illegal position: No kings for white\n"},
        {"8/8/8/8/8/8/8/K7 w", "tellusererror Illegal position: No kings for black\n"},
        {"k7/8/8/8/8/8/8/K6K w", "tellusererror Illegal position: Too many kings for white\n"},
        {"kk6/8/8/8/8/8/8/K7 w", "tellusererror Illegal position: Too many kings for black\n"},
        {"kR6/8/8/8/8/8/8/K7 w", "tellusererror Illegal position: The side not on move is in check\n"},
        {"k7/8/8/8/8/8/8/KP6 b", "tellusererror Illegal position: There are pawns on the first rank\n"},
        {"kP6/8/8/8/8/8/8/K7 w", "tellusererror Illegal position: There are pawns on the eighth rank\n"},
        // Mended: a ninth rank never reaches the board.
        {"8/8/8/8/8/8/8/K6k/8 w", "tellusererror Illegal position: The piece placement data has more than 8 ranks\n"},
        // Mended: material no game can reach.
        {"kBQQQQQQ/BR5Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQK w - - 0 1",
         "tellusererror Illegal position: Impossible material for white\n"},
        {"k7/pppppppp/p7/8/8/8/8/K7 w", "tellusererror Illegal position: Impossible material for black\n"},
        {"k7/8/8/8/8/8/NNN5/K7 w", nullptr},
    };
    for (auto& [fen, message] : cases) {
        ParseResult r = parse(fen);
        // A null message marks a position that must be accepted: three knights are possible when
        // pawns are missing, since one may come from a promotion. Nine black pawns in the case
        // before it are not.
        if (!message) {
            EXPECT_TRUE(r.ok) << fen;
            continue;
        }
        EXPECT_FALSE(r.ok) << fen;
        EXPECT_EQ(r.out, message) << fen;
        // The byte comparison covers the whole struct, so a failed parse may not leave half-read
        // pieces, side or key behind.
        EXPECT_EQ(std::memcmp(&r.pos, &EmptyPosition, sizeof(Position)), 0) << fen;
    }
}

// Malformed FENs: the lenient parser behind setboard refuses those that
// would set up a position other than the text's (a rank too few, too many
// squares in a rank, a check no move can give) and keeps what it accepts on
// purpose (any other letter for the side to move is white, a short rank ends
// in empty squares); the strict one asks for standard FEN besides.
TEST(Fen, MalformedTextLenientAndStrict) {
    const char* fewerRanks = "tellusererror Illegal position: The piece placement data has fewer than 8 ranks\n";
    // In the case using this text the black king on e8 is attacked by the rook e1, the knight d6
    // and the bishop b5. Without the bishop two attackers remain, which a discovered double check
    // can give.
    const char* tripleCheck =
        "tellusererror Illegal position: The side on move is in check from more than two pieces\n";
    struct Case {
        const char* fen;
        const char* lenient;  // nullptr: accepted
        // Null means accepted here too. A text that only the strict parser refuses has null above
        // and a message here.
        const char* strict;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4K3 w - - 0 1", fewerRanks, fewerRanks},
        {"4k3 w - - 0 1", fewerRanks, fewerRanks},
        {"5k3/8/8/8/8/8/8/4K3 w - - 0 1", "tellusererror Illegal position: The inputs for rank 8 exceeds 8 squares\n",
         "tellusererror Illegal position: The inputs for rank 8 exceeds 8 squares\n"},
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", "tellusererror Illegal position: The inputs for rank 1 exceeds 8 squares\n",
         "tellusererror Illegal position: The inputs for rank 1 exceeds 8 squares\n"},
        {"4k3/8/8/8/44/8/8/4K3 w - - 0 1", nullptr, nullptr},
        {"4k3/8/3N4/1B6/8/8/8/4R1K1 b - - 0 1", tripleCheck, tripleCheck},
        {"4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1", nullptr, nullptr},  // a double check is possible
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", nullptr,
         "tellusererror Illegal position: The side to move is neither w nor b\n"},
        {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", nullptr,
         "tellusererror Illegal position: The inputs for rank 1 fall short of 8 squares\n"},
        {"4k3/8/8/8//8/8/4K3 w - - 0 1", nullptr,
         "tellusererror Illegal position: The inputs for rank 4 fall short of 8 squares\n"},
        {"4k3/8/8/8/8/8/8/4K3 b", nullptr, nullptr},
        {"", "tellusererror Illegal position: No piece placement data\n",
         "tellusererror Illegal position: No piece placement data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const ParseResult r = parse(c.fen);
        EXPECT_EQ(r.ok, c.lenient == nullptr);
        EXPECT_EQ(r.out, c.lenient ? c.lenient : "");
        if (c.lenient) {
            EXPECT_EQ(std::memcmp(&r.pos, &EmptyPosition, sizeof(Position)), 0);
        }
        Position strict;
        int ply = 0;
        std::string failure;
        testing::internal::CaptureStdout();
        EXPECT_EQ(parseStrictFEN(c.fen, &strict, &ply, &failure), c.strict == nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the strict parser prints nothing";
        EXPECT_EQ(failure, c.strict ? c.strict : "");
        // When both parsers accept, they must agree on the position. The comparison goes through
        // the FEN text because two parses of one FEN get different hash keys, so comparing bytes
        // would fail.
        if (!c.lenient && !c.strict) {
            EXPECT_EQ(fenOf(strict, ply), fenOf(r.pos, r.ply));
        }
    }
    // x is read as white.
    EXPECT_EQ(parse("4k3/8/8/8/8/8/8/4K3 x - - 0 1").pos.side, WHITE);
}

TEST(Fen, FieldRules) {
    ParseResult r = parse("8/8/8/8/8/8/8/K6k w - -");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pos.Castle, 0);
    EXPECT_EQ(r.pos.EP, 0);
    EXPECT_EQ(r.pos.Fifty, 0);
    EXPECT_EQ(r.ply, 0);  // only four fields

    r = parse("r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1");  // white king on f1
    // The rights are bits: 1 and 2 for White's king and queen side, 4 and 8 for Black's. With the
    // white king off e1 the text's 15 loses 1 and 2, and 12 remains.
    EXPECT_EQ(r.pos.Castle, 12);

    r = parse("4k3/8/8/8/8/8/8/4K3 b - - 5 10");
    // The ply is twice the move number, plus one with Black to move: 2 * 10 + 1 = 21.
    EXPECT_EQ(r.ply, 21);
    EXPECT_EQ(r.pos.Fifty, 5);
    EXPECT_EQ(r.pos.side, BLACK);

    // A move number beyond int range must not overflow (found by fuzzing).
    r = parse("4k3/8/8/8/8/8/8/4K3 w - - 0 4294967295");
    // The number is 2^32 - 1, too large for a 32-bit int. Only acceptance is checked, not the
    // resulting ply.
    EXPECT_TRUE(r.ok);

    r = parse("4k3/8/8/8/8/8/8/4K3 d");  // 'd' also means black
    EXPECT_EQ(r.pos.side, BLACK);

    // Two positions from the same FEN get different keys.
    ParseResult a = parse("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ParseResult b = parse("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // Keys of separately parsed positions therefore can't be compared. Tests of the key start from
    // one parsed position and follow its changes.
    EXPECT_NE(a.pos.HashKey, b.pos.HashKey);
}

// An en-passant field that doesn't fit the board is dropped without refusing the FEN. The square
// counts from a1 = 0, rank by rank, so e3 is 2 * 8 + 4 = 20 and d6 is 5 * 8 + 3 = 43. Zero can
// mean none because a1 is never an en-passant target.
TEST(Fen, EnPassantFieldOnlyWhenReal) {
    struct Case {
        const char* fen;
        int ep;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 3", 20},
        {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR w KQkq e3 0 3", 0},  // wrong rank for white
        {"4k3/8/8/8/4P3/4N3/8/4K3 b - e3 0 1", 0},                           // target occupied
        {"4k3/8/8/8/4P3/8/4P3/4K3 b - e3 0 1", 0},                           // origin occupied
        {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", 0},                               // no pawn in front
        {"4k3/8/8/8/4P3/8/8/4K3 b - e", 0},                                  // one character
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 43},
    };
    for (const Case& c : cases) {
        ParseResult r = parse(c.fen);
        ASSERT_TRUE(r.ok) << c.fen << r.out;
        EXPECT_EQ(r.pos.EP, c.ep) << c.fen;
        EXPECT_TRUE(boardIsOk(&r.pos)) << c.fen;
    }
    ParseResult r = parse("rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 3");
    // The spaces around e3 make the search match a whole field.
    EXPECT_NE(fenOf(r.pos, r.ply).find(" e3 "), std::string::npos);
}

// Failure is -1 because 0 is a valid square, a1. Two characters are read and the rest ignored, so
// e4xyz gives 3 * 8 + 4 = 28, and file letters may be capitals.
TEST(Text, SquaresLettersNumbers) {
    EXPECT_EQ(squareFromText("a1"), 0);
    EXPECT_EQ(squareFromText("H8"), 63);
    EXPECT_EQ(squareFromText("e4xyz"), 28);
    EXPECT_EQ(squareFromText("i1"), -1);
    EXPECT_EQ(squareFromText("a9"), -1);
    EXPECT_EQ(squareFromText("a"), -1);
    EXPECT_EQ(pieceFromLetter('n'), KNIGHT);
    EXPECT_EQ(pieceFromLetter('K'), KING);
    EXPECT_EQ(pieceFromLetter('x'), EMPTY);
    testing::internal::CaptureStdout();
    printU64(0);
    consolePrint(" ");
    // The largest 64-bit value would come out as -1 if printed as signed. The hexadecimal form
    // below is padded with zeros to 16 digits.
    printU64(C64(18446744073709551615));
    consolePrint(" ");
    printHex64(C64(0xAB));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 18446744073709551615 00000000000000AB");
}

// The whole text is compared, including the tabs and the space after the last bar of a rank, so
// any change of layout must be repeated here. Ranks 6 to 3 are empty and built in the loop.
TEST(Display, StartPositionLayout) {
    testing::internal::CaptureStdout();
    displayBoard(&StartPosition);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string sep = "\t  +---+---+---+---+---+---+---+---+\n";
    std::string expect = "\t  \t    White to Move\n" + sep + "\t8 | r | n | b | q | k | b | n | r | \n" + sep +
                         "\t7 | p | p | p | p | p | p | p | p | \n" + sep;
    for (char r = '6'; r >= '3'; --r) {
        expect += '\t';
        expect += r;
        expect += " |   |   |   |   |   |   |   |   | \n" + sep;
    }
    expect += "\t2 | P | P | P | P | P | P | P | P | \n" + sep + "\t1 | R | N | B | Q | K | B | N | R | \n" + sep +
              "\t    a   b   c   d   e   f   g   h  \n";
    EXPECT_EQ(out, expect);
    testing::internal::CaptureStdout();
    displayBoard(&EmptyPosition);
    out = testing::internal::GetCapturedStdout();
    // Only the headline is compared for the empty position. The cut keeps the newline itself,
    // hence the + 1.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "\t  \t  Illegal Position!\n");
}

}  // namespace
