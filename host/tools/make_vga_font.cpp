// Builds the PC's character generator from a Linux console font: reads an
// 8x16 PSF font (version 1 or 2, gzip-compressed or not) and writes a C++
// source with the glyph of every code-page-437 character. A font with a
// Unicode table is looked up through it, character by character, so that
// its own glyph order does not matter; a font without one must be in
// code-page-437 order already.
//
// Usage: make_vga_font FONT OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/render_cp437.h"

namespace {

constexpr int WIDTH = 8;
constexpr int HEIGHT = 16;

struct Font {
    std::vector<uint8_t> glyphs;            // HEIGHT bytes each
    int count = 0;
    std::map<char32_t, int> glyphOf;  // from the Unicode table; empty without one
};

bool readAll(const char* path, std::vector<uint8_t>& data) {
    gzFile in = gzopen(path, "rb");
    if (in == nullptr) return false;
    uint8_t buffer[8192];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    const bool ok = n == 0;
    gzclose(in);
    return ok;
}

uint32_t little32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Version 1: 2-byte magic, mode, height; 256 or 512 glyphs one byte a row;
// the table gives each glyph's characters as 16-bit values ending in FFFFh,
// with FFFEh starting sequences, which are skipped.
bool readPsf1(const std::vector<uint8_t>& d, Font& font, std::string& error) {
    const uint8_t mode = d[2];
    if (d[3] != HEIGHT) {
        error = "the font is not 16 dots high";
        return false;
    }
    font.count = (mode & 0x01) ? 512 : 256;
    const size_t tableAt = 4 + static_cast<size_t>(font.count) * HEIGHT;
    if (d.size() < tableAt) {
        error = "the font file is cut short";
        return false;
    }
    font.glyphs.assign(d.begin() + 4, d.begin() + static_cast<long>(tableAt));
    if (!(mode & 0x06)) return true;
    int glyph = 0;
    bool inSequence = false;
    for (size_t at = tableAt; at + 1 < d.size() && glyph < font.count; at += 2) {
        const char32_t value = d[at] | d[at + 1] << 8;
        if (value == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (value == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            font.glyphOf.emplace(value, glyph);
        }
    }
    return true;
}

// One UTF-8 character from the table; false on a malformed one.
bool nextUtf8(const std::vector<uint8_t>& d, size_t& at, char32_t& value) {
    const uint8_t first = d[at++];
    int more = first < 0x80 ? 0 : (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return false;
    value = more == 0 ? first : first & (0x3F >> more);
    for (; more > 0; --more) {
        if (at >= d.size() || (d[at] & 0xC0) != 0x80) return false;
        value = value << 6 | (d[at++] & 0x3F);
    }
    return true;
}

// Version 2: a header of 32-bit fields, glyphs of any size, and a table in
// UTF-8 with FFh ending a glyph's characters and FEh starting sequences.
bool readPsf2(const std::vector<uint8_t>& d, Font& font, std::string& error) {
    if (d.size() < 32) {
        error = "the font file is cut short";
        return false;
    }
    const uint32_t headerSize = little32(d, 8), flags = little32(d, 12), count = little32(d, 16),
                   glyphBytes = little32(d, 20), height = little32(d, 24), width = little32(d, 28);
    if (width != WIDTH || height != HEIGHT || glyphBytes != HEIGHT) {
        error = "the font is not 8 x 16 dots";
        return false;
    }
    if (count > 65536 || headerSize > d.size() || d.size() - headerSize < static_cast<size_t>(count) * HEIGHT) {
        error = "the font file is cut short";
        return false;
    }
    font.count = static_cast<int>(count);
    const size_t tableAt = headerSize + static_cast<size_t>(count) * HEIGHT;
    font.glyphs.assign(d.begin() + headerSize, d.begin() + static_cast<long>(tableAt));
    if (!(flags & 0x01)) return true;
    int glyph = 0;
    bool inSequence = false;
    for (size_t at = tableAt; at < d.size() && glyph < font.count;) {
        if (d[at] == 0xFF) {
            ++glyph;
            inSequence = false;
            ++at;
        } else if (d[at] == 0xFE) {
            inSequence = true;
            ++at;
        } else {
            char32_t value;
            if (!nextUtf8(d, at, value)) {
                error = "the font's Unicode table is damaged";
                return false;
            }
            if (!inSequence) font.glyphOf.emplace(value, glyph);
        }
    }
    return true;
}

bool readFont(const char* path, Font& font, std::string& error) {
    std::vector<uint8_t> d;
    if (!readAll(path, d)) {
        error = "cannot read the font";
        return false;
    }
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return readPsf1(d, font, error);
    if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) return readPsf2(d, font, error);
    error = "not a PSF console font";
    return false;
}

// The glyph index of each code-page-437 character.
bool mapCodePage(const Font& font, int (&index)[256], std::string& error) {
    if (font.count < 256) {
        error = "the font has fewer than 256 glyphs";
        return false;
    }
    for (int code = 0; code < 256; ++code) {
        if (font.glyphOf.empty()) {
            index[code] = code;
            continue;
        }
        const auto found = font.glyphOf.find(host::cp437ToUnicode(static_cast<uint8_t>(code)));
        if (found == font.glyphOf.end()) {
            char text[80];
            std::snprintf(text, sizeof text, "the font has no glyph for character %02Xh (U+%04X)", code,
                          static_cast<unsigned>(host::cp437ToUnicode(static_cast<uint8_t>(code))));
            error = text;
            return false;
        }
        index[code] = found->second;
    }
    return true;
}

std::string source(const char* fontPath, const Font& font, const int (&index)[256]) {
    std::string out = "// Made when the program was built, from the console font\n// ";
    out += fontPath;
    out += ": the glyph of every code-page-437 character.\n#include \"pc/vga.h\"\n\n"
           "namespace pc::vga::detail {\n\nconst uint8_t FONT[256][GLYPH_HEIGHT] = {\n";
    char text[16];
    for (int code = 0; code < 256; ++code) {
        out += "    {";
        for (int row = 0; row < HEIGHT; ++row) {
            std::snprintf(text, sizeof text, "0x%02X%s", font.glyphs[static_cast<size_t>(index[code]) * HEIGHT + row],
                          row + 1 < HEIGHT ? ", " : "");
            out += text;
        }
        std::snprintf(text, sizeof text, "},  // %02Xh\n", code);
        out += text;
    }
    out += "};\n\n}  // namespace pc::vga::detail\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_vga_font FONT OUTPUT.cpp\n");
        return 2;
    }
    Font font;
    std::string error;
    int index[256];
    if (!readFont(argv[1], font, error) || !mapCodePage(font, index, error)) {
        std::fprintf(stderr, "make_vga_font: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string text = source(argv[1], font, index);
    std::FILE* out = std::fopen(argv[2], "wb");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != nullptr) written = std::fclose(out) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "make_vga_font: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
