// Placeholder until the search lands: no search thread is ever started.
#include "search/search.h"

Lock* searchLock = nullptr;
std::atomic<bool> searchRunning{false};

void createSearchLock() { createLock(&searchLock); }
void stopRequest() {}
bool startSearchThread(SearchArgs* args) {
    delete args;
    return false;
}
