// A small host for plug-in editors on X11: a top-level window that embeds a view, the plug frame
// that resizes it, and a Linux run loop over poll() that counts what the view registers.
#pragma once

#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/irunloop.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plugview {

// The host's run loop as a plug-in sees it, with the semantics of the SDK's hosts: a null
// handler, a descriptor that already has one or a zero interval is an invalid argument, and
// unregistering an unknown handler answers kResultFalse. Registered handlers are kept alive. It
// may refuse every event handler, as a host that watches no descriptors does.
class PollHostLoop : public vst3::ImplementsInterfaces<vst3::Linux::IRunLoop>
{
public:
    vst3::tresult registerEventHandler(vst3::Linux::IEventHandler* handler,
                                       vst3::Linux::FileDescriptor fd) override;
    vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

    // Makes registerEventHandler answer kNotImplemented, as hosts that only run timers do.
    void refuseEventHandlers() { refuseEventHandlers_ = true; }
    // Runs the loop for about ms milliseconds.
    void run(int ms);
    size_t numEventHandlers() const { return eventHandlers_.size(); }
    size_t numTimers() const { return timers_.size(); }
    // Timer calls made so far.
    uint64_t timerCalls() const { return timerCalls_; }
    vgui::PollRunLoop& loop() { return *loop_; }

private:
    struct Registration
    {
        vst3::IPtr<vst3::FUnknown> handler;
        int fd = -1;
        vgui::IRunLoopService::TimerID timer = vgui::IRunLoopService::kInvalidTimer;
    };

    vgui::SharedPointer<vgui::PollRunLoop> loop_{vgui::makeOwned<vgui::PollRunLoop>()};
    std::map<vst3::Linux::IEventHandler*, Registration> eventHandlers_;
    std::map<vst3::Linux::ITimerHandler*, Registration> timers_;
    uint64_t timerCalls_ = 0;
    bool refuseEventHandlers_ = false;
};

// The host's window for one view: a top-level X11 window of the view's size, the plug frame that
// resizes it, and (unless left out) the run loop offered through the plug frame.
class HostWindow : public vst3::ImplementsInterfaces<vst3::IPlugFrame>
{
public:
    // withRunLoop false: the plug frame offers no IRunLoop.
    HostWindow(PollHostLoop* runLoop, bool withRunLoop, const std::string& title);
    ~HostWindow() override;

    bool ok() const { return window_ != 0; }
    uint32_t window() const { return window_; }

    // Embeds the view (getSize, setFrame, attached); the view's answer to attached.
    vst3::tresult open(vst3::IPlugView* view);
    // removed, setFrame(nullptr) in the order the SDK's host uses (frame first when frameFirst).
    void close(bool frameFirst = true);
    vst3::IPlugView* view() const { return view_.get(); }

    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    // The window's size as the X server has it.
    bool serverSize(int& width, int& height) const;
    // The last size asked by resizeView and the view's answer to the onSize that followed.
    const vst3::ViewRect& lastRequest() const { return lastRequest_; }
    vst3::tresult lastOnSizeResult() const { return lastOnSize_; }
    int resizeRequests() const { return resizeRequests_; }
    // The window's pixels, as RGBA rows.
    bool capture(std::vector<uint32_t>& pixels, int& width, int& height) const;

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;

private:
    xcb_connection_t* conn_ = nullptr;
    uint32_t window_ = 0;
    vst3::IPtr<PollHostLoop> runLoop_;
    bool withRunLoop_;
    vst3::IPtr<vst3::IPlugView> view_;
    vst3::ViewRect lastRequest_;
    vst3::tresult lastOnSize_ = vst3::kNotImplemented;
    int resizeRequests_ = 0;
};

}  // namespace plugview
