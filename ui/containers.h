// The toolkit's containers: a circular list of pointers with a movable
// current element (a window's children, a form's fields), growable byte and
// element vectors, and bit sets of non-negative integers (sets of key codes,
// character classes).
#pragma once
#include <cstdint>
#include <initializer_list>

namespace ui {

// ---------------------------------------------------------------- ChildList

struct ListNode {
    ListNode* previous;
    ListNode* next;
    void* element;  // not owned
};

// A ring of nodes; the first node's previous is the last.
class ChildList {
public:
    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList() { clear(); }

    // Frees the nodes (not the elements); the list is empty afterwards.
    void clear();

    ListNode* first = nullptr;
    ListNode* current = nullptr;
    uint32_t count = 0;
    uint32_t index = 0;  // of the current element, 0-based
};

// A new node after the current one (or the only node) becomes current.
// False when the node cannot be allocated.
bool listInsert(ChildList& list, void* element);
// The new element becomes current and last.
bool listAppend(ChildList& list, void* element);
// Unlinks the current node; the next one becomes current.
void listRemove(ChildList& list);
// These move the current element and return it (null on an empty list).
void* listFirst(ChildList& list);
void* listLast(ChildList& list);
void* listNext(ChildList& list);
void* listPrev(ChildList& list);
void* listSeek(ChildList& list, uint32_t index);
// The current element, or null.
void* listCurrent(const ChildList& list);

// --------------------------------------------------------------- ByteVector

class ByteVector {
public:
    ByteVector();  // length 0, capacity 16, growth step 16
    ByteVector(const void* bytes, uint32_t n);  // capacity n + 16
    ByteVector(const ByteVector& other);
    ByteVector& operator=(const ByteVector& other);
    ~ByteVector();

    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
    uint32_t growth = 16;

protected:
    void copyFrom(const ByteVector& other);
};

// Pointer to byte i; grows the buffer to i + growth step when i is beyond the
// capacity, and the length to i + 1 when i is at or beyond it.
uint8_t* byteAt(ByteVector& vector, uint32_t i);
// Removes n bytes at i, moving the tail down.
void byteErase(ByteVector& vector, uint32_t i, int32_t n);
// Capacity := n, but never below the length.
void byteReserve(ByteVector& vector, uint32_t n);
// Writes the byte into the whole buffer (all of the capacity).
void byteFill(ByteVector& vector, uint8_t value);

// ------------------------------------------------------------------- Vector

// Fixed-size elements on a byte vector; count = length / element size.
class Vector : public ByteVector {
public:
    explicit Vector(uint16_t elementSize);
    uint16_t elementSize;
};

// Pointer to element i, growing the vector as byteAt does for its last byte.
void* vectorAt(Vector& vector, uint32_t i);
// Copies one element from `element` to the end.
void vectorPush(Vector& vector, const void* element);
void vectorErase(Vector& vector, uint32_t i, int32_t n);
uint32_t vectorCount(const Vector& vector);
// Element i with i held to at most count - 1; never grows; null when empty.
void* vectorElement(Vector& vector, uint32_t i);
// Growth step := n elements.
void vectorSetGrowth(Vector& vector, uint32_t n);

// ------------------------------------------------------------ BitSet/BitRef

// One bit: a byte and a mask.
class BitRef {
public:
    BitRef(uint8_t* byte, uint8_t mask) : byte_(byte), mask_(mask) {}
    // Over a caller's fixed bit array: bit `bit` of it.
    static BitRef inArray(uint8_t* array, uint32_t bit) {
        return BitRef(array + bit / 8, static_cast<uint8_t>(1u << (bit % 8)));
    }
    BitRef& operator=(bool value) {
        if (value) *byte_ |= mask_;
        else *byte_ &= static_cast<uint8_t>(~mask_);
        return *this;
    }
    operator bool() const { return (*byte_ & mask_) != 0; }

private:
    uint8_t* byte_;
    uint8_t mask_;
};

// Value v is bit v mod 8 of byte v / 8; values at or above the bound are
// absent and their bytes are zero.
class BitSet : public ByteVector {
public:
    BitSet() = default;  // empty, bound 0
    BitSet(std::initializer_list<uint32_t> members);
    BitSet(const BitSet& other) = default;
    BitSet& operator=(const BitSet& other) = default;

    uint32_t bound = 0;
};

bool bitsetContains(const BitSet& set, uint32_t v);
// The bit of v, growing the set (zero-filled) and raising the bound as needed.
BitRef bitsetElement(BitSet& set, uint32_t v);
void bitsetSetRange(BitSet& set, uint32_t lo, uint32_t hi, bool value);
void bitsetUnite(BitSet& set, const BitSet& other);
BitSet bitsetUnion(const BitSet& a, const BitSet& b);

}  // namespace ui
