// Placeholder until engine moves and thinking output land.
#include "xboard/xboard.h"

void makeEngineMove(uint32_t, int) {}
void pvText(Position) {}
