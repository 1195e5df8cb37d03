// Reading the text display as a test sees it: characters and attributes of
// cells, rows as text, and the hardware cursor. Columns and rows are 1-based.
#pragma once
#include <cstdint>
#include <string>

namespace testsupport {

uint8_t charAt(int column, int row);
uint8_t attrAt(int column, int row);
// The characters of row `row`, columns from..to.
std::string rowText(int row, int from = 1, int to = 80);
// The whole row without its trailing blanks.
std::string trimmedRow(int row);
// The hardware cursor as "column,row".
std::string hardwareCursor();

}  // namespace testsupport
