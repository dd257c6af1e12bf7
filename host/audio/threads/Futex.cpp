/*
 * Wraps the Linux futex call in its process-private form, so sleeper and waker must be threads of
 * one process.
 */
#include "host/audio/threads/Futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace futex {

void wait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutMs)
{
    timespec relative{};
    timespec* timeout = nullptr;
    // A null timeout means no limit; 1500 ms becomes 1 s and 500000000 ns, keeping tv_nsec below
    // one second.
    if (timeoutMs >= 0) {
        relative.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        relative.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        timeout = &relative;
    }
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr,
              0);
}

void wake(std::atomic<uint32_t>& word, int count)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace futex
