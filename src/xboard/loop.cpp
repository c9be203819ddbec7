// SPDX-License-Identifier: GPL-3.0-or-later
// The command loop: reads the interface's lines, plays moves, runs the
// commands that change the game under engineLock, and decides after every
// change whether the engine must think, play from the book or analyse.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "book/book.h"
#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/skill.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "xboard/console.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

constexpr int kMaxSearchDepth = 128;

// Stops the running search. engineLock (held once by the loop) is released
// meanwhile, as the search thread takes it to deliver its move.
void stopSearchUnlocked() {
    unlock(engine.engineLock);
    stopRequest();
    lock(engine.engineLock);
}

// As stopSearchUnlocked, and tells whether the game is still the one the
// caller was about to act on: the stopped search may have played its move,
// and then the caller starts over rather than search a bygone position.
bool stopSearchGameUnchanged() {
    const int index = game.moveNumber;
    const U64 key = currentPosition().HashKey;
    const int colour = engine.engineColour;
    const bool analysing = xboardState.analyzeMode;
    stopSearchUnlocked();
    return index == game.moveNumber && key == currentPosition().HashKey && colour == engine.engineColour &&
           analysing == xboardState.analyzeMode;
}

// The root moves an analysis of pos searches: all (an empty list) unless
// some are excluded. False when every move is.
bool analysedMoves(const Position& pos, std::vector<uint32_t>* moves) {
    if (xboardState.excludedKey != pos.HashKey || xboardState.excluded.empty()) return true;
    MoveList list;
    genMoves(&pos, &list);
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t m = list.moves[i].move & MOVE_BITS;
        if (std::find(xboardState.excluded.begin(), xboardState.excluded.end(), m) == xboardState.excluded.end())
            moves->push_back(m);
    }
    return !moves->empty();
}

// The common end of every game change, with engineLock held: announce a
// result, or restart the analysis, or let the engine move.
void afterMoveStep() {
    for (;;) {
        const Position& pos = currentPosition();
        if (pos.AllPieces == 0) return;  // nothing to play or search
        MoveList list;
        genMoves(&pos, &list);
        char result[RESULT_TEXT_SIZE];
        if (gameResult(result)) {
            plainWriteText(result, std::strlen(result));
            return;
        }
        if (xboardState.analyzeMode) {
            if (!stopSearchGameUnchanged()) continue;
            std::vector<uint32_t> rootMoves;
            if (!analysedMoves(pos, &rootMoves)) return;  // every move excluded
            engine.searchStartIndex = game.moveNumber;
            SearchArgs* args = newSearchArgs(pos, kMaxSearchDepth);
            args->limits.rootMoves = std::move(rootMoves);
            armClock(ClockMode::Infinite);
            startSearchThread(args);
            return;
        }
        if (pos.side != engine.engineColour) return;

        if (list.moveCount > 1 && engine.bookMisses < BOOK_MISS_LIMIT && bookServesGame() &&
            levelAllowsBook(game.moveNumber)) {
            if (const uint32_t move = bookMove(&pos, nullptr)) {
                engine.bookMisses = 0;
                if (!stopSearchGameUnchanged()) continue;
                engine.ponderKey = NO_PONDER_KEY;
                logMessage(2, "Making book move\n");
                makeEngineMove(move, 1);
                return;
            }
            engine.bookMisses += 1;
        }
        // Ponder hit: the running search already works on this position and
        // now gets its deadline.
        if (engine.ponderEnabled && searchState.searchRunning && pos.HashKey == engine.ponderKey) {
            armClock(ClockMode::Timed);
            return;
        }
        if (!stopSearchGameUnchanged()) continue;
        engine.searchStartIndex = game.moveNumber;
        SearchArgs* args =
            newSearchArgs(pos, timeRecord.depthLimit != 0 ? int(timeRecord.depthLimit) : kMaxSearchDepth);
        engine.ponderKey = NO_PONDER_KEY;
        armClock(ClockMode::Timed);
        startSearchThread(args);
        return;
    }
}

// ---------------------------------------------------------------------------
// Commands that change the game, run under engineLock. They return whether
// the after-move step follows.

// `variant fischerandom` still waits for its game: nothing was played since.
bool variantPending() {
    return xboardState.variant960 && game.moveNumber == xboardState.variantMoveNumber &&
           currentPosition().HashKey == xboardState.variantKey;
}

void setVariantPending(bool on) {
    xboardState.variant960 = on;
    xboardState.variantMoveNumber = game.moveNumber;
    xboardState.variantKey = currentPosition().HashKey;
}

// The position being set up (setboard, edit) is a Chess960 one: the variant
// says so, or the game is one already.
bool settingUpChess960() { return variantPending() || isChess960(&game.GameRecord[0]); }

// variant NAME: fischerandom or normal, for the game being set up; the
// current one too while no move has been played in it.
bool gameVariant(const char* line) {
    std::string_view rest(line);
    nextWord(rest);
    const std::string_view name = nextWord(rest);
    if (name != "fischerandom" && name != "normal") {
        reportError("command not legal now", line);
        return false;
    }
    const bool chess960 = name == "fischerandom";
    Position& first = game.GameRecord[0];
    if (game.moveNumber == 0 && chess960) {
        makeChess960(&first);
    } else if (game.moveNumber == 0 && isChess960(&first)) {
        // Back to standard chess where the rights allow it (the same rights
        // keep the key).
        Position standard = first;
        standard.Castle960 = 0;
        standard.Castle = standingCastleRights(&standard, first.Castle);
        if (standard.Castle == first.Castle) first = standard;
    }
    setVariantPending(chess960);
    return false;
}

bool gameNull(const char*) {
    makeGameMove(0);
    return true;
}

bool gameUsermove(const char* line) {
    std::string_view rest(line);
    nextWord(rest);
    const std::string text(nextWord(rest));
    if (text.empty()) {
        reportError("incorrect number of parameters", line);
        return false;
    }
    Position& pos = currentPosition();
    const uint32_t move = pos.AllPieces != 0 ? parseMove(&pos, text.c_str()) : 0;
    if (move != 0) {
        makeGameMove(move);
        return true;
    }
    if (text == "null") {
        makeGameMove(0);
        return true;
    }
    colorRed();
    consolePrint("Illegal move: %s\n", text.c_str());
    colorNormal();
    logPositionFEN(&pos);
    return false;
}

bool gameNew(const char*) {
    // A variant given before `new` is for the game it starts; without one
    // the game is standard chess.
    const bool chess960 = variantPending();
    startNewGame();
    if (chess960) makeChess960(&game.GameRecord[0]);
    setVariantPending(false);
    clearOpponent();
    timeRecord.depthLimit = 0;
    engine.engineColour = BLACK;
    engine.bookMisses = 0;
    // A new game has no clock reading yet: its first budget counts from the
    // start of its search.
    forgetTimerStart();
    return true;
}

bool gameUndo(const char*) {
    if (game.moveNumber == 0) {
        reportError("command not legal now", "undo");
    } else {
        setMoveNumber(game.moveNumber - 1);
        game.plyCounter -= 1;
    }
    return true;
}

bool gameRemove(const char*) {
    if (game.moveNumber < 2) {
        reportError("command not legal now", "remove");
    } else {
        setMoveNumber(game.moveNumber - 2);
        game.plyCounter -= 2;
    }
    return true;
}

// `white` and `black`: the side to move becomes `side`. A real change drops
// the en-passant square (it belongs to the other side) and flips the key as
// any change of the side to move does; a side that could then take the
// other king keeps the move.
void giveMoveTo(int side, const char* word) {
    Position& pos = currentPosition();
    if (pos.side == side) return;
    Position flipped = pos;
    if (flipped.EP != 0) {
        flipped.HashKey ^= ZobristEP[flipped.EP];
        flipped.EP = 0;
    }
    flipped.HashKey = ~flipped.HashKey;
    flipped.side = side;
    flipped.xside = side ^ 1;
    if (flipped.AllPieces != 0 &&
        attackersBy(&flipped, flipped.KingPos[flipped.xside], flipped.side, flipped.AllPieces) != 0) {
        reportError("command not legal now", word);
        return;
    }
    pos = flipped;
}

bool gameWhite(const char*) {
    giveMoveTo(WHITE, "white");
    engine.engineColour = BLACK;
    return true;
}

bool gameBlack(const char*) {
    giveMoveTo(BLACK, "black");
    engine.engineColour = WHITE;
    return true;
}

bool gamePlayother(const char*) {
    engine.engineColour = currentPosition().xside;
    return true;
}

bool gameGo(const char*) {
    engine.engineColour = currentPosition().side;
    engine.bookMisses = 0;
    return true;
}

bool gameMoveNow(const char*) {
    stopSearchUnlocked();  // the stopped search plays its best move
    engine.ponderKey = NO_PONDER_KEY;
    return true;
}

bool gameEdit(const char*) {
    clearOpponent();
    const bool chess960 = settingUpChess960();
    setVariantPending(false);
    colorRed();
    editBoard(chess960);
    colorNormal();
    return true;
}

bool gameSetboard(const char* line) {
    clearOpponent();
    engine.bookMisses = 0;
    // The FEN starts after the word and one blank; a shorter line has none.
    constexpr size_t kFenOffset = 9;
    const char* fen = std::strlen(line) >= kFenOffset ? line + kFenOffset : "";
    const bool chess960 = settingUpChess960();
    colorRed();
    setboard(fen, chess960);
    colorNormal();
    // A refused FEN leaves no position: the variant waits for the next one.
    setVariantPending(chess960 && game.GameRecord[0].AllPieces == 0);
    return true;
}

bool gameAnalyze(const char*) {
    engine.engineColour = NO_ENGINE_COLOUR;
    xboardState.analyzeMode = true;
    xboardState.postThinking = true;
    return true;
}

// exclude MOVE, include MOVE, exclude all, include all: the root moves the
// analysis leaves out, restarting it.
bool changeExcluded(const char* line, bool exclude) {
    std::string_view rest(line);
    const std::string_view word = nextWord(rest);
    const std::string what(nextWord(rest));
    const Position& pos = currentPosition();
    if (what.empty() || pos.AllPieces == 0) {
        reportError("incorrect number of parameters", line);
        return false;
    }
    std::vector<uint32_t>& excluded = xboardState.excluded;
    if (xboardState.excludedKey != pos.HashKey) excluded.clear();
    xboardState.excludedKey = pos.HashKey;
    if (what == "all") {
        excluded.clear();
        if (exclude) {
            MoveList list;
            genMoves(&pos, &list);
            for (int i = 0; i < list.moveCount; ++i) excluded.push_back(list.moves[i].move & MOVE_BITS);
        }
    } else {
        const uint32_t move = parseMove(&pos, what.c_str()) & MOVE_BITS;
        if (move == 0) {
            reportError("illegal move", (std::string(word) + " " + what).c_str());
            return false;
        }
        const auto at = std::find(excluded.begin(), excluded.end(), move);
        if (exclude && at == excluded.end()) excluded.push_back(move);
        if (!exclude && at != excluded.end()) excluded.erase(at);
    }
    // The analysis starts again; with every move excluded it waits until
    // one comes back.
    return xboardState.analyzeMode;
}

bool gameExclude(const char* line) { return changeExcluded(line, true); }
bool gameInclude(const char* line) { return changeExcluded(line, false); }

bool gameExit(const char*) {
    xboardState.analyzeMode = false;
    stopSearchUnlocked();
    return true;
}

struct GameCommand {
    std::string_view word;
    bool (*run)(const char* line);
};

constexpr GameCommand kGameCommands[] = {
    {"null", gameNull},       {"Null", gameNull},           {"NULL", gameNull},       {"usermove", gameUsermove},
    {"new", gameNew},         {"undo", gameUndo},           {"remove", gameRemove},   {"white", gameWhite},
    {"black", gameBlack},     {"playother", gamePlayother}, {"go", gameGo},           {"?", gameMoveNow},
    {"edit", gameEdit},       {"setboard", gameSetboard},   {"analyze", gameAnalyze}, {"exit", gameExit},
    {"exclude", gameExclude}, {"include", gameInclude},     {"variant", gameVariant},
};

// The move-first rule, then the game commands. False when the line is
// neither.
bool runGameLine(const std::string& line, std::string_view word) {
    LockGuard guard(engine.engineLock);
    Position& pos = currentPosition();
    if (pos.AllPieces != 0) {
        if (const uint32_t move = parseMove(&pos, line.c_str())) {
            makeGameMove(move);
            afterMoveStep();
            return true;
        }
    }
    for (const GameCommand& command : kGameCommands) {
        if (command.word != word) continue;
        if (command.run(line.c_str())) afterMoveStep();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Commands without engineLock, in the order they are tested. `quit` has no
// handler: it ends the loop.

struct Command {
    std::string_view word;
    void (*run)(const char* line);
};

constexpr Command kCommands[] = {
    {"help", cmdHelp},
    {"info", cmdInfo},
    {"bench", cmdBench},
    {"bench2", cmdBench2},
    {"clock", cmdClock},
    {"d", cmdD},
    {"divide", cmdDivide},
    {"eval", cmdEval},
    {"eb", cmdEb},
    {"epd", cmdEpd},
    {"fen", cmdFen},
    {"hashkey", cmdHashkey},
    {"hash", cmdHash},
    {"hashinfo", cmdHashinfo},
    {"hashentry", cmdHashinfo},
    {"perft", cmdPerft},
    {"legalmoves", cmdLegalmoves},
    {"qmoves", cmdQmoves},
    {"qcmoves", cmdQcmoves},
    {"quies", cmdQuies},
    {"qsearch", cmdQuies},
    {"see", cmdSee},
    {"sym", cmdSym},
    {"symcolor", cmdSymcolor},
    {"Yellow", cmdYellow},
    {"yellow", cmdYellow},
    {"Jackets", cmdJackets},
    {"jackets", cmdJackets},
    {".", protoIgnore},
    {"xboard", protoXboard},
    {"random", protoIgnore},
    {"accepted", protoIgnore},
    {"rejected", protoIgnore},
    {"post", protoPost},
    {"nopost", protoNopost},
    {"hard", protoHard},
    {"easy", protoEasy},
    {"force", protoForce},
    {"ping", protoPing},
    {"time", protoTime},
    {"otim", protoOtim},
    {"sd", protoSd},
    {"st", protoSt},
    {"level", protoLevel},
    {"cores", protoCores},
    {"memory", protoMemory},
    {"computer", protoComputer},
    {"rating", protoRating},
    {"name", protoName},
    {"ics", protoIcs},
    {"quit", nullptr},
    {"protover", protoProtover},
    {"bk", protoBk},
    {"hint", protoHint},
    {"draw", protoIgnore},
    {"result", protoResult},
    {"option", protoOption},
    {"egtpath", protoEgtpath},
};

// One line of the session, logged already: a move or a game command under
// engineLock, or another command. False on quit.
bool runLine(std::string& line, InputStatus status) {
    if (status == InputStatus::TooLong) {
        // The line is not run at all, rather than cut into commands.
        line += '\n';
        reportError("unknown command", line.c_str());
        return true;
    }
    std::string_view rest(line);
    const std::string_view word = nextWord(rest);
    if (runGameLine(line, word)) return true;

    const Command* found = nullptr;
    for (const Command& command : kCommands)
        if (command.word == word) {
            found = &command;
            break;
        }
    if (!found) {
        reportError("unknown command", line.c_str());
    } else if (!found->run) {
        return false;
    } else {
        found->run(line.c_str());
        // A new MultiPV setting shows at once in a running analysis.
        if (word == "option" && rest.find("MultiPV=") != std::string_view::npos && xboardState.analyzeMode) {
            LockGuard guard(engine.engineLock);
            afterMoveStep();
        }
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

void xboardLoop(const std::string& firstLine, InputStatus firstStatus) {
    useXboardProtocol();
    xboardState.analyzeMode = false;
    xboardState.postThinking = true;
    if (!engine.startUpTrouble.empty()) reportError("start-up", engine.startUpTrouble.c_str());
    std::string line = firstLine;
    if (!runLine(line, firstStatus)) return;
    for (;;) {
        const InputStatus status = readInputLine(line);
        if (status == InputStatus::End) return;
        if (line.empty() || line == "\n") continue;
        logMessage(1, "%u > %s\n", getTimeMs(), line.c_str());
        if (!runLine(line, status)) return;
    }
}
