/*
 * Keeps named records in a power-of-two slot array with linear probing, comparing keys as C
 * strings. Lookup makes the array at the first insertion and doubles it before it would become
 * more than half full, so a probe in FindSlot always meets an empty slot and ends. Iteration walks
 * the live array itself, so an iterator must not be used after a Lookup that grew the table.
 */
#include "host/xml/HashTable.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

uint32_t hashName(const char* key)
{
    // The sum wraps at 32 bits for long names. "ab" gives 97 * 33 + 98 = 3299, so it starts at
    // slot 3299 & 63 = 35 in a table of 64.
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
        h = h * 33u + *p;
    return h;
}

}  // namespace

CHashTable::~CHashTable()
{
    for (size_t i = 0; i < m_size; ++i)
        delete m_slots[i];
    delete[] m_slots;
}

// Walks downwards from the key's start slot, wrapping at slot 0, to the record or the first
// empty slot.
size_t CHashTable::FindSlot(CNamed** slots, size_t size, const char* key, bool& found) const
{
    size_t i = hashName(key) & (size - 1);
    while (slots[i]) {
        if (std::strcmp(slots[i]->name, key) == 0) {
            found = true;
            return i;
        }
        i = (i == 0 ? size : i) - 1;
    }
    found = false;
    return i;
}

CNamed* CHashTable::Lookup(const char* key, Factory factory)
{
    size_t slot = 0;
    if (m_size == 0) {
        if (!factory)
            return nullptr;
        m_slots = new (std::nothrow) CNamed*[64]();
        if (!m_slots)
            return nullptr;
        m_size = 64;
        m_threshold = 32;
        bool found = false;
        slot = FindSlot(m_slots, m_size, key, found);
    } else {
        bool found = false;
        slot = FindSlot(m_slots, m_size, key, found);
        if (found)
            return m_slots[slot];
        if (!factory)
            return nullptr;
        if (m_used == m_threshold) {
            size_t newSize = m_size * 2;
            CNamed** grown = new (std::nothrow) CNamed*[newSize]();
            if (!grown)
                return nullptr;
            for (size_t i = 0; i < m_size; ++i) {
                if (m_slots[i]) {
                    bool dup = false;
                    grown[FindSlot(grown, newSize, m_slots[i]->name, dup)] = m_slots[i];
                }
            }
            delete[] m_slots;
            m_slots = grown;
            m_size = newSize;
            m_threshold = newSize / 2;
            // The slot found before growing belongs to the old array and the old mask, so the key
            // is probed again.
            slot = FindSlot(m_slots, m_size, key, found);
        }
    }
    // A failing factory leaves the slot empty and the count unchanged, even if the array has just
    // grown.
    CNamed* record = factory();
    if (!record)
        return nullptr;
    record->name = key;
    m_slots[slot] = record;
    ++m_used;
    return record;
}

void CHashTableIterator::Init(const CHashTable& table)
{
    m_pos = table.m_slots;
    m_end = table.m_slots ? table.m_slots + table.m_size : nullptr;
}

CNamed* CHashTableIterator::Next()
{
    while (m_pos != m_end) {
        CNamed* record = *m_pos++;
        if (record)
            return record;
    }
    return nullptr;
}
