// Placeholder until the opening book lands: no book moves, no builder.
#include <cstdio>

#include "book/book.h"

std::string bookFile = "default.book";

uint32_t bookMove(const Position*, char* text) {
    if (text) text[0] = '\0';
    return 0;
}

void makeBook(int, char**) { std::printf("makebook is not available in this build yet\n"); }
