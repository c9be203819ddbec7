// Placeholder until these console commands land.
#include "xboard/console.h"

void cmdEval(const char*) {}
void cmdSym(const char*) {}
void cmdSymcolor(const char*) {}
