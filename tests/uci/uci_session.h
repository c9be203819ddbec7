// SPDX-License-Identifier: GPL-3.0-or-later
// A UCI session with the real binary, in a folder of its own (no book, no
// log left behind), and the checks every session's output must pass.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "temp_dir.h"

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class UciSession {
public:
    explicit UciSession(const std::vector<std::string>& args = {}, size_t addressSpaceBytes = 0)
        : engine_(args, folder_.path(), QUELM_BINARY, addressSpaceBytes) {}

    void send(const std::string& line) { engine_.send(line + "\n"); }
    // The output from the read position up to the line holding needle, that
    // line included; empty when it does not come in time.
    std::string until(const std::string& needle, int timeoutMs = 10000) {
        const size_t from = cursor();
        if (!engine_.waitFor(needle, timeoutMs)) return "";
        engine_.waitFor("\n", timeoutMs);
        return engine_.output().substr(from, cursor() - from);
    }
    // The handshake's answer.
    std::string start() {
        send("uci");
        return until("uciok");
    }
    // The bestmove line's move (and the ponder part), with the lines before it
    // in *lines when given.
    std::string bestmove(std::string* lines = nullptr, int timeoutMs = 10000) {
        const std::string text = until("bestmove ", timeoutMs);
        if (lines) *lines = text;
        if (text.empty()) return "";
        const size_t at = text.rfind("bestmove ");
        std::string move = text.substr(at + 9);
        if (!move.empty() && move.back() == '\n') move.pop_back();
        return move;
    }
    // The move alone of bestmove's answer.
    std::string bestmoveOnly(const std::string& go, std::string* lines = nullptr) {
        send(go);
        const std::string answer = bestmove(lines);
        return answer.substr(0, answer.find(' '));
    }
    // Nothing new arrives for ms milliseconds that holds needle.
    bool silentFor(const std::string& needle, int ms) { return !engine_.waitFor(needle, ms); }
    std::string quit() {
        send("quit");
        engine_.closeInput();
        return engine_.readAll(10000);
    }
    const std::string& output() const { return engine_.output(); }
    const std::string& folder() const { return folder_.path(); }
    pid_t pid() const { return engine_.pid(); }

private:
    size_t cursor() const { return engine_.output().size() - engine_.unread().size(); }
    TempDir folder_{"quelm_uci"};
    EngineProcess engine_;
};

// Every line is one a UCI interface reads: nothing of the xboard dialogue.
inline void expectOnlyUciLines(const std::string& output) {
    static const char* const kStarts[] = {"id name ", "id author ", "option name ", "uciok",
                                          "readyok",  "info ",      "bestmove "};
    for (const std::string& line : linesOf(output)) {
        if (line.empty()) continue;
        bool known = false;
        for (const char* start : kStarts) known = known || startsWith(line, start);
        EXPECT_TRUE(known) << "not a UCI line: " << line;
    }
}
