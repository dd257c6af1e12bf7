// What the tests of the LFO shape displays share: a page that logs the displays' edits with their
// pseudo tags, and a rectangle comparison that allows for float rounding.
#pragma once

#include "tests/GUI/Views/LogListener.h"

#include <cmath>
#include <cstdio>

namespace lfo_test {

// Logs values and edits as ValueLog does, and a pseudo tag (-1000 inserted, -1001 removed) as
// "t<tag>:<index>".
struct TaggedLog : view_test::ValueLog
{
    void valueChanged(vgui::CControl* control) override
    {
        if (control->getTag() <= -1000) {
            char text[40];
            std::snprintf(text, sizeof(text), "t%d:%g", control->getTag(), control->getValue());
            add(text);
            return;
        }
        ValueLog::valueChanged(control);
    }
};

// The page that owns the displays: hears them through the tagged log and takes drops ("drop").
struct TaggedPage : view_test::LogListener
{
    TaggedLog tagged;
    vgui::IControlListener* getSubController() override { return &tagged; }
    bool onDrop(vgui::CView*, vgui::DragEventData) override
    {
        tagged.add("drop");
        return true;
    }
};

inline bool nearlyEqual(const vgui::CRect& a, const vgui::CRect& b)
{
    return std::fabs(a.left - b.left) < 1e-4 && std::fabs(a.top - b.top) < 1e-4 &&
           std::fabs(a.right - b.right) < 1e-4 && std::fabs(a.bottom - b.bottom) < 1e-4;
}

}  // namespace lfo_test
