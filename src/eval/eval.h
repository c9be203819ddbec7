// SPDX-License-Identifier: GPL-3.0-or-later
// eval: the static evaluation.
#pragma once

#include "board/board.h"

int evaluate(const Position* pos, int alpha, int beta);
void symmetryTransform(Position* dest, const Position* src);
int evalIsSymmetric(const Position* pos);
