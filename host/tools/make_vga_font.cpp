// Builds the PC's character generator from a Linux console font: reads an
// 8x16 PSF font (version 1, gzip-compressed or not) and writes a C++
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

constexpr int HEIGHT = 16;

struct Font {
    std::vector<uint8_t> glyphs;      // HEIGHT bytes each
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

// A 2-byte magic, the mode and the height; 256 or 512 glyphs eight dots
// wide, one byte a row; the table gives each glyph's characters as 16-bit
// values ending in FFFFh, with FFFEh starting sequences, which are skipped.
bool readPsf(const std::vector<uint8_t>& d, Font& font, std::string& error) {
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

bool readFont(const char* path, Font& font, std::string& error) {
    std::vector<uint8_t> d;
    if (!readAll(path, d)) {
        error = "cannot read the font";
        return false;
    }
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return readPsf(d, font, error);
    error = "not a PSF (version 1) console font";
    return false;
}

// The glyph index of each code-page-437 character.
bool mapCodePage(const Font& font, int (&index)[256], std::string& error) {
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
