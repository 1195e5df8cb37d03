// The character classes of template placeholders and reading a key for a
// template position.
#include <cctype>
#include <cstring>

#include "ui/fields.h"

namespace ui {

namespace {

// The ranges of each class, by class number.
const char* const SPECIFICATIONS[CHARACTER_CLASSES] = {
    "",                             // 0: not a placeholder
    "A.Za.z",                       // 1 !  letters
    " .~",                          // 2 #  printable characters
    "0.9",                          // 3 &  digits
    "!@#$%&()-_{}`'A.Z0.9\\*:?..",  // 4 *  DOS paths with wildcards
    " 0.9",                         // 5 +  space and digits
    "!@#$%&()-_{}`'A.Z0.9\\:..",    // 6 /  DOS paths
    "a.z",                          // 7 <  lowercase letters
    "",                             // 8 =
    "A.Z",                          // 9 >  uppercase letters
    "",                             // 10 ?
    "A.Z0.9",                       // 11 @ uppercase letters and digits
    "",                             // 12 [
    "",                             // 13 ]
    "",                             // 14 ^
    " .@[.~",                       // 15 { all but uppercase letters
    "",                             // 16 |
    " .`{.~",                       // 17 } all but lowercase letters
    "",                             // 18 ~
    " .~",                          // 19 FFh printable characters
};

const BitSet& classOf(char templateCharacter) {
    static BitSet classes[CHARACTER_CLASSES];
    static bool defined = false;
    if (!defined) {
        for (int i = 0; i < CHARACTER_CLASSES; ++i) classes[i] = defineClass(SPECIFICATIONS[i]);
        defined = true;
    }
    int number = 0;
    if (static_cast<unsigned char>(templateCharacter) == 0xFF) number = 19;
    else if (isPlaceholder(templateCharacter))
        number = static_cast<int>(std::strchr(PLACEHOLDERS, templateCharacter) - PLACEHOLDERS) + 1;
    return classes[number];
}

}  // namespace

BitSet defineClass(const char* ranges) {
    BitSet set;
    const size_t length = std::strlen(ranges);
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(ranges[i]);
        if (c == '.' && i > 0 && i + 1 < length && ranges[i - 1] != '.' && ranges[i + 1] != '.')
            bitsetSetRange(set, static_cast<unsigned char>(ranges[i - 1]),
                           static_cast<unsigned char>(ranges[i + 1]), true);
        else
            bitsetElement(set, c) = true;
    }
    return set;
}

bool isPlaceholder(char c) { return c != 0 && std::strchr(PLACEHOLDERS, c) != nullptr; }

BitSet characterClass(char templateCharacter) { return classOf(templateCharacter); }

KeyCode readClassKey(const BitSet& keys, char templateCharacter) {
    BitSet admitted = bitsetUnion(classOf(templateCharacter), keys);
    BitSet eitherCase(admitted);
    for (int upper = 'A'; upper <= 'Z'; ++upper) {
        const int lower = std::tolower(upper);
        if (bitsetContains(admitted, upper)) bitsetElement(eitherCase, lower) = true;
        if (bitsetContains(admitted, lower)) bitsetElement(eitherCase, upper) = true;
    }
    KeyCode key;
    do key = pollKey();
    while (!bitsetContains(eitherCase, key));
    if (bitsetContains(admitted, key)) return key;
    return static_cast<KeyCode>(std::islower(key) ? std::toupper(key) : std::tolower(key));
}

}  // namespace ui
