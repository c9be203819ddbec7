// Placeholder until these console commands land.
#include "xboard/console.h"

void cmdSee(const char*) {}
void cmdLegalmoves(const char*) {}
void cmdQmoves(const char*) {}
void cmdQcmoves(const char*) {}
void cmdHash(const char*) {}
void cmdHashinfo(const char*) {}
