// Placeholder command loop: reads lines until quit or the end of input.
#include <cstdio>
#include <cstring>

#include "xboard/xboard.h"

void commandLoop() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    GameRecord[0] = StartPosition;
    consolePrint("\n");
    char line[2048];
    while (std::fgets(line, sizeof line, stdin)) {
        logMessage(1, "> %s\n", line);
        if (std::strncmp(line, "quit", 4) == 0) return;
    }
}
