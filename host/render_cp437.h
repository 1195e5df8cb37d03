// Code page 437, the PC's character set: the glyph each byte shows on the
// screen as a Unicode character, and back again for typed characters.
#pragma once
#include <cstdint>
#include <string_view>

namespace host {

// The Unicode character the PC shows for `byte` (00h shows blank, 01h-1Fh and
// 7Fh their graphic glyphs).
char32_t cp437ToUnicode(uint8_t byte);
// The same glyph as UTF-8 (1 to 3 bytes).
std::string_view cp437ToUtf8(uint8_t byte);
// The code-page-437 byte 80h-FFh a typed non-ASCII character stands for, or
// -1 when the PC cannot show it.
int unicodeToCp437(char32_t character);
// Appends `character` to `out` as UTF-8.
void appendUtf8(char32_t character, char* out, int& length);

}  // namespace host
