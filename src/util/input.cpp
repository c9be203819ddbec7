// SPDX-License-Identifier: GPL-3.0-or-later
// Input lines of both protocols and the board editor, and the readers of
// command arguments.
#include <cstdio>
#include <cstring>

#include "util/util.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whole seconds beyond this saturate (about 30 years).
constexpr long long kSecondsLimit = 1000000000LL;

void skipBlanks(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
}

// Takes a leading '+' or '-'; true for '-'.
bool takeSign(std::string_view& s) {
    if (s.empty() || (s.front() != '-' && s.front() != '+')) return false;
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

// Cuts a line at its first NUL byte, keeping its newline: what follows a NUL
// on its line is never read, and never merges into the next line.
void cutAtNul(std::string& line) {
    const size_t nul = line.find('\0');
    if (nul == std::string::npos) return;
    const bool newline = !line.empty() && line.back() == '\n';
    line.resize(nul);
    if (newline) line += '\n';
}

}  // namespace

InputStatus readInputLine(std::string& line) {
    line.clear();
    int c = std::getc(stdin);
    if (c == EOF) return InputStatus::End;
    // A full line and its newline, or one character more than a line holds.
    for (; c != EOF; c = std::getc(stdin)) {
        line += char(c);
        if (c == '\n' || line.size() == MAX_LINE_CHARS + 1) break;
    }
    if (line.size() <= MAX_LINE_CHARS || line.back() == '\n') {
        cutAtNul(line);
        return InputStatus::Line;
    }
    line.resize(MAX_LINE_CHARS);
    // Drop the rest of the line, however long it is.
    for (c = std::getc(stdin); c != EOF && c != '\n'; c = std::getc(stdin)) {
    }
    cutAtNul(line);
    return InputStatus::TooLong;
}

bool readWholeLine(std::string& line) {
    line.clear();
    for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
        line += char(c);
        if (c == '\n') break;
    }
    if (line.empty()) return false;
    cutAtNul(line);
    return true;
}

std::string_view nextWord(std::string_view& rest) {
    skipBlanks(rest);
    size_t n = 0;
    while (n < rest.size() && !isBlank(rest[n])) ++n;
    std::string_view word = rest.substr(0, n);
    rest.remove_prefix(n);
    return word;
}

std::optional<long long> nextInteger(std::string_view& rest) {
    std::string_view s = rest;
    skipBlanks(s);
    const bool negative = takeSign(s);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    constexpr long long kLimit = 100000000000000000LL;  // value * 10 + 9 stays in range
    long long value = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        if (value < kLimit) value = value * 10 + (s.front() - '0');
        s.remove_prefix(1);
    }
    rest = s;
    return negative ? -value : value;
}

std::optional<long long> nextSecondsAsMs(std::string_view& rest) {
    std::string_view s = rest;
    skipBlanks(s);
    const bool negative = takeSign(s);
    auto isDigit = [](std::string_view t) { return !t.empty() && t.front() >= '0' && t.front() <= '9'; };
    const bool fraction = s.size() > 1 && s.front() == '.' && s[1] >= '0' && s[1] <= '9';
    if (!isDigit(s) && !fraction) return std::nullopt;
    long long ms = 0;
    if (isDigit(s)) {
        const auto whole = nextInteger(s);
        ms = (*whole < kSecondsLimit ? *whole : kSecondsLimit) * 1000;
    }
    if (s.size() > 1 && s.front() == '.' && isDigit(s.substr(1))) {
        s.remove_prefix(1);
        // Milliseconds are the finest the clocks keep: later digits are dropped.
        for (long long scale = 100; isDigit(s); scale /= 10, s.remove_prefix(1)) ms += (s.front() - '0') * scale;
    }
    rest = s;
    return negative ? -ms : ms;
}

std::string_view restOfLine(std::string_view line) {
    nextWord(line);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const size_t end = line.find_first_of("\r\n");
    return end == std::string_view::npos ? line : line.substr(0, end);
}

long long clampTo(long long n, long long lo, long long hi) { return n < lo ? lo : n > hi ? hi : n; }
