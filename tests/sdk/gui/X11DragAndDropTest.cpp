// Drags from other programs onto the X11 frame and out of it (XDND): a source client on its own
// thread speaks the protocol to the frame's window and answers its request for the items; the
// views' drop target sees the same calls as for a drag inside the frame. A GTK 3 program, driven
// with a synthetic pointer, drags a file in and takes one out as a file manager would.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/x11/X11DragSource.h"
#include "sdk/gui/x11/X11DropTarget.h"
#include "sdk/gui/x11/X11Frame.h"

#include "tests/support/DisplayKeeper.h"
#include "tests/support/GtkDragPeer.h"
#include "support/WaitFor.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace vgui;
using testsupport::FakePointer;
using testsupport::GtkPeer;
using vgui::X11::X11DragSource;
using vgui::X11::X11DropTarget;
using vgui::X11::X11Frame;
namespace fs = std::filesystem;

namespace {

// Logs what reaches a view's drop target; takes files and texts with Copy.
struct RecordingTarget : DropTargetAdapter
{
    std::vector<std::string> log;
    // Each item begins with a space, so the result can follow a word directly: "enter" becomes
    // "enter file /a file /b". Anything that is not a file path counts as text. The length comes
    // from getData, so the bytes need no NUL.
    static std::string describe(IDataPackage* data)
    {
        std::string text;
        for (uint32_t i = 0; i < data->getCount(); ++i) {
            const void* bytes = nullptr;
            IDataPackage::Type type;
            const auto size = data->getData(i, bytes, type);
            text += std::string(type == IDataPackage::kFilePath ? " file " : " text ") +
                    std::string(static_cast<const char*>(bytes), size);
        }
        return text;
    }
    DragOperation onDragEnter(DragEventData e) override
    {
        log.push_back("enter" + describe(e.drag));
        return DragOperation::Copy;
    }
    DragOperation onDragMove(DragEventData e) override
    {
        // The position is not relative to the view: for a view starting at (50,40), a pointer at
        // (120,70) in the frame is logged as "move 120,70".
        log.push_back("move " + std::to_string(int(e.pos.x)) + "," + std::to_string(int(e.pos.y)));
        return DragOperation::Copy;
    }
    void onDragLeave(DragEventData) override { log.push_back("leave"); }
    bool onDrop(DragEventData e) override
    {
        log.push_back("drop" + describe(e.drag));
        return true;
    }
};

// A client of the display with a top-level window of its own.
class DisplayClient
{
public:
    // The null name takes the display from the DISPLAY variable. An unmapped window is enough as
    // an address for messages and as the owner of a selection.
    DisplayClient(int16_t x, int16_t y, uint16_t width, uint16_t height, bool mapped)
        : conn_(xcb_connect(nullptr, nullptr))
    {
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        window_ = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (mapped)
            xcb_map_window(conn_, window_);
    }
    // Derived classes with a thread have joined it by now: it waits on this connection, which must
    // stay open until then.
    virtual ~DisplayClient()
    {
        xcb_destroy_window(conn_, window_);
        xcb_disconnect(conn_);
    }
    xcb_window_t id() const { return window_; }
    // Asks the server on every call, waits for the reply, and creates the name when it does not
    // exist yet. Both the test's thread and a peer's own thread call it, which libxcb permits on a
    // shared connection. A failed request gives XCB_NONE.
    xcb_atom_t atom(const char* name)
    {
        auto* reply =
            xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(strlen(name)), name), nullptr);
        const auto a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }
    // Waits until the server handled this client's requests.
    void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

protected:
    xcb_connection_t* conn_;
    xcb_window_t window_ = XCB_NONE;
};

// Another program on the display: its own connection and window, whose events a thread of its
// own handles; what it sees goes to its log.
class PeerProgram : public DisplayClient
{
public:
    PeerProgram(int16_t x, uint16_t size, bool mapped) : DisplayClient(x, 0, size, size, mapped) {}

    // A client message sent to a window, about itself or about the window it is a proxy for.
    void send(xcb_window_t to, const char* type, std::array<uint32_t, 5> data, xcb_window_t about = XCB_NONE)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        // The field names the window the message is about, while the destination given to
        // xcb_send_event decides who gets it. The two differ when a proxy stands in for a
        // top-level window.
        e.window = about != XCB_NONE ? about : to;
        e.type = atom(type);
        for (int i = 0; i < 5; ++i)
            e.data.data32[i] = data[i];
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events that client selected. The flush is needed because the request is
        // otherwise just queued.
        xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(conn_);
    }
    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

protected:
    // Starts the thread once the subclass is ready; the subclass stops it in its destructor.
    void start()
    {
        // The round trip comes first so that the window and the property or selection set by the
        // subclass are in place on the server before a test sends to them. A subclass calls
        // start() last in its constructor, because the new thread calls the virtual handle() and
        // reads the subclass's members.
        sync();
        thread_ = std::thread([this] {
            while (!stop_) {
                auto* event = xcb_wait_for_event(conn_);
                if (!event)
                    return;
                handle(event);
                std::free(event);
            }
        });
    }
    void stop()
    {
        // The flag is set before the message goes out. The thread wakes, hands the message to
        // handle(), which ignores its type, and then sees the flag. In the other order it could
        // handle the message first, wait again and leave join() hanging. Subclasses stop in their
        // own destructors, as handle() must not run once their part is gone.
        stop_ = true;
        send(window_, "NORVA_TEST_WAKE", {});
        thread_.join();
    }
    virtual void handle(xcb_generic_event_t* event) = 0;
    void record(std::string entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(std::move(entry));
    }
    std::string actionName(uint32_t a)
    {
        return a == atom("XdndActionCopy") ? "copy" : a == atom("XdndActionMove") ? "move" : "none";
    }
    // The property's bytes, read and deleted.
    std::string takeProperty(xcb_atom_t property)
    {
        std::string data = "(none)";
        // The delete flag is set, so a later drop cannot read old bytes. The length counts 4-byte
        // units, 1 << 16 of them being 256 KiB. "(none)" stands for a failed request; a property
        // without data gives an empty string.
        if (auto* p = xcb_get_property_reply(
                conn_, xcb_get_property(conn_, 1, window_, property, XCB_ATOM_ANY, 0, 1 << 16), nullptr)) {
            data.assign(static_cast<const char*>(xcb_get_property_value(p)),
                        size_t(xcb_get_property_value_length(p)));
            std::free(p);
        }
        return data;
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> log_;
};

// A program dragging its items in: it owns XdndSelection, answers the frame's request for the
// items and logs the frame's answers ("status 1 copy", "finished 1 copy").
class DragSource : public PeerProgram
{
public:
    DragSource(std::string type, std::string payload) : PeerProgram(0, 1, false), payload_(std::move(payload))
    {
        // The type and payload are set before the thread starts, as it reads them without a lock.
        // The selection is taken before that too: the frame asks its owner for the items and may
        // do so as soon as the drag is over a view.
        type_ = atom(type.c_str());
        xcb_set_selection_owner(conn_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
        start();
    }
    ~DragSource() override { stop(); }

    // Messages for a target go to its proxy from now on.
    void viaProxy(xcb_window_t proxy) { proxy_ = proxy; }
    // The version sits in the top byte of the second word. Its lowest bit stays 0, which says that
    // the types fit into the three slots that follow; one slot is used here.
    void enter(xcb_window_t target, uint32_t version = 5)
    {
        toTarget(target, "XdndEnter", {window_, version << 24, type_, 0, 0});
    }
    void position(xcb_window_t target, int x, int y)
    {
        // Root coordinates share one word, x in the upper half: (100,60) is 100 << 16 | 60 =
        // 6553660. For a frame at the root's origin these are its own coordinates as well.
        toTarget(target, "XdndPosition",
                 {window_, 0, uint32_t(x) << 16 | uint32_t(y), XCB_CURRENT_TIME, atom("XdndActionCopy")});
    }
    void leave(xcb_window_t target) { toTarget(target, "XdndLeave", {window_, 0, 0, 0, 0}); }
    void drop(xcb_window_t target) { toTarget(target, "XdndDrop", {window_, 0, XCB_CURRENT_TIME, 0, 0}); }
    std::vector<std::string> answers() { return log(); }
    // The windows the answers said they came from.
    std::vector<xcb_window_t> answeringWindows()
    {
        std::lock_guard<std::mutex> lock(windowsMutex_);
        return windows_;
    }
    int requests() const { return requests_; }

private:
    void handle(xcb_generic_event_t* event) override
    {
        // The top bit marks events made by a client with SendEvent, as the XDND messages are;
        // without the mask they would match no type.
        const auto type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(event);
            ++requests_;
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.requestor = r->requestor;
            n.selection = r->selection;
            n.target = r->target;
            n.time = r->time;
            // A request is answered even when it is refused, and a property of None says so. This
            // source serves a single type and refuses the others.
            n.property = XCB_NONE;
            if (r->target == type_) {
                // The data goes into the requestor's property before the notice is sent, because
                // the notice tells the requestor that it can read.
                xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r->requestor, r->property, type_, 8,
                                    uint32_t(payload_.size()), payload_.data());
                n.property = r->property;
            }
            xcb_send_event(conn_, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&n));
            xcb_flush(conn_);
        } else if (type == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (m->type == atom("XdndStatus") || m->type == atom("XdndFinished")) {
                // Noted before the log entry, so a test that has seen four answers finds at least
                // four windows.
                std::lock_guard<std::mutex> lock(windowsMutex_);
                windows_.push_back(m->data.data32[0]);
            }
            if (m->type == atom("XdndStatus"))
                record("status " + std::to_string(m->data.data32[1] & 1) + " " +
                       actionName(m->data.data32[4]));
            else if (m->type == atom("XdndFinished"))
                record("finished " + std::to_string(m->data.data32[1] & 1) + " " +
                       actionName(m->data.data32[2]));
        }
    }

    void toTarget(xcb_window_t target, const char* type, std::array<uint32_t, 5> data)
    {
        // The message travels to the proxy but still names the target, from which the receiver can
        // tell which window was meant.
        send(proxy_ != XCB_NONE ? proxy_ : target, type, data, target);
    }

    xcb_atom_t type_;
    xcb_window_t proxy_ = XCB_NONE;
    std::mutex windowsMutex_;
    std::vector<xcb_window_t> windows_;
    std::string payload_;
    std::atomic<int> requests_{0};
};

// A program taking drops: an XdndAware window at (400, 0), 200 x 200, that accepts a copy of
// text/uri-list, asks for the items on the drop and reports it finished. A slow one answers
// positions only when told to.
class DropTargetProgram : public PeerProgram
{
public:
    // The window begins 100 pixels to the right of the fixture's frame, so pointer positions such
    // as (500,50) lie outside the frame and inside this window.
    explicit DropTargetProgram(bool slow = false) : PeerProgram(400, 200, true), slow_(slow)
    {
        const uint32_t version = 5;
        // Sources look for this property to learn that a window takes drops, and up to which
        // version. start() waits for the server, so the mark is there before the first pointer
        // move.
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1,
                            &version);
        start();
    }
    ~DropTargetProgram() override { stop(); }

private:
    void handle(xcb_generic_event_t* event) override
    {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (m->type == atom("XdndEnter")) {
                // Later messages to the source use this window, also those that answer() sends
                // from the test's thread; hence the atomic.
                source_ = m->data.data32[0];
                record(std::string("enter v") + std::to_string(m->data.data32[1] >> 24) +
                       (m->data.data32[2] == atom("text/uri-list") ? " text/uri-list" : " other"));
            } else if (m->type == atom("XdndPosition")) {
                record("position " + std::to_string(m->data.data32[2] >> 16) + "," +
                       std::to_string(m->data.data32[2] & 0xffff));
                if (!slow_)
                    answer(true);
            } else if (m->type == atom("XdndLeave")) {
                record("leave");
            } else if (m->type == atom("XdndDrop")) {
                record("drop");
                // The request is answered by a selection notice once the owner has written the
                // items into NORVA_DROP. It carries the time from the drop message, which ties it
                // to this drop.
                xcb_convert_selection(conn_, window_, atom("XdndSelection"), atom("text/uri-list"),
                                      atom("NORVA_DROP"), m->data.data32[2]);
                xcb_flush(conn_);
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            record("data " + (n->property != XCB_NONE ? takeProperty(n->property) : std::string("(none)")));
            // Sent after the items were read, since the source is free to let go of them once it
            // hears this.
            send(source_, "XdndFinished", {window_, 1, atom("XdndActionCopy"), 0, 0});
        }
    }

public:
    // The status of the last position: the drag accepted as a copy, or refused.
    void answer(bool accept)
    {
        // An action of None goes with a refusal. A program that is not slow calls this for each
        // position from its own thread; a slow one leaves it to the test.
        send(source_, "XdndStatus",
             {window_, accept ? 1u : 0u, 0, 0, accept ? atom("XdndActionCopy") : uint32_t(XCB_NONE)});
    }

private:
    const bool slow_;
    std::atomic<xcb_window_t> source_ = XCB_NONE;
};

// Keeps how drags ended.
struct EndRecorder : DragCallbackAdapter
{
    std::vector<std::string> ends;
    void dragEnded(IDraggingSession*, CPoint, DragOperation result) override
    {
        ends.push_back(result == DragOperation::Copy   ? "copy"
                       : result == DragOperation::Move ? "move"
                                                       : "none");
    }
};

// Starts a drag of its package when pressed.
struct DragStarter : CView
{
    SharedPointer<CDropSource> package = makeOwned<CDropSource>();
    SharedPointer<EndRecorder> recorder = makeOwned<EndRecorder>();
    SharedPointer<CBitmap> image;
    CPoint imageOffset;
    explicit DragStarter(const CRect& r) : CView(r) {}
    void onMouseDownEvent(MouseDownEvent& event) override
    {
        event.consumed = true;
        // The package and the image must be set before the press, as they are handed over here; a
        // null image means a drag without one. recorder hears how the drag ends.
        doDrag(DragDescription(package, imageOffset, image), recorder);
    }
};

// The override-redirect windows shown on the display (drag images), as "x,y wxh #rrggbb" with the
// colour of their middle pixel.
std::vector<std::string> shownImageWindows(xcb_connection_t* conn)
{
    std::vector<std::string> shown;
    auto root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr);
    if (!tree)
        return shown;
    // A window may vanish between the tree query and the ones about it, so either reply can be
    // null; such windows are skipped, and free() accepts null.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const auto w = xcb_query_tree_children(tree)[i];
        auto* a = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr);
        auto* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr);
        if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) {
            char colour[8] = "none";
            if (auto* image = xcb_get_image_reply(conn,
                                                  xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w,
                                                                int16_t(g->width / 2), int16_t(g->height / 2),
                                                                1, 1, ~0u),
                                                  nullptr)) {
                uint32_t pixel = 0;
                // Takes the pixel as four bytes and drops the top one: (200,40,20) gives c82814.
                // Six digits and the NUL fit the eight bytes; without a reply the colour stays
                // "none".
                std::memcpy(&pixel, xcb_get_image_data(image), 4);
                std::snprintf(colour, sizeof colour, "%06x", pixel & 0xffffff);
                std::free(image);
            }
            shown.push_back(std::to_string(g->x) + "," + std::to_string(g->y) + " " +
                            std::to_string(g->width) + "x" + std::to_string(g->height) + " #" + colour);
        }
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return shown;
}

struct X11DragAndDropTest : ::testing::Test
{
    // Frames opened by the fixture share this loop, which turns only while a test runs it, through
    // run(), glide(), rest() or runOnce().
    SharedPointer<PollRunLoop> loop = makeOwned<PollRunLoop>();
    CFrame* frame = nullptr;
    X11Frame* platform = nullptr;
    SharedPointer<RecordingTarget> target = makeOwned<RecordingTarget>();
    fs::path dir = fs::temp_directory_path() / ("norva-xdnd-" + std::to_string(::getpid()));

    void SetUp() override
    {
        // Creates dir as well, so the file can be written next. Its name has spaces and a
        // non-ASCII letter, which must be percent-encoded in a URI.
        fs::create_directories(dir / "a folder");
        std::ofstream(dir / "a b é.wav") << "RIFF";
        X11Frame::registerFactory();
        // A short connection just to learn the root window's id. The id belongs to the server and
        // stays good after the disconnect.
        auto* conn = xcb_connect(nullptr, nullptr);
        auto root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        xcb_disconnect(conn);
        // The view leaves a margin on every side, so (10,10) hits the frame but no drop target,
        // while (100,60) hits the view.
        frame = openFrame(root, CRect(0, 0, 300, 200), CRect(50, 40, 250, 160), target);
        ASSERT_TRUE(frame);
        platform = static_cast<X11Frame*>(frame->getPlatformFrame());
    }
    // A frame window of size in parent, mapped, whose one view (at viewRect) takes drops for
    // target; null when it did not open.
    CFrame* openFrame(uint32_t parent, const CRect& size, const CRect& viewRect,
                      const SharedPointer<RecordingTarget>& dropTarget)
    {
        auto* opened = new CFrame(size);
        auto* view = new CView(viewRect);
        view->setDropTarget(dropTarget);
        opened->addView(view);
        opened->setRunLoop(loop);
        X11::FrameConfig config;
        config.runLoop = loop;
        if (!opened->open(reinterpret_cast<void*>(uintptr_t(parent)), PlatformType::kX11EmbedWindowID,
                          &config)) {
            opened->close();
            return nullptr;
        }
        auto* x11 = static_cast<X11Frame*>(opened->getPlatformFrame());
        // Waits for the window to be on the screen. The result is dropped, so a frame that stays
        // unmapped is still returned after the limit.
        run([&] { return x11->isMapped(); });
        return opened;
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        fs::remove_all(dir);
    }
    template <typename Fn>
    bool run(Fn done, int maxMs = 3000)
    {
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::milliseconds(maxMs));
        // The condition is asked before the loop turns and once more after the limit, so it must
        // be cheap and free of side effects. When it already holds, the loop does not turn at all.
        while (!done() && std::chrono::steady_clock::now() < end)
            loop->runOnce(5);
        return done();
    }
    uint32_t window() const { return platform->getWindow(); }
    // A view at the frame's top-left corner that drags the test file, or a binary record.
    SharedPointer<DragStarter> addStarter(bool file)
    {
        // The starter ends at 40, left of the drop view at 50, so a press at (10,10) begins a drag
        // without touching the target.
        auto starter = makeOwned<DragStarter>(CRect(0, 0, 40, 40));
        if (file)
            starter->package->addFilePath((dir / "a b é.wav").string());
        else
            starter->package->add("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12,
                                  IDataPackage::kBinary);
        frame->addView(starter);
        return starter;
    }
    // A left-button event at where (window pixels) handed to the frame as its window would; the
    // server has handled what the frame asked of it when this returns.
    template <typename MouseEvent>
    void mouse(MouseEvent event, CPoint where)
    {
        event.mousePosition = where;
        event.buttonState = MouseEventButtonState(MouseButton::Left);
        frame->platformOnEvent(event);
        platform->waitForServer();
    }
    // The pointer moved in steps of at most 10 pixels, the frame's loop running between them.
    void glide(FakePointer& pointer, CPoint& at, CPoint to)
    {
        int x = int(at.x), y = int(at.y);
        testsupport::glidePointer(pointer, x, y, int(to.x), int(to.y), [this] { loop->runOnce(10); });
        at = to;
    }
    // The pointer rests at a point, trembling by a pixel as a hand does, until done (at most 3 s).
    template <typename Fn>
    bool rest(FakePointer& pointer, const CPoint& at, Fn done)
    {
        // 60 rounds of 50 ms make the 3 seconds. i & 1 swaps between x and x + 1, so the source
        // keeps having a new position to send.
        for (int i = 0; i < 60 && !done(); ++i) {
            loop->runOnce(50);
            pointer.moveTo(int(at.x) + (i & 1), int(at.y));
        }
        return done();
    }
};

// The entries of a log with runs of moves folded into one "move".
std::vector<std::string> foldedMoves(const std::vector<std::string>& log)
{
    std::vector<std::string> folded;
    for (const auto& entry : log) {
        // An entry without a space is taken whole, since find() then gives npos. How many moves
        // arrive depends on timing, so "enter", "move 1,1", "move 2,2", "leave" becomes enter,
        // move, leave.
        const auto name = entry.substr(0, entry.find(' '));
        if (name != "move" || folded.empty() || folded.back() != "move")
            folded.push_back(name == "move" ? "move" : entry);
    }
    return folded;
}

}  // namespace

TEST_F(X11DragAndDropTest, AFileDraggedInArrivesAsItsCheckedPathInOrder)
{
    const auto file = (dir / "a b é.wav").string();
    // The real file percent-encoded, a folder, a missing file, another host's file and a web link.
    std::string list = "# dragged\r\nfile://" + (dir / "a%20b%20%C3%A9.wav").string() +
                       "\r\nfile://localhost" + (dir / "a folder").string() + "\r\nfile://" +
                       (dir / "gone.wav").string() + "\r\nfile://elsewhere.example" + file +
                       "\r\nhttps://example.com/x.wav\r\n";
    DragSource source("text/uri-list", list);
    source.enter(window());
    source.position(window(), 10, 10);  // outside the view
    source.position(window(), 100, 60);
    source.position(window(), 120, 70);
    // Each position brings one status. The first lies outside the view and is refused; the second
    // enters it, which counts as an enter and not also as a move, so the log holds a single move
    // for three positions.
    ASSERT_TRUE(run([&] { return source.answers().size() >= 3; }));
    source.drop(window());
    ASSERT_TRUE(run([&] { return source.answers().size() >= 4; }));
    EXPECT_EQ(target->log, (std::vector<std::string>{
                               "enter file " + file + " file " + (dir / "a folder").string(), "move 120,70",
                               "drop file " + file + " file " + (dir / "a folder").string()}));
    EXPECT_EQ(source.answers(), (std::vector<std::string>{"status 0 none", "status 1 copy", "status 1 copy",
                                                          "finished 1 copy"}));
    EXPECT_EQ(source.requests(), 1) << "the items are asked for once per drag";
}

TEST_F(X11DragAndDropTest, ALeavingDragAndPlainTextReachTheViewsAsInTheFrame)
{
    {
        DragSource source("UTF8_STRING", "mouseup");
        source.enter(window());
        source.position(window(), 100, 60);
        ASSERT_TRUE(run([&] { return source.answers().size() >= 1; }));
        source.leave(window());
        run([&] { return target->log.size() >= 2; });
        EXPECT_EQ(target->log, (std::vector<std::string>{"enter text mouseup", "leave"}));
    }
    // A source older than version 3, and a list without files, are refused.
    target->log.clear();
    for (auto [type, version] :
         {std::pair<const char*, uint32_t>{"text/uri-list", 2}, {"text/uri-list", 5}}) {
        DragSource source(type, "file:///nonexistent/file.wav\r\n");
        source.enter(window(), version);
        source.position(window(), 100, 60);
        source.drop(window());
        // Version 2 gets no answer at all, so waiting for one uses up the 500 ms and shows the
        // silence. Version 5 gets a refusal for the position and a finished message for the drop.
        run([&] { return source.answers().size() >= (version >= 3 ? 2u : 1u); }, 500);
        EXPECT_EQ(source.answers(), version >= 3
                                        ? (std::vector<std::string>{"status 0 none", "finished 0 none"})
                                        : std::vector<std::string>{})
            << version;
    }
    EXPECT_TRUE(target->log.empty());
}

TEST_F(X11DragAndDropTest, ADropAfterTheFrameClosedTouchesNothing)
{
    DragSource source("text/uri-list", "file://" + (dir / "a folder").string() + "\r\n");
    source.enter(window());
    source.position(window(), 100, 60);
    ASSERT_TRUE(run([&] { return source.answers().size() >= 1; }));
    // Read now, because window() goes through the platform frame, which is not to be used after
    // close().
    const auto closedWindow = window();
    frame->close();
    // TearDown() closes a frame that is still set; this keeps it from closing twice.
    frame = nullptr;
    source.drop(closedWindow);
    loop->runOnce(50);
    EXPECT_EQ(target->log.size(), 1u) << "only the enter";
}

TEST_F(X11DragAndDropTest, FilesDraggedOutReachAnotherProgramAsAUriListAndBinaryRecordsStayInside)
{
    const auto file = (dir / "a b é.wav").string();
    struct Case
    {
        bool files;
        std::vector<std::string> targetLog;
        std::string ended;
    };
    const Case cases[] = {
        {true,
         {"enter v5 text/uri-list", "position 500,50", "position 520,60", "drop",
          "data " + X11DragSource::uriListFromPaths({file})},
         "copy"},
        {false, {}, "none"},
    };
    for (const auto& c : cases) {
        auto starter = addStarter(c.files);
        DropTargetProgram program;
        mouse(MouseDownEvent(), {10, 10});
        mouse(MouseMoveEvent(), {20, 20});
        mouse(MouseMoveEvent(), {500, 50});
        mouse(MouseMoveEvent(), {520, 60});
        // The other program answers in its own time; on a loaded machine that can take seconds.
        run([&] { return program.log().size() >= c.targetLog.size() - 2 || !c.files; }, 15000);
        // For files the wait above ends at three of the five entries, the enter and two positions,
        // as the drop and its data follow the release. Without files the expected log is empty and
        // its size less 2 wraps round to a huge number, so the second condition ends that wait.
        // This turn gives the answer to the last position time to come in before the release.
        loop->runOnce(50);
        mouse(MouseUpEvent(), {520, 60});
        run([&] { return !starter->recorder->ends.empty(); }, 15000);
        EXPECT_EQ(program.log(), c.targetLog) << c.files;
        EXPECT_EQ(starter->recorder->ends, (std::vector<std::string>{c.ended})) << c.files;
        frame->removeView(starter, false);
    }
    EXPECT_TRUE(target->log.empty()) << "the frame's own views only saw the drag pass over nobody";
}

TEST_F(X11DragAndDropTest, TheDragImageFollowsThePointerOutsideWithoutHidingTheTarget)
{
    const auto file = (dir / "a b é.wav").string();
    auto image = makeOwned<CBitmap>(20., 10.);
    {
        auto access = CBitmapPixelAccess::create(image);
        ASSERT_TRUE(access);
        for (uint32_t y = 0; y < access->getBitmapHeight(); ++y)
            for (uint32_t x = 0; x < access->getBitmapWidth(); ++x) {
                access->setPosition(x, y);
                access->setColor(CColor(200, 40, 20));
            }
    }
    auto* conn = xcb_connect(nullptr, nullptr);
    struct Case
    {
        double zoom;
        std::string outside;  // the image window with the pointer at (500, 50) and (520, 60)
        std::string further;
    };
    // The offset (-10, -5) puts the image's middle under the pointer, at the frame's zoom.
    for (const auto& c : {Case{1., "490,45 20x10 #c82814", "510,55 20x10 #c82814"},
                          Case{0.5, "495,47 10x5 #c82814", "515,57 10x5 #c82814"}}) {
        // At zoom 1 the image starts at (500 - 10, 50 - 5) = (490,45). At 0.5 offset and size are
        // halved while the pointer stays in window pixels: 500 - 5 = 495, and 50 - 2.5 = 47.5,
        // which ends up at 47.
        ASSERT_TRUE(frame->setZoom(c.zoom));
        auto starter = addStarter(true);
        starter->image = image;
        starter->imageOffset = CPoint(-10, -5);
        DropTargetProgram program;
        mouse(MouseDownEvent(), {10, 10});
        EXPECT_TRUE(shownImageWindows(conn).empty()) << "inside, the frame draws the image itself";
        mouse(MouseMoveEvent(), {500, 50});
        EXPECT_EQ(shownImageWindows(conn), std::vector<std::string>{c.outside}) << c.zoom;
        mouse(MouseMoveEvent(), {520, 60});
        EXPECT_EQ(shownImageWindows(conn), std::vector<std::string>{c.further}) << c.zoom;
        mouse(MouseMoveEvent(), {100, 30});
        EXPECT_TRUE(shownImageWindows(conn).empty()) << "back inside";
        mouse(MouseMoveEvent(), {520, 60});
        // The first visit can bring at most an enter, two positions and a leave, so five entries
        // mean the program has seen the drag come back.
        run([&] { return program.log().size() >= 5; }, 2000);
        mouse(MouseUpEvent(), {520, 60});
        run([&] { return !starter->recorder->ends.empty(); }, 3000);
        EXPECT_TRUE(shownImageWindows(conn).empty()) << "dropped";
        EXPECT_EQ(starter->recorder->ends, (std::vector<std::string>{"copy"})) << "the image hid no target";
        frame->removeView(starter, false);
    }
    xcb_disconnect(conn);
}

TEST_F(X11DragAndDropTest, AReleaseBeforeTheTargetAnsweredDropsOnceItDid)
{
    const auto file = (dir / "a b é.wav").string();
    for (bool accept : {true, false}) {
        auto starter = addStarter(true);
        // This program logs positions but sends no status until answer() is called, which keeps
        // the drag waiting for as long as the test likes.
        DropTargetProgram program(true);
        mouse(MouseDownEvent(), {10, 10});
        mouse(MouseMoveEvent(), {500, 50});
        mouse(MouseMoveEvent(), {510, 50});
        mouse(MouseMoveEvent(), {520, 60});
        // Released while the first position is unanswered: the drop has to be held back, since it
        // is not yet known whether the target wants it.
        mouse(MouseUpEvent(), {520, 60});
        run([&] { return program.log().size() >= 2; }, 1000);
        loop->runOnce(50);
        EXPECT_EQ(program.log(), (std::vector<std::string>{"enter v5 text/uri-list", "position 500,50"}))
            << "one position until the target answers";
        EXPECT_TRUE(starter->recorder->ends.empty());
        program.answer(accept);
        run([&] { return !starter->recorder->ends.empty(); }, 3000);
        // The positions (510,50) and (520,60) are not sent later either: after the answer comes
        // the drop, or a leave when it was a refusal.
        const auto expected =
            accept ? std::vector<std::string>{"enter v5 text/uri-list", "position 500,50", "drop",
                                              "data " + X11DragSource::uriListFromPaths({file})}
                   : std::vector<std::string>{"enter v5 text/uri-list", "position 500,50", "leave"};
        // In the refused case the drag can end before the program has read the leave, so its log
        // gets time of its own.
        run([&] { return program.log().size() >= expected.size(); }, 1000);
        EXPECT_EQ(program.log(), expected) << accept;
        EXPECT_EQ(starter->recorder->ends, (std::vector<std::string>{accept ? "copy" : "none"})) << accept;
        frame->removeView(starter, false);
    }
}

TEST_F(X11DragAndDropTest, AFileDraggedFromAGtkProgramArrivesAsItsPathInOrder)
{
    const auto file = (dir / "a b é.wav").string();
    GtkPeer peer({"source", "400", "0", file});
    ASSERT_TRUE(run([&] { return peer.said("ready"); }, 10000)) << "the GTK program did not start";
    FakePointer pointer;
    CPoint at(460, 60);
    pointer.moveTo(int(at.x), int(at.y));
    pointer.button(true);
    // Over the view, out of it into the frame's bare edge, back, and dropped on it; the pointer
    // rests at each stop until the view heard of it (the source sends only its latest position).
    auto heard = [&](size_t entries, const char* last) {
        // True when the folded log has that many entries and the last begins with the given word;
        // rfind at 0 tests the beginning. The counts used are 2 or more, so back() is not reached
        // on an empty log.
        const auto folded = foldedMoves(target->log);
        return folded.size() == entries && folded.back().rfind(last, 0) == 0;
    };
    glide(pointer, at, {470, 60});
    for (auto [to, entries, last] : {std::tuple{CPoint(150, 100), 2u, "move"},
                                     {CPoint(20, 20), 3u, "leave"},
                                     {CPoint(140, 100), 4u, "enter"},
                                     {CPoint(160, 110), 5u, "move"}}) {
        glide(pointer, at, to);
        // Further pointer motion can turn an enter into an enter and a move before it is checked,
        // so one more entry ending in a move is accepted too.
        EXPECT_TRUE(rest(pointer, at, [&] { return heard(entries, last) || heard(entries + 1, "move"); }))
            << last;
    }
    pointer.button(false);
    // Either end stops the wait, so a refused drop fails below at once instead of running into the
    // limit.
    ASSERT_TRUE(run([&] { return peer.said("end copy") || peer.said("end none"); }, 5000))
        << ::testing::PrintToString(peer.lines());
    EXPECT_EQ(foldedMoves(target->log),
              (std::vector<std::string>{"enter file " + file, "move", "leave", "enter file " + file, "move",
                                        "drop file " + file}));
    EXPECT_TRUE(peer.said("end copy")) << ::testing::PrintToString(peer.lines());
}

TEST_F(X11DragAndDropTest, AFileDraggedOutReachesAGtkProgramAndABinaryRecordDoesNot)
{
    const auto file = (dir / "a b é.wav").string();
    auto uri = X11DragSource::uriListFromPaths({file});
    uri.resize(uri.size() - 2);  // without the line's end
    struct Case
    {
        bool files;
        std::vector<std::string> peerLines;
        std::string ended;
    };
    // GTK reports a leave just before the drop, which is why the peer's lines have one in a drag
    // that succeeds. For the binary record the program prints nothing after its start.
    const Case cases[] = {
        {true, {"ready", "motion", "leave", "drop", "uri " + uri, "received"}, "copy"},
        {false, {"ready"}, "none"},
    };
    for (const auto& c : cases) {
        auto starter = addStarter(c.files);
        GtkPeer peer({"target", "400", "0"});
        ASSERT_TRUE(run([&] { return peer.said("ready"); }, 10000)) << "the GTK program did not start";
        FakePointer pointer;
        CPoint at(10, 10);
        pointer.moveTo(int(at.x), int(at.y));
        loop->runOnce(20);
        pointer.button(true);
        loop->runOnce(20);
        for (auto to : {CPoint(30, 30), CPoint(500, 100), CPoint(510, 110)})
            glide(pointer, at, to);
        pointer.button(false);
        ASSERT_TRUE(run([&] { return !starter->recorder->ends.empty(); }, 5000)) << c.files;
        // The drag may end before the peer has printed its last line. Without files the 200 ms run
        // out and show that nothing comes.
        run([&] { return peer.said("received"); }, c.files ? 2000 : 200);
        EXPECT_EQ(peer.lines(), c.peerLines) << c.files;
        EXPECT_EQ(starter->recorder->ends, (std::vector<std::string>{c.ended})) << c.files;
        frame->removeView(starter, false);
    }
}

// A host's top-level window on the display, mapped, with its own connection.
class HostWindow : public DisplayClient
{
public:
    HostWindow(int16_t x, int16_t y, uint16_t width, uint16_t height)
        : DisplayClient(x, y, width, height, true)
    {
        // The window must exist on the server before a frame's own connection names it as parent;
        // requests of two connections have no order between them otherwise.
        sync();
    }
    // A window's 32-bit property ("none" when it has none).
    std::string property(xcb_window_t window, const char* name)
    {
        std::string value = "none";
        // Reads without deleting, since other clients use the property. One that is not set comes
        // back with format 0 and no data, which fails the check and leaves "none".
        if (auto* p = xcb_get_property_reply(
                conn_, xcb_get_property(conn_, 0, window, atom(name), XCB_ATOM_ANY, 0, 1), nullptr)) {
            if (p->format == 32 && xcb_get_property_value_length(p) == 4)
                value = std::to_string(*static_cast<const uint32_t*>(xcb_get_property_value(p)));
            std::free(p);
        }
        return value;
    }
    void setAware()
    {
        // Version 4 differs from the 5 that a frame writes, so a test can see whose mark is on the
        // window.
        const uint32_t version = 4;
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1,
                            &version);
        sync();
    }
    void moveChild(xcb_window_t child, int x, int y)
    {
        // The server takes the values in the order of the mask's bits, x before y.
        const uint32_t position[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(conn_, child, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        sync();
    }
};

TEST_F(X11DragAndDropTest, DropsOnTheHostsTopLevelReachTheEmbeddedFrameUnderThePointer)
{
    const auto file = (dir / "a b é.wav").string();
    // The host's window at (0, 220): frame A at its top-left corner, frame B at (320, 0) in it.
    HostWindow host(0, 220, 500, 300);
    auto targetA = makeOwned<RecordingTarget>();
    auto targetB = makeOwned<RecordingTarget>();
    auto* frameA = openFrame(host.id(), CRect(0, 0, 300, 200), CRect(50, 40, 250, 160), targetA);
    auto* frameB = openFrame(host.id(), CRect(0, 0, 150, 100), CRect(10, 10, 140, 90), targetB);
    ASSERT_TRUE(frameA && frameB);
    const auto windowA = static_cast<X11Frame*>(frameA->getPlatformFrame())->getWindow();
    const auto windowB = static_cast<X11Frame*>(frameB->getPlatformFrame())->getWindow();
    host.moveChild(windowB, 320, 0);
    EXPECT_EQ(host.property(host.id(), "XdndAware"), "5");
    EXPECT_EQ(host.property(host.id(), "XdndProxy"), std::to_string(windowA));
    // A proxy window names itself in the same property, which tells a source that the host's entry
    // is not left over from a window that is gone.
    EXPECT_EQ(host.property(windowA, "XdndProxy"), std::to_string(windowA));
    {
        // A source finds the top-level aware, and sends to its proxy.
        DragSource source("text/uri-list", "file://" + file + "\r\n");
        source.viaProxy(windowA);
        source.enter(host.id());
        size_t answers = 0;
        auto step = [&](auto send) {
            // One message at a time, each waiting for its answer, so that the answers can be
            // matched by their number. The ASSERT leaves just this lambda, and the steps after it
            // still run.
            send();
            ASSERT_TRUE(run([&] { return source.answers().size() > answers; })) << answers;
            ++answers;
        };
        // Less the host's origin (0,220) this is (480,180), outside A (300 by 200) and B (x 320 to
        // 470, y 0 to 100). The next two are (100,80), in A's view, and (400,40), which is (80,40)
        // in B and in its view.
        step([&] { source.position(host.id(), 480, 400); });  // the host's own part
        step([&] { source.position(host.id(), 100, 300); });  // A's view
        step([&] { source.position(host.id(), 400, 260); });  // B's view
        step([&] { source.drop(host.id()); });
        EXPECT_EQ(source.answers(), (std::vector<std::string>{"status 0 none", "status 1 copy",
                                                              "status 1 copy", "finished 1 copy"}));
        EXPECT_EQ(source.answeringWindows(), std::vector<xcb_window_t>(4, host.id()))
            << "the answers name the window the source sent to";
    }
    // Crossing from A to B gives A's view a leave although the source sent none; all its messages
    // went to A's window.
    EXPECT_EQ(targetA->log, (std::vector<std::string>{"enter file " + file, "leave"}));
    EXPECT_EQ(targetB->log, (std::vector<std::string>{"enter file " + file, "drop file " + file}));

    // The proxy passes to the frame that stays, and the marks go with the last one (another
    // client's requests reach the server in their own time).
    auto becomes = [&](xcb_window_t window, const char* name, const std::string& value) {
        return run([&] { return host.property(window, name) == value; }, 1000);
    };
    // A is closed first because it is the proxy: the role has to move to B, which must then name
    // itself too.
    frameA->close();
    EXPECT_TRUE(becomes(host.id(), "XdndProxy", std::to_string(windowB)));
    EXPECT_TRUE(becomes(windowB, "XdndProxy", std::to_string(windowB)));
    frameB->close();
    EXPECT_TRUE(becomes(host.id(), "XdndProxy", "none"));
    EXPECT_TRUE(becomes(host.id(), "XdndAware", "none"));

    // A host that takes drops itself keeps them.
    HostWindow aware(0, 220, 300, 200);
    // Set before the frame opens, which then finds the host marked and puts neither its own
    // version nor a proxy on it.
    aware.setAware();
    auto* frameC = openFrame(aware.id(), CRect(0, 0, 300, 200), CRect(50, 40, 250, 160), targetA);
    ASSERT_TRUE(frameC);
    EXPECT_EQ(aware.property(aware.id(), "XdndAware"), "4");
    EXPECT_EQ(aware.property(aware.id(), "XdndProxy"), "none");
    frameC->close();
}

TEST_F(X11DragAndDropTest, AFileFromAGtkProgramReachesAFrameInsideAHostsWindow)
{
    const auto file = (dir / "a b é.wav").string();
    HostWindow host(0, 220, 400, 300);
    auto embeddedTarget = makeOwned<RecordingTarget>();
    auto* embedded = openFrame(host.id(), CRect(0, 0, 300, 200), CRect(50, 40, 250, 160), embeddedTarget);
    ASSERT_TRUE(embedded);
    GtkPeer peer({"source", "600", "0", file});
    ASSERT_TRUE(run([&] { return peer.said("ready"); }, 10000)) << "the GTK program did not start";
    FakePointer pointer;
    CPoint at(660, 60);
    pointer.moveTo(int(at.x), int(at.y));
    pointer.button(true);
    glide(pointer, at, {670, 60});
    // This is (350,260) in the host, beyond the frame's 300 by 200; the next stop is (150,100),
    // inside the view.
    glide(pointer, at, {350, 480});  // the host's own part
    glide(pointer, at, {150, 320});  // the view
    EXPECT_TRUE(rest(pointer, at, [&] { return foldedMoves(embeddedTarget->log).size() == 2; }));
    pointer.button(false);
    ASSERT_TRUE(run([&] { return peer.said("end copy") || peer.said("end none"); }, 5000))
        << ::testing::PrintToString(peer.lines());
    EXPECT_EQ(foldedMoves(embeddedTarget->log),
              (std::vector<std::string>{"enter file " + file, "move", "drop file " + file}));
    EXPECT_TRUE(peer.said("end copy")) << ::testing::PrintToString(peer.lines());
    // Closed while the host's window exists; host is destroyed at the end of the test, and its
    // window would take the frame's window with it.
    embedded->close();
}

TEST(UriListTest, LocalFileUrisAreDecodedAndEverythingElseLeftOut)
{
    // Zero-filled and offered with one byte less than its size, so the name ends with a NUL even
    // if it was cut.
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    // Three entries are kept: no host, localhost and this machine's own name, with lines ending in
    // CR LF or LF alone. Left out are the comment, another host, another scheme, an escape cut
    // short, a NUL in the name, digits that are not hexadecimal, the empty line and a path without
    // a leading slash.
    const std::string list = std::string("file:///tmp/a%20b.wav\r\n") + "# comment\r\n" +
                             "file://localhost/tmp/%E2%82%AC.fxp\n" + "file://" + host + "/tmp/own host\r\n" +
                             "file://other.example/tmp/x\r\n" + "http://example.com/y\r\n" +
                             "file:///tmp/bad%2\r\n" + "file:///tmp/nul%00name\r\n" + "file:///tmp/%zz\r\n" +
                             "\r\n" + "file:relative\r\n";
    EXPECT_EQ(X11DropTarget::pathsFromUriList(list),
              (std::vector<std::string>{"/tmp/a b.wav", "/tmp/€.fxp", "/tmp/own host"}));
    // What the frame sends reads back as the same paths.
    const std::vector<std::string> paths{"/tmp/a b/€ 100%.wav", "/tmp/x#y?z.mid"};
    // The slash stays as it is, while the percent sign becomes %25, # becomes %23 and ? becomes
    // %3F; left bare, these would be read as an escape, a fragment or a query.
    EXPECT_EQ(X11DragSource::uriListFromPaths(paths),
              "file:///tmp/a%20b/%E2%82%AC%20100%25.wav\r\nfile:///tmp/x%23y%3Fz.mid\r\n");
    EXPECT_EQ(X11DropTarget::pathsFromUriList(X11DragSource::uriListFromPaths(paths)), paths);
}
