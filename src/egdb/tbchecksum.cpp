// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum every Syzygy table carries in its last 16 bytes, worked out
// again from the rest of the file, so that a damaged table is found before
// the probing library reads it (a damaged table crashes it).
//
// The format's checksum is Google's CityHash (version 1.0, the variants with
// CRC-32C): CityHashCrc256 of each 16 MB piece of the file without its last
// 16 bytes, then CityHashCrc128 of those 32-byte results.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "egdb/egdb.h"

namespace {

using u64 = uint64_t;
using Pair = std::array<u64, 2>;

constexpr u64 kK0 = 0xc3a5c85c97cb3127ULL;
constexpr u64 kK1 = 0xb492b66fbe98f273ULL;
constexpr u64 kK2 = 0x9ae16a3b2f90404fULL;
constexpr u64 kK3 = 0xc949d7c7509e6557ULL;
constexpr u64 kMul = 0x9ddfea08eb382d69ULL;
// Every sum depends on this size: a file body of 40 MB is hashed as two full pieces and a shorter
// third one.
constexpr size_t kPieceBytes = size_t(1) << 24;
constexpr size_t kShortest = 240;  // shorter input is padded with zeros

// memcpy keeps the load valid at any alignment, which the hashes need because they read at offsets
// such as len - 8. The bytes are taken in the machine's own order.
inline u64 load64(const unsigned char* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A shift by 64 is undefined in C++, so a rotation by 0 returns v directly.
inline u64 rotr(u64 v, int n) { return n == 0 ? v : (v >> n) | (v << (64 - n)); }
inline u64 shiftMix(u64 v) { return v ^ (v >> 47); }

inline u64 mix16(u64 low, u64 high) {
    u64 a = (low ^ high) * kMul;
    a ^= a >> 47;
    u64 b = (high ^ a) * kMul;
    b ^= b >> 47;
    return b * kMul;
}

u64 upTo16(const unsigned char* s, size_t len) {
    // The two loads overlap below 16 bytes: for len 9 they cover bytes 0-7 and 1-8, so nothing
    // past the input is read.
    if (len > 8) {
        const u64 a = load64(s), b = load64(s + len - 8);
        return mix16(a, rotr(b + len, int(len))) ^ b;
    }
    if (len >= 4) return mix16(len + (u64(load32(s)) << 3), load32(s + len - 4));
    // One to three bytes: first, middle and last, which coincide for len 1 and are bytes 0, 1 and
    // 1 for len 2.
    if (len > 0) {
        const uint32_t y = uint32_t(s[0]) + (uint32_t(s[len >> 1]) << 8);
        const uint32_t z = uint32_t(len) + (uint32_t(s[len - 1]) << 2);
        return shiftMix(y * kK2 ^ z * kK3) * kK2;
    }
    // Empty input returns before s is touched, so hash128 may pass a null pointer with length 0.
    return kK2;
}

// Two words of state from 32 bytes and two seeds.
Pair weak32(u64 w, u64 x, u64 y, u64 z, u64 a, u64 b) {
    a += w;
    b = rotr(b + a + z, 21);
    // c keeps the sum before x and y go in; the second result word needs that earlier value.
    const u64 c = a;
    a += x + y;
    b += rotr(a, 44);
    return {a + z, b + c};
}

Pair weak32(const unsigned char* s, u64 a, u64 b) {
    return weak32(load64(s), load64(s + 8), load64(s + 16), load64(s + 24), a, b);
}

// The 128-bit hash of fewer than 128 bytes with a seed.
Pair murmurStyle(const unsigned char* s, size_t len, Pair seed) {
    u64 a = seed[0], b = seed[1], c, d;
    if (len <= 16) {
        a = shiftMix(a * kK1) * kK1;
        c = b * kK1 + upTo16(s, len);
        d = shiftMix(a + (len >= 8 ? load64(s) : c));
    } else {
        // The last 16 bytes go in first, then the loop walks from the front. For len 40 it reads
        // bytes 0-15 and 16-31, and bytes 24-39 were taken here, so some count twice.
        c = mix16(load64(s + len - 8) + kK1, a);
        d = mix16(b + len, c + load64(s + len - 16));
        a += d;
        // left is signed because it may step below zero: 24, 8, then -8 ends the loop.
        for (long left = long(len) - 16; left > 0; left -= 16, s += 16) {
            a ^= shiftMix(load64(s) * kK1) * kK1;
            a *= kK1;
            b ^= a;
            c ^= shiftMix(load64(s + 8) * kK1) * kK1;
            c *= kK1;
            d ^= c;
        }
    }
    a = mix16(a, c);
    b = mix16(d, b);
    return {a ^ b, mix16(b, a)};
}

// One 64-byte step of the long hashes' state.
struct LongState {
    u64 x, y, z;
    Pair v, w;
    void step(const unsigned char* s) {
        x = rotr(x + y + v[0] + load64(s + 8), 37) * kK1;
        y = rotr(y + v[1] + load64(s + 48), 42) * kK1;
        x ^= w[1];
        y += v[0] + load64(s + 40);
        z = rotr(z + w[0], 33) * kK1;
        // v needs the old w[0], so it must be set before w is replaced on the next line.
        v = weak32(s, v[1] * kK1, x + w[0]);
        w = weak32(s + 32, z + w[1], y + load64(s + 16));
        std::swap(z, x);
    }
};

Pair hash128Seeded(const unsigned char* s, size_t len, Pair seed) {
    if (len < 128) return murmurStyle(s, len, seed);
    LongState st;
    st.x = seed[0];
    st.y = seed[1];
    // The length enters the state here, and the loads below, up to byte 95, rely on len being at
    // least 128.
    st.z = len * kK1;
    st.v[0] = rotr(st.y ^ kK1, 49) * kK1 + load64(s);
    st.v[1] = rotr(st.v[0], 42) * kK1 + load64(s + 8);
    st.w[0] = rotr(st.y + st.z, 35) * kK1 + st.x;
    st.w[1] = rotr(st.x + load64(s + 88), 53) * kK1;
    do {
        st.step(s);
        st.step(s + 64);
        s += 128;
        len -= 128;
    } while (len >= 128);
    u64 &x = st.x, &y = st.y, &z = st.z;
    Pair &v = st.v, &w = st.w;
    x += rotr(v[0] + z, 49) * kK0;
    z += rotr(w[0], 37) * kK0;
    // The last 0 to 127 bytes, 32 at a time from the end.
    for (size_t done = 0; done < len;) {
        // When len is no multiple of 32, the last step reaches back into bytes already hashed.
        // With 40 left, the steps read s+8 to s+39, then s-24 to s+7; the 128 or more bytes
        // consumed before make that valid.
        done += 32;
        y = rotr(x + y, 42) * kK0 + v[1];
        w[0] += load64(s + len - done + 16);
        x = x * kK0 + w[0];
        z += w[1] + load64(s + len - done);
        w[1] += v[0];
        v = weak32(s + len - done, v[0] + z, v[1]);
    }
    x = mix16(x, v[0]);
    y = mix16(y + z, w[0]);
    return {mix16(x + v[1], w[1]) + y, mix16(x + w[1], y + v[1])};
}

Pair hash128(const unsigned char* s, size_t len) {
    // The first 16 bytes become the seed and only the rest is hashed as data. From 8 to 15 bytes,
    // two overlapping loads put the whole input into the seed and the body is empty.
    if (len >= 16) return hash128Seeded(s + 16, len - 16, {load64(s) ^ kK3, load64(s + 8)});
    if (len >= 8) return hash128Seeded(nullptr, 0, {load64(s) ^ (len * kK0), load64(s + len - 8) ^ kK1});
    return hash128Seeded(s, len, {kK0, kK1});
}

// CRC-32C of eight bytes, as the SSE 4.2 instruction computes it (no
// inversion before or after), eight table look-ups at a time.
constexpr std::array<std::array<uint32_t, 256>, 8> kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[0][i] = c;
    }
    // t[k][i] is the CRC of byte i followed by k zero bytes, which lets crc8 look up eight bytes
    // independently and XOR the results.
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
    return t;
}();

inline u64 crc8(u64 crc, u64 data) {
    // Only the low 32 bits of crc count, and the result also fits in 32 bits. The first data byte
    // uses t[7] because seven more bytes follow it.
    const uint32_t low = uint32_t(crc) ^ uint32_t(data), high = uint32_t(data >> 32);
    const auto& t = kCrcTables;
    return t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^ t[4][low >> 24] ^ t[3][high & 0xff] ^
           t[2][(high >> 8) & 0xff] ^ t[1][(high >> 16) & 0xff] ^ t[0][high >> 24];
}

// CityHashCrc256 of at least 240 bytes.
std::array<u64, 4> crc256Long(const unsigned char* s, size_t len, uint32_t seed) {
    std::array<u64, 4> out{};
    u64 a = load64(s + 56) + kK0, b = load64(s + 96) + kK0;
    u64 c = out[0] = mix16(b, len);
    u64 d = out[1] = load64(s + 120) * kK0 + len;
    u64 e = load64(s + 184) + seed, f = seed, g = 0, h = 0, i = 0, j = 0, t = c + d;
    // Each round consumes 40 bytes and advances s itself. The old a waits in t and enters e one
    // round later, so the order of these assignments is part of the hash.
    auto round = [&](u64 multiplier, int z) {
        const u64 oldA = a;
        a = rotr(b, 41 ^ z) * multiplier + load64(s);
        b = rotr(c, 27 ^ z) * multiplier + load64(s + 8);
        c = rotr(d, 41 ^ z) * multiplier + load64(s + 16);
        d = rotr(e, 33 ^ z) * multiplier + load64(s + 24);
        e = rotr(t, 25 ^ z) * multiplier + load64(s + 32);
        t = oldA;
        f = crc8(f, a);
        g = crc8(g, b);
        h = crc8(h, c);
        i = crc8(i, d);
        j = crc8(j, e);
        s += 40;
    };
    // Six rounds make a block of 240 bytes. The do-while needs at least one block, since
    // decrementing zero would wrap around.
    size_t blocks = len / 240;
    len -= blocks * 240;
    do {
        for (int k = 0; k < 3; ++k) {
            round(1, 1);
            round(kK0, 0);
        }
    } while (--blocks > 0);
    for (; len >= 40; len -= 40) round(kK0, 0);
    if (len > 0) {
        // The final round is moved back to end exactly at the input's end. For len 550, two blocks
        // and one round leave 30 bytes, so it rereads 10 earlier ones.
        s = s + len - 40;
        round(kK0, 0);
    }
    // j and i are still 32-bit CRCs here, so the sum packs both into one word without a carry; h
    // and g are joined likewise.
    j += i << 32;
    a = mix16(a, j);
    h += g << 32;
    b += h;
    c = mix16(c, f) + i;
    d = mix16(d, e + out[0]);
    j += e;
    i += mix16(h, t);
    e = mix16(a, d) + j;
    f = mix16(b, c) + a;
    g = mix16(j, i) + c;
    out[0] = e + f + g + h;
    a = shiftMix((a + g) * kK0) * kK0 + b;
    out[1] += a + out[0];
    a = shiftMix(a * kK0) * kK0 + c;
    out[2] = a + out[1];
    a = shiftMix((a + e) * kK0) * kK0;
    out[3] = a + out[2];
    return out;
}

std::array<u64, 4> crc256(const unsigned char* s, size_t len) {
    if (len >= kShortest) return crc256Long(s, len, 0);
    unsigned char padded[kShortest] = {};
    if (len) std::memcpy(padded, s, len);
    // The seed carries the real length, so ten bytes and the same ten followed by a zero hash
    // differently although their padded buffers match.
    return crc256Long(padded, kShortest, ~uint32_t(len));
}

Pair checksumOf(const unsigned char* data, size_t size) {
    std::vector<unsigned char> pieces;
    for (size_t at = 0; at < size; at += kPieceBytes) {
        const std::array<u64, 4> h = crc256(data + at, std::min(kPieceBytes, size - at));
        const size_t old = pieces.size();
        pieces.resize(old + sizeof h);
        std::memcpy(pieces.data() + old, h.data(), sizeof h);
    }
    // Each piece adds 32 bytes, so up to 28 pieces (896 bytes) take hash128 and 29 (928 bytes)
    // take the other branch. An empty body gives an empty list, which hash128 accepts.
    if (pieces.size() <= 900) return hash128(pieces.data(), pieces.size());
    const std::array<u64, 4> h = crc256(pieces.data(), pieces.size());
    return {h[2], h[3]};
}

}  // namespace

SyzygyChecksum syzygyChecksum(const unsigned char* data, size_t size) {
    const Pair sum = checksumOf(data, size);
    SyzygyChecksum out;
    std::memcpy(out.data(), sum.data(), out.size());
    return out;
}

SyzygyCheck checkSyzygyFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a named pipe. The fstat below then examines the
    // very file that was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SyzygyCheck::Unreadable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // tablesIn leaves out only Damaged tables, so a file reported as Unreadable still counts
        // among the intact ones.
        return SyzygyCheck::Unreadable;
    }
    // A size of 80 passes the test below (64 + 16) and 64 does not. The test also keeps size - 16
    // from wrapping and the mapping from being empty.
    const size_t size = size_t(st.st_size);
    // Every table is a multiple of 64 bytes and its checksum.
    if (size < 16 || size % 64 != 16) {
        ::close(fd);
        return SyzygyCheck::Damaged;
    }
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // The mapping outlives the closed descriptor. A failure to map says nothing about the
    // contents, hence Unreadable.
    if (map == MAP_FAILED) return SyzygyCheck::Unreadable;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const SyzygyChecksum sum = syzygyChecksum(bytes, size - 16);
    // The comparison reads the mapped bytes, so its result is kept before they are unmapped.
    const bool same = std::memcmp(sum.data(), bytes + size - 16, sum.size()) == 0;
    ::munmap(map, size);
    return same ? SyzygyCheck::Intact : SyzygyCheck::Damaged;
}
