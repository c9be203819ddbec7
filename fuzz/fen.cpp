// SPDX-License-Identifier: GPL-3.0-or-later
// The FEN parser over arbitrary bytes: it must reject or accept without
// reading or writing out of bounds, and whatever it accepts is consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    Position p;
    int ply = 0;
    if (parseFEN(text.c_str(), &p, &ply)) {
        if (!boardIsOk(&p)) std::abort();
        char buf[128];
        writeFEN(&p, ply, buf);
        Position q;
        int ply2 = 0;
        if (!parseFEN(buf, &q, &ply2)) std::abort();
    }
    return 0;
}
