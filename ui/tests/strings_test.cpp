/*
 * Tests the three string kinds and the free helpers that build or edit them. String has a heap
 * buffer that grows; ShortString and FixedString are inline and cut text at 40 and 120 characters.
 * Capacity checks pin down how String sizes its buffer and show that a buffer is replaced only
 * when new text does not fit. Edits are checked at their edges: reads past the end give 0, a
 * negative insert position goes to the front, and a full inline string drops characters instead of
 * growing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/strings.h"

namespace ui {
namespace {

// Converts any string kind to std::string so EXPECT_EQ can compare and print it.
std::string s(const StringBase& x) { return x.text(); }

TEST(StringTest, CapacitiesOfTheConstructors) {
    struct Case {
        const char* what;
        String value;
        uint16_t capacity;
    } cases[] = {
        {"empty", String(), 16},
        {"room for 40", String::withRoom(40), 41},
        {"room for 3", String::withRoom(3), 16},
        {"5 copies", String(5, 'x'), 21},
        {"from text", String("hello"), 21},
        {"from a short string", String(ShortString("abc")), 19},
    };
    // Text constructors reserve 16 beyond the length: 5 characters give 21, "abc" from a
    // ShortString gives 19, and nothing gives 16. withRoom gives n + 1 but not less than 16, so 40
    // gives 41 and 3 gives 16.
    for (const Case& c : cases) EXPECT_EQ(c.value.capacity(), c.capacity) << c.what;
    String original("twenty characters ab");
    String copy(original);
    // A copy gets only length plus one, 21 for these 20 characters, not the 36 the text
    // constructor gives.
    EXPECT_EQ(copy.capacity(), 21);
    EXPECT_EQ(s(copy), "twenty characters ab");
}

TEST(StringTest, AssignmentReallocatesOnlyWhenTheTextDoesNotFit) {
    String a("ab");
    a = "cd";
    // "cd" fits the 18 already reserved for "ab", so the buffer is kept. The 27-character text
    // does not fit, and the new buffer is 27 + 16.
    EXPECT_EQ(a.capacity(), 18);
    a = "a text longer than eighteen";
    EXPECT_EQ(a.capacity(), 27 + 16);
    String b("x");
    b = a;
    // Assignment from another String takes over its capacity, 43, rather than sizing from the text
    // length.
    EXPECT_EQ(b.capacity(), a.capacity());
    EXPECT_EQ(s(b), s(a));
    b = b;
    EXPECT_EQ(s(b), "a text longer than eighteen");
}

TEST(StringTest, BuildingAndSubstrings) {
    String a("abc");
    EXPECT_EQ(s(a + String("de")), "abcde");
    EXPECT_EQ(s(a + "x"), "abcx");
    EXPECT_EQ(s("x" + a), "xabc");
    EXPECT_EQ(s(a + 'z'), "abcz");
    // A count past the end is cut, and a start at or past the end gives an empty result.
    EXPECT_EQ(s(a.substring(1, 10)), "bc");
    EXPECT_EQ(s(a.substring(3, 1)), "");
    EXPECT_EQ(s(paddedTo("abcdef", 3)), "abc");
    EXPECT_EQ(s(paddedTo("ab", 4)), "ab  ");
}

TEST(StringTest, InPlaceEditsGrowTheBuffer) {
    String a("ab");
    // Growing pads with spaces; shrinking drops characters.
    a.setLength(5);
    EXPECT_EQ(s(a), "ab   ");
    a.setLength(1);
    EXPECT_EQ(s(a), "a");
    String full(14, 'x');  // capacity 30
    // 34 characters exceed capacity 30, and the new buffer is exactly 34 + 1 = 35. The insert then
    // needs 36 and grows it to 51.
    full.append(String(20, 'y'));
    EXPECT_EQ(full.length(), 34);
    EXPECT_EQ(full.capacity(), 35);
    // A negative position puts the character at the front.
    full.insert(-3, 'A');
    EXPECT_EQ(full.at(0), 'A');
    EXPECT_EQ(full.capacity(), 51);
    full.insert(1, "BC");
    EXPECT_EQ(s(full).substr(0, 4), "ABCx");
    EXPECT_EQ(full.length(), 37);
}

TEST(StringTest, ReadingAndEditingAnyKind) {
    String empty;
    // An empty String answers 0 for reads and -1 for a failed find.
    EXPECT_EQ(empty.find('a'), -1);
    EXPECT_EQ(empty.at(0), 0);
    EXPECT_EQ(empty.last(), 0);
    FixedString f("  Hello, world  ");
    EXPECT_EQ(f.find('o'), 6);
    // The second argument is the index to start from. "world" starts at 9, so a search from 10
    // fails.
    EXPECT_EQ(f.find('o', 7), 10);
    EXPECT_EQ(f.find("world"), 9);
    EXPECT_EQ(f.find("world", 10), -1);
    EXPECT_EQ(*f.pointerAt(200), 0);
    f.trim();
    EXPECT_EQ(s(f), "Hello, world");
    f.erase(5, 2);
    EXPECT_EQ(s(f), "Helloworld");
    f.dropLast();
    // After dropLast removes the d, truncating to a length above the current one changes nothing
    // and 5 keeps "Hello".
    f.truncate(20);
    f.truncate(5);
    EXPECT_EQ(s(f), "Hello");
    f.upperCase();
    EXPECT_EQ(s(f), "HELLO");
    f.replaceAll('L', '1');
    EXPECT_EQ(s(f), "HE11O");
}

TEST(StringTest, TakeWord) {
    struct Case {
        const char* text;
        int n;
        const char* word;
        const char* left;
    } cases[] = {
        {"one two three", 1, "two", "one three"},
        {"one two three", 2, "three", "one two"},
        {"one two three", 0, "one", "two three"},
        {"one two three", 3, "", "one two three"},
        {"one two three  ", 2, "three", "one two"},
        {"", 0, "", ""},
    };
    // n counts words from 0, and the word is removed with one separating space. An n past the last
    // word returns empty and leaves the text, and trailing spaces go with the last word.
    for (const Case& c : cases) {
        String text(c.text);
        ShortString word = text.takeWord(c.n);
        EXPECT_EQ(s(word), c.word) << c.text << " " << c.n;
        EXPECT_EQ(s(text), c.left) << c.text << " " << c.n;
    }
}

TEST(InlineStringTest, CutsWhatDoesNotFit) {
    // After 119 a's only 'b' fits, and the later appends are dropped. ShortString stops at 40,
    // even through setLength.
    FixedString f(119, 'a');
    f.append('b');
    f.append('c');
    f.append('d');
    EXPECT_EQ(f.length(), 120);
    EXPECT_EQ(f.last(), 'b');
    ShortString sh(std::string(50, 'q').c_str());
    EXPECT_EQ(sh.length(), 40);
    sh.setLength(60);
    EXPECT_EQ(sh.length(), 40);
    // Shrinking to 2 and growing to 5 pads with spaces rather than bringing the old q's back.
    sh.setLength(2);
    sh.setLength(5);
    EXPECT_EQ(s(sh), "qq   ");
    ShortString copy(sh);
    copy.append("!");
    EXPECT_EQ(s(sh), "qq   ");
    EXPECT_EQ(s(copy), "qq   !");
    ShortString fromString(String(std::string(45, 'z').c_str()));
    EXPECT_EQ(fromString.length(), 40);
}

TEST(InlineStringTest, InsertIntoAFullStringDropsTheLastCharacterFirst) {
    ShortString full(40, 'x');
    // Inserting into a full ShortString drops its last character to make room. Ten characters
    // inserted at 1 push ten off the end.
    full.insert(0, 'A');
    EXPECT_EQ(full.length(), 40);
    EXPECT_EQ(full.at(0), 'A');
    full.insert(40, 'B');  // at the end of a full string: ignored
    EXPECT_EQ(full.last(), 'x');
    full.insert(1, "0123456789");
    EXPECT_EQ(full.length(), 40);
    EXPECT_EQ(s(full).substr(0, 12), "A0123456789x");
}

TEST(InlineStringTest, BuildingKeepsTheKindOfItsStringOperand) {
    ShortString a("ab");
    FixedString f("cd");
    EXPECT_EQ(s(a + f), "abcd");
    EXPECT_EQ(s(a + "x"), "abx");
    EXPECT_EQ(s(a + 'y'), "aby");
    EXPECT_EQ(s("x" + a), "xab");
    EXPECT_EQ(s('z' + a), "zab");
    EXPECT_EQ(s(f + a), "cdab");
    EXPECT_EQ(s(a.substring(1, 5)), "b");
    ShortString long40(40, 'l');
    // Results are cut at the inline operand's limit: 40 for ShortString, 120 for FixedString.
    EXPECT_EQ((long40 + "more").length(), 40);
    EXPECT_EQ((f + String(std::string(130, 'm').c_str())).length(), 120);
}

TEST(StringUtilitiesTest, ReplaceChar) {
    struct Case {
        const char* text;
        char c;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"555 1234 5", ' ', "", "55512345"},
        {"a b c", ' ', "--", "a--b--c"},
        {"a b", ' ', "x y", "ax yb"},  // the inserted part is not searched again
        {"abc", 'z', "--", "abc"},
    };
    for (const Case& c : cases) {
        String text(c.text);
        // Every occurrence is replaced, left to right, and an empty replacement deletes the
        // character.
        replaceChar(c.c, c.replacement, text);
        EXPECT_EQ(s(text), c.result) << c.text;
    }
    ShortString cut(std::string(39, 'a').append(" ").c_str());
    // Only the first of the three replacement characters fits in the 40-character ShortString.
    replaceChar(' ', "123", cut);
    EXPECT_EQ(s(cut), std::string(39, 'a') + "1");
}

TEST(StringUtilitiesTest, WithBackslashAndCopies) {
    // A backslash is added only if the text does not already end in one; empty text becomes a lone
    // backslash.
    EXPECT_EQ(s(withBackslash("C:\\DIR")), "C:\\DIR\\");
    EXPECT_EQ(s(withBackslash("C:\\DIR\\")), "C:\\DIR\\");
    EXPECT_EQ(s(withBackslash("")), "\\");
    EXPECT_EQ(s(charCopies(3, '*')), "***");
    EXPECT_EQ(s(blanks(2)), "  ");
    char* copy = duplicateText("dup");
    EXPECT_STREQ(copy, "dup");
    // The caller owns the copy; the test releases it with std::free.
    std::free(copy);
}

}  // namespace
}  // namespace ui
