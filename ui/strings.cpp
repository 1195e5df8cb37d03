/*
 * Implements the string operations on the shared buffer, length and capacity header. All editing
 * goes through appendBytes, setLength and insert, which call the virtual grow when the text will
 * not fit. The base grow refuses, so inline strings cut their text to capacity, while String's
 * grow reallocates on the heap and keeps the old characters. String buffers come only from
 * allocateString or reallocate, which raise the capacity to at least 16 and end the program
 * through fatalError when the heap or the 16-bit capacity runs out. Reads out of range give 0, and
 * writes out of range land in one shared scratch byte.
 */
#include "ui/strings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ui/heap.h"
#include "ui/shell.h"

namespace ui {

namespace {

// Where writes out of range go, for every string; set to 0 at each use.
char scratch;

// Limits i to 0..length, so an index past the end means the end.
int clampIndex(int i, int length) { return i < 0 ? 0 : (i > length ? length : i); }

// String memory: every buffer holds at least 16 bytes. A request beyond what
// a 16-bit capacity can describe counts as exhausted memory.
[[noreturn]] void outOfStringMemory(uint32_t size, bool reallocating) {
    // The size is printed with at least five digits, and a suffix marks failures that happen while
    // reallocating.
    char message[40];
    std::snprintf(message, sizeof message, "%05lu out of string mem%s", static_cast<unsigned long>(size),
                  reallocating ? " rn" : "");
    fatalError(message);
}

char* allocateString(uint32_t& capacity) {
    if (capacity < 16) capacity = 16;
    // Sizes above 0xFFFF do not fit the 16-bit capacity, so they are never requested and count as
    // exhausted memory.
    void* block = capacity <= 0xFFFF ? heapAllocate(capacity) : nullptr;
    if (!block) outOfStringMemory(capacity, false);
    return static_cast<char*>(block);
}

}  // namespace

// ------------------------------------------------------------- StringBase

char StringBase::at(int i) const { return i >= 0 && i < length_ ? buffer_[i] : 0; }

char* StringBase::pointerAt(int i) {
    if (i >= 0 && i < length_) return buffer_ + i;
    // Resetting the byte on every call keeps a stale write through an earlier call from being read
    // back.
    scratch = 0;
    return &scratch;
}

int StringBase::find(char c, int from) const {
    for (int i = from < 0 ? 0 : from; i < length_; ++i)
        if (buffer_[i] == c) return i;
    return -1;
}

int StringBase::find(const char* t, int from) const {
    if (from < 0) from = 0;
    // With from equal to length, the search runs over the empty tail; this depends on buffer_
    // being zero-terminated.
    if (from > length_) return -1;
    const char* hit = std::strstr(buffer_ + from, t);
    return hit ? static_cast<int>(hit - buffer_) : -1;
}

void StringBase::erase(int i, int n) {
    if (i < 0 || i >= length_ || n <= 0) return;
    if (n > length_ - i) n = length_ - i;
    // Moves the tail together with its zero byte. For example, erase(3, 4) on 10 characters moves
    // indexes 7..10.
    std::memmove(buffer_ + i, buffer_ + i + n, length_ - i - n + 1);
    length_ = static_cast<uint16_t>(length_ - n);
}

void StringBase::dropLast() {
    if (length_) buffer_[--length_] = 0;
}

char StringBase::last() const { return length_ ? buffer_[length_ - 1] : 0; }

void StringBase::truncate(int n) {
    if (n >= 0 && n < length_) {
        length_ = static_cast<uint16_t>(n);
        buffer_[n] = 0;
    }
}

void StringBase::trimLeading() {
    int n = 0;
    while (n < length_ && buffer_[n] == ' ') ++n;
    erase(0, n);
}

void StringBase::trimTrailing() {
    while (length_ && buffer_[length_ - 1] == ' ') dropLast();
}

void StringBase::trim() {
    trimTrailing();
    trimLeading();
}

void StringBase::upperCase() {
    for (int i = 0; i < length_; ++i)
        buffer_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer_[i])));
}

void StringBase::replaceAll(char c, char d) {
    for (int i = 0; i < length_; ++i)
        if (buffer_[i] == c) buffer_[i] = d;
}

// The loop skips n words; running off the end, or a negative n, returns an empty word with the
// string unchanged. The word is a ShortString, so anything past 40 characters is cut.
ShortString StringBase::takeWord(int n) {
    ShortString word;
    int i = 0;
    for (int w = 0;; ++w) {
        while (i < length_ && buffer_[i] == ' ') ++i;
        if (i >= length_ || n < 0) return word;
        if (w == n) break;
        while (i < length_ && buffer_[i] != ' ') ++i;
    }
    int end = i;
    while (end < length_ && buffer_[end] != ' ') ++end;
    word.assignBytes(buffer_ + i, static_cast<uint32_t>(end - i));
    int next = end;
    while (next < length_ && buffer_[next] == ' ') ++next;
    if (next < length_) {
        // An inner word goes with the single blank after it. For example, taking word 1 of "ab  cd
        // ef" removes "cd " and leaves "ab  ef".
        erase(i, end - i + 1);
    } else {  // the last word
        // For the last word, the blanks before it go too: taking word 1 of "ab cd" leaves "ab".
        erase(i, end - i);
        trimTrailing();
    }
    return word;
}

// growTo is the exact size the result needs, its characters plus the zero byte.
void StringBase::append(const StringBase& s) { appendBytes(s.buffer_, s.length_, length_ + s.length_ + 1u); }

void StringBase::append(const char* t) {
    uint32_t n = static_cast<uint32_t>(std::strlen(t));
    appendBytes(t, n, length_ + n + 1);
}

void StringBase::append(char c) { appendBytes(&c, 1, length_ + 2u); }

void StringBase::appendBytes(const char* t, uint32_t n, uint32_t growTo) {
    // grow is asked for only when the bytes will not fit. If it refuses, room stays as before and
    // the copy is cut to it.
    if (length_ + n + 1 > capacity_) grow(growTo);
    uint32_t room = capacity_ - 1u - length_;
    if (n > room) n = room;
    std::memmove(buffer_ + length_, t, n);
    length_ = static_cast<uint16_t>(length_ + n);
    buffer_[length_] = 0;
}

void StringBase::assignBytes(const char* t, uint32_t n) {
    length_ = 0;
    buffer_[0] = 0;
    // The request of n + 16 leaves spare room for later appends when a String has to grow.
    appendBytes(t, n, n + 16);
}

void StringBase::setLength(int n) {
    if (n < 0) n = 0;
    if (n <= length_) {
        length_ = static_cast<uint16_t>(n);
        buffer_[n] = 0;
        return;
    }
    if (static_cast<uint32_t>(n) + 1 > capacity_) grow(static_cast<uint32_t>(n) + 1);
    // When the string cannot grow, n is cut to capacity - 1, and the blanks fill only up to there.
    if (n > capacity_ - 1) n = capacity_ - 1;
    std::memset(buffer_ + length_, ' ', n - length_);
    length_ = static_cast<uint16_t>(n);
    buffer_[n] = 0;
}

void StringBase::insert(int i, char c) {
    i = clampIndex(i, length_);
    // Room for one more character plus the zero is needed; a String grows by 16, while an inline
    // string keeps its size and falls to the drop-or-ignore rule below.
    if (capacity_ - length_ < 2) grow(capacity_ + 16u);
    if (capacity_ - length_ < 2) {
        if (i >= length_) return;
        dropLast();
    }
    std::memmove(buffer_ + i + 1, buffer_ + i, length_ - i + 1);
    buffer_[i] = c;
    ++length_;
}

void StringBase::insert(int i, const char* t) {
    i = clampIndex(i, length_);
    uint32_t n = static_cast<uint32_t>(std::strlen(t));
    if (length_ + n + 1 > capacity_) grow(length_ + n + 16);
    uint32_t total = length_ + n;
    // kept is the resulting length cut to capacity - 1. The tail moves only as far as it still
    // fits, and the inserted text is cut at the capacity. For a ShortString (capacity 41) of 38
    // characters, insert(36, "abcd") gives kept 40: the old characters 36 and 37 are lost and
    // "abcd" fills 36..39.
    uint32_t kept = total < capacity_ - 1u ? total : capacity_ - 1u;
    if (i + n < kept) std::memmove(buffer_ + i + n, buffer_ + i, kept - i - n);
    uint32_t copied = n < kept - i ? n : kept - i;
    std::memcpy(buffer_ + i, t, copied);
    length_ = static_cast<uint16_t>(kept);
    buffer_[kept] = 0;
}

// The base kind never grows; inline strings rely on this.
bool StringBase::grow(uint32_t) { return false; }

// ----------------------------------------------------------------- String

String::String(Room, uint32_t capacity) : StringBase(nullptr, 0) {
    buffer_ = allocateString(capacity);
    // allocateString may have raised the capacity to 16, so the stored value is the real buffer
    // size.
    capacity_ = static_cast<uint16_t>(capacity);
    buffer_[0] = 0;
}

String::String() : String(Room{}, 16) {}

String::String(const char* t) : String(Room{}, std::strlen(t) + 16) { append(t); }

String::String(uint16_t n, char c) : String(Room{}, n + 16u) {
    std::memset(buffer_, c, n);
    length_ = n;
    buffer_[n] = 0;
}

String::String(const StringBase& s) : String(Room{}, s.length() + 16u) { append(s); }

// An exact fit, so the first append to the copy reallocates.
String::String(const String& s) : String(Room{}, s.length() + 1u) { append(s); }

String::~String() { heapFree(buffer_); }

String& String::operator=(const String& s) {
    if (s.buffer_ == buffer_) return *this;
    // The buffer is replaced only when the source does not fit. reallocate copies the old text,
    // which assignBytes then overwrites.
    if (s.length_ + 1u > capacity_) reallocate(s.capacity_);
    assignBytes(s.buffer_, s.length_);
    return *this;
}

String& String::operator=(const char* t) {
    uint32_t n = static_cast<uint32_t>(std::strlen(t));
    if (n + 1 > capacity_) reallocate(n + 16);
    assignBytes(t, n);
    return *this;
}

String String::withRoom(uint16_t n) { return String(Room{}, n + 1u); }

String String::substring(int start, int count) const {
    if (start < 0) start = 0;
    // An empty result comes from the default constructor, with capacity 16.
    if (start >= length_ || count <= 0) return String();
    if (count > length_ - start) count = length_ - start;
    String result(Room{}, count + 16u);
    result.appendBytes(buffer_ + start, count, count + 16u);
    return result;
}

// A String always gets the space, or the program ends in outOfStringMemory.
bool String::grow(uint32_t capacity) {
    reallocate(capacity);
    return true;
}

// A new block of `capacity` bytes takes at most capacity - 1 characters.
void String::reallocate(uint32_t capacity) {
    if (capacity < 16) capacity = 16;
    char* block = capacity <= 0xFFFF ? static_cast<char*>(heapAllocate(capacity)) : nullptr;
    if (!block) outOfStringMemory(capacity, true);
    // Shrinking cuts the characters beyond capacity - 1.
    uint32_t kept = length_ < capacity - 1 ? length_ : capacity - 1;
    if (buffer_) std::memcpy(block, buffer_, kept);
    block[kept] = 0;
    heapFree(buffer_);
    buffer_ = block;
    length_ = static_cast<uint16_t>(kept);
    capacity_ = static_cast<uint16_t>(capacity);
}

String operator+(const String& a, const StringBase& b) {
    // The cast picks the StringBase constructor, with capacity length + 16, instead of the copy
    // constructor's exact fit, leaving room for the append.
    String r(static_cast<const StringBase&>(a));
    r.append(b);
    return r;
}

String operator+(const String& a, const char* b) {
    String r(static_cast<const StringBase&>(a));
    r.append(b);
    return r;
}

String operator+(const char* a, const String& b) {
    String r(a);
    r.append(b);
    return r;
}

String operator+(const String& a, char c) {
    String r(static_cast<const StringBase&>(a));
    r.append(c);
    return r;
}

String paddedTo(const char* text, int n) {
    String r(text);
    // For example, paddedTo("ab", 4) gives "ab  " and paddedTo("abcdef", 4) gives "abcd".
    r.setLength(n);
    return r;
}

// ----------------------------------------------------------- InlineString

template <uint16_t N>
InlineString<N>& InlineString<N>::operator=(const char* t) {
    // assignBytes cuts the text to N characters.
    assignBytes(t, static_cast<uint32_t>(std::strlen(t)));
    return *this;
}

template <uint16_t N>
InlineString<N> InlineString<N>::substring(int start, int count) const {
    InlineString<N> r;
    if (start < 0) start = 0;
    if (start >= length_ || count <= 0) return r;
    if (count > length_ - start) count = length_ - start;
    r.assignBytes(buffer_ + start, count);
    return r;
}

// These instantiate the two sizes that the header declares extern.
template class InlineString<40>;
template class InlineString<120>;

// -------------------------------------------------------------- utilities

char* duplicateText(const char* text) {
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(heapAllocate(n));
    // When heapAllocate fails, null is returned and nothing is copied.
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void replaceChar(char c, const char* replacement, StringBase& s) {
    int n = static_cast<int>(std::strlen(replacement));
    // The next search starts after the inserted text, so a c inside the replacement is not
    // replaced again. For example, replaceChar('&', "&&", s) on "a&b" gives "a&&b" and then
    // searches from index 3. With an empty replacement, the search resumes at the erased index.
    for (int i = s.find(c); i >= 0; i = s.find(c, i + n)) {
        if (!n) {
            s.erase(i, 1);
            continue;
        }
        *s.pointerAt(i) = replacement[0];
        s.insert(i + 1, replacement + 1);
    }
}

FixedString withBackslash(const char* path) {
    FixedString r(path);
    // An empty path also gets the backslash, since last() returns 0 there.
    if (r.last() != '\\') r.append('\\');
    return r;
}

String charCopies(uint16_t n, char c) { return String(n, c); }

String blanks(uint16_t n) { return String(n, ' '); }

}  // namespace ui
