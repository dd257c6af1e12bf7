// A component handler that records the host calls it receives, in order, and counts those that
// came on another thread than the one that made it (the host's UI thread).
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstparameterchanges.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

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

    // The edits performed since `from`, queued into a block's input changes as a host hands them to
    // its audio; `from` moves past them.
    void queuePerformedEdits(vst3::IParameterChanges& changes, size_t& from) const
    {
        for (; from < calls.size(); ++from) {
            if (calls[from].what != "perform")
                continue;
            vst3::int32 index = 0;
            if (vst3::IParamValueQueue* queue = changes.addParameterData(calls[from].id, index))
                queue->addPoint(0, calls[from].value, index);
        }
    }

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

}  // namespace testsupport
