/*
 * Keeps one record for each of two audio threads and recognises them by kernel thread id.
 * FillAudioThreadRecord stores the caller's own ids, so it has to run on the thread being
 * recorded.
 */
#include "host/audio/threads/AudioThreadRecords.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

SAudioThreadRecord records[2];

pid_t currentTid()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

}  // namespace

SAudioThreadRecord& AudioThreadRecord(int index)
{
    // Any index other than the device's selects the worker record.
    return records[index == kDeviceThreadRecord ? kDeviceThreadRecord : kWorkerThreadRecord];
}

void FillAudioThreadRecord(int index, void* mmcssHandle, uint32_t taskIndex, bool active)
{
    SAudioThreadRecord& record = AudioThreadRecord(index);
    // Cleared first and stored last, so a reader that acquires a true flag finds the fields
    // filled.
    record.active.store(false, std::memory_order_release);
    record.handle = pthread_self();
    record.mmcssHandle = mmcssHandle;
    record.mmcssTaskIndex = taskIndex;
    record.threadId.store(currentTid(), std::memory_order_release);
    record.active.store(active, std::memory_order_release);
}

bool IsRecordedAudioThread()
{
    const pid_t tid = currentTid();
    return records[0].threadId.load(std::memory_order_acquire) == tid ||
           records[1].threadId.load(std::memory_order_acquire) == tid;
}
