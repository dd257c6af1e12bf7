// A page fixture whose processor plays: set up for 64-sample blocks at 44.1 kHz and processing,
// with blocks and keys driven by the test. Like a host, each block carries the edits the controller
// performed since the block before.
#pragma once

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/GUI/PageFixture.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"

#include <cstddef>
#include <vector>

namespace page_test {

struct PlayingPageFixture : PageFixture
{
    static constexpr int32_t kBlock = 64;
    static constexpr double kRate = 44100.0;

    // Edits of earlier tests have reached the processor already.
    PlayingPageFixture() : forwarded_(processor.fixture.handler->calls.size()) {}

    static void startPlayingProcessor()
    {
        startProcessor();
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kRate};
        suiteProcessor->dsp->setupProcessing(setup);
        suiteProcessor->dsp->setActive(true);
        suiteProcessor->dsp->setProcessing(true);
    }
    static void stopPlayingProcessor()
    {
        suiteProcessor->dsp->setProcessing(false);
        suiteProcessor->dsp->setActive(false);
        stopProcessor();
    }

    // A whole edit as the editor makes it.
    void hostEdit(vst3::ParamID id, double normalized)
    {
        NorvaController& controller = processor.controller();
        controller.beginEdit(id);
        controller.setParamAndPerformEdit(id, normalized);
        controller.endEdit(id);
    }
    void hostEditPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        hostEdit(id, parameter->toNormalized(plain));
    }
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    void process(int32_t blocks)
    {
        for (int32_t i = 0; i < blocks; ++i) {
            block.beginBlock(kBlock);
            processOne();
        }
    }
    // One block with a key pressed or released.
    void key(int16_t note, bool on)
    {
        block.beginBlock(kBlock);
        vst3::Event e = on ? notetest::noteOn(note) : notetest::noteOff(note);
        block.inputEvents().addEvent(e);
        processOne();
        block.inputEvents().clear();
    }

    // Blocks until no voice sounds (at most `blocks`); whether none does.
    bool processUntilSilent(int32_t blocks = 20000)
    {
        const NorvaDSPStatus* status = processor.controller().getDSPSharedData()->status;
        for (int32_t i = 0; i < blocks && status->activeVoices > 0; ++i)
            process(1);
        return status->activeVoices == 0;
    }

    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, kBlock};

private:
    void processOne()
    {
        const auto& calls = processor.fixture.handler->calls;
        if (forwarded_ > calls.size())
            forwarded_ = 0;
        processor.fixture.handler->queuePerformedEdits(block.inputChanges(), forwarded_);
        processor.dsp->process(block.data());
        block.inputChanges().clearQueue();
    }

    size_t forwarded_;
};

}  // namespace page_test
