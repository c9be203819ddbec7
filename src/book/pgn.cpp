// SPDX-License-Identifier: GPL-3.0-or-later
// The PGN reader of the book builder: finds each game by its result tag,
// replays its moves from the start position and hands out one record per
// position reached, until the ply limit, a comment, a variation or an illegal
// move ends the game.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book/book_internal.h"

namespace {

// Reads the next line into reader->line without its line end. Files written
// on other systems end lines with CR LF: the CR belongs to the line end, or
// the result token "1-0\r" would go unseen.
bool readLine(PgnReader* reader) {
    ssize_t n = ::getline(&reader->buffer, &reader->capacity, reader->pgnFile);
    if (n < 0) return false;
    size_t length = size_t(n);
    if (length > 0 && reader->buffer[length - 1] == '\n') {
        --length;
        if (length > 0 && reader->buffer[length - 1] == '\r') --length;
    }
    reader->line = std::string_view(reader->buffer, length);
    reader->at = 0;
    return true;
}

bool startsWith(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

int resultOfTag(std::string_view line) {
    if (line.empty() || line[0] != '[') return 0;  // most lines skipped are movetext
    if (startsWith(line, "[Result \"0-1\"]")) return 1;
    if (startsWith(line, "[Result \"1-0\"]")) return 2;
    if (startsWith(line, "[Result \"1/2-1/2\"]")) return 3;
    if (startsWith(line, "[Result \"*\"]")) return 4;
    return 0;
}

// Looks for the next game: its result tag, then the first line of movetext.
bool startGame(PgnReader* reader) {
    do {
        if (!readLine(reader)) return false;
    } while ((reader->result = resultOfTag(reader->line)) == 0);
    // The remaining tags, blank lines and escape lines.
    do {
        if (!readLine(reader)) {
            reader->result = 0;
            return false;
        }
    } while (reader->line.empty() || reader->line[0] == '[' || reader->line[0] == '%');
    reader->board = StartPosition;
    reader->gamesInFile += 1;
    reader->plyCounter = 0;
    return true;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '.'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The next token of the current line, or an empty view when it is used up.
std::string_view nextToken(PgnReader* reader) {
    const std::string_view line = reader->line;
    size_t i = reader->at;
    while (i < line.size() && isSeparator(line[i])) ++i;
    size_t end = i;
    while (end < line.size() && !isSeparator(line[end])) ++end;
    reader->at = end;
    return std::string_view(line.data() + i, end - i);
}

enum class TokenOutcome { Skip, SkipLine, EndGame, Position };

TokenOutcome readToken(PgnReader* reader, std::string_view token, BookRecord* out) {
    if (token == "1-0" || token == "0-1" || token == "1/2-1/2") return TokenOutcome::EndGame;
    const char first = token[0];
    if (first == '{' || first == '(') return TokenOutcome::EndGame;
    if (first == ';' || first == '%') return TokenOutcome::SkipLine;
    if (!isLetter(first)) return TokenOutcome::Skip;

    reader->plyCounter += 1;
    // parseMove matches its forms as prefixes of at most six characters (plus
    // the "O-O-O" look-ahead), so a bounded copy of the token reads the same.
    char text[24];
    const size_t n = std::min(token.size(), sizeof text - 1);
    std::memcpy(text, token.data(), n);
    text[n] = '\0';
    Position* board = &reader->board;
    const uint32_t move = parseMove(board, text) & MOVE_BITS;
    if (move == 0) {
        const int tokenLength = int(std::min<size_t>(token.size(), 1 << 20));
        if (reader->beforeMessage) reader->beforeMessage();
        if (board->side == WHITE)
            consolePrint("Illegal Move: %d.%.*s in game %d\n", reader->plyCounter / 2 + 1, tokenLength, token.data(),
                         reader->gamesInFile);
        else
            consolePrint("Illegal Move: %d...%.*s in game %d\n", reader->plyCounter / 2, tokenLength, token.data(),
                         reader->gamesInFile);
        return TokenOutcome::EndGame;
    }
    makemove(board, move);
    *out = BookRecord{board->HashKey, 1, 0, 0};
    switch (reader->result) {
        case 1: out->wins = board->side == WHITE ? 1 : 0; break;
        case 2: out->wins = board->side == BLACK ? 1 : 0; break;
        default: out->draws = 1; break;
    }
    if (reader->plyCounter >= reader->plys) reader->result = 0;
    return TokenOutcome::Position;
}

}  // namespace

PgnReader::~PgnReader() { std::free(buffer); }

void pgnReaderStart(PgnReader* reader, FILE* file, int plys) {
    reader->pgnFile = file;
    reader->plys = plys;
    reader->result = 0;
    reader->gamesInFile = 0;
    reader->plyCounter = 0;
    reader->line = {};
    reader->at = 0;
}

int getPGNBookPosition(PgnReader* reader, BookRecord* out) {
    QASSERT(reader->pgnFile != nullptr, "pgnFile!=((void *)0)");
    for (;;) {
        if (reader->result == 0 && !startGame(reader)) return 0;
        std::string_view token = nextToken(reader);
        if (token.empty()) {
            // The movetext goes on with the next line that is no escape line.
            do {
                if (!readLine(reader)) {
                    reader->result = 0;
                    return 0;
                }
            } while (!reader->line.empty() && reader->line[0] == '%');
            continue;
        }
        switch (readToken(reader, token, out)) {
            case TokenOutcome::Skip: break;
            case TokenOutcome::SkipLine: reader->at = reader->line.size(); break;
            case TokenOutcome::EndGame: reader->result = 0; break;
            case TokenOutcome::Position: return 1;
        }
    }
}
