// The toolkit's strings. Three kinds share one header (buffer, length,
// capacity), so the read-only and editing operations work on any of them:
// `String` with a growable heap buffer, and `ShortString` (40 characters) and
// `FixedString` (120 characters) with their buffer inside the object, which
// never allocate and silently cut what does not fit. Running out of heap
// while building a `String` is fatal.
#pragma once
#include <cstdint>

namespace ui {

template <uint16_t N>
class InlineString;
using ShortString = InlineString<40>;
using FixedString = InlineString<120>;

// The common header and every operation that works on any kind.
class StringBase {
public:
    StringBase(const StringBase&) = delete;
    StringBase& operator=(const StringBase&) = delete;

    const char* text() const { return buffer_; }
    uint16_t length() const { return length_; }
    uint16_t capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }

    // The character at i, or 0 when i is not below the length.
    char at(int i) const;
    // For writing; out of range gives a scratch byte set to 0.
    char* pointerAt(int i);
    // Index of the first c (or text t) at or after `from`, or -1.
    int find(char c, int from = 0) const;
    int find(const char* t, int from = 0) const;
    // Removes n characters at i.
    void erase(int i, int n);
    void dropLast();
    // The last character, 0 when empty.
    char last() const;
    // Cuts to n characters, only when 0 <= n < length.
    void truncate(int n);
    void trimLeading();
    void trimTrailing();
    void trim();
    void upperCase();
    // Every c becomes d.
    void replaceAll(char c, char d);
    // Cuts out the n-th blank-separated word (from 0) with the blank after
    // it; for the last word, trailing blanks go too. Empty and nothing
    // changed when there is no such word.
    ShortString takeWord(int n);

    // Editing. A `String` grows; the other kinds cut what does not fit.
    void append(const StringBase& s);
    void append(const char* t);
    void append(char c);
    // Cuts to n characters, or pads with blanks to n.
    void setLength(int n);
    // At index i (negative means 0); when full, an inner insert drops the
    // last character first and an insert at the end is ignored.
    void insert(int i, char c);
    void insert(int i, const char* t);

protected:
    StringBase(char* buffer, uint16_t capacity) : buffer_(buffer), capacity_(capacity) {}
    ~StringBase() = default;
    // Makes the buffer hold `capacity` bytes; false when this kind cannot grow.
    virtual bool grow(uint32_t capacity);
    void appendBytes(const char* t, uint32_t n, uint32_t growTo);
    // Replaces the contents with n characters of t, cut to the capacity.
    void assignBytes(const char* t, uint32_t n);

    char* buffer_;
    uint16_t length_ = 0;
    uint16_t capacity_;
};

// A string with a heap buffer of at least 16 bytes.
class String : public StringBase {
public:
    String();                        // capacity 16
    String(const char* t);           // capacity length + 16
    String(uint16_t n, char c);      // n copies of c, capacity n + 16
    String(const StringBase& s);     // from another kind, capacity length + 16
    String(const String& s);         // capacity length + 1
    ~String();
    String& operator=(const String& s);
    String& operator=(const char* t);

    // Empty, with room for n characters.
    static String withRoom(uint16_t n);
    // Characters start.. (count cut at the end; empty when start is beyond).
    String substring(int start, int count) const;

protected:
    bool grow(uint32_t capacity) override;

private:
    struct Room {};
    String(Room, uint32_t capacity);
    void reallocate(uint32_t capacity);
};

String operator+(const String& a, const StringBase& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, char c);

// The text cut to n characters or padded with blanks to n.
String paddedTo(const char* text, int n);

// A string of at most N characters inside the object.
template <uint16_t N>
class InlineString : public StringBase {
public:
    InlineString() : StringBase(storage_, N + 1) { storage_[0] = 0; }
    InlineString(const char* t) : InlineString() { StringBase::append(t); }
    InlineString(uint16_t n, char c) : InlineString() { setLength(n); replaceAll(' ', c); }
    InlineString(const StringBase& s) : InlineString() { StringBase::append(s); }
    InlineString(const InlineString& s) : InlineString() { StringBase::append(s); }
    InlineString& operator=(const StringBase& s) {
        if (&s != this) assignBytes(s.text(), s.length());
        return *this;
    }
    InlineString& operator=(const InlineString& s) { return operator=(static_cast<const StringBase&>(s)); }
    InlineString& operator=(const char* t);

    InlineString substring(int start, int count) const;

private:
    char storage_[N + 1];
};

template <uint16_t N>
InlineString<N> operator+(const InlineString<N>& a, const StringBase& b) {
    InlineString<N> r(a);
    r.append(b);
    return r;
}
template <uint16_t N>
InlineString<N> operator+(const InlineString<N>& a, const char* b) {
    InlineString<N> r(a);
    r.append(b);
    return r;
}
template <uint16_t N>
InlineString<N> operator+(const InlineString<N>& a, char c) {
    InlineString<N> r(a);
    r.append(c);
    return r;
}
template <uint16_t N>
InlineString<N> operator+(const char* a, const InlineString<N>& b) {
    InlineString<N> r(a);
    r.append(b);
    return r;
}
template <uint16_t N>
InlineString<N> operator+(char c, const InlineString<N>& b) {
    InlineString<N> r;
    r.append(c);
    r.append(b);
    return r;
}

// A copy of the text on the heap (null when memory is exhausted).
char* duplicateText(const char* text);
// Every c becomes the replacement's first character with the rest of the
// replacement inserted after it; an empty replacement deletes every c.
void replaceChar(char c, const char* replacement, StringBase& s);
// The path ending in one backslash.
FixedString withBackslash(const char* path);
String charCopies(uint16_t n, char c);
String blanks(uint16_t n);

extern template class InlineString<40>;
extern template class InlineString<120>;

}  // namespace ui
