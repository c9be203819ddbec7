// Placeholder until these console commands land.
#include "xboard/console.h"

void cmdBench(const char*) {}
void cmdBench2(const char*) {}
void cmdQuies(const char*) {}
void cmdEpd(const char*) {}
