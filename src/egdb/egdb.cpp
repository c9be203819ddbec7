// Placeholder until the endgame databases land: no bitbases, no tablebases.
#include "egdb/egdb.h"

std::string egbbPath;
int egbbCacheSize = 32;
std::string nalimovPath;
uint32_t nalimovCacheSize = 16777216;
int nalimovMaxMen = 0;
bool bitbasesLoaded = false;

void loadBitbases() { bitbasesLoaded = false; }
int openEgbbLibrary(const char*, int) { return 0; }
int probeBitbase(const Position*) { return 99999; }
int initNalimov(const char*, unsigned) { return 0; }
int probeTablebase(const Position*, int*, int*, int) { return 0; }
