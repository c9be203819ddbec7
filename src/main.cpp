// SPDX-License-Identifier: GPL-3.0-or-later
#include "entry/entry.h"

// Hands the command line to quelmMain, whose result becomes the process's exit status.
int main(int argc, char** argv) { return quelmMain(argc, argv); }
