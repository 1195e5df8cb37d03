// Pictures of the display's cells, to keep and to show to others: ANSI text
// (code page 437 with colour sequences and line ends, as an ANSI viewer or
// the terminal itself shows it) and a PNG image of the colour adapter's text
// mode. Cells are (character, attribute) pairs, row after row, as video
// memory holds them.
#pragma once
#include <cstdint>
#include <string>

namespace ui {

// The cells as ANSI text: the rows with CR LF between them, automatic
// wrapping off meanwhile (so that a full row stays one line) and the last
// row's line end left out (so that the picture fits a screen of its own
// height without scrolling). A row that ends in blanks of one colour clears
// the rest of its line in that colour. Characters that a viewer would act on
// rather than show (NUL, BEL, BS, HT, LF, FF, CR, SUB, ESC) are written as
// blanks.
std::string ansiPicture(const uint8_t* cells, int columns, int rows);

// The cells as a PNG image, nine by sixteen dots a cell, in the adapter's
// palette; blinking characters are shown in their visible phase. False
// (and `png` empty) when the image cannot be made.
bool pngPicture(const uint8_t* cells, int columns, int rows, std::string& png);

}  // namespace ui
