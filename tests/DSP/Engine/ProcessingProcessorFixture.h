// A processor connected to a recording controller side, set up for 64-sample blocks at 48 kHz
// and processing, with the poll of the messages it queues for the controller.
#pragma once

#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/hostapplication.h"

#include "source/Core/Messages/OutgoingMessage.h"
#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ProcessingProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        controller = vst3::IPtr<messagetest::TestSide>::adopt(new messagetest::TestSide);
        controller->initialize(host->unknown());
        dsp->initialize(host->unknown());
        controller->connect(dsp.get());
        dsp->connect(controller.get());
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        ASSERT_EQ(dsp->setupProcessing(setup), vst3::kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    void TearDown() override
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->disconnect(controller.get());
        controller->disconnect(dsp.get());
        dsp->terminate();
        controller->terminate();
    }

    // The messages of that id the processor answers a poll with.
    std::vector<messagetest::Received> poll(const std::string& id)
    {
        controller->received.clear();
        OutgoingMessage(controller.get(), "PollForMessages").send();
        std::vector<messagetest::Received> out;
        for (const messagetest::Received& r : controller->received)
            if (r.id == id)
                out.push_back(r);
        return out;
    }

    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<messagetest::TestSide> controller;
    vst3::IPtr<NorvaDSP> dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
};
