/*
 * Runs engine blocks through a single slot guarded by busy_. Both entry points claim the slot and
 * store the block's arguments; ProcessAsync then signals the thread, while ProcessDirect calls
 * DoWork itself. DoWork gives the slot back once the engine has returned.
 */
#include "host/audio/WorkThread.h"

#include "host/audio/AudioBlockEngine.h"
#include "host/audio/HostAppLink.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AudioThreadRecords.h"
#include "host/audio/threads/Mmcss.h"
#include "host/audio/threads/ThreadPriority.h"

CWorkThread::CWorkThread(IAudioBlockEngine* engine, SWorkerSettings settings)
    : engine_(engine), settings_(settings)
{
    // Launched in the body, when settings_ and the block fields are initialized and the Run
    // override is in place.
    Launch(GetPriorityValue(settings_.priorityAudio, false));
}

CWorkThread::~CWorkThread()
{
    // Stopped here and not left to the base destructor, by which time the overrides and block
    // fields are gone.
    Stop();
}

bool CWorkThread::TryClaim()
{
    // A failed exchange writes the value it found into idle, hence a fresh local for each try.
    int32_t idle = 0;
    return busy_.compare_exchange_strong(idle, 1, std::memory_order_acquire);
}

void CWorkThread::StoreBlock(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp)
{
    // Only the pointer is kept, so the caller's sample buffers must stay valid until the block has
    // run.
    inputs_ = inputs;
    frames_ = frames;
    channels_ = channels;
    timeStamp_ = timeStamp;
}

bool CWorkThread::ProcessAsync(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp)
{
    if (!TryClaim())
        return false;
    StoreBlock(inputs, frames, channels, timeStamp);
    // The wake event's release publishes the block to the worker.
    Signal();
    // True means accepted, not processed.
    return true;
}

bool CWorkThread::ProcessDirect(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp)
{
    if (!TryClaim())
        return false;
    StoreBlock(inputs, frames, channels, timeStamp);
    return DoWork();
}

bool CWorkThread::DoWork()
{
    // Looked up for each block, so an application link registered after construction still takes
    // effect.
    IAudioBlockEngine* engine = engine_;
    if (engine == nullptr) {
        if (IHostAppLink* link = HostAppLink())
            engine = link->Engine();
    }
    if (engine == nullptr) {
        busy_.store(0, std::memory_order_release);
        return false;
    }
    try {
        CSEHandler guard;
        guard.Call([&] { engine->Process(inputs_, frames_, channels_, timeStamp_); });
        busy_.store(0, std::memory_order_release);
        return true;
    } catch (const CSEHException& fault) {
        // The posted message is handled after this catch block has ended, so its pointer must
        // refer to the saved copy and not to the caught object.
        CSEHException& saved = SavedException();
        saved = fault;
        if (IHostAppLink* link = HostAppLink())
            link->PostToMainWindow("CSEHandler", saved.code, reinterpret_cast<intptr_t>(&saved));
        return false;
    } catch (...) {
        return false;
    }
}

int CWorkThread::Run()
{
    CSEHandler::PrepareThread();
    CAvrtDll& avrt = Avrt();
    void* mmcss = nullptr;
    uint32_t taskIndex = 0;
    if (settings_.useMmcss && avrt.IsLoaded() && avrt.AvSetMmMaxThreadCharacteristicsA != nullptr)
        mmcss = avrt.AvSetMmMaxThreadCharacteristicsA("Pro Audio", "Audio", &taskIndex);
    FillAudioThreadRecord(kWorkerThreadRecord, mmcss, taskIndex, true);
    // The registration set the real-time class; the audio level places the thread within it.
    if (mmcss != nullptr && avrt.AvSetMmThreadPriority != nullptr)
        avrt.AvSetMmThreadPriority(mmcss, GetPriorityValue(settings_.priorityAudio, true));
    SetIdealProcessor(0);
    const int result = CBackgroundThread::Run();
    AudioThreadRecord(kWorkerThreadRecord).active.store(false, std::memory_order_release);
    // Windows requires the revert on the thread that registered, which is why it happens here at
    // the end of Run.
    if (mmcss != nullptr && avrt.AvRevertMmThreadCharacteristics != nullptr)
        avrt.AvRevertMmThreadCharacteristics(mmcss);
    return result;
}
