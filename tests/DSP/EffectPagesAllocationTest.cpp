// A delay or a reverb added from the editor while a note plays: the processor's worker takes the
// pages of the effect's rings while the audio thread goes on (passing the signal by the effect),
// and once they are taken the audio thread plays the effect without a heap call, a lock or a page
// fault; removed and added again while its pages are being taken, the same.
#include "AllocationCounter.h"
#include "ProcessorTestMessage.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/NorvaDSP.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace vst3;

namespace {

// Minor page faults of the calling thread so far.
long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct PlayingProcessor
{
    PlayingProcessor()
    {
        host = IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Test Host"));
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        EXPECT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
        EXPECT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    ~PlayingProcessor()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }
    void rack(int32_t kind, int32_t position, int32_t type)
    {
        const FXRackMessageRecord record = fxRackRecord(kind, 0, position, type, -1);
        ASSERT_EQ(dsp->notify(TestMessage("FXRackMessage").record("FXRackMessage", record).get()), kResultOk);
    }
    // One block (a note-on of `note` first unless -1); the audio thread's heap calls and page
    // faults are added to the totals.
    void render(int32_t note = -1)
    {
        block.beginBlock(128);
        block.inputEvents().clear();
        if (note >= 0) {
            Event on{};
            on.type = Event::kNoteOnEvent;
            on.noteOn = {0, int16(note), 0.0f, 1.0f, 0, -1};
            block.inputEvents().addEvent(on);
        }
        IAudioProcessor* audio = dsp.get();
        const long faultsBefore = threadPageFaults();
        const AllocationCount calls = heapCallsOf([&] { audio->process(block.data()); });
        faults += threadPageFaults() - faultsBefore;
        heap.allocations += calls.allocations;
        heap.frees += calls.frees;
        heap.mutexLocks += calls.mutexLocks;
        if (++blocks % 8 == 0)
            dsp->answerPollForMessages();
    }
    VellFX* effect() { return dsp->fxRack(0).module(0); }

    testsupport::TempHome home;
    IPtr<hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
    HostProcessData block{{}, {2}, 128};
    int64_t blocks = 0;
    AllocationCount heap;
    long faults = 0;
};

TEST(EffectPagesAllocation, AnEffectAddedWhilePlayingIsHandedToTheAudioThreadWithItsPagesTaken)
{
    for (const int32_t type : {kFXDelay, kFXReverb}) {
        SCOPED_TRACE(type);
        PlayingProcessor p;
        p.render(57);
        for (int b = 0; b < 60; ++b)
            p.render();
        // Added, then removed and added again while the worker may be taking the first one's pages.
        p.rack(FXRackMessageRecord::kInsert, 0, type);
        p.rack(FXRackMessageRecord::kRemove, 0, -1);
        p.rack(FXRackMessageRecord::kInsert, 0, type);
        ASSERT_NE(p.effect(), nullptr);
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(20));
        while (!p.effect()->ringsReady() && std::chrono::steady_clock::now() < end) {
            p.render();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(p.effect()->ringsReady());
        // About a second at 48 kHz: a delay ring whose pages were left untouched would fault once
        // every 512 samples on each channel here (the reverb's lines every 512 too).
        p.faults = 0;
        double power = 0.0;
        for (int b = 0; b < 400; ++b) {
            p.render();
            for (int t = 0; t < 128; ++t)
                power += double(p.block.output(0, 0)[t]) * p.block.output(0, 0)[t];
        }
        EXPECT_EQ(p.heap.allocations, 0);
        EXPECT_EQ(p.heap.frees, 0);
        EXPECT_EQ(p.heap.mutexLocks, 0);
        // A stray fault elsewhere (the kernel's own bookkeeping) is allowed; 190 are not.
        EXPECT_LE(p.faults, 4);
        EXPECT_GT(power, 1.0);
    }
}

}  // namespace
