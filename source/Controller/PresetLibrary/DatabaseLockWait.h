// How the user-interface thread's connection meets a preset database that another process holds
// locked: it waits once, up to kWait, and when that wait runs out every later statement that
// meets the lock within kQuietTime of the last refusal is refused at once. A burst of queries
// against a database held for long therefore stalls the interface for one wait, not one per
// query; a lock met again after the quiet time is waited for again.
#pragma once

#include <chrono>
#include <functional>

struct sqlite3;

class DatabaseLockWait
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{1000};
    static constexpr std::chrono::seconds kQuietTime{10};

    // ranOut is called on the connection's thread when a wait ran out (once per wait, not for the
    // refusals after it).
    explicit DatabaseLockWait(std::function<void()> ranOut = {}) : ranOut_(std::move(ranOut)) {}

    // Makes this the connection's busy handler (in place of its busy timeout).
    void attach(sqlite3* db);
    // Whether statements that meet a lock are refused without waiting now.
    bool refusing() const { return Clock::now() < quietUntil_; }

private:
    static int onBusy(void* self, int attempt);
    bool retry(int attempt);

    std::function<void()> ranOut_;
    Clock::time_point waitEnd_{};
    Clock::time_point quietUntil_{};
};
