// SPDX-License-Identifier: GPL-3.0-or-later
// eval: the static evaluation.
#pragma once

#include "board/board.h"

int evaluate(const Position* pos, int alpha, int beta);

// The pawn cache, one per search thread record: made once, before the thread
// searches (nullptr when there is no memory for it), and handed to each
// thread that evaluates for that record. A thread without one works the pawn
// terms out every time. The cached terms depend on the pawns alone, so a
// cache kept from one iteration or search to the next changes no score.
struct PawnCache;
PawnCache* newPawnCache();
void usePawnCache(PawnCache* cache);
void symmetryTransform(Position* dest, const Position* src);
int evalIsSymmetric(const Position* pos);
