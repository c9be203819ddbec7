// SPDX-License-Identifier: GPL-3.0-or-later
// The book file: 32-byte little-endian records sorted by key, read one record
// at a time. The file is opened for a single probe and never cached.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "book/book_internal.h"

namespace {

void putLittleEndian(U64 value, unsigned char* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

U64 getLittleEndian(const unsigned char* in) {
    U64 value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

}  // namespace

void encodeBookRecord(const BookRecord& record, unsigned char* out) {
    putLittleEndian(record.key, out);
    putLittleEndian(record.games, out + 8);
    putLittleEndian(record.wins, out + 16);
    putLittleEndian(record.draws, out + 24);
}

BookRecord decodeBookRecord(const unsigned char* in) {
    return {getLittleEndian(in), getLittleEndian(in + 8), getLittleEndian(in + 16), getLittleEndian(in + 24)};
}

BookReader::BookReader(const char* path) {
    // Non-blocking, as opening a FIFO for reading would otherwise wait for a
    // writer, for ever; reads of a regular file never block anyway.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    // A directory, a FIFO or a device is no book: reading one would fail or
    // block, so it counts as a file that is not there.
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    off_t size = ::lseek(fd_, 0, SEEK_END);
    // A trailing partial record is ignored; a failed seek leaves no records.
    size_ = size > 0 ? uint64_t(size) : 0;
    count_ = size_ / kBookRecordBytes;
}

BookReader::~BookReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool BookReader::readBytes(uint64_t offset, unsigned char* out, size_t n) const {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd_, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // The file may have shrunk or been replaced since its size was taken:
        // a short read is a miss, never a record of stale bytes.
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

bool BookReader::read(uint64_t index, BookRecord* out) const {
    if (fd_ < 0 || index >= count_) return false;
    unsigned char bytes[kBookRecordBytes];
    if (!readBytes(index * kBookRecordBytes, bytes, sizeof bytes)) return false;
    *out = decodeBookRecord(bytes);
    return true;
}

bool BookReader::find(U64 key, BookRecord* out) const {
    if (count_ == 0) return false;
    // Signed bounds so that hi may step below lo = 0. The first probe is hi / 2,
    // which (lo + hi) / 2 gives while lo is 0.
    int64_t lo = 0, hi = int64_t(count_ - 1);
    while (lo <= hi) {
        const int64_t probe = lo + (hi - lo) / 2;
        BookRecord record;
        if (!read(uint64_t(probe), &record)) return false;
        if (record.key < key)
            lo = probe + 1;
        else if (record.key > key)
            hi = probe - 1;
        else {
            *out = record;
            return true;
        }
    }
    return false;
}
