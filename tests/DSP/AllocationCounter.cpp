/*
 * Replaces the global operator new and delete and pthread_mutex_lock with versions that count
 * their calls per thread and then do the real work through the C library. The counters only grow,
 * so a caller takes a reading before and after its work and subtracts. Direct calls to malloc or
 * free are not counted.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Being thread-local, the counters need no locking and leave out what other threads do.
thread_local int64_t allocations = 0;
thread_local int64_t frees = 0;
thread_local int64_t mutexLocks = 0;

using MutexLock = int (*)(pthread_mutex_t*);
std::atomic<MutexLock> realMutexLock{nullptr};

void* allocate(std::size_t size, std::size_t alignment)
{
    ++allocations;
    // malloc(0) may return null, which would be mistaken for a failure below.
    if (size == 0)
        size = 1;
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 128. The plain
    // forms pass 0 and use malloc.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void release(void* p)
{
    // Deleting null is legal and frees nothing, so it is not counted.
    if (p == nullptr)
        return;
    ++frees;
    std::free(p);
}

}  // namespace

AllocationCount currentThreadAllocations()
{
    return {allocations, frees, mutexLocks};
}

// Counts every mutex lock of the binary's threads, then locks through the C library.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    ++mutexLocks;
    MutexLock lock = realMutexLock.load(std::memory_order_acquire);
    if (lock == nullptr) {
        // RTLD_NEXT finds the next definition after this one; calling the function by name would
        // recurse. Threads racing here store the same address.
        lock = reinterpret_cast<MutexLock>(::dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        realMutexLock.store(lock, std::memory_order_release);
    }
    return lock(mutex);
}

void* operator new(std::size_t size)
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocate(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocate(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so a bad_alloc that got out would end the program.
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
