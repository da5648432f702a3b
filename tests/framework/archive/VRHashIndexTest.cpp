/*
 * Tests of VRHashIndex, which maps 64-bit hashes to qint64 numbers and answers find with a pointer
 * to the stored number or nullptr. They cover lookups by an address's hash, entries sharing one
 * hash told apart by a caller's predicate, and memory kept across clear and released only by
 * growth.
 */
#include "framework/archive/VRHashIndex.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

TEST(HashIndex, FindsWhatWasPutUnderAnAddress)
{
    VRHashIndex index;
    std::vector<int> objects(5000);
    EXPECT_EQ(index.find(VRHashIndex::hashOf(&objects[0])), nullptr);
    // Only even indices are put, so 5000 objects give 2500 entries and each odd neighbour checks
    // that an unput address is not found.
    for (size_t i = 0; i < objects.size(); i += 2)
        index.insert(VRHashIndex::hashOf(&objects[i]), qint64(i) * 3);
    EXPECT_EQ(index.size(), qsizetype(objects.size() / 2));
    for (size_t i = 0; i < objects.size(); ++i) {
        const qint64 *found = index.find(VRHashIndex::hashOf(&objects[i]));
        if (i % 2 == 0) {
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(*found, qint64(i) * 3);
        } else {
            EXPECT_EQ(found, nullptr) << i;
        }
    }
}

// Keys that are texts share a hash now and then: the caller tells them apart.
TEST(HashIndex, TellsKeysWithOneHashApartThroughTheCaller)
{
    const std::vector<QString> keys = {QStringLiteral("A"), QStringLiteral("B"),
                                       QStringLiteral("C")};
    VRHashIndex index;
    constexpr quint64 kOneHash = 42;
    index.insert(kOneHash, 0);
    // Entries 0 and 2 share hash 42 while entry 1 ("B") was never put, so the predicate rejects
    // both stored entries and find answers -1.
    index.insert(kOneHash, 2);
    const auto find = [&](const QString &key) {
        const qint64 *entry =
            index.find(kOneHash, [&](qint64 e) { return keys[size_t(e)] == key; });
        return entry ? *entry : -1;
    };
    EXPECT_EQ(find(QStringLiteral("A")), 0);
    EXPECT_EQ(find(QStringLiteral("C")), 2);
    EXPECT_EQ(find(QStringLiteral("B")), -1);
    EXPECT_EQ(index.find(kOneHash + 1), nullptr);
}

// Emptied, the index keeps its memory, and filled again to the size it had it asks for none.
TEST(HashIndex, EmptiedItKeepsItsMemoryForTheSameSizeAgain)
{
    VRHashIndex index;
    index.reserve(1000);
    const qsizetype reserved = index.memory();
    EXPECT_GT(reserved, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (qint64 i = 0; i < 1000; ++i)
            index.insert(quint64(i) * 64 + 0x10000, i);
        EXPECT_EQ(index.memory(), reserved);
        EXPECT_EQ(*index.find(quint64(999) * 64 + 0x10000), 999);
        index.clear();
        EXPECT_EQ(index.size(), 0);
        EXPECT_EQ(index.find(quint64(999) * 64 + 0x10000), nullptr);
        EXPECT_EQ(index.memory(), reserved);
    }
    // Growing past its room keeps every number.
    for (qint64 i = 0; i < 5000; ++i)
        index.insert(quint64(i), i + 1);
    for (qint64 i = 0; i < 5000; ++i)
        ASSERT_EQ(*index.find(quint64(i)), i + 1);
    EXPECT_GT(index.memory(), reserved);
}
