// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/uci.h"
#include "xboard/xboard.h"

// Sets uciSession to uciLoop before handing control to quelmMain, whose result becomes the exit
// status.
int main(int argc, char** argv) {
    uciSession = uciLoop;
    return quelmMain(argc, argv);
}
