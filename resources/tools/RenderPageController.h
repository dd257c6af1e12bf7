/*
 * Gives norva2-render a page controller that lets a template be built and drawn without a running
 * plug-in: createView receives it, it offers itself as the control listener, and it turns down
 * drags, hover texts and tooltips.
 */
#pragma once

#include "sdk/gui/uidesc/IController.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/GUI/Views/IVellControlListener.h"

// The page controller of every view: it answers colours from the description and ignores input,
// so views that need a page controller to be built can be drawn.
class RenderPageController : public vgui::IController, public IVellControlListener
{
public:
    // Keeps a reference and no copy, so the description must outlive the controller; norva2-render
    // declares the description first for that reason.
    explicit RenderPageController(const vgui::UIDescription& description) : description_(description) {}

    void valueChanged(vgui::CControl*) override {}
    vgui::IControlListener* getSubController() override { return this; }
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
    void onDragLeave(vgui::CView*, vgui::DragEventData) override {}
    bool onDrop(vgui::CView*, vgui::DragEventData) override { return false; }
    vgui::CColor getUIColor(const char* name) override
    {
        // The result of getColor is not checked, so white is the answer whenever the lookup leaves
        // this variable untouched.
        vgui::CColor color = vgui::kWhiteCColor;
        description_.getColor(name, color);
        return color;
    }
    bool showTooltip(vgui::CControl*) override { return false; }

private:
    const vgui::UIDescription& description_;
};
