// egdb: the bridge to the Scorpio bitbase library and the tablebase interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

// Settings from the command line.
extern std::string egbbPath;
extern int egbbCacheSize;
extern std::string nalimovPath;
extern uint32_t nalimovCacheSize;
extern int nalimovMaxMen;

// Written only by the start-up, before any search thread exists.
extern bool bitbasesLoaded;

// Scorpio bitbases: the library egbbso.so in the directory egbbPath.
void loadBitbases();
int openEgbbLibrary(const char* dir, int cacheMB);
// The library's answer, or BITBASE_NO_ANSWER (also for an answer beyond the
// mate scores, which no evaluation gives).
constexpr int BITBASE_NO_ANSWER = 99999;
int probeBitbase(const Position* pos);

// Tablebases. initNalimov registers the tables and sets nalimovMaxMen;
// probeTablebase turns a distance to mate into a search score (the Gaviota
// tables answer too when they were set up).
int initNalimov(const char* path, unsigned cacheBytes);
int probeTablebase(const Position* pos, int* lowerScore, int* upperScore, int ply);

// The Nalimov reader: 0 when the position cannot be answered, else 1 with
// *dtm 0 for a draw, > 0 moves when the side to move wins, < 0 when it loses.
int probeNalimov(const Position* pos, int* dtm);
// Number of material tables registered, and whether one is (name as in
// "krkp", the stronger side first, any case).
int nalimovTableCount();
bool nalimovHasTable(const char* name);
// Number of blocks the cache buffer was divided into.
unsigned nalimovCacheBlocks();

// Gaviota tablebases (Debian's libgaviotatb), off unless -gtbpath is given.
extern std::string gaviotaPath;
extern unsigned gaviotaCacheMB;
extern int gaviotaMaxMen;
// Whether this build links the Gaviota probing library.
bool gaviotaSupported();
// Sets the tables up from a list of directories (",", ";" or ":" between
// them): 0 when none was found (or without support), else 1.
int initGaviota(const char* paths, size_t cacheBytes);
// Same answer convention as probeNalimov.
int probeGaviota(const Position* pos, int* dtm);

// Men on the board, kings included, counted from the two Material words.
int menFromMaterial(const Position* pos);
// The directories of a path list separated by ",", ";" or ":", empty
// entries dropped.
std::vector<std::string> splitPathList(std::string_view list);
