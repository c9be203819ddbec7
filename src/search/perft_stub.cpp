// Placeholder until perft lands.
#include "search/search.h"

int perftThreadsRunning() { return 0; }
