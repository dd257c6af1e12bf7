// A controller initialised with a named host context, a recording component handler and, when
// asked, a recording point standing for the processor.
#pragma once

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hosting/offlinehost.h"
#include "source/Controller/NorvaController.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct HandlerCall
{
    std::string what;
    vst3::ParamID id;
    double value;
    bool operator==(const HandlerCall&) const = default;
};

class RecordingHandler : public vst3::ImplementsInterfaces<vst3::IComponentHandler, vst3::IComponentHandler2>
{
public:
    vst3::tresult beginEdit(vst3::ParamID id) override { return record("begin", id, 0); }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue v) override
    {
        return record("perform", id, v);
    }
    vst3::tresult endEdit(vst3::ParamID id) override { return record("end", id, 0); }
    vst3::tresult restartComponent(vst3::int32 flags) override
    {
        return record("restart", static_cast<vst3::ParamID>(flags), 0);
    }
    vst3::tresult setDirty(vst3::TBool state) override { return record("dirty", state, 0); }
    vst3::tresult requestOpenEditor(vst3::FIDString) override { return vst3::kResultOk; }
    vst3::tresult startGroupEdit() override { return vst3::kResultOk; }
    vst3::tresult finishGroupEdit() override { return vst3::kResultOk; }

    std::vector<HandlerCall> calls;
    // Calls that came on another thread than the one that made the handler (the host's UI thread).
    std::atomic<int> offThreadCalls{0};

    size_t count(const std::string& what) const
    {
        size_t n = 0;
        for (const HandlerCall& call : calls)
            n += call.what == what;
        return n;
    }

private:
    const std::thread::id uiThread_ = std::this_thread::get_id();

    vst3::tresult record(const char* what, vst3::ParamID id, double value)
    {
        if (std::this_thread::get_id() != uiThread_) {
            ++offThreadCalls;
            return vst3::kResultOk;
        }
        calls.push_back({what, id, value});
        return vst3::kResultOk;
    }
};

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

    // A host run loop that never fires: the controller's timer then sends nothing by itself.
    class IdleRunLoop : public vst3::ImplementsInterfaces<vst3::Linux::IRunLoop>
    {
    public:
        vst3::tresult registerEventHandler(vst3::Linux::IEventHandler*, vst3::Linux::FileDescriptor) override
        {
            return vst3::kNotImplemented;
        }
        vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler*) override
        {
            return vst3::kNotImplemented;
        }
        vst3::tresult registerTimer(vst3::Linux::ITimerHandler*, vst3::uint64) override
        {
            return vst3::kResultOk;
        }
        vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler*) override { return vst3::kResultOk; }
    };

    // Connects a recording point in the processor's place; the timer waits on an idle run loop.
    void connectRecorder()
    {
        idleLoop = vst3::IPtr<IdleRunLoop>::adopt(new IdleRunLoop);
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
    vst3::IPtr<IdleRunLoop> idleLoop;
    vst3::IPtr<vst3::hosting::RecordingPoint> recorder;
    bool initialized = false;
};
