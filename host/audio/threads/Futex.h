#pragma once

#include <atomic>
#include <cstdint>

// Sleeping and waking on a 32-bit atomic word through the kernel, without a mutex: usable from
// real-time threads to wake a sleeper.
namespace futex {

// Sleeps while `word` holds `expected`, at most `timeoutMs` milliseconds (negative: no limit).
// Returns early on a wake, a changed word or a signal; callers re-check their condition.
void wait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutMs);

// Wakes up to `count` sleepers of `word`.
void wake(std::atomic<uint32_t>& word, int count);

}  // namespace futex
