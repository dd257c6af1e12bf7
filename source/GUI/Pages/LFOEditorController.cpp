/*
 * Drives the large LFO editor's panel around an inner LFO page that it creates and owns a
 * reference to. Both pages are handed out by name while the views are built, and messages received
 * here are passed on to the inner one. Visibility follows the open parameter, and a close request
 * works by setting that parameter back to 0. The title label shows the selected LFO and passes its
 * events to the panel's drag handling.
 */
#include "source/GUI/Pages/LFOEditorController.h"

#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Views/VellTextLabel.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace vgui;

namespace {

constexpr const char* kEditorPageName = "LFOEditorController";
constexpr const char* kInnerPageName = "LFOController";

}  // namespace

LFOEditorController::LFOEditorController(IController* parent, INorvaController* controller,
                                         const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop),
      lfoController_(new LFOController(parent, controller, description, runLoop))
{
    panelDrag_.inset = kPanelInset;
    listenForParamChanges(nullptr, static_cast<uint32_t>(kEditorOpenTag), false);
    listenForParamChanges(nullptr, static_cast<uint32_t>(kEditorCloseTag), false);
    listenForParamChanges(nullptr, static_cast<uint32_t>(kSelectedLFOTag), false);
}

LFOEditorController::~LFOEditorController()
{
    // The label may outlive this page inside a panel that is still shown.
    if (titleLabel_)
        titleLabel_->unregisterViewEventListener(this);
    // Gives up the reference taken by new in the constructor; views that asked for the inner page
    // by name hold references of their own.
    lfoController_->release();
}

IController* LFOEditorController::createSubController(std::string_view name, const UIDescription*)
{
    if (name == kEditorPageName) {
        // The caller receives a reference of its own, so releasing it leaves the one held
        // elsewhere intact.
        addRef();
        return this;
    }
    if (name == kInnerPageName) {
        lfoController_->addRef();
        return lfoController_;
    }
    return nullptr;
}

void LFOEditorController::notify(const VstMessage& message)
{
    lfoController_->notify(message);
}

CView* LFOEditorController::verifyView(CView* view, const UIAttributes& attributes,
                                       const UIDescription* description)
{
    const std::string* subController = attributes.getAttributeValue("sub-controller");
    if (view->asViewContainer() && subController && *subController == kEditorPageName &&
        registerView(view, panel_)) {
        CRect area = panel_->getViewSize();
        area.inset(kPanelInset, kPanelInset);
        panel_->setMouseableArea(area);
        // Starts hidden; a change of the open parameter to 0.5 or more shows it.
        panel_->setVisible(false);
    } else if (VellTextLabel* before = titleLabel_; registerView(view, titleLabel_)) {
        // The previous label is captured before registerView overwrites the member, so a replaced
        // label does not keep this page as its listener.
        if (before && before != titleLabel_)
            before->unregisterViewEventListener(this);
        titleLabel_->setMouseEnabled(true);
        titleLabel_->registerViewEventListener(this);
        showTitle();
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void LFOEditorController::onViewWillDelete(CView* view)
{
    if (titleLabel_ && view == titleLabel_)
        titleLabel_->unregisterViewEventListener(this);
    NorvaSubController::onViewWillDelete(view);
}

void LFOEditorController::showTitle()
{
    if (!titleLabel_)
        return;
    const double plain = getParamPlainValue(kSelectedLFOTag);
    // The finite test must come first, because clamp lets NaN through and casting NaN to an
    // integer is undefined. The index is zero-based and the title one-based: 3 gives "LFO4", 12 is
    // held at 9 and gives "LFO10".
    const int32_t lfo = std::isfinite(plain) ? static_cast<int32_t>(std::clamp(plain, 0., 9.)) : 0;
    titleLabel_->setText("LFO" + std::to_string(lfo + 1));
    titleLabel_->invalid();
}

void LFOEditorController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (tag == kEditorOpenTag && panel_) {
        panel_->setVisible(normalized >= 0.5);
    } else if (tag == kEditorCloseTag && normalized > 0. && panel_) {
        // Goes through the open parameter instead of hiding the panel directly, so the two cannot
        // disagree. A close value of 0 is ignored.
        setParamPlainValue(kEditorOpenTag, 0.);
    } else if (tag == kSelectedLFOTag) {
        showTitle();
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void LFOEditorController::viewOnEvent(CView* view, Event& event)
{
    panelDrag_.handleViewEvent(view, event, panel_);
}
