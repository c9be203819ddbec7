// Placeholder until these console commands land.
#include "xboard/console.h"

void cmdHelp(const char*) {}
void cmdInfo(const char*) {}
void cmdClock(const char*) {}
void cmdEb(const char*) {}
void cmdYellow(const char*) {}
void cmdJackets(const char*) {}
