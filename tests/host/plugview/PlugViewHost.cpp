/*
 * Plays the host's part for a VST 3 plug-in view on X11. PollHostLoop lends the view a run loop
 * for file descriptors and timers, and run() keeps it turning for a given time. HostWindow is the
 * frame and parent window: it opens and closes the view, answers its resize requests and reads
 * size and pixels back from the X server. The view reaches the loop by asking its frame for the
 * run loop interface.
 */
#include "tests/host/plugview/PlugViewHost.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace plugview {

using namespace vst3;

// Keeps one descriptor to a handler and one handler to a descriptor; a second registration of
// either is refused, as are a null handler and a negative descriptor.
tresult PollHostLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (refuseEventHandlers_)
        return kNotImplemented;
    if (!handler || fd < 0 || eventHandlers_.count(handler))
        return kInvalidArgument;
    for (const auto& entry : eventHandlers_)
        if (entry.second.fd == fd)
            return kInvalidArgument;
    // The callback holds a bare pointer, so it looks the handler up before each call: one
    // unregistered in the meantime is passed over.
    if (!loop_->addFd(fd, [this, handler](int readyFd) {
            if (eventHandlers_.count(handler))
                handler->onFDIsSet(readyFd);
        }))
        return kInvalidArgument;
    // The map owns this reference until the handler is unregistered. It is taken only after addFd
    // has succeeded, so a refusal leaves the count as it was.
    handler->addRef();
    eventHandlers_[handler] = {IPtr<FUnknown>::adopt(handler), fd, vgui::IRunLoopService::kInvalidTimer};
    return kResultOk;
}

tresult PollHostLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    auto it = eventHandlers_.find(handler);
    if (it == eventHandlers_.end())
        return kResultFalse;
    loop_->removeFd(it->second.fd);
    // May drop the last reference, so the descriptor has been taken off the loop first.
    eventHandlers_.erase(it);
    return kResultOk;
}

tresult PollHostLoop::registerTimer(Linux::ITimerHandler* handler, uint64 milliseconds)
{
    if (!handler || milliseconds == 0 || timers_.count(handler))
        return kInvalidArgument;
    auto id = loop_->addTimer(static_cast<uint32_t>(milliseconds), [this, handler] {
        // The same lookup as for descriptors, and only calls that really reach a handler are
        // counted.
        if (timers_.count(handler)) {
            ++timerCalls_;
            handler->onTimer();
        }
    });
    handler->addRef();
    timers_[handler] = {IPtr<FUnknown>::adopt(handler), -1, id};
    return kResultOk;
}

tresult PollHostLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = timers_.find(handler);
    if (it == timers_.end())
        return kResultFalse;
    loop_->removeTimer(it->second.timer);
    timers_.erase(it);
    return kResultOk;
}

void PollHostLoop::run(int ms)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(ms);
    while (clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        // runOnce may return early, so the time left is worked out anew each round. The end can
        // pass between the two clock readings, and the clamp then turns a negative rest into 0.
        loop_->runOnce(static_cast<int>(std::max<int64_t>(left, 0)));
    }
}

HostWindow::HostWindow(PollHostLoop* runLoop, bool withRunLoop, const std::string& title)
    : runLoop_(IPtr<PollHostLoop>::share(runLoop)), withRunLoop_(withRunLoop)
{
    conn_ = xcb_connect(nullptr, nullptr);
    // xcb hands back a connection object even when connecting failed, so the error has to be asked
    // for. The destructor disconnects it in that case too.
    if (!conn_ || xcb_connection_has_error(conn_))
        return;
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_map_window(conn_, window_);
    // Requests wait in xcb's buffer until flushed; the window must exist on the server before a
    // plug-in can embed into it over another connection.
    xcb_flush(conn_);
}

HostWindow::~HostWindow()
{
    // The view goes before the window, because X destroys child windows along with their parent.
    if (view_)
        close();
    if (conn_) {
        if (window_)
            xcb_destroy_window(conn_, window_);
        xcb_disconnect(conn_);
    }
}

// With the run loop switched off, a request for it goes to the base class like any other
// interface.
tresult HostWindow::queryInterface(const TUID iid, void** obj)
{
    // The run loop is an object of its own: it counts its own references.
    if (withRunLoop_ && obj && Linux::IRunLoop::iid.equals(iid))
        return runLoop_->queryInterface(iid, obj);
    return ImplementsInterfaces::queryInterface(iid, obj);
}

tresult HostWindow::open(IPlugView* view)
{
    if (!view || view_)
        return kInvalidArgument;
    ViewRect size;
    if (view->getSize(&size) == kResultTrue && size.getWidth() > 0 && size.getHeight() > 0) {
        const uint32_t values[] = {static_cast<uint32_t>(size.getWidth()),
                                   static_cast<uint32_t>(size.getHeight())};
        xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(conn_);
    }
    view_ = IPtr<IPlugView>::share(view);
    // The frame comes before attached(), so that the view can already ask it for the run loop
    // while attaching.
    view->setFrame(this);
    auto result = view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(window_)),
                                 kPlatformTypeX11EmbedWindowID);
    // Undoes both steps, so the view holds no pointer to this frame and another open() is
    // possible.
    if (result != kResultOk) {
        view->setFrame(nullptr);
        view_ = {};
    }
    return result;
}

// Runs the teardown in either order: with frameFirst the view has to get through removed() with no
// frame left to ask.
void HostWindow::close(bool frameFirst)
{
    if (!view_)
        return;
    if (frameFirst)
        view_->setFrame(nullptr);
    view_->removed();
    if (!frameFirst)
        view_->setFrame(nullptr);
    view_ = {};
}

tresult HostWindow::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
        return kInvalidArgument;
    // Only valid requests are counted and remembered.
    ++resizeRequests_;
    lastRequest_ = *newSize;
    const uint32_t values[] = {static_cast<uint32_t>(newSize->getWidth()),
                               static_cast<uint32_t>(newSize->getHeight())};
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(conn_);
    // Called before resizeView returns, so the view sees onSize inside its own request. Its answer
    // is kept for the test and decides the result.
    lastOnSize_ = view->onSize(newSize);
    return lastOnSize_ == kResultOk ? kResultOk : kResultFalse;
}

bool HostWindow::serverSize(int& width, int& height) const
{
    // Waits for the server's answer. X handles a connection's requests in order, so a resize sent
    // earlier is already in it.
    auto* reply = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window_), nullptr);
    if (!reply)
        return false;
    width = reply->width;
    height = reply->height;
    std::free(reply);
    return true;
}

bool HostWindow::capture(std::vector<uint32_t>& pixels, int& width, int& height) const
{
    if (!serverSize(width, height))
        return false;
    auto cookie = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, static_cast<uint16_t>(width),
                                static_cast<uint16_t>(height), ~0u);
    auto* reply = xcb_get_image_reply(conn_, cookie, nullptr);
    if (!reply)
        return false;
    const auto length = xcb_get_image_data_length(reply);
    // Accepts only four bytes per pixel with no padding, as in 40,000 bytes for 100 by 100;
    // anything else would not fit the 32-bit vector.
    const bool wholeWords = length == width * height * 4;
    if (wholeWords) {
        pixels.resize(static_cast<size_t>(width) * height);
        std::memcpy(pixels.data(), xcb_get_image_data(reply), pixels.size() * 4);
    }
    std::free(reply);
    return wholeWords;
}

}  // namespace plugview
