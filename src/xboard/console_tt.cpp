// Console commands for the exchange evaluation, the ordered move lists and
// the transposition table.
#include <charconv>
#include <cstdint>
#include <string_view>

#include "hash/hash.h"
#include "search/search.h"
#include "util/util.h"
#include "xboard/console.h"
#include "xboard/xboard.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The index-th blank-separated word of the line (0 is the command word);
// empty when the line has fewer words.
std::string_view wordAt(std::string_view line, int index) {
    size_t pos = 0;
    for (int i = 0;; ++i) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) ++end;
        if (i == index || pos == end) return line.substr(pos, end - pos);
        pos = end;
    }
}

}  // namespace

void cmdSee(const char*) {}
void cmdLegalmoves(const char*) {}
void cmdQmoves(const char*) {}
void cmdQcmoves(const char*) {}

void cmdHash(const char* line) {
    // The number, then the unit: either the rest of the number's word
    // ("523kb") or the next word ("523 kb").
    const std::string_view word = wordAt(line, 1);
    uint64_t n = 0;
    const auto [rest, error] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (word.empty() || rest == word.data() || (error != std::errc() && error != std::errc::result_out_of_range)) {
        reportError("missing parameter", line);
        return;
    }
    if (error == std::errc::result_out_of_range) n = UINT64_MAX;
    std::string_view unit(rest, size_t(word.data() + word.size() - rest));
    if (unit.empty()) unit = wordAt(line, 2);
    const char letter = unit.empty() ? 'm' : unit[0];
    const int shift = letter == 'k' || letter == 'K' ? 10 : letter == 'g' || letter == 'G' ? 30 : 20;
    // Counted in 64 bits: 4 GB and more must not wrap to a tiny table.
    const uint64_t bytes = n > (UINT64_MAX >> shift) ? UINT64_MAX : n << shift;
    if (bytes < 64) {
        reportError("please allocate atleast 64 bytes", line);
        return;
    }
    // The search must not lose its table under its feet.
    stopRequest();
    if (!allocHashTable(bytes) || !hashTableExists()) reportError("could not allocate memory", line);
}

void cmdHashinfo(const char*) {}
