// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real engine binary through its standard input and output.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class EngineProcess {
public:
    // Starts the binary (the tests' copy, which has no book beside it, unless
    // another is named) with the arguments, in directory cwd when given, and
    // with at most addressSpaceBytes of address space when not 0.
    explicit EngineProcess(const std::vector<std::string>& args = {}, const std::string& cwd = "",
                           const std::string& binary = QUELM_BINARY, size_t addressSpaceBytes = 0) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 2);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
            if (addressSpaceBytes) {
                const rlimit limit{addressSpaceBytes, addressSpaceBytes};
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
            }
            std::vector<char*> argv;
            std::string bin = binary;
            argv.push_back(bin.data());
            std::vector<std::string> copy = args;
            // QUELM_TEST_THREADS=N runs the engines of the thread suites with
            // N search threads (the CI does so under ThreadSanitizer).
            if (const char* n = std::getenv("QUELM_TEST_THREADS"); n && *n) {
                copy.push_back("-threads");
                copy.push_back(n);
            }
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toEngine_ = in[1];
        fromEngine_ = out[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~EngineProcess() {
        closeInput();
        if (pid_ > 0) {
            if (!waitExit(10000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (fromEngine_ >= 0) close(fromEngine_);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& text) {
        if (toEngine_ < 0) return;
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(toEngine_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    void closeInput() {
        if (toEngine_ >= 0) close(toEngine_);
        toEngine_ = -1;
    }
    // Reads until the output collected so far contains `needle` (searched from
    // the read position) or the time runs out. Returns whether it was found;
    // the read position then moves past the needle.
    bool waitFor(const std::string& needle, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t at = output_.find(needle, cursor_);
            if (at != std::string::npos) {
                cursor_ = at + needle.size();
                return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0 || !readSome(int(left))) return false;
        }
    }
    // Reads everything until the engine closes its output or the time runs out.
    std::string readAll(int timeoutMs = 30000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0 || !readSome(int(left))) break;
        }
        return output_;
    }
    // Waits for the process to end; exit status in exitStatus().
    bool waitExit(int timeoutMs = 30000) {
        if (pid_ <= 0) return true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = status;
                pid_ = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            usleep(2000);
        }
    }
    int exitStatus() const { return status_; }
    const std::string& output() const { return output_; }
    // Output not yet consumed by waitFor.
    std::string unread() const { return output_.substr(cursor_); }

    // The engine's process id (0 or less when it could not be started).
    pid_t pid() const { return pid_; }

private:
    bool readSome(int timeoutMs) {
        if (fromEngine_ < 0) return false;
        pollfd p{fromEngine_, POLLIN, 0};
        int r = poll(&p, 1, timeoutMs);
        if (r <= 0) return false;
        char buf[65536];
        ssize_t n = read(fromEngine_, buf, sizeof buf);
        if (n <= 0) {
            close(fromEngine_);
            fromEngine_ = -1;
            return false;
        }
        output_.append(buf, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int toEngine_ = -1;
    int fromEngine_ = -1;
    int status_ = -1;
    std::string output_;
    size_t cursor_ = 0;
};

// Runs the engine with the arguments on the whole input; returns its output.
inline std::string runEngine(const std::vector<std::string>& args, const std::string& input,
                             const std::string& cwd = "", int timeoutMs = 60000) {
    EngineProcess e(args, cwd);
    e.send(input);
    e.closeInput();
    return e.readAll(timeoutMs);
}
