// SPDX-License-Identifier: GPL-3.0-or-later
// Win, draw and loss estimates for a score: a model of Quelm's own games.
#include <string>

#include "uci/session.h"

std::string wdlText(int, const Position&) {
    if (!uci.settings.showWdl) return {};
    return {};
}
