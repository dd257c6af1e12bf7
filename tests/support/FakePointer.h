// The display's pointer and keyboard driven through XTEST, as a hand on a mouse would.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

// The display's pointer moved and pressed, and its keys typed.
class FakePointer
{
public:
    FakePointer() : display_(XOpenDisplay(nullptr)) {}
    ~FakePointer()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    // Button 1 is the left button, 3 the right one.
    void button(bool press, unsigned number = 1)
    {
        XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
        XSync(display_, False);
    }
    // A key pressed and released ("5", "Return", "BackSpace").
    void tap(const char* keysymName)
    {
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }

    // A key typed while a modifier key is held ("Control_L" and "z" for Ctrl+Z).
    void tapWith(const char* modifierName, const char* keysymName)
    {
        const KeyCode modifier = XKeysymToKeycode(display_, XStringToKeysym(modifierName));
        XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
        tap(keysymName);
        XTestFakeKeyEvent(display_, modifier, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

}  // namespace testsupport
