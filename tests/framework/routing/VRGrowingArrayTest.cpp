#include "framework/routing/VRGrowingArray.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Item {
    std::int64_t id;
    double at;
};

using Array = VRGrowingArray<Item>;
constexpr std::size_t kLargeItems = Array::kLargeBytes / sizeof(Item);

// Grows the array to `to` items in steps of `step`, writing each new item, and checks every item
// written so far.
void growAndCheck(Array &array, std::size_t to, std::size_t step)
{
    for (std::size_t n = array.size(); n < to;) {
        const std::size_t next = std::min(to, n + step);
        array.resize(next);
        for (std::size_t k = n; k < next; ++k)
            array[k] = Item{std::int64_t(k), double(k) / 2};
        n = next;
    }
    ASSERT_EQ(array.size(), to);
    for (std::size_t k = 0; k < to; ++k) {
        ASSERT_EQ(array[k].id, std::int64_t(k)) << k;
        ASSERT_EQ(array[k].at, double(k) / 2) << k;
    }
}

} // namespace

TEST(GrowingArray, KeepsEveryItemAsItGrowsPastTheHeap)
{
    struct Case {
        std::size_t mostBytes; // the space it may set aside
        std::size_t items;
        std::size_t step;
        bool reserved; // where the items lie at the end
    };
    const Case cases[] = {
        {Array::kMostBytes, kLargeItems / 2, 1000, false},       // small: on the heap
        {Array::kMostBytes, 3 * kLargeItems, 70001, true},       // large: in its own space
        {Array::kMostBytes, 2 * kLargeItems, 1, true},           // one item at a time
        {Array::kLargeBytes, 2 * kLargeItems, 50000, false},     // past its space: on the heap
        {Array::kLargeBytes / 2, 2 * kLargeItems, 50000, false}, // no space at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mostBytes << " " << c.items << " " << c.step);
        Array array(c.mostBytes);
        growAndCheck(array, c.items, c.step);
        EXPECT_EQ(array.inReservedSpace(), c.reserved);
    }
}

TEST(GrowingArray, ALargeArrayStaysWhereItIsAsItGrows)
{
    Array array;
    growAndCheck(array, kLargeItems, 4096);
    ASSERT_TRUE(array.inReservedSpace());
    const Item *at = array.data();
    growAndCheck(array, 4 * kLargeItems, 4096);
    EXPECT_EQ(array.data(), at);
}

TEST(GrowingArray, AnEmptiedArrayGrowsAgainInTheSamePlace)
{
    Array array;
    growAndCheck(array, 2 * kLargeItems, 100000);
    const Item *at = array.data();
    array.clear();
    EXPECT_EQ(array.size(), 0u);
    growAndCheck(array, kLargeItems / 3, 100000);
    growAndCheck(array, 3 * kLargeItems, 100000);
    EXPECT_EQ(array.data(), at);
}
