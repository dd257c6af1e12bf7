#pragma once

// Blocks of text that hold the parser's names and values. A string is built at the write
// position, then kept (finished) or dropped (discarded); clearing keeps the blocks for reuse.

#include <cstddef>

namespace LMXML {

class CEncoding;

struct CStringBlock
{
    CStringBlock* next = nullptr;
    size_t size = 0;
    char* s = nullptr;
};

class CStringPool
{
public:
    CStringPool() = default;
    ~CStringPool();
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    void Clear();
    bool AppendChar(char c)
    {
        if (m_ptr == m_end && !Grow())
            return false;
        *m_ptr++ = c;
        return true;
    }
    // Converted to UTF-8; the start of the string being built, or null when memory runs out.
    const char* Append(const CEncoding* enc, const char* ptr, const char* end);
    // Append and a NUL (not finished).
    const char* Store(const CEncoding* enc, const char* ptr, const char* end);
    // Copies as a finished string with its NUL.
    const char* CopyString(const char* s);
    const char* CopyStringN(const char* s, size_t n);
    // Makes sure a block exists, so Start() is not null.
    bool Reserve() { return m_ptr || Grow(); }

    void Finish() { m_start = m_ptr; }
    void Discard() { m_ptr = m_start; }
    void Chop() { --m_ptr; }
    char LastChar() const { return m_ptr[-1]; }
    const char* Start() const { return m_start; }
    size_t Length() const { return static_cast<size_t>(m_ptr - m_start); }
    size_t BlockCount() const;

private:
    bool Grow();

    CStringBlock* m_blocks = nullptr;
    CStringBlock* m_freeBlocks = nullptr;
    const char* m_end = nullptr;
    char* m_ptr = nullptr;
    char* m_start = nullptr;
};

}  // namespace LMXML
