// SPDX-License-Identifier: GPL-3.0-or-later
// The tablebase glue the search calls, and what the readers share.
#include "egdb/egdb.h"

EgdbState egdb;

int menFromMaterial(const Position* pos) {
    int men = 2;
    for (const uint32_t material : pos->Material)
        for (int type = PAWN; type <= QUEEN; ++type) men += (material >> (6 * type)) & 63;
    return men;
}

std::vector<std::string> splitPathList(std::string_view list, std::string_view separators) {
    std::vector<std::string> dirs;
    while (!list.empty()) {
        const size_t end = list.find_first_of(separators);
        const std::string_view dir = list.substr(0, end);
        if (!dir.empty()) dirs.emplace_back(dir);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return dirs;
}

int probeTablebase(const Position* pos, int* lowerScore, int* upperScore, int ply) {
    const int men = menFromMaterial(pos);
    if (men > egdb.nalimovMaxMen && men > egdb.gaviotaMaxMen) return 0;
    int dtm = 0;
    if (!(men <= egdb.nalimovMaxMen && probeNalimov(pos, &dtm)) &&
        !(men <= egdb.gaviotaMaxMen && probeGaviota(pos, &dtm)))
        return 0;
    // Two points per move of distance and one per ply from the root, on the
    // search's mate scale: dtm 1 at the root is 31999, dtm -1 is mate here.
    int score = 0;
    if (dtm > 0)
        score = 32001 - 2 * dtm - ply;
    else if (dtm < 0)
        score = -32002 - 2 * dtm + ply;
    *lowerScore = *upperScore = score;
    return 1;
}
