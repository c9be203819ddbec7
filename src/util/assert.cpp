// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>

#include "util/util.h"

// Prints the failed condition's text and place to standard error, flushes it, then aborts without
// returning to the caller.
void assertFailed(const char* text, const char* module, int line, const char* function) {
    std::fprintf(stderr, "quelm: assertion \"%s\" failed: module %s, line %d, function %s\n", text, module, line,
                 function);
    std::fflush(stderr);
    std::abort();
}
