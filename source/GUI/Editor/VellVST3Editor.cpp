/*
 * Runs a plug-in view built from a UI description and tells the host which parameter lies under a
 * point. Opening lets the base build the frame, then applies focus drawing and publishes the zoom
 * on the frame; closing tells the delegate while the views still stand, then takes down tooltips,
 * views and frame in that order. A parameter query goes from point to control, from control to
 * page controller and from tag to id, with the delegate asked when no control answers. The
 * delegate may be null, so each use of it is guarded.
 */
#include "source/GUI/Editor/VellVST3Editor.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/GUI/VellSubController.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <cmath>
#include <cstdlib>

using namespace vgui;

namespace {

constexpr const char* kFocusDrawingSet = "FocusDrawing";
constexpr const char* kEditorSet = "VellVST3Editor";

// The page controller a view belongs to by the description: the controller attached to it or to
// its nearest enclosing view that has one.
IController* attachedControllerOf(CView* view)
{
    // An attribute that holds a null controller does not end the climb; the parents are still
    // asked.
    for (; view; view = view->getParentView()) {
        IController* controller = nullptr;
        if (view->getAttribute(kCViewControllerAttribute, controller) && controller)
            return controller;
    }
    return nullptr;
}

}  // namespace

VellVST3Editor::VellVST3Editor(void* controller, IVellVST3EditorDelegate* delegate,
                               SharedPointer<UIDescription> description, std::string templateName)
    : DescriptionEditor(controller, std::move(description), std::move(templateName)), delegate_(delegate)
{}

void* VellVST3Editor::findInterface(const char* iid)
{
    if (void* found = DescriptionEditor::findInterface(iid))
        return found;
    // The cast picks the parameter-finder base before the type is lost in the void pointer; with
    // several bases its address can differ from that of the editor.
    if (vst3::IParameterFinder::iid.equals(iid))
        return static_cast<vst3::IParameterFinder*>(this);
    return nullptr;
}

bool VellVST3Editor::open(void* parent, PlatformType type, IPlatformFrameConfig* config)
{
    if (!DescriptionEditor::open(parent, type, config) || !getFrame())
        return false;
    applyFocusDrawing();
    // The views read the zoom from the frame from the start.
    const double zoom = getZoomFactor();
    getFrame()->setAttribute(kVellZoomFactorAttribute, sizeof(zoom), &zoom);
    return true;
}

void VellVST3Editor::close()
{
    if (CFrame* frame = getFrame()) {
        if (delegate_)
            delegate_->willClose(this);
        // A shown tooltip goes with its support before the views do: the support holds its view.
        frame->enableTooltips(false);
        frame->removeAll();
    }
    closeFrame();
}

void VellVST3Editor::applyFocusDrawing()
{
    CFrame* frame = getFrame();
    UIDescription* description = getDescription();
    if (!frame || !description)
        return;
    // Off first, so each early return below leaves focus drawing disabled.
    frame->setFocusDrawingEnabled(false);
    UIAttributes* focus = description->getCustomAttributes(kFocusDrawingSet, true);
    // Older descriptions keep the settings with the editor's own set.
    if (UIAttributes* older = description->getCustomAttributes(kEditorSet);
        older && older->hasAttribute("frame-enable-focus-drawing")) {
        if (*older->getAttributeValue("frame-enable-focus-drawing") == "true") {
            focus->setAttribute("enabled", "true");
            if (const std::string* color = older->getAttributeValue("frame-focus-color"))
                focus->setAttribute("color", *color);
            if (const std::string* width = older->getAttributeValue("frame-focus-width"))
                focus->setAttribute("width", *width);
        }
        // Removed even when the old switch was not "true", so a second pass finds nothing to move
        // and cannot overwrite the newer set.
        for (const char* name : {"frame-focus-color", "frame-focus-width", "frame-enable-focus-drawing"})
            older->removeAttribute(name);
    }
    const std::string* enabled = focus->getAttributeValue("enabled");
    if (!enabled || *enabled != "true")
        return;
    frame->setFocusDrawingEnabled(true);
    CColor color;
    if (const std::string* name = focus->getAttributeValue("color");
        name && description->getColor(*name, color))
        frame->setFocusColor(color);
    if (const std::string* text = focus->getAttributeValue("width")) {
        char* end = nullptr;
        const double width = std::strtod(text->c_str(), &end);
        // "2px" reads as 2. A text without a leading number leaves end at its start and is
        // skipped, as are negative, infinite and NaN widths, so the frame keeps the width it had.
        if (end != text->c_str() && std::isfinite(width) && width >= 0.)
            frame->setFocusWidth(width);
    }
}

bool VellVST3Editor::applyZoomFactor(double factor)
{
    if (factor == getZoomFactor())
        return true;
    if (!setZoomFactor(factor))
        return false;
    CFrame* frame = getFrame();
    // Without a frame there are no views to tell; open writes the attribute from getZoomFactor
    // later.
    if (!frame)
        return true;
    // The attribute comes before the delegate's call, so views that read the zoom during that call
    // get the new factor.
    frame->setAttribute(kVellZoomFactorAttribute, sizeof(factor), &factor);
    if (delegate_)
        delegate_->onZoomChanged(this, factor);
    return true;
}

// --- The host's parameter finder -------------------------------------------------------------------

CControl* VellVST3Editor::findParameterControl(const CPoint& where) const
{
    CFrame* frame = getFrame();
    ViewList views;
    if (!frame || !frame->getViewsAt(where, views, GetViewOptions().deep().includeViewContainer()))
        return nullptr;
    // Topmost first, a container's views before the container.
    for (const auto& view : views) {
        auto* control = dynamic_cast<CControl*>(view.get());
        if (!control)
            continue;
        if (control->getMouseEnabled() && control->getTag() != -1)
            return control;
        // An opaque control that is disabled or has tag -1 hides what lies behind it, so the
        // search ends; a transparent one lets the next view answer.
        if (!control->getTransparency())
            return nullptr;
    }
    return nullptr;
}

IController* VellVST3Editor::pageControllerOf(CView* view)
{
    // The listener is cast across to the controller interface. A control without a listener gives
    // null here and falls through to the description's controllers.
    if (auto* control = dynamic_cast<CControl*>(view))
        if (auto* listener = dynamic_cast<IController*>(control->getListener()))
            return listener;
    return attachedControllerOf(view);
}

vst3::ParamID VellVST3Editor::parameterIdOf(CControl& control)
{
    const int32_t tag = control.getTag();
    if (auto* page = dynamic_cast<VellSubController*>(pageControllerOf(&control)))
        return page->getParamIdForTag(tag);
    return static_cast<vst3::ParamID>(tag);
}

vst3::tresult VellVST3Editor::findParameter(vst3::int32 xPos, vst3::int32 yPos, vst3::ParamID& resultTag)
{
    if (!getFrame())
        return vst3::kResultFalse;
    const CPoint where(xPos, yPos);
    if (CControl* control = findParameterControl(where)) {
        const vst3::ParamID id = parameterIdOf(*control);
        // A control without a public parameter ends the query: the delegate is not asked for
        // another one at the same point.
        if (id == vst3::kNoParamId || (delegate_ && delegate_->isPrivateParameter(id)))
            return vst3::kResultFalse;
        resultTag = id;
        return vst3::kResultOk;
    }
    if (!delegate_)
        return vst3::kResultFalse;
    vst3::ParamID id = vst3::kNoParamId;
    if (!delegate_->findParameter(where, id, this) || delegate_->isPrivateParameter(id))
        return vst3::kResultFalse;
    // Written on success only, so the caller's value stays as it was whenever kResultFalse is
    // returned.
    resultTag = id;
    return vst3::kResultOk;
}

// --- Views and pages from the description ----------------------------------------------------------

CView* VellVST3Editor::createView(const UIAttributes& attributes, const UIDescription* description)
{
    if (!delegate_)
        return nullptr;
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    return name ? delegate_->createCustomView(*name, attributes, description, this) : nullptr;
}

CView* VellVST3Editor::verifyView(CView* view, const UIAttributes& attributes,
                                  const UIDescription* description)
{
    // Without a delegate the view passes through unchanged; returning null here would lose it.
    return delegate_ ? delegate_->verifyView(view, attributes, description, this) : view;
}

IController* VellVST3Editor::createSubController(std::string_view name, const UIDescription* description)
{
    return delegate_ ? delegate_->createSubController(name, description, this) : nullptr;
}
