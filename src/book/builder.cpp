// SPDX-License-Identifier: GPL-3.0-or-later
// makebook: reads PGN collections, counts every position of the first plies
// of each game, and writes the positions that pass the games and razor
// filters as a sorted book file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "book/book_internal.h"

namespace {

// Games read so far in the current file, on standard error when it is a
// terminal. Standard output carries only the builder's report.
class Progress {
public:
    explicit Progress(const char* name) : name_(name), shown_(isatty(STDERR_FILENO) == 1) {}
    void update(int games) {
        if (!shown_ || games < next_) return;
        next_ = games + kEvery;
        std::fprintf(stderr, "\r%s: %d games", name_, games);
        onScreen_ = true;
        ever_ = true;
    }
    // Clears the progress line before a line on standard output; the next
    // update shows it again.
    void clear() {
        if (onScreen_) std::fputs("\r\x1b[K", stderr);
        onScreen_ = false;
    }
    void finish(int games) {
        if (ever_) std::fprintf(stderr, "\r\x1b[K%s: %d games\n", name_, games);
    }

private:
    static constexpr int kEvery = 500;
    const char* name_;
    bool shown_;
    bool onScreen_ = false;
    bool ever_ = false;
    int next_ = kEvery;
};

// Reads one collection into the table; the number of games it held, or -1
// when it could not be opened.
int readPgnFile(const char* name, int plys, BookTable* table) {
    consolePrint("\nReading %s\n", name);
    std::fflush(stdout);
    FILE* file = std::fopen(name, "r");
    if (!file) {
        consolePrint("Error: could not open %s\n", name);
        return -1;
    }
    constexpr size_t kBufferBytes = size_t(1) << 16;
    std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    std::setvbuf(file, buffer.get(), _IOFBF, kBufferBytes);
    Progress progress(name);
    PgnReader reader;
    pgnReaderStart(&reader, file, plys);
    reader.beforeMessage = [&progress] { progress.clear(); };
    BookRecord record;
    while (getPGNBookPosition(&reader, &record)) {
        table->add(record);
        progress.update(reader.gamesInFile);
    }
    progress.finish(reader.gamesInFile);
    std::fclose(file);
    return reader.gamesInFile;
}

// Temporary files of this book left by builds that were killed, whose
// process is gone: NAME.<pid>.<n>.tmp beside the book. A live process's
// file, ours included, stays, and so does anything that is not a plain file.
void removeStaleTemporaries(const std::string& stem) {
    const size_t slash = stem.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
    const std::string prefix = stem.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(".tmp"))
            continue;
        // <pid>.<n> between the prefix and the suffix, digits only.
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const size_t dot = middle.find('.');
        if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size() ||
            middle.find_first_not_of("0123456789", 0) != dot ||
            middle.find_first_not_of("0123456789", dot + 1) != std::string::npos || dot > 9)
            continue;
        const pid_t pid = pid_t(std::stol(middle.substr(0, dot)));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        const std::string path = dir + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
}

// A book file under construction. The records go to a temporary file in the
// target's directory, which replaces the target only once it is complete and
// closed: an interrupted or failed build leaves the old book as it was.
class BookWriter {
public:
    enum class Outcome { Done, WriteFailed, RenameFailed };
    // False when no file could be created for the book; then
    // notReplacedReason() tells why an existing book was left alone.
    bool open(const char* name);
    bool write(const BookRecord& record);
    // Flushes, closes and renames.
    Outcome finish();
    ~BookWriter();
    const std::string& notReplacedReason() const { return notReplaced_; }

private:
    bool flush();
    std::string target_;
    std::string temporary_;
    std::string notReplaced_;
    int fd_ = -1;
    bool failed_ = false;
    size_t used_ = 0;
    unsigned char buffer_[kBookRecordBytes * 2048];
};

bool BookWriter::open(const char* name) {
    // No file can ever take an empty name.
    if (name[0] == '\0') return false;
    target_ = name;
    // Keep a symbolic link to the book: write next to the file it names.
    if (char* real = ::realpath(name, nullptr)) {
        target_ = real;
        std::free(real);
    }
    struct stat st;
    mode_t mode = 0666;
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe cannot be replaced by a rename: write into it.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            return fd_ >= 0;
        }
        mode = st.st_mode & 0777;
    }
    // Same folder, so that the rename cannot cross file systems; the name
    // cut short so that a long book name still leaves room for the suffix.
    const size_t slash = target_.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string stem = target_.substr(0, base) + target_.substr(base, 200);
    removeStaleTemporaries(stem);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = stem + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // A book that could be written in place is still not touched: a
        // failed build must never leave it half written.
        const int why = errno;
        if (access(target_.c_str(), W_OK) == 0)
            notReplaced_ = "no temporary file can be made in its folder (" + std::string(std::strerror(why)) + ")";
        temporary_.clear();
        return false;
    }
    // The old book's permissions, not the creation mask's.
    if (mode != 0666) ::fchmod(fd_, mode);
    return true;
}

bool BookWriter::flush() {
    size_t done = 0;
    while (done < used_ && !failed_) {
        ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed_ = true;
        else
            done += size_t(n);
    }
    used_ = 0;
    return !failed_;
}

bool BookWriter::write(const BookRecord& record) {
    encodeBookRecord(record, buffer_ + used_);
    used_ += kBookRecordBytes;
    return used_ < sizeof buffer_ || flush();
}

BookWriter::Outcome BookWriter::finish() {
    bool ok = flush();
    // On disk before it takes the book's name, so that a crash right after
    // the rename cannot leave an empty or partial book either.
    if (ok && !temporary_.empty() && ::fsync(fd_) != 0) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (!ok) return Outcome::WriteFailed;
    // The name itself is refused (too long, say): the book cannot be opened
    // under it, however well the records were written.
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) return Outcome::RenameFailed;
    temporary_.clear();
    return Outcome::Done;
}

BookWriter::~BookWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

// A count of the command line: a decimal number (what follows it is
// ignored), never negative and in range; -7 must not turn into a huge
// unsigned minimum.
template <typename Int>
bool parseCount(const char* text, Int* out) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < 0 || value > std::numeric_limits<Int>::max()) return false;
    *out = Int(value);
    return true;
}

// A per-cent score from 0 to 100; not-a-number and the infinities are none.
bool parseRazor(const char* text, float* out) {
    float value = 0;
    if (std::sscanf(text, "%f", &value) != 1 || !(value >= 0.0f && value <= 100.0f)) return false;
    *out = value;
    return true;
}

// The exit status of the makebook command line.
constexpr int kBuilt = 0;
constexpr int kFailed = 1;

int buildBook(const char* name, int plys, long long minGames, float razor, int fileCount, char** files) {
    BookTable table;
    int games = 0;
    for (int i = 0; i < fileCount; ++i) games += std::max(readPgnFile(files[i], plys, &table), 0);
    // Nothing to build from (no file opened, or no game in them): an empty
    // book must not take the place of an old one.
    if (games == 0) {
        consolePrint("Error: no games read, %s not written\n", name);
        return kFailed;
    }

    consolePrint("\nWriting to %s\n", name);
    std::fflush(stdout);
    BookWriter writer;
    if (!writer.open(name)) {
        if (!writer.notReplacedReason().empty())
            consolePrint("Error: %s not replaced: %s\n", name, writer.notReplacedReason().c_str());
        else
            consolePrint("Error: could not open %s for writing\n", name);
        return kFailed;
    }
    uint64_t read = 0, discarded = 0;
    const bool ok = table.drain([&](const BookRecord& record) {
        ++read;
        if (keepBookRecord(record, minGames, razor)) return writer.write(record);
        ++discarded;
        return true;
    });
    // Filters that keep nothing would leave an empty book in place of the
    // old one: the temporary file goes instead.
    if (ok && read == discarded) {
        consolePrint("Error: no position passed the filters, %s not written\n", name);
        return kFailed;
    }
    const BookWriter::Outcome outcome = ok ? writer.finish() : BookWriter::Outcome::WriteFailed;
    if (outcome == BookWriter::Outcome::RenameFailed) {
        consolePrint("Error: could not open %s for writing\n", name);
        return kFailed;
    }
    if (outcome == BookWriter::Outcome::WriteFailed) {
        consolePrint("Error: could not write %s\n", name);
        return kFailed;
    }
    consolePrint("Finished writing\n");
    consolePrint("\nBook Statistics\n");
    consolePrint("Number of Positions Read      = %llu\n", static_cast<unsigned long long>(read));
    consolePrint("Number of Positions Discarded = %llu\n", static_cast<unsigned long long>(discarded));
    consolePrint("Number of Positions in Book   = %llu\n", static_cast<unsigned long long>(read - discarded));
    return kBuilt;
}

}  // namespace

int makeBook(int argc, char** argv) {
    if (argc < 7) {
        consolePrint("Not enough parameters\n");
        return kFailed;
    }
    int plys = 0;
    long long games = 0;
    if (!parseCount(argv[3], &plys) || !parseCount(argv[4], &games)) {
        consolePrint("Bad ply parameter\n");
        return kFailed;
    }
    float razor = 0;
    if (!parseRazor(argv[5], &razor)) {
        consolePrint("Bad razor parameter\n");
        return kFailed;
    }
    // A book beyond the file size limit is a failed write (EFBIG) that
    // removes the temporary file, not a kill that leaves it behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return buildBook(argv[2], plys, games, razor, argc - 6, argv + 6);
    } catch (const std::bad_alloc&) {
        // The old book stays as it was.
        consolePrint("Error: not enough memory to build %s\n", argv[2]);
        return kFailed;
    }
}
