// Path and string helpers, upper case of code page 437.
#include <gtest/gtest.h>

#include <string>

#include "comms/text_support.h"

namespace comms {
namespace {

struct PathCase {
    const char* path;
    const char* expected;
};

TEST(TextSupport, FileNamePart) {
    // A name longer than FILE_NAME_LENGTH is cut to its first 12 characters, so the extension is
    // lost. A drive letter and directories are stripped. A path ending in a separator, or an empty
    // path, gives an empty name.
    const PathCase cases[] = {
        {"C:\\DIR\\ABCDEFGHIJKLM.TXT", "ABCDEFGHIJKL"},
        {"C:\\DIR\\FILE.TXT", "FILE.TXT"},
        {"A:FILE.TXT", "FILE.TXT"},
        {"FILE.TXT", "FILE.TXT"},
        {"C:\\DIR\\", ""},
        {"", ""},
    };
    for (const PathCase& c : cases) {
        char out[FILE_NAME_LENGTH + 1];
        EXPECT_STREQ(fileNamePart(c.path, out), c.expected) << c.path;
    }
}

TEST(TextSupport, DirectoryPart) {
    // The separator before the file name is dropped, except when it is the only one after a drive
    // or at the start; there it stays, so the root remains a root. With no directory the result is
    // empty.
    const PathCase cases[] = {
        {"C:\\FILE.TXT", "C:\\"},           // the root of a drive
        {"C:\\DIR\\SUB\\FILE.TXT", "C:\\DIR\\SUB"},
        {"DIR\\FILE.TXT", "DIR"},
        {"FILE.TXT", ""},
        {"C:FILE.TXT", "C:"},
        {"\\FILE.TXT", "\\"},                // separator at the start
    };
    for (const PathCase& c : cases) {
        char out[64];
        EXPECT_STREQ(directoryPart(c.path, out), c.expected) << c.path;
    }
}

TEST(TextSupport, DirWithSeparator) {
    const PathCase cases[] = {
        {"C:\\DIR", "C:\\DIR\\"}, {"C:\\DIR\\", "C:\\DIR\\"}, {"C:", "C:"}, {"", ""}, {"DOWN", "DOWN\\"},
    };
    for (const PathCase& c : cases) {
        char out[64];
        EXPECT_STREQ(dirWithSeparator(c.path, out), c.expected) << c.path;
    }
}

TEST(TextSupport, CharIndex) {
    // Positions count from 0 and return the first match. An empty text, like a missing character,
    // gives NOT_FOUND_INDEX.
    EXPECT_EQ(charIndex('C', "ABCABC"), 2);
    EXPECT_EQ(charIndex('A', "ABC"), 0);
    EXPECT_EQ(charIndex('Z', "ABC"), NOT_FOUND_INDEX);
    EXPECT_EQ(charIndex('A', ""), NOT_FOUND_INDEX);
}

TEST(TextSupport, SubString) {
    struct Case {
        const char* source;
        uint16_t start, count;
        const char* expected;
    };
    // The start counts from 0. The count is cut at the end of the source, and a start at or past
    // the length gives an empty result.
    const Case cases[] = {
        {"HELLO", 1, 3, "ELL"}, {"HELLO", 3, 10, "LO"}, {"HELLO", 5, 1, ""},
        {"HELLO", 9, 1, ""},    {"HELLO", 0, 0, ""},    {"HELLO", 0, 5, "HELLO"},
    };
    for (const Case& c : cases) {
        char out[16];
        EXPECT_STREQ(subString(c.source, c.start, c.count, out), c.expected);
    }
}

// The text stays within MAX_TEXT characters (255) and the insert is placed at the position
// counting from 0. Past the limit the tail is cut: 8 + 250 = 258, so 3 'x' are lost. A
// 300-character insert pushes "tail" out entirely.
TEST(TextSupport, InsertStringKeepsAtMost255Characters) {
    char text[MAX_TEXT + 1] = "WORLD";
    EXPECT_STREQ(insertString("HELLO ", text, 0), "HELLO WORLD");
    EXPECT_STREQ(insertString("", text, 0), "HELLO WORLD");
    EXPECT_STREQ(insertString("NEW ", text, 6), "HELLO NEW WORLD");

    std::string full(250, 'x');
    char near[MAX_TEXT + 1];
    std::snprintf(near, sizeof near, "%s", full.c_str());
    insertString("ABCDEFGH", near, 0);
    EXPECT_EQ(std::string(near), "ABCDEFGH" + std::string(247, 'x'));

    std::string longInsert(300, 'y');
    char small[MAX_TEXT + 1] = "tail";
    insertString(longInsert.c_str(), small, 0);
    EXPECT_EQ(std::string(small), std::string(255, 'y'));
}

TEST(TextSupport, DeleteChars) {
    struct Case {
        const char* text;
        uint16_t position, count;
        const char* expected;
    };
    // Positions count from 0. A run that reaches exactly the end is removed, but one reaching past
    // it (4 + 3 > 6) leaves the text unchanged.
    const Case cases[] = {
        {"ABCDEF", 1, 2, "ADEF"}, {"ABCDEF", 4, 2, "ABCD"}, {"ABCDEF", 4, 3, "ABCDEF"},
        {"ABCDEF", 0, 0, "ABCDEF"}, {"ABCDEF", 0, 6, ""},
    };
    for (const Case& c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_STREQ(deleteChars(text, c.position, c.count), c.expected);
    }
}

TEST(TextSupport, UpperCaseWithCodePage437Letters) {
    // Bytes above 0x7F follow code page 437. A small letter with its own capital maps to it (0x81
    // to 0x9A, 0xA4 to 0xA5). A letter without one maps to the plain ASCII capital (0x82 to 'E',
    // 0xA0 to 'A'). Other bytes are kept as they are.
    const std::pair<uint8_t, uint8_t> cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x7F, 0x7F},
        {0x81, 0x9A}, {0x82, 0x45}, {0x84, 0x8E}, {0x87, 0x80}, {0x91, 0x92},
        {0x94, 0x99}, {0x98, 0x59}, {0xA0, 0x41}, {0xA4, 0xA5}, {0xA5, 0xA5},
        {0xA6, 0xA6}, {0xFF, 0xFF},
    };
    for (auto [from, to] : cases) EXPECT_EQ(toUpper(from), to) << int(from);
    char out[16];
    // upperString applies the same mapping to every byte, so the code-page letter inside the name
    // is raised as well.
    EXPECT_STREQ(upperString("file\x81.txt", out), "FILE\x9A.TXT");
}

}  // namespace
}  // namespace comms
