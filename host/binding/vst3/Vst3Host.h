#pragma once

#include "host/binding/vst3/GlibRunLoop.h"

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/irunloop.h"
#include "sdk/vst3/ivstcontextmenu.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivsthosthandlers.h"
#include "sdk/vst3/ivsthostapplication.h"
#include "sdk/vst3/ivstunitdata.h"
#include "sdk/vst3/ivstunits.h"

class CVST3PlugIn;

// The object the adapter hands to its plug-in: the context of initialize, the controller's
// component handler and the frame of the editor view, with the run loop of the interface thread.
// It forwards the plug-in's calls to the adapter and to the host's plug-in interface.
class CVST3Host
    : public vst3::ImplementsInterfaces<
          vst3::IHostApplication, vst3::IComponentHandler, vst3::IComponentHandler2, vst3::IComponentHandler3,
          vst3::IUnitHandler, vst3::IUnitHandler2, vst3::IComponentHandlerBusActivation,
          vst3::IPlugInterfaceSupport, vst3::IPlugFrame, vst3::Linux::IRunLoop>
{
public:
    explicit CVST3Host(CVST3PlugIn* plugIn) : plugIn_(plugIn) {}

    // The adapter goes: later calls find no adapter.
    void Detach() { plugIn_ = nullptr; }

    // IHostApplication
    vst3::tresult getName(vst3::String128 name) override;
    // Only messages: a new message registered with the adapter.
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;

    // IComponentHandler
    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    // IComponentHandler2
    vst3::tresult setDirty(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult requestOpenEditor(vst3::FIDString) override { return vst3::kResultOk; }
    vst3::tresult startGroupEdit() override { return vst3::kResultOk; }
    vst3::tresult finishGroupEdit() override { return vst3::kResultOk; }

    // IComponentHandler3: a new menu for the plug-in interface, with one reference; null without
    // an adapter.
    vst3::IContextMenu* createContextMenu(vst3::IPlugView* view, const vst3::ParamID* paramId) override;

    // IUnitHandler, IUnitHandler2
    vst3::tresult notifyUnitSelection(vst3::UnitID) override;
    vst3::tresult notifyProgramListChange(vst3::ProgramListID, vst3::int32) override;
    vst3::tresult notifyUnitByBusChange() override { return vst3::kResultOk; }

    // IComponentHandlerBusActivation
    vst3::tresult requestBusActivation(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::TBool) override
    {
        return vst3::kResultOk;
    }

    // IPlugInterfaceSupport
    vst3::tresult isPlugInterfaceSupported(const vst3::TUID iid) override;

    // IPlugFrame
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    // Linux::IRunLoop
    vst3::tresult registerEventHandler(vst3::Linux::IEventHandler* handler,
                                       vst3::Linux::FileDescriptor fd) override
    {
        return runLoop_.RegisterEventHandler(handler, fd);
    }
    vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override
    {
        return runLoop_.UnregisterEventHandler(handler);
    }
    vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::uint64 milliseconds) override
    {
        return runLoop_.RegisterTimer(handler, milliseconds);
    }
    vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override
    {
        return runLoop_.UnregisterTimer(handler);
    }

    GlibRunLoop& RunLoop() { return runLoop_; }

private:
    CVST3PlugIn* plugIn_;
    GlibRunLoop runLoop_;
};
