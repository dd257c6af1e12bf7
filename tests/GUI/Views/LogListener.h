// A page stand-in for controls built alone: it logs what they tell their toolkit listener.
#pragma once

#include "sdk/gui/controls/CControl.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/GUI/Views/VellControlBase.h"

#include <cstdio>
#include <map>
#include <string>

namespace view_test {

// The values a control told its toolkit listener, and its edits ("begin 1 0 end"); a value sent
// with a kind other than 0 shows it ("k1:0.5").
struct ValueLog : vgui::IControlListener
{
    std::string text;
    void add(const std::string& word) { text += (text.empty() ? "" : " ") + word; }
    void valueChanged(vgui::CControl* control) override
    {
        char value[40];
        const auto* mixin = dynamic_cast<const VellControlBase*>(control);
        if (mixin && mixin->getKind() != 0)
            std::snprintf(value, sizeof(value), "k%d:%g", mixin->getKind(), control->getValue());
        else
            std::snprintf(value, sizeof(value), "%g", control->getValue());
        add(value);
    }
    void controlBeginEdit(vgui::CControl*) override { add("begin"); }
    void controlEndEdit(vgui::CControl*) override { add("end"); }
};

// Hands the toolkit listener to the controls built with it.
struct LogListener : IVellControlListener
{
    ValueLog log;
    vgui::IControlListener* getSubController() override { return &log; }
    bool getHoverText(vgui::CControl*) override { return false; }
    bool acceptsModSourceDrag(vgui::CControl*, vgui::DragEventData) override { return false; }
    void beginControlDrag(vgui::CView*, vgui::CPoint&, const vgui::CButtonState&) override {}
    vgui::DragOperation onDragEnter(vgui::CView*, vgui::DragEventData) override
    {
        return vgui::DragOperation::None;
    }
    vgui::DragOperation onDragMove(vgui::CView*, vgui::DragEventData) override
    {
        return vgui::DragOperation::None;
    }
    // Drags that reach the page are logged too ("leave", "drop"); drops are taken.
    void onDragLeave(vgui::CView*, vgui::DragEventData) override { log.add("leave"); }
    bool onDrop(vgui::CView*, vgui::DragEventData) override
    {
        log.add("drop");
        return true;
    }
    // Named colours the test gives; opaque white for the others.
    std::map<std::string, vgui::CColor> colours;
    vgui::CColor getUIColor(const char* name) override
    {
        const auto found = colours.find(name);
        return found == colours.end() ? vgui::kWhiteCColor : found->second;
    }
    bool showTooltip(vgui::CControl*) override { return false; }
};

}  // namespace view_test
