// book: opening-book probing and the book builder.
#pragma once

#include <string>

#include "board/board.h"

// The book file path (command line -book/-bk, engine option bookfile).
extern std::string bookFile;

uint32_t bookMove(const Position* pos, char* text);
void makeBook(int argc, char** argv);
