// SPDX-License-Identifier: GPL-3.0-or-later
// util: assertions, output channels (console, HTML log, colours), input
// lines and their words, threads and locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

#ifndef QUELM_MODULE
#define QUELM_MODULE "quelm"
#endif

// ---------------------------------------------------------------------------
// Assertions: always compiled in, whatever NDEBUG says. They guard internal
// consistency only; user input must never reach them.
[[noreturn]] void assertFailed(const char* text, const char* module, int line, const char* function);

#define QASSERT(cond, text)                                                                     \
    do {                                                                                        \
        if (__builtin_expect(!(cond), 0)) assertFailed(text, QUELM_MODULE, __LINE__, __func__); \
    } while (0)

// ---------------------------------------------------------------------------
// Output channels.

// printf-style output to standard output, echoed into the log at level 0.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style output to the log only; nothing when no log is open.
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "Error (%s): %s\n" in red through consolePrint.
void reportError(const char* what, const char* text);
// Plain write to standard output: no lock, no log.
void plainWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void plainWriteText(const char* text, size_t length);

void logOpen();
void logClose();
bool logIsOpen();
// Name of the file logOpen last created (empty when none); for tests and tools.
const char* logFileName();

// Standard input is a terminal (tested at every call, as the colours need).
bool stdinIsTerminal();

// Console colours: nothing unless standard input is a terminal.
void colorNormal();
void colorRed();
void colorGreen();
void colorBlue();
void colorBold();
void colorBoldRed();
void colorBoldGreen();
void colorBoldBlue();

// ---------------------------------------------------------------------------
// Input lines and the words of a command.

// Input lines hold at most this many characters besides their newline.
constexpr size_t MAX_LINE_CHARS = 2047;

enum class InputStatus { Line, TooLong, End };
// Reads one line of standard input, newline kept. A longer line keeps only
// its first MAX_LINE_CHARS characters (TooLong) and the rest is discarded, so
// that its tail never runs as a line of its own.
InputStatus readInputLine(std::string& line);
// One line of standard input, newline kept, however long (a UCI `position`
// lists every move of the game). False at the end of input.
bool readWholeLine(std::string& line);

// Argument reading over the rest of a line; each call consumes what it read.
// The next whitespace-delimited word (empty when none is left).
std::string_view nextWord(std::string_view& rest);
// The next decimal integer as "%d" would read it: blanks, a sign, digits,
// stopping at the first non-digit. Saturates instead of overflowing.
std::optional<long long> nextInteger(std::string_view& rest);
// The next decimal number of seconds ("12", "0.1", "2.5", ".5") in whole
// milliseconds; a sign as nextInteger takes it. Saturates.
std::optional<long long> nextSecondsAsMs(std::string_view& rest);
// The text after the line's first word, leading blanks skipped, up to the
// end of the line (newline excluded).
std::string_view restOfLine(std::string_view line);
// n limited to [lo, hi].
long long clampTo(long long n, long long lo, long long hi);

// ---------------------------------------------------------------------------
// Threads and locks.

using ThreadHandle = pthread_t;
using ThreadFunction = void (*)(void* argument);

// Starts a joinable thread running function(argument). stackBytes 0 means the
// platform default. Returns false (and leaves *handle alone) when the thread
// could not be created.
bool createThread(ThreadHandle* handle, ThreadFunction function, void* argument, size_t stackBytes = 0);
// Starts a thread and detaches it at once.
bool createDetachedThread(ThreadFunction function, void* argument, size_t stackBytes = 0);
void joinThread(ThreadHandle handle);
// Joins the thread if it has ended already, without waiting: true when it
// was joined.
bool tryJoinThread(ThreadHandle handle);
// Ends the calling thread at once, from any depth of its call stack. Only valid
// inside a thread started by createThread/createDetachedThread: it unwinds to
// the thread's top by a dedicated exception, so C++ destructors run.
[[noreturn]] void exitThread(int code);

struct Lock;
void createLock(Lock** variable);
void lock(Lock* l);
void unlock(Lock* l);
void destroyLock(Lock* l);

// Scoped holder for a Lock.
class LockGuard {
public:
    explicit LockGuard(Lock* l) : l_(l) { lock(l_); }
    ~LockGuard() { unlock(l_); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock* l_;
};

// The process-wide locks created at start-up (engineLock lives in the engine
// core, searchLock in the search).
struct ProcessLocks {
    Lock* outputLock = nullptr;     // each console write whole
    Lock* logLock = nullptr;        // each log write whole
    Lock* rootEntryLock = nullptr;  // the table's root entry
};
extern ProcessLocks locks;
