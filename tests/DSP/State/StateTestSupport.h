// A processor connected to a test controller through the test host, with the helpers the state
// tests share: host streams in and out, hand-made containers and the alerts of the next poll.
#pragma once

#include "tests/Core/Messages/MessageSides.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/memorystream.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace statetest {

// Copies the bytes out, so the result stays valid after the stream is released.
inline std::vector<uint8_t> streamBytes(const vst3::MemoryStream& stream)
{
    return std::vector<uint8_t>(stream.bytes().begin(), stream.bytes().end());
}

// A container as getState writes it, around any payload.
inline std::vector<uint8_t> containerOf(const nlohmann::json& payload, const char* component = "processor")
{
    nlohmann::json header;
    writeFileHeader(header, false);
    // Set after writeFileHeader, so the caller's component name stands whatever that call put in
    // the header.
    header["component"] = component;
    return VellJson::compress(payload, header);
}

// A failed decompress is recorded as a non-fatal failure, so the caller still gets a json value
// back and the test runs on.
inline nlohmann::json payloadOf(const std::vector<uint8_t>& bytes)
{
    nlohmann::json payload;
    EXPECT_TRUE(VellJson::decompress(payload, bytes.data(), bytes.size()));
    return payload;
}

// Owns both ends of the connection and the host they were initialised with. The constructor brings
// the pair up and the destructor takes it down, so a test works on a live processor for as long as
// the object exists.
class ConnectedProcessor
{
public:
    explicit ConnectedProcessor(bool isEffect = false)
        : dsp(vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(isEffect)))
    {
        // The host comes first because both initialize calls are handed its interface.
        host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        controller = vst3::IPtr<messagetest::TestSide>::adopt(new messagetest::TestSide);
        controller->initialize(host->unknown());
        dsp->initialize(host->unknown());
        // Each side is told of the other, since messages travel both ways: polls go to the
        // processor and its answers come back to the controller.
        controller->connect(dsp.get());
        dsp->connect(controller.get());
    }
    ~ConnectedProcessor()
    {
        // Both links are cut before either side terminates, so neither is left holding a
        // connection to a terminated peer.
        dsp->disconnect(controller.get());
        controller->disconnect(dsp.get());
        dsp->terminate();
        controller->terminate();
    }
    // A copy would share the three pointers, and its destructor would disconnect and terminate the
    // same objects a second time.
    ConnectedProcessor(const ConnectedProcessor&) = delete;
    ConnectedProcessor& operator=(const ConnectedProcessor&) = delete;

    std::vector<uint8_t> state()
    {
        auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
        EXPECT_EQ(dsp->getState(stream.get()), vst3::kResultOk);
        return streamBytes(*stream);
    }
    // Returns setState's result unchecked, so a test can expect a refusal as well as a success.
    vst3::tresult load(const std::vector<uint8_t>& bytes)
    {
        auto stream =
            vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(bytes.data(), bytes.size()));
        return dsp->setState(stream.get());
    }
    vst3::tresult load(const nlohmann::json& payload) { return load(containerOf(payload)); }
    nlohmann::json payload() { return payloadOf(state()); }

    // What the next poll answers with the message id.
    std::vector<messagetest::Received> poll(const std::string& id)
    {
        // Dropping what arrived earlier makes the result cover this poll alone. The list is read
        // straight after send, so the answers have to arrive before send returns.
        controller->received.clear();
        OutgoingMessage(controller.get(), "PollForMessages").send();
        std::vector<messagetest::Received> out;
        for (const messagetest::Received& r : controller->received)
            if (r.id == id)
                out.push_back(r);
        return out;
    }
    // Each call sends a poll of its own, so a second call counts what that later poll brings, not
    // the same messages again.
    size_t alerts() { return poll("Dialog").size(); }

    // Members are destroyed in reverse order of declaration, so the host is released after the
    // processor and the controller.
    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<messagetest::TestSide> controller;
    vst3::IPtr<NorvaDSP> dsp;
};

}  // namespace statetest
