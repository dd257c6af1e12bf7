/*
 * Checks a hash table that finds records by string key and creates missing ones through a factory
 * passed to the lookup. Recomputing a key's start slot lets the collision test pick keys that
 * meet, and walking the table with an iterator shows where they landed. A record's name is the
 * very pointer passed in, so key strings must stay in place while names are read.
 */
#include "host/xml/HashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

CNamed* makeRecord()
{
    return new CNamed;
}

// Masking with slots - 1 needs a power of two. With 64 slots, "k5" gives 107 * 33 + 53 = 3584, and
// 3584 & 63 = 0.
uint32_t startSlot(const std::string& key, uint32_t slots)
{
    uint32_t h = 0;
    for (unsigned char c : key)
        h = h * 33u + c;
    return h & (slots - 1);
}

// Keys of the form "k<n>" whose start slot in a 64-slot table is the one asked for.
std::vector<std::string> keysStartingAt(uint32_t slot, size_t count)
{
    std::vector<std::string> keys;
    for (int n = 0; keys.size() < count; ++n) {
        std::string key = "k" + std::to_string(n);
        if (startSlot(key, 64) == slot)
            keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> iterationOrder(const CHashTable& table)
{
    std::vector<std::string> names;
    CHashTableIterator it;
    it.Init(table);
    while (CNamed* record = it.Next())
        names.push_back(record->name);
    return names;
}

TEST(HashTable, LookupWithoutFactoryInAnEmptyTableAllocatesNothing)
{
    CHashTable table;
    EXPECT_EQ(table.Lookup("a", nullptr), nullptr);
    EXPECT_EQ(table.SlotCount(), 0u);
    EXPECT_TRUE(iterationOrder(table).empty());
}

TEST(HashTable, GrowsAtTheThirtyThirdRecordAndKeepsEveryRecord)
{
    CHashTable table;
    std::vector<std::string> keys;
    // All keys exist before the first lookup, because a growing vector could move strings that
    // record names point into.
    for (int i = 0; i < 40; ++i)
        keys.push_back("name" + std::to_string(i));
    for (int i = 0; i < 33; ++i) {
        CNamed* record = table.Lookup(keys[i].c_str(), &makeRecord);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, keys[i].c_str()) << "the key pointer becomes the name";
        EXPECT_EQ(table.SlotCount(), i < 32 ? 64u : 128u) << "after record " << i + 1;
    }
    for (int i = 0; i < 33; ++i) {
        // The copy has another address, so a match proves that keys compare by content.
        std::string copy = keys[i];
        EXPECT_EQ(table.Lookup(copy.c_str(), nullptr), table.Lookup(keys[i].c_str(), &makeRecord));
    }
    EXPECT_EQ(table.Count(), 33u);
    EXPECT_EQ(table.Lookup("absent", nullptr), nullptr);
}

TEST(HashTable, CollidingKeysWalkDownwardsAndWrapToTheLastSlot)
{
    CHashTable table;
    std::vector<std::string> atZero = keysStartingAt(0, 2);
    std::vector<std::string> atLast = keysStartingAt(63, 1);
    table.Lookup(atZero[0].c_str(), &makeRecord);  // slot 0
    table.Lookup(atZero[1].c_str(), &makeRecord);  // wraps to slot 63
    table.Lookup(atLast[0].c_str(), &makeRecord);  // 63 taken: slot 62
    // Iteration goes up through slots 0, 62 and 63.
    EXPECT_EQ(iterationOrder(table), (std::vector<std::string>{atZero[0], atLast[0], atZero[1]}));
    for (const auto& key : {atZero[0], atZero[1], atLast[0]})
        EXPECT_NE(table.Lookup(std::string(key).c_str(), nullptr), nullptr) << key;
}

}  // namespace
