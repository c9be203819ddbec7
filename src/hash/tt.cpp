// Placeholder until the transposition table lands.
#include "hash/hash.h"

void allocHashTable(uint64_t) {}
bool hashTableExists() { return false; }
void resetHashTable() {}
