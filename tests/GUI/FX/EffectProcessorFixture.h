// The effect variant of the processor (host audio in, the racks on it) joined to its controller,
// set up for real-time blocks of one size at one rate and processing.
#pragma once

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "tests/Controller/ControllerFixture.h"

#include <memory>
#include <vector>

struct ConnectedEffectProcessor
{
    ConnectedEffectProcessor(vst3::int32 blockSize, double rate)
    {
        dsp->initialize(fixture.host->unknown());
        fixture.controller->connect(dsp.get());
        dsp->connect(static_cast<vst3::IConnectionPoint*>(fixture.controller.get()));
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, blockSize, rate};
        dsp->setupProcessing(setup);
        dsp->setActive(true);
        dsp->setProcessing(true);
        block = std::make_unique<vst3::HostProcessData>(std::vector<vst3::int32>{2},
                                                        std::vector<vst3::int32>{2}, blockSize);
    }
    ~ConnectedEffectProcessor()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->disconnect(static_cast<vst3::IConnectionPoint*>(fixture.controller.get()));
        fixture.controller->disconnect(dsp.get());
        dsp->terminate();
    }
    NorvaController& controller() { return *fixture.controller; }

    ControllerFixture fixture{true};
    vst3::IPtr<NorvaDSP> dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(true));
    std::unique_ptr<vst3::HostProcessData> block;
};
