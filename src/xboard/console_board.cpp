// Placeholder until these console commands land.
#include "xboard/console.h"

void cmdD(const char*) {}
void cmdFen(const char*) {}
void cmdHashkey(const char*) {}
void cmdPerft(const char*) {}
void cmdDivide(const char*) {}
