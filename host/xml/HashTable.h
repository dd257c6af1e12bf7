#pragma once

// Open-addressing table of named records, keyed by their NUL-ended names. The table owns its
// records; the names belong to whoever stored them (the DTD's string pool).

#include <cstddef>

class CNamed
{
public:
    virtual ~CNamed() = default;
    const char* name = nullptr;
};

class CHashTable
{
public:
    using Factory = CNamed* (*)();

    CHashTable() = default;
    ~CHashTable();
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    // The record named key; with a factory a missing one is made, named by the key pointer
    // itself, and entered. Null when absent without a factory, or when memory runs out.
    CNamed* Lookup(const char* key, Factory factory);

    size_t SlotCount() const { return m_size; }
    size_t Count() const { return m_used; }

private:
    friend class CHashTableIterator;
    size_t FindSlot(CNamed** slots, size_t size, const char* key, bool& found) const;

    CNamed** m_slots = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
    size_t m_threshold = 0;
};

class CHashTableIterator
{
public:
    void Init(const CHashTable& table);
    CNamed* Next();

private:
    CNamed** m_pos = nullptr;
    CNamed** m_end = nullptr;
};
