// The display the window bench works on: top-level windows seen as they map, a window's pixels
// grabbed through shared memory until they stay still, and the pointer and keys driven through
// XTEST as a hand on a mouse would. Xlib stays inside WindowScreen.cpp (its macros would rename the
// toolkit's names).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace windowbench {

using Clock = std::chrono::steady_clock;

// What the pixels of a window did after a moment: when they first and last changed, and whether
// they then stayed still for the time asked.
struct Settling
{
    bool changed = false;
    bool still = false;
    double firstChangeMs = 0.;
    double lastChangeMs = 0.;
};

class WindowScreen
{
public:
    WindowScreen();
    ~WindowScreen();
    WindowScreen(const WindowScreen&) = delete;
    WindowScreen& operator=(const WindowScreen&) = delete;

    // Whether the display opened and offers XTEST and shared-memory images.
    bool ok() const;
    int screenWidth() const;
    int screenHeight() const;

    // The next top-level window that maps after this call, with the moment it mapped; 0 when none
    // mapped before the limit.
    void watchMaps();
    unsigned long nextMappedWindow(Clock::time_point limit, Clock::time_point& mapped);

    // The window's pixels grabbed every 2 ms from `since`: the first and last change against the
    // picture before (`before` empty: the first grab that is not one flat colour counts as the
    // first change), and whether nothing changed for `stillMs` after the last one (`limitMs` after
    // `since` at most).
    Settling settle(unsigned long window, Clock::time_point since, std::vector<uint32_t> before,
                    double stillMs, double limitMs);
    // The window's pixels now (empty when it cannot be read).
    std::vector<uint32_t> grab(unsigned long window);

    // Where a window's top-left corner lies on the screen.
    void originOf(unsigned long window, int& x, int& y);
    void moveTo(int x, int y);
    // A press and release of a button (1 the left one) where the pointer is, sent together.
    void click(unsigned button = 1);
    // A key pressed and released ("Escape", "Down").
    void tap(const char* keysymName);

private:
    struct Display;
    std::unique_ptr<Display> display_;
};

}  // namespace windowbench
