// SPDX-License-Identifier: GPL-3.0-or-later
// Draws Quelm's logo, a 100 x 50 PNG: the name in block letters over a row of
// board squares. The PNG is written by hand (stored deflate blocks, so no
// compression library is needed).
//   quelm_logo OUTPUT.png
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Paints the logo into a row-major RGB pixel vector, encodes it as a PNG in memory and writes it
// to the path given as the argument. Drawing goes through one clipped rectangle fill. The encoder
// builds the raw scanlines first, wraps them in a zlib stream, and then frames that stream as a
// PNG chunk with its own checksum.
constexpr int kWidth = 100, kHeight = 50;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kBackground{250, 247, 238};
constexpr Rgb kInk{28, 45, 86};
constexpr Rgb kLight{232, 208, 160};
constexpr Rgb kDark{150, 100, 60};

// 5 x 7 glyphs, one row a string, '#' inked.
struct Glyph {
    char letter;
    std::array<const char*, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..##."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
};

using Image = std::vector<Rgb>;

// Pixels outside the image are skipped, so callers may pass rectangles that overhang an edge.
void fill(Image& img, int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) img[size_t(y * kWidth + x)] = c;
}

Image draw() {
    Image img(kWidth * kHeight, kBackground);
    // The name: five glyphs at three pixels a dot, centred.
    constexpr int scale = 3, gap = 3, glyphWidth = 5 * scale;
    // 5 * 15 + 4 * 3 = 87 pixels, so the text starts at x = (100 - 87) / 2 = 6.
    const int textWidth = 5 * glyphWidth + 4 * gap;
    int x = (kWidth - textWidth) / 2;
    for (const Glyph& g : kGlyphs) {
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g.rows[size_t(row)][col] == '#') fill(img, x + col * scale, 5 + row * scale, scale, scale, kInk);
        x += glyphWidth + gap;
    }
    // A rank of the board below it, framed.
    constexpr int square = 10, rankTop = 33;
    // The ink rectangle is one pixel larger on each side than the squares painted over it, and
    // what stays visible is the frame. The order of the fills matters.
    fill(img, 4, rankTop - 1, kWidth - 8, square + 2, kInk);
    for (int i = 0; i < 9; ++i) fill(img, 5 + i * square, rankTop, square, square, i % 2 ? kDark : kLight);
    fill(img, 5 + 9 * square, rankTop, kWidth - 10 - 9 * square, square, kLight);
    return img;
}

// Bitwise, reflected CRC-32. The inversion on entry and exit lets a previous result be passed as
// crc to continue over more data.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG requires for its integers.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The length field counts the data alone, while the CRC covers the four type bytes and the data.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

std::vector<uint8_t> png(const Image& img) {
    // Scanlines with filter byte 0, wrapped in a zlib stream of stored blocks.
    std::vector<uint8_t> raw;
    for (int y = 0; y < kHeight; ++y) {
        raw.push_back(0);
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = img[size_t(y * kWidth + x)];
            raw.insert(raw.end(), {c.r, c.g, c.b});
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    // The pos == 0 test lets empty input still produce one final block, which a deflate stream
    // needs.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        // A stored block has a 16-bit length, hence the 65535 limit. Here raw holds 50 * (1 + 300)
        // = 15050 bytes, so one block is enough.
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length and its complement, low byte first: 15050 is 0x3ACA, giving CA 3A 35 C5.
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
        if (last) break;
    }
    // Adler-32 of the uncompressed bytes, filter bytes included; it ends the zlib stream high byte
    // first, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, kWidth);
    put32(header, kHeight);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelm_logo OUTPUT.png\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = png(draw());
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so the file is closed even after a short write, and a
    // failure to flush buffered data also gives exit status 1.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
