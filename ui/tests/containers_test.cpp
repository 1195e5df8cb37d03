/*
 * Checks the toolkit's containers through their free functions: a ring-shaped ChildList of element
 * pointers with a current index, a ByteVector and an element Vector that grow on access, and a
 * BitSet whose bound is one past its highest member. The shared items array supplies the elements,
 * listOf appends a prefix of it, and at reads an element back. Each list test builds its state by
 * appending, then moves the current index with first, next, prev, seek, insert and remove, and
 * checks both the element returned and the index left behind.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ui/containers.h"

namespace ui {
namespace {

// The values are each index plus ten, so an expected value names the element's position directly.
int items[5] = {10, 11, 12, 13, 14};

// Appends the first n items in order and checks each append. Appending makes the new element
// current, so the list comes back with its last element current.
ChildList& listOf(ChildList& list, int n) {
    for (int i = 0; i < n; ++i) EXPECT_TRUE(listAppend(list, &items[i]));
    return list;
}

// Maps a null result to -1 so a failed lookup gives a readable mismatch instead of a null
// dereference.
int at(void* element) { return element ? *static_cast<int*>(element) : -1; }

TEST(ChildListTest, AppendMakesTheNewElementCurrentAndLast) {
    ChildList list;
    listOf(list, 3);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.index, 2u);
    EXPECT_EQ(at(listCurrent(list)), 12);
    // listFirst moves the index to 0, which is why the following listPrev wraps round to index 2.
    EXPECT_EQ(at(listFirst(list)), 10);
    EXPECT_EQ(at(listPrev(list)), 12);  // the ring: before the first is the last
    EXPECT_EQ(list.index, 2u);
}

TEST(ChildListTest, NextFromTheLastWrapsAndRemovingTheFirstMakesTheSecondCurrent) {
    ChildList list;
    listOf(list, 3);
    EXPECT_EQ(at(listNext(list)), 10);
    EXPECT_EQ(list.index, 0u);
    // Removing the current element at index 0 keeps the index at 0, which now names the former
    // second element, 11.
    listRemove(list);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(at(listCurrent(list)), 11);
    EXPECT_EQ(list.index, 0u);
    EXPECT_EQ(at(listFirst(list)), 11);
}

TEST(ChildListTest, RemovingTheLastWrapsTheIndexAndTheOnlyOneEmpties) {
    ChildList list;
    listOf(list, 2);
    listRemove(list);  // the last: the first becomes current
    EXPECT_EQ(at(listCurrent(list)), 10);
    EXPECT_EQ(list.index, 0u);
    listRemove(list);
    EXPECT_EQ(list.count, 0u);
    // With the count at 0, navigation returns null instead of wrapping.
    EXPECT_EQ(listCurrent(list), nullptr);
    EXPECT_EQ(listNext(list), nullptr);
    EXPECT_EQ(listSeek(list, 3), nullptr);
}

TEST(ChildListTest, InsertGoesAfterTheCurrentElement) {
    ChildList list;
    listOf(list, 3);
    listFirst(list);
    int extra = 99;
    // Index 0 is current, so the new element lands at index 1 and becomes current, and 11 and 12
    // shift up by one.
    listInsert(list, &extra);
    EXPECT_EQ(list.index, 1u);
    int expected[] = {10, 99, 11, 12};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(listSeek(list, i)), expected[i]);
}

TEST(ChildListTest, SeekTakesTheIndexModuloTheCountFromAnyStart) {
    struct Case {
        int count, from, target, expected;
    } cases[] = {
        {3, 0, 5, 12}, {5, 0, 3, 13}, {5, 4, 1, 11}, {5, 2, 4, 14}, {5, 1, 0, 10}, {5, 3, 3, 13}, {5, 0, 9, 14},
    };
    // Worked cases: {5, 4, 1, 11} starts at index 4 and seeking 1 still lands on value 11, so the
    // start does not matter. {5, 0, 9, 14} takes 9 mod 5 = 4, and {3, 0, 5, 12} takes 5 mod 3 = 2.
    for (const Case& c : cases) {
        ChildList list;
        listOf(list, c.count);
        listSeek(list, c.from);
        EXPECT_EQ(at(listSeek(list, c.target)), c.expected) << c.count << " " << c.from << "->" << c.target;
        EXPECT_EQ(list.index, static_cast<uint32_t>(c.target % c.count));
    }
}

TEST(VectorTest, ByteAccessGrowsCapacityByTheStepAndLengthToTheIndex) {
    ByteVector v;
    EXPECT_EQ(v.length, 0u);
    // A new ByteVector is empty with capacity 16, the growth step the next expectations rely on.
    EXPECT_EQ(v.capacity, 16u);
    *byteAt(v, 3) = 7;
    EXPECT_EQ(v.length, 4u);
    EXPECT_EQ(v.capacity, 16u);
    *byteAt(v, 20) = 9;
    EXPECT_EQ(v.length, 21u);
    EXPECT_EQ(v.capacity, 36u);
    EXPECT_EQ(v.data[3], 7);
    EXPECT_EQ(v.data[20], 9);
    EXPECT_EQ(v.data[10], 0);
    // Reserving 5 trims the capacity down to the length, 21.
    byteReserve(v, 5);  // never below the length
    EXPECT_EQ(v.capacity, 21u);
    byteFill(v, 0xAA);
    EXPECT_EQ(v.data[20], 0xAA);
}

TEST(VectorTest, EraseMovesTheTailDownOrCutsAtTheEnd) {
    ByteVector v("abcdefgh", 8);
    // Built from 8 bytes, the capacity is 8 + 16 = 24.
    EXPECT_EQ(v.capacity, 24u);
    // Erasing 3 bytes at 2 drops "cde" and moves "fgh" down. A count of 0 changes nothing, and a
    // count past the end cuts at the end.
    byteErase(v, 2, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.data), v.length), "abfgh");
    byteErase(v, 1, 0);
    EXPECT_EQ(v.length, 5u);
    byteErase(v, 3, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.data), v.length), "abf");
    // The copy owns separate storage, so writing to it leaves v intact.
    ByteVector copy(v);
    copy.data[0] = 'z';
    EXPECT_EQ(v.data[0], 'a');
}

TEST(VectorTest, ElementsGrowEraseAndAreHeldToTheLastOne) {
    Vector v(6);
    EXPECT_EQ(vectorElement(v, 0), nullptr);
    // Accessing index 10 of an empty vector grows the count to 11.
    vectorAt(v, 10);
    EXPECT_EQ(vectorCount(v), 11u);

    Vector four(sizeof(int));
    for (int i = 0; i < 4; ++i) vectorPush(four, &items[i]);
    // Erasing 2 elements from index 3 of 4 only removes the one that is there, leaving 3.
    vectorErase(four, 3, 2);
    EXPECT_EQ(vectorCount(four), 3u);
    vectorErase(four, 0, 1);
    EXPECT_EQ(at(vectorElement(four, 0)), 11);
    // An index past the end is held to the last element, index 1, which holds 12.
    EXPECT_EQ(at(vectorElement(four, 99)), 12);
    vectorSetGrowth(four, 100);
    vectorAt(four, 10);
    // For 4-byte elements at index 10, the expected 443 bytes are the last byte's offset, 10*4+3 =
    // 43, plus the growth of 100 elements, 400 bytes. This is the same rule as the byte vector's
    // 20 + 16.
    EXPECT_EQ(four.capacity, 10 * sizeof(int) + sizeof(int) - 1 + 100 * sizeof(int));
}

TEST(BitSetTest, MembersAndBound) {
    BitSet keys{257, 284, 316, 328, 336, 271, 461};
    EXPECT_TRUE(bitsetContains(keys, 284));
    EXPECT_FALSE(bitsetContains(keys, 285));
    // The bound is the largest member plus one, 461 + 1. A query above the bound is false.
    EXPECT_EQ(keys.bound, 462u);
    EXPECT_FALSE(bitsetContains(keys, 1000));
    bitsetElement(keys, 461) = false;
    EXPECT_FALSE(bitsetContains(keys, 461));
    // Clearing the highest member does not lower the bound.
    EXPECT_EQ(keys.bound, 462u);
}

TEST(BitSetTest, RangesSetAndClear) {
    BitSet digits;
    bitsetSetRange(digits, 281, 272, true);  // lo > hi: nothing
    EXPECT_EQ(digits.bound, 0u);
    bitsetSetRange(digits, 272, 281, true);
    // Setting the range 272..281 inclusive raises the bound to one past hi.
    EXPECT_EQ(digits.bound, 282u);
    for (uint32_t v = 260; v < 300; ++v) EXPECT_EQ(bitsetContains(digits, v), v >= 272 && v <= 281) << v;
    // The range is inclusive, so both 275 and 276 are cleared while 277 stays.
    bitsetSetRange(digits, 275, 276, false);
    EXPECT_FALSE(bitsetContains(digits, 275));
    EXPECT_TRUE(bitsetContains(digits, 277));
}

TEST(BitSetTest, UnionTakesEveryMemberAndTheLargerBound) {
    BitSet a{1, 2}, b{3, 700};
    BitSet u = bitsetUnion(a, b);
    for (uint32_t v : {1u, 2u, 3u, 700u}) EXPECT_TRUE(bitsetContains(u, v)) << v;
    // The union takes b's larger bound, and a is left without 3, so the result is a new set.
    EXPECT_EQ(u.bound, 701u);
    EXPECT_FALSE(bitsetContains(a, 3));
    uint8_t fixed[4] = {};
    // Bit 17 lives in byte 17/8 = 2 at bit 17%8 = 1, which gives 0x02.
    BitRef::inArray(fixed, 17) = true;
    EXPECT_EQ(fixed[2], 0x02);
    EXPECT_TRUE(BitRef::inArray(fixed, 17));
}

}  // namespace
}  // namespace ui
