/*
 * Paces SQLite's busy callback: onBusy hands each call to retry, which either sleeps and asks for
 * another try or refuses, and a refused statement fails as busy.
 */
#include "source/Controller/PresetLibrary/DatabaseLockWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

void DatabaseLockWait::attach(sqlite3* db)
{
    sqlite3_busy_handler(db, &DatabaseLockWait::onBusy, this);
}

int DatabaseLockWait::onBusy(void* self, int attempt)
{
    return static_cast<DatabaseLockWait*>(self)->retry(attempt) ? 1 : 0;
}

bool DatabaseLockWait::retry(int attempt)
{
    const Clock::time_point now = Clock::now();
    // SQLite counts from 0 again for each lock it meets, so only here is a wait begun or refused
    // outright.
    if (attempt == 0) {
        if (now < quietUntil_) {
            // Still held, as it was moments ago: refused at once, and quiet for longer.
            quietUntil_ = now + kQuietTime;
            return false;
        }
        waitEnd_ = now + kWait;
    }
    if (now >= waitEnd_) {
        quietUntil_ = now + kQuietTime;
        if (ranOut_)
            ranOut_();
        return false;
    }
    const auto step = std::min<Clock::duration>(std::chrono::milliseconds(10), waitEnd_ - now);
    std::this_thread::sleep_for(step);
    return true;
}
