// SPDX-License-Identifier: GPL-3.0-or-later
// entry: the program entry above both protocols. It reads the command line,
// starts the engine, and lets the session's first command choose xboard or
// UCI.
#pragma once

// Program entry: start-up, command line, the session, teardown.
int quelmMain(int argc, char** argv);
// One session on standard input: its first command chooses the protocol
// (`uci` alone for UCI, anything else xboard); returns on quit or at the end
// of input. The fuzz targets drive it too.
void runSession();
