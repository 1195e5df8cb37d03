/*
 * Implements the ring list, the byte and element vectors and the bit set on the toolkit heap. A
 * ChildList keeps its current node and that node's 0-based index in step, so every move updates
 * both, and listSeek uses the index to choose the shorter walk. byteAt is both how a byte is
 * reached and how the buffer and length grow; Vector scales indexes by its element size before
 * calling it, and BitSet maps value v to a bit of byte v / 8 and keeps a bound above which values
 * are absent. A failed vector allocation ends the program through fatalError, while listInsert
 * reports it by returning false.
 */
#include "ui/containers.h"

#include <cstdio>
#include <cstring>

#include "ui/heap.h"
#include "ui/shell.h"

namespace ui {

// ---------------------------------------------------------------- ChildList

void ChildList::clear() {
    // The ring is walked from first until it comes round to first again. The next pointer is read
    // before each node is freed because a freed node can't be read. Only nodes are freed, never
    // the elements.
    if (first) {
        ListNode* node = first;
        do {
            ListNode* next = node->next;
            heapFree(node);
            node = next;
        } while (node != first);
    }
    first = current = nullptr;
    count = index = 0;
}

// Insertion is relative to the current node, not the end. With current at index 1 of 3, the new
// node goes in at index 2, becomes current, and count becomes 4.
bool listInsert(ChildList& list, void* element) {
    auto* node = static_cast<ListNode*>(heapAllocate(sizeof(ListNode)));
    if (!node) return false;
    node->element = element;
    // A null current marks the empty list. The single node links to itself both ways so the ring
    // invariant holds.
    if (!list.current) {
        node->previous = node->next = node;
        list.first = list.current = node;
        list.count = 1;
        list.index = 0;
        return true;
    }
    // These steps splice the node between current and its old next. current->next is read for the
    // new node and its neighbour before it is overwritten.
    node->previous = list.current;
    node->next = list.current->next;
    list.current->next->previous = node;
    list.current->next = node;
    list.current = node;
    ++list.count;
    ++list.index;
    return true;
}

bool listAppend(ChildList& list, void* element) {
    // Moving to the last node first puts the new node between the last and first nodes, which is
    // the end of the ring. On an empty list listLast leaves current null, so the node becomes the
    // only one.
    listLast(list);
    return listInsert(list, element);
}

void listRemove(ChildList& list) {
    ListNode* node = list.current;
    if (!node) return;
    // Removing the only node empties the list instead of relinking it.
    if (list.count == 1) {
        heapFree(node);
        list.first = list.current = nullptr;
        list.count = list.index = 0;
        return;
    }
    node->previous->next = node->next;
    node->next->previous = node->previous;
    // When the first node goes, its successor becomes first so the ring still has a start.
    if (node == list.first) list.first = node->next;
    list.current = node->next;
    heapFree(node);
    --list.count;
    // The successor takes the removed node's index, which stays the same unless the last node was
    // removed. For example, removing index 3 of 4 gives count 3 and index 3 % 3 = 0, which is the
    // first node, now current.
    list.index %= list.count;
}

void* listFirst(ChildList& list) {
    // On an empty list first is null, so current becomes null and null is returned.
    list.current = list.first;
    list.index = 0;
    return listCurrent(list);
}

void* listLast(ChildList& list) {
    if (!list.first) return nullptr;
    list.current = list.first->previous;
    list.index = list.count - 1;
    return listCurrent(list);
}

void* listNext(ChildList& list) {
    if (!list.current) return nullptr;
    list.current = list.current->next;
    // The index wraps with the ring: from the last element at count - 1, next gives index 0.
    list.index = (list.index + 1) % list.count;
    return listCurrent(list);
}

void* listPrev(ChildList& list) {
    if (!list.current) return nullptr;
    list.current = list.current->previous;
    // Adding count before subtracting keeps the unsigned index from going below zero, so index 0
    // becomes count - 1.
    list.index = (list.index + list.count - 1) % list.count;
    return listCurrent(list);
}

void* listSeek(ChildList& list, uint32_t index) {
    if (!list.count) return nullptr;
    // Indexes wrap, so seeking 7 in a list of 5 lands on 2. The current element and its two
    // neighbours take one step. Otherwise the walk starts at the first node and goes forward for
    // the first half or backward round the wrap. For example, index 8 of 10 is reached with
    // listFirst and two listPrev calls, giving 9 and then 8.
    index %= list.count;
    if (index == list.index) return listCurrent(list);
    if (index == (list.index + 1) % list.count) return listNext(list);
    if (index == (list.index + list.count - 1) % list.count) return listPrev(list);
    listFirst(list);
    if (index <= list.count / 2) {
        while (list.index != index) listNext(list);
    } else {
        while (list.index != index) listPrev(list);
    }
    return listCurrent(list);
}

void* listCurrent(const ChildList& list) { return list.current ? list.current->element : nullptr; }

// --------------------------------------------------------------- ByteVector

namespace {

uint8_t* allocateBytes(uint32_t n) {
    auto* block = static_cast<uint8_t*>(heapAllocate(n));
    // Failure is fatal here, so the constructors never end up with a null buffer.
    if (!block) fatalError("vector out of memory");
    return block;
}

// Changes the capacity, keeping the contents; new bytes are zero.
void resize(ByteVector& vector, uint32_t capacity) {
    auto* block = static_cast<uint8_t*>(heapResize(vector.data, capacity));
    if (!block) {
        char message[48];
        std::snprintf(message, sizeof message, "vector out of memory: %lu", static_cast<unsigned long>(capacity));
        fatalError(message);
    }
    // Zeroing new bytes lets BitSet read unset bits past its old length as absent.
    if (capacity > vector.capacity) std::memset(block + vector.capacity, 0, capacity - vector.capacity);
    vector.data = block;
    vector.capacity = capacity;
    // Shrinking below the length cuts the length too, so the length never exceeds the capacity.
    if (vector.length > capacity) vector.length = capacity;
}

}  // namespace

ByteVector::ByteVector() : data(allocateBytes(16)), capacity(16) { std::memset(data, 0, 16); }

ByteVector::ByteVector(const void* bytes, uint32_t n)
    : data(allocateBytes(n + 16)), length(n), capacity(n + 16) {
    if (n) std::memcpy(data, bytes, n);
    // The 16 spare bytes after the copy are zeroed, so a 5-byte source reads as 0 at byte 5.
    std::memset(data + n, 0, 16);
}

ByteVector::ByteVector(const ByteVector& other) { copyFrom(other); }

ByteVector& ByteVector::operator=(const ByteVector& other) {
    // Without this check, self-assignment would free the buffer before copyFrom reads it.
    if (this != &other) {
        heapFree(data);
        copyFrom(other);
    }
    return *this;
}

ByteVector::~ByteVector() { heapFree(data); }

void ByteVector::copyFrom(const ByteVector& other) {
    data = allocateBytes(other.capacity);
    // The whole capacity is copied, not just the length, so bytes past the length come along too.
    std::memcpy(data, other.data, other.capacity);
    length = other.length;
    capacity = other.capacity;
    growth = other.growth;
}

uint8_t* byteAt(ByteVector& vector, uint32_t i) {
    // The capacity grows to i plus the step, not by doubling. With capacity 16 and step 16,
    // byteAt(16) resizes to 32.
    if (i >= vector.capacity) resize(vector, i + vector.growth);
    // Reaching a byte extends the length to cover it. byteAt(20) on an 8-byte vector makes the
    // length 21.
    if (i >= vector.length) vector.length = i + 1;
    return vector.data + i;
}

void byteErase(ByteVector& vector, uint32_t i, int32_t n) {
    if (n <= 0 || i >= vector.length) return;
    uint32_t count = static_cast<uint32_t>(n);
    // Erasing up to or past the end only shortens the length. Length 10, i 7, n 5 gives length 7,
    // and the bytes after it stay in the buffer.
    if (count >= vector.length - i) {
        vector.length = i;
        return;
    }
    // memmove is needed because the tail and the gap can overlap.
    std::memmove(vector.data + i, vector.data + i + count, vector.length - i - count);
    vector.length -= count;
}

void byteReserve(ByteVector& vector, uint32_t n) {
    // A request below the length is raised to it, so reserving never drops data.
    if (n < vector.length) n = vector.length;
    if (n != vector.capacity) resize(vector, n);
}

// The length is unchanged; bytes past it are filled too.
void byteFill(ByteVector& vector, uint8_t value) { std::memset(vector.data, value, vector.capacity); }

// ------------------------------------------------------------------- Vector

Vector::Vector(uint16_t size) : elementSize(size ? size : 1) {}

void* vectorAt(Vector& vector, uint32_t i) {
    // Touching the element's last byte grows the buffer and extends the length to whole elements.
    // With element size 4, i 2 touches byte 11, so the length becomes 12 and the count 3.
    byteAt(vector, i * vector.elementSize + vector.elementSize - 1);
    return vector.data + i * vector.elementSize;
}

void vectorPush(Vector& vector, const void* element) {
    std::memcpy(vectorAt(vector, vectorCount(vector)), element, vector.elementSize);
}

void vectorErase(Vector& vector, uint32_t i, int32_t n) {
    if (n <= 0) return;
    // Both the position and the count are scaled to bytes.
    byteErase(vector, i * vector.elementSize, n * vector.elementSize);
}

// A partial element at the end isn't counted.
uint32_t vectorCount(const Vector& vector) { return vector.length / vector.elementSize; }

void* vectorElement(Vector& vector, uint32_t i) {
    uint32_t count = vectorCount(vector);
    if (!count) return nullptr;
    // An index past the end is clamped to the last element.
    if (i > count - 1) i = count - 1;
    return vector.data + i * vector.elementSize;
}

// The step is stored in bytes so that one byteAt growth covers n whole elements.
void vectorSetGrowth(Vector& vector, uint32_t n) { vector.growth = n * vector.elementSize; }

// ------------------------------------------------------------------- BitSet

BitSet::BitSet(std::initializer_list<uint32_t> members) {
    for (uint32_t v : members) bitsetElement(*this, v) = true;
}

bool bitsetContains(const BitSet& set, uint32_t v) {
    // Values at or past the bound are answered without reading the buffer, which may be shorter.
    if (v >= set.bound) return false;
    return (set.data[v / 8] >> (v % 8)) & 1;
}

BitRef bitsetElement(BitSet& set, uint32_t v) {
    // byteAt grows the buffer to hold byte v / 8; the bound only ever rises. For v 65, that is
    // byte 8, mask 2, bound 66.
    uint8_t* byte = byteAt(set, v / 8);
    if (v >= set.bound) set.bound = v + 1;
    return BitRef(byte, static_cast<uint8_t>(1u << (v % 8)));
}

void bitsetSetRange(BitSet& set, uint32_t lo, uint32_t hi, bool value) {
    if (lo > hi) return;
    // Touching hi first grows the buffer and raises the bound once, so the loop can write to data
    // directly.
    bitsetElement(set, hi);
    for (uint32_t v = lo; v <= hi; ++v) {
        uint8_t mask = static_cast<uint8_t>(1u << (v % 8));
        if (value) set.data[v / 8] |= mask;
        else set.data[v / 8] &= static_cast<uint8_t>(~mask);
    }
}

void bitsetUnite(BitSet& set, const BitSet& other) {
    // byteAt grows this set to at least the other's length; bits are only set, never cleared.
    for (uint32_t i = 0; i < other.length; ++i) *byteAt(set, i) |= other.data[i];
    if (other.bound > set.bound) set.bound = other.bound;
}

BitSet bitsetUnion(const BitSet& a, const BitSet& b) {
    // The result starts as a copy of a, so neither input changes.
    BitSet result(a);
    bitsetUnite(result, b);
    return result;
}

}  // namespace ui
