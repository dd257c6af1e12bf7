// A controller initialised with a named host context, a recording component handler and, when
// asked, a recording point standing for the processor.
#pragma once

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hosting/offlinehost.h"
#include "source/Controller/NorvaController.h"
#include "tests/support/ManualRunLoop.h"
#include "tests/support/RecordingHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using testsupport::HandlerCall;
using testsupport::RecordingHandler;

struct ControllerFixture
{
    explicit ControllerFixture(bool effect = false, const std::string& hostName = "Norva Test Host")
        : host(vst3::IPtr<vst3::hosting::HostApplication>::adopt(
              new vst3::hosting::HostApplication(hostName))),
          controller(vst3::IPtr<NorvaController>::adopt(new NorvaController(effect))),
          handler(vst3::IPtr<RecordingHandler>::adopt(new RecordingHandler))
    {
        initialized = controller->initialize(host->unknown()) == vst3::kResultOk;
        controller->setComponentHandler(handler.get());
    }

    ~ControllerFixture()
    {
        if (recorder) {
            controller->disconnect(recorder.get());
            recorder->disconnect(static_cast<vst3::IConnectionPoint*>(controller.get()));
        }
        controller->terminate();
    }

    // Connects a recording point in the processor's place; the timer waits on a run loop
    // that the test never fires.
    void connectRecorder()
    {
        idleLoop = vst3::IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
        controller->attachEditorRunLoop(idleLoop.get());
        recorder = vst3::IPtr<vst3::hosting::RecordingPoint>::adopt(new vst3::hosting::RecordingPoint);
        controller->connect(recorder.get());
        recorder->connect(static_cast<vst3::IConnectionPoint*>(controller.get()));
    }

    // A message from the host, as a processor would send it.
    vst3::IPtr<vst3::IMessage> message(const char* id)
    {
        void* raw = nullptr;
        vst3::TUID iid;
        vst3::IMessage::iid.copyTo(iid);
        host->createInstance(iid, iid, &raw);
        auto result = vst3::IPtr<vst3::IMessage>::adopt(static_cast<vst3::IMessage*>(raw));
        if (result)
            result->setMessageID(id);
        return result;
    }

    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<NorvaController> controller;
    vst3::IPtr<RecordingHandler> handler;
    vst3::IPtr<testsupport::ManualRunLoop<>> idleLoop;
    vst3::IPtr<vst3::hosting::RecordingPoint> recorder;
    bool initialized = false;
};

// The records the controller sent in messages of that id (each the binary attribute of the
// same name), in order.
template <typename Record>
std::vector<Record> sentRecords(const ControllerFixture& fixture, const std::string& id)
{
    std::vector<Record> records;
    for (const auto& message : fixture.recorder->messages()) {
        if (message.id != id)
            continue;
        const auto& bytes = message.binaries.at(id);
        Record record;
        EXPECT_EQ(bytes.size(), sizeof record) << id;
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        records.push_back(record);
    }
    return records;
}

// Takes the dialog requests the controller queued; answers how many, the last one's message in
// `lastMessage`.
inline size_t takeQueuedDialogs(NorvaController& controller, std::string* lastMessage = nullptr)
{
    DialogRequestQueue& queue = controller.getControllerContext().dialogQueue;
    size_t count = 0;
    DialogRequest request;
    while (queue.tryPop(request)) {
        ++count;
        if (lastMessage)
            *lastMessage = request.message;
    }
    return count;
}
