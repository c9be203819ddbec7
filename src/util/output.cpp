// SPDX-License-Identifier: GPL-3.0-or-later
// Output channels: the console (standard output echoed into the log), the
// HTML log, plain writes and the ANSI console colours.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "util/util.h"

namespace {

// The open log, or null when there is none. Writers, logOpen and logClose test and change it under
// logLock; consolePrint and logMessage both reach it through logWrite.
FILE* logFile = nullptr;
std::string currentLogName;

// QUELM_VERSION is joined in by literal concatenation, so it has to be a string literal. logClose
// writes the closing body and html tags.
const char* const kLogHeader =
    "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"><title>Quelm " QUELM_VERSION
    " Logfile</title></head><body><font face=\"courier\">";

// Replaces '&' as well as the angle brackets; otherwise a literal "&lt;" in the text would show as
// "<" in the browser.
void appendEscaped(std::string& out, const char* text, size_t n) {
    // Text that arguments insert comes from outside (GUI lines, names): keep
    // it from becoming markup in a file the user opens in a browser.
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

// Formats like vprintf, but the format's own newlines and blanks become
// "<br>" and "&nbsp;" while the text of each conversion is only escaped.
std::string formatForLog(const char* format, va_list args) {
    // For the format "a b: %s\n" and the argument "x < y" the result is "a&nbsp;b:&nbsp;x &lt;
    // y<br>".
    std::string out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            if (*p == '\n')
                out += "<br>";
            else if (*p == ' ')
                out += "&nbsp;";
            else
                out += *p;
            ++p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // Collect one conversion: flags, width, precision, length, type.
        const char* start = p++;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        // A '*' width or precision is an int argument that precedes the value. Both have to be
        // taken here, in format order, or the value would be read from the wrong argument.
        int starArgs[2];
        int stars = 0;
        if (*p == '*') {
            starArgs[stars++] = va_arg(args, int);
            ++p;
        }
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                starArgs[stars++] = va_arg(args, int);
                ++p;
            }
            while (*p >= '0' && *p <= '9') ++p;
        }
        // "%ld" gives longs 1, "%lld" gives 2 and "%zu" sets sizeT. An 'h' changes nothing, since
        // short arguments are promoted to int.
        int longs = 0;
        bool sizeT = false;
        while (*p && std::strchr("hlLqjzt", *p)) {
            if (*p == 'l') ++longs;
            if (*p == 'z' || *p == 'j' || *p == 't') sizeT = true;
            if (*p == 'L' || *p == 'q') longs = 2;
            ++p;
        }
        char type = *p;
        // The format ended inside a conversion: the unfinished piece is dropped and what was built
        // so far is returned.
        if (!type) break;
        ++p;
        // The whole conversion, such as "%-5d", is handed back to snprintf, which applies the
        // flags, width and precision itself.
        std::string spec(start, p);
        char buf[512];
        int n = 0;
        // Passes the collected star arguments again in front of the value, because spec still
        // contains its '*' characters.
        auto fmt1 = [&](auto value) {
            if (stars == 2)
                n = std::snprintf(buf, sizeof buf, spec.c_str(), starArgs[0], starArgs[1], value);
            else if (stars == 1)
                n = std::snprintf(buf, sizeof buf, spec.c_str(), starArgs[0], value);
            else
                n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
        };
        switch (type) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o':
            case 'c':
                // The type given to va_arg decides how much is consumed, so it must match the
                // length modifier, or later arguments are misread.
                if (sizeT || longs == 1)
                    fmt1(va_arg(args, long));
                else if (longs >= 2)
                    fmt1(va_arg(args, long long));
                else
                    fmt1(va_arg(args, int));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': fmt1(va_arg(args, double)); break;
            case 'p': fmt1(va_arg(args, void*)); break;
            case 's': {
                const char* s = va_arg(args, const char*);
                // Replaced before strlen, which must not be given a null pointer.
                if (!s) s = "(null)";
                // Strings may be long: format them without the fixed buffer.
                if (stars == 0 && spec == "%s") {
                    appendEscaped(out, s, std::strlen(s));
                    continue;
                }
                // Room for the string plus 512 characters of padding; snprintf cuts off a longer
                // result.
                std::string big(std::strlen(s) + 512, '\0');
                if (stars == 2)
                    n = std::snprintf(big.data(), big.size(), spec.c_str(), starArgs[0], starArgs[1], s);
                else if (stars == 1)
                    n = std::snprintf(big.data(), big.size(), spec.c_str(), starArgs[0], s);
                else
                    n = std::snprintf(big.data(), big.size(), spec.c_str(), s);
                // snprintf returns the length it wanted, not what it stored, so the count is
                // capped at the buffer less its terminator.
                if (n > 0) appendEscaped(out, big.data(), std::min<size_t>(n, big.size() - 1));
                // Goes on with the format loop: the text is already appended, and buf holds
                // nothing for this conversion.
                continue;
            }
            default:
                // Unknown conversion: keep it as text.
                out += spec;
                continue;
        }
        // Same cap as for strings: a number formatted to 600 characters yields n = 600, but only
        // 511 are in buf.
        if (n > 0) appendEscaped(out, buf, std::min<size_t>(n, sizeof buf - 1));
    }
    return out;
}

// Writes one message into the open log; the caller holds logLock.
void logWrite(int level, const char* format, va_list args) {
    if (!logFile) return;
    static const char* const tags[4] = {"", "<font color=\"red\">", "<font color=\"green\">", "<font color=\"blue\">"};
    std::string text = formatForLog(format, args);
    // Level 0 and levels outside 1 to 3 are written without a font tag; the test also keeps the
    // index inside tags.
    bool tagged = level >= 1 && level <= 3;
    if (tagged) std::fputs(tags[level], logFile);
    std::fwrite(text.data(), 1, text.size(), logFile);
    if (tagged) std::fputs("</font>", logFile);
}

// Unlike LockGuard this accepts a null lock, as the pointers in ProcessLocks are null until they
// are created. Output before that point goes ahead without locking.
struct LockHolder {
    Lock* l;
    explicit LockHolder(Lock* x) : l(x) {
        if (l) lock(l);
    }
    ~LockHolder() {
        if (l) unlock(l);
    }
};

// Resets before setting the new code, so attributes don't add up: red after bold is plain red. The
// codes go straight to standard output and never into the log.
void writeColour(const char* code) {
    if (!stdinIsTerminal()) return;
    std::fputs("\x1b[0m", stdout);
    std::fputs(code, stdout);
}

}  // namespace

// Holds outputLock across both writes, so console and log receive messages in the same order.
// logLock is taken inside outputLock; code that needs both must keep that order or risk a
// deadlock.
void consolePrint(const char* format, ...) {
    LockHolder out(locks.outputLock);
    va_list args;
    va_start(args, format);
    va_list copy;
    // vprintf uses up args, so the log needs its own copy of the argument list.
    va_copy(copy, args);
    std::vprintf(format, args);
    {
        LockHolder log(locks.logLock);
        logWrite(0, format, copy);
    }
    va_end(copy);
    va_end(args);
}

void logMessage(int level, const char* format, ...) {
    LockHolder log(locks.logLock);
    if (!logFile) return;
    va_list args;
    va_start(args, format);
    logWrite(level, format, args);
    va_end(args);
}

// The text is passed as an argument, never as the format, so a '%' in a user's line is printed as
// it stands.
void reportError(const char* what, const char* text) {
    colorRed();
    consolePrint("Error (%s): %s\n", what, text);
    colorNormal();
}

void plainWrite(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// Writes exactly length bytes: '%' has no special meaning and a NUL does not end the text.
void plainWriteText(const char* text, size_t length) { std::fwrite(text, 1, length, stdout); }

void logOpen() {
    LockHolder log(locks.logLock);
    // With a log already open, the same file continues under a second header and keeps its name.
    if (logFile) {
        std::fputs(kLogHeader, logFile);
        return;
    }
    time_t now = std::time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    char base[64];
    // MMDDYY_HHMMSS, as the help text promises: month first, counted from 1.
    std::snprintf(base, sizeof base, "%02d%02d%02d_%02d%02d%02d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year % 100,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    // Two engines started in the same second must not empty each other's log:
    // create the file exclusively and number the clashes.
    std::string name;
    int fd = -1;
    // Names run base_log.html, base_1_log.html, base_2_log.html and so on. Only a name clash is
    // worth another try; any other error ends the loop, and the engine carries on without a log.
    for (int counter = 0; counter < 1000; ++counter) {
        name = counter == 0 ? std::string(base) + "_log.html"
                            : std::string(base) + "_" + std::to_string(counter) + "_log.html";
        // O_EXCL makes the existence test and the creation one step, so two processes can't both
        // get the same name.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return;
    FILE* f = ::fdopen(fd, "w");
    // The descriptor belongs to the stream only once fdopen succeeds; until then it has to be
    // closed by hand.
    if (!f) {
        ::close(fd);
        return;
    }
    // Unbuffered, so messages reach the file even if the process dies without closing it. setvbuf
    // must come before the first write to the stream.
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::fputs(kLogHeader, f);
    logFile = f;
    currentLogName = name;
}

void logClose() {
    LockHolder log(locks.logLock);
    if (!logFile) return;
    std::fputs("</body>\n</html>\n", logFile);
    std::fclose(logFile);
    // Cleared so that later messages are skipped instead of going to a closed stream.
    // currentLogName stays, so logFileName still names the closed log.
    logFile = nullptr;
}

bool logIsOpen() {
    LockHolder log(locks.logLock);
    return logFile != nullptr;
}

// The pointer leads into currentLogName, so it may dangle once logOpen stores another name; copy
// the text to keep it.
const char* logFileName() { return currentLogName.c_str(); }

bool stdinIsTerminal() { return ::isatty(0) != 0; }

void colorNormal() { writeColour(""); }
void colorRed() { writeColour("\x1b[31m"); }
void colorGreen() { writeColour("\x1b[32m"); }
void colorBlue() { writeColour("\x1b[34m"); }
void colorBold() { writeColour("\x1b[0;1m"); }
void colorBoldRed() { writeColour("\x1b[31;1m"); }
void colorBoldGreen() { writeColour("\x1b[32;1m"); }
void colorBoldBlue() { writeColour("\x1b[34;1m"); }
