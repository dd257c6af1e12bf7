/*
 * Builds strings in place inside a chain of heap blocks. The head of m_blocks is the block being
 * written, and m_start, m_ptr and m_end bound the unfinished string and the room left for it.
 * Appending calls Grow when that room runs out, and Grow may move the unfinished string, so its
 * address settles only when it is finished. Finished strings stay put until the pool is cleared or
 * destroyed. Clearing hands the blocks to a spare list, which Grow tries before it allocates.
 */
#include "host/xml/StringPool.h"

#include "host/xml/Encoding.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace LMXML {
namespace {

// No single string grows past this; it keeps the doubling arithmetic far from overflow.
constexpr size_t kMaxBlockSize = size_t(1) << 33;

void freeBlocks(CStringBlock* block)
{
    while (block) {
        CStringBlock* next = block->next;
        std::free(block->s);
        delete block;
        block = next;
    }
}

}  // namespace

CStringPool::~CStringPool()
{
    freeBlocks(m_blocks);
    freeBlocks(m_freeBlocks);
}

void CStringPool::Clear()
{
    if (!m_freeBlocks) {
        m_freeBlocks = m_blocks;
    } else {
        // Spare blocks are already waiting, so each block is pushed in front of them; assigning
        // the list as a whole would lose them.
        CStringBlock* block = m_blocks;
        while (block) {
            CStringBlock* next = block->next;
            block->next = m_freeBlocks;
            m_freeBlocks = block;
            block = next;
        }
    }
    m_blocks = nullptr;
    m_start = m_ptr = nullptr;
    m_end = nullptr;
}

size_t CStringPool::BlockCount() const
{
    size_t n = 0;
    for (CStringBlock* b = m_blocks; b; b = b->next)
        ++n;
    return n;
}

bool CStringPool::Grow()
{
    const size_t space = static_cast<size_t>(m_end - m_start);
    const size_t used = static_cast<size_t>(m_ptr - m_start);
    if (m_freeBlocks) {
        if (!m_start) {
            m_blocks = m_freeBlocks;
            m_freeBlocks = m_freeBlocks->next;
            m_blocks->next = nullptr;
            m_start = m_ptr = m_blocks->s;
            m_end = m_start + m_blocks->size;
            return true;
        }
        // Only the first spare is tried, and it must exceed the whole room of the current string,
        // or the move would gain nothing.
        if (m_freeBlocks->size > space) {
            CStringBlock* block = m_freeBlocks;
            m_freeBlocks = block->next;
            block->next = m_blocks;
            m_blocks = block;
            std::memcpy(block->s, m_start, used);
            m_start = block->s;
            m_ptr = m_start + used;
            m_end = m_start + block->size;
            return true;
        }
    }
    if (space * 2 > kMaxBlockSize)
        return false;
    // The unfinished string starts the block, so no finished string lives there and realloc may
    // move it.
    if (m_blocks && m_start == m_blocks->s) {
        size_t size = space * 2;
        char* grown = static_cast<char*>(std::realloc(m_blocks->s, size));
        if (!grown)
            return false;
        m_blocks->s = grown;
        m_blocks->size = size;
        m_start = grown;
        m_ptr = grown + used;
        m_end = grown + size;
        return true;
    }
    // Finished strings share the old block, so it stays and only the unfinished part is copied: 40
    // bytes of room lead to a block of 128, 200 to one of 400.
    size_t size = space < 128 ? 128 : space * 2;
    CStringBlock* block = new (std::nothrow) CStringBlock;
    if (!block)
        return false;
    block->s = static_cast<char*>(std::malloc(size));
    if (!block->s) {
        delete block;
        return false;
    }
    block->size = size;
    block->next = m_blocks;
    m_blocks = block;
    if (used)
        std::memcpy(block->s, m_start, used);
    m_start = block->s;
    m_ptr = m_start + used;
    m_end = m_start + size;
    return true;
}

const char* CStringPool::Append(const CEncoding* enc, const char* ptr, const char* end)
{
    if (!m_ptr && !Grow())
        return nullptr;
    for (;;) {
        // The conversion advances both ptr and m_ptr, so after Grow it resumes where the room ran
        // out.
        enc->ToUtf8(&ptr, end, &m_ptr, m_end);
        if (ptr >= end)
            break;
        if (!Grow())
            return nullptr;
    }
    return m_start;
}

const char* CStringPool::Store(const CEncoding* enc, const char* ptr, const char* end)
{
    if (!Append(enc, ptr, end) || !AppendChar(0))
        return nullptr;
    return m_start;
}

const char* CStringPool::CopyString(const char* s)
{
    do {
        if (!AppendChar(*s))
            return nullptr;
    } while (*s++);
    // Finish moves m_start past the string, so its address is taken first.
    const char* result = m_start;
    Finish();
    return result;
}

const char* CStringPool::CopyStringN(const char* s, size_t n)
{
    if (!m_ptr && !Grow())
        return nullptr;
    for (; n > 0; --n, ++s)
        if (!AppendChar(*s))
            return nullptr;
    if (!AppendChar(0))
        return nullptr;
    const char* result = m_start;
    Finish();
    return result;
}

}  // namespace LMXML
