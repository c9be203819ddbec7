// egdb: the bridge to the Scorpio bitbase library and the tablebase interface.
#pragma once

#include <string>

#include "board/board.h"

// Settings from the command line.
extern std::string egbbPath;
extern int egbbCacheSize;
extern std::string nalimovPath;
extern uint32_t nalimovCacheSize;
extern int nalimovMaxMen;

extern bool bitbasesLoaded;

void loadBitbases();
int openEgbbLibrary(const char* dir, int cacheMB);
int probeBitbase(const Position* pos);

int initNalimov(const char* path, unsigned cacheBytes);
int probeTablebase(const Position* pos, int* lowerScore, int* upperScore, int ply);
