// SPDX-License-Identifier: GPL-3.0-or-later
// uci: the Universal Chess Interface. A session that opens with `uci` runs
// here from its second line on; it drives the engine core's game record and
// the same search thread, time manager, book and tablebases.
#pragma once

// Runs the UCI session until `quit` or the end of input. The `uci` line that
// chose the protocol has been read already and is answered first.
void uciLoop();
