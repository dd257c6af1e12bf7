/*
 * Finds a newly mapped window on an X display, moves and clicks the pointer over it, and times how
 * long its pixels go on changing. The calls share one X connection, usable only once ok() has
 * returned true. Watching for maps has to begin before the program that opens the window is
 * started; the window id then found is what grabbing and settling work on. Settling reads the
 * window again and again through shared memory and compares each picture with the last one that
 * differed.
 */
#include "bench/GUI/WindowScreen.h"

#include "tests/support/FakePointer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <thread>

namespace windowbench {

namespace {

constexpr auto kGrabInterval = std::chrono::milliseconds(2);

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The top byte is masked out, since it holds no colour in a 24-bit window. An empty picture counts
// as flat.
bool flat(const std::vector<uint32_t>& pixels)
{
    for (const uint32_t p : pixels)
        if ((p & 0xffffffu) != (pixels.front() & 0xffffffu))
            return false;
    return true;
}

}  // namespace

struct WindowScreen::Display
{
    ::Display* x = XOpenDisplay(nullptr);
    testsupport::FakePointer pointer;
    bool shm = false;

    Display()
    {
        int major = 0;
        int minor = 0;
        Bool pixmaps = False;
        shm = x && XShmQueryVersion(x, &major, &minor, &pixmaps);
    }
    ~Display()
    {
        if (x)
            XCloseDisplay(x);
    }
};

// A shared-memory image of a window's size, read again on each grab.
class ShmImage
{
public:
    // Each early return leaves attached_ false, so read() fails and the destructor frees only what
    // was made.
    ShmImage(::Display* x, unsigned long window) : x_(x), window_(window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x_, window_, &attributes) || attributes.map_state != IsViewable)
            return;
        image_ = XShmCreateImage(x_, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &info_,
                                 unsigned(attributes.width), unsigned(attributes.height));
        if (!image_)
            return;
        info_.shmid =
            shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(image_->height), IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return;
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        attached_ = info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(x_, &info_);
        // The server must have attached before the segment is marked for removal. Once marked, it
        // vanishes with its last detach, even if this process dies.
        XSync(x_, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    ~ShmImage()
    {
        if (attached_) {
            XShmDetach(x_, &info_);
            XSync(x_, False);
        }
        if (info_.shmaddr && info_.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(info_.shmaddr);
        if (image_) {
            // The pixels belonged to the segment, not to the heap, so the image must not keep
            // their address.
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    bool read(std::vector<uint32_t>& pixels)
    {
        if (!attached_ || image_->bits_per_pixel != 32 || !XShmGetImage(x_, window_, image_, 0, 0, AllPlanes))
            return false;
        pixels.resize(size_t(image_->width) * size_t(image_->height));
        // Copied row by row because a row of the image may be padded beyond width * 4 bytes.
        for (int y = 0; y < image_->height; ++y)
            std::memcpy(pixels.data() + size_t(y) * size_t(image_->width),
                        image_->data + size_t(y) * size_t(image_->bytes_per_line), size_t(image_->width) * 4);
        return true;
    }

private:
    ::Display* x_;
    unsigned long window_;
    XImage* image_ = nullptr;
    XShmSegmentInfo info_{};
    bool attached_ = false;
};

WindowScreen::WindowScreen() : display_(std::make_unique<Display>()) {}

// Defined here, where Display is a complete type, as destroying display_ requires.
WindowScreen::~WindowScreen() = default;

bool WindowScreen::ok() const
{
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return display_->x && display_->shm && XTestQueryExtension(display_->x, &event, &error, &major, &minor);
}

int WindowScreen::screenWidth() const
{
    return DisplayWidth(display_->x, DefaultScreen(display_->x));
}

int WindowScreen::screenHeight() const
{
    return DisplayHeight(display_->x, DefaultScreen(display_->x));
}

void WindowScreen::watchMaps()
{
    XSelectInput(display_->x, DefaultRootWindow(display_->x), SubstructureNotifyMask);
    // True discards events already queued, so a window mapped in an earlier session is not taken
    // for the new one.
    XSync(display_->x, True);
}

// Returns 0 at the limit and leaves `mapped` untouched. The time is taken when the event is read,
// so polling can add about 1 ms.
unsigned long WindowScreen::nextMappedWindow(Clock::time_point limit, Clock::time_point& mapped)
{
    while (Clock::now() < limit) {
        while (XPending(display_->x)) {
            XEvent event;
            XNextEvent(display_->x, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_->x)) {
                mapped = Clock::now();
                return event.xmap.window;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

std::vector<uint32_t> WindowScreen::grab(unsigned long window)
{
    std::vector<uint32_t> pixels;
    ShmImage image(display_->x, window);
    if (!image.read(pixels))
        pixels.clear();
    return pixels;
}

// With changes at 12, 40 and 300 ms and stillMs 700, the loop ends near 1000 ms and reports 12 as
// first and 300 as last: the quiet wait is not counted. Without a change it runs to limitMs.
Settling WindowScreen::settle(unsigned long window, Clock::time_point since, std::vector<uint32_t> before,
                              double stillMs, double limitMs)
{
    Settling result;
    auto image = std::make_unique<ShmImage>(display_->x, window);
    std::vector<uint32_t> now;
    Clock::time_point lastChange = since;
    for (Clock::time_point next = Clock::now();; next += kGrabInterval) {
        std::this_thread::sleep_until(next);
        if (!image->read(now)) {
            // The window changed its size (a zoom) or is not mapped yet: read it at its new size.
            image = std::make_unique<ShmImage>(display_->x, window);
            if (!image->read(now))
                now.clear();
        }
        const Clock::time_point seen = Clock::now();
        // An empty `before` means no picture yet: a window of one plain colour is not counted as
        // its first paint.
        const bool changed = before.empty() ? !now.empty() && !flat(now) : now != before;
        if (changed && (!before.empty() || !now.empty())) {
            if (!result.changed)
                result.firstChangeMs = msBetween(since, seen);
            result.changed = true;
            lastChange = seen;
            before.swap(now);
        }
        if (result.changed && msBetween(lastChange, seen) >= stillMs) {
            result.still = true;
            break;
        }
        if (msBetween(since, seen) >= limitMs)
            break;
        // After falling over 20 ms behind, the schedule restarts from now instead of making up
        // missed grabs in a burst.
        if (seen > next + 10 * kGrabInterval)
            next = seen;
    }
    result.lastChangeMs = result.changed ? msBetween(since, lastChange) : 0.;
    return result;
}

void WindowScreen::originOf(unsigned long window, int& x, int& y)
{
    ::Window child = 0;
    x = y = 0;
    XTranslateCoordinates(display_->x, window, DefaultRootWindow(display_->x), 0, 0, &x, &y, &child);
}

void WindowScreen::moveTo(int x, int y)
{
    display_->pointer.moveTo(x, y);
}

void WindowScreen::click(unsigned button)
{
    display_->pointer.button(true, button);
    display_->pointer.button(false, button);
}

void WindowScreen::tap(const char* keysymName)
{
    display_->pointer.tap(keysymName);
}

}  // namespace windowbench
