/*
 * Fills a scroll view with one row per module of an FX bus and rebuilds it from scratch when the
 * scroll view is first bound or when an "UpdateFXRack" message names this bus. Each row's view is
 * created from a template with a page controller of its own, which the list keeps alive for as
 * long as the row exists. Double clicks on a row's name come back through the view event listener
 * and lead to the rack page, with the bus and position unpacked from the row's module id.
 */
#include "source/GUI/FX/FXListController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/FX/FXRackViews.h"

#include <cstdio>

using namespace vgui;

FXListController::FXListController(IController* parent, INorvaController* controller, int32_t bus,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, FXRackController::kModuleType, bus, description, runLoop),
      runLoop_(runLoop)
{}

FXListController::~FXListController()
{
    *alive_ = false;
    // The rows go before their page controllers, because the views were created with those
    // controllers and may still call them while being removed.
    if (listView_)
        listView_->getScrollContainer()->removeAll();
    modulePages_.clear();
}

CView* FXListController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    // Only the first matching view is taken, and the rows are built at once because no message
    // need follow.
    if (!listView_ && registerView(view, listView_))
        rebuild();
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

void FXListController::notify(const VstMessage& message)
{
    int32_t moduleId = -1;
    if (message.isID("UpdateFXRack") && message.getInt32("ModuleID", moduleId) && moduleId == getBus())
        rebuild();
}

void FXListController::rebuild()
{
    if (!listView_ || !getDescription())
        return;
    // Same order as in the destructor: views first, then the controllers they use.
    listView_->getScrollContainer()->removeAll();
    modulePages_.clear();
    if (CScrollbar* bar = listView_->getVerticalScrollbar())
        bar->setValueNormalized(0.f);
    if (CScrollbar* bar = listView_->getHorizontalScrollbar())
        bar->setValueNormalized(0.f);
    listView_->resetScrollOffset();
    CRect area(0., 0., 0., 0.);
    const int32_t count = controller_->getNumFXModules(getBus());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t fxType = controller_->getFXModuleType(getBus(), i);
        const FXModuleKind* kind = fxModuleKind(fxType);
        if (!kind)
            continue;
        const std::string name = fxRowName(fxType);
        // The id packs bus and position as bus x 100 + position, so the fourth row of bus 2 gets
        // 203; openRackPage takes it apart again.
        const int32_t moduleId = getBus() * 100 + static_cast<int32_t>(modulePages_.size());
        // The list uses the plain module page with no level, wet, rate, sync or swing index; adopt
        // takes over the reference that new created.
        auto page = vst3::IPtr<FXModuleSubController>::adopt(
            new FXModuleSubController(getParentController(), controller_, kind->typeName, moduleId, -1, -1,
                                      -1, -1, -1, getDescription(), runLoop_));
        modulePages_.push_back(page);
        CView* view = getDescription()->createView(kRowTemplate, page.get());
        if (!view) {
            std::fprintf(stderr, "FX list: no view from the template \"%s\"\n", kRowTemplate);
            // The page stays in modulePages_ even without a view, so the ids of the following rows
            // still count this module.
            continue;
        }
        if (auto* row = dynamic_cast<FXSidebarRow*>(view)) {
            row->setModuleId(moduleId);
            if (CTextLabel* label = row->getNameLabel()) {
                label->registerViewEventListener(this);
                label->setMouseEnabled(true);
                label->setText(name);
            }
            if (COnOffButton* button = row->getOnOffButton())
                button->setTag(0);
        }
        CRect size = view->getViewSize();
        // Rows stack downwards: each starts at the bottom of the one before, so rows 20 high lie
        // at 0, 20 and 40.
        size.moveTo(area.left, area.bottom);
        view->setViewSize(size, true);
        view->setMouseableArea(size);
        area = size;
        FXRackRowAttribute{i, -1}.write(view);
        listView_->getScrollContainer()->addView(view);
    }
    listView_->setContainerSize(CRect(0., 0., area.right, area.bottom), false);
    listView_->invalid();
}

void FXListController::viewOnEvent(CView* view, Event& event)
{
    if (event.type != EventType::MouseDown || !view)
        return;
    auto* row = dynamic_cast<FXSidebarRow*>(view->getParentView());
    if (!row || static_cast<CView*>(row->getNameLabel()) != view)
        return;
    // Exactly the second click opens the page; single clicks and a third click pass through
    // unconsumed.
    if (static_cast<MouseDownEvent&>(event).clickCount != 2)
        return;
    openRackPage(row->getModuleId());
    event.consumed = true;
}

void FXListController::openRackPage(int32_t moduleId)
{
    IController* parent = getParentController();
    auto* rack =
        parent ? dynamic_cast<FXRackController*>(parent->createSubController("FXRackController", nullptr))
               : nullptr;
    CFrame* frame = listView_ ? listView_->getFrame() : nullptr;
    if (!rack || !frame) {
        // The controller was created here and not by a view, so its reference must be given back
        // on this early way out too.
        if (rack)
            rack->releasedByView();
        return;
    }
    // The page change waits until the frame has finished the current event. The lambda captures
    // the rack and the id but not this list, so it still works if the list is gone by then. Id 203
    // becomes position 3 on bus 2.
    frame->doAfterEventProcessing([rack, moduleId] {
        rack->setPendingScrollPosition(moduleId % 100);
        rack->setParamPlainValue(FXRackController::kUIParamSelectedBus, moduleId / 100);
        rack->setParamPlainValue(static_cast<int32_t>(kUpperPageID), kRackPage);
        // The reference the creation gave this list.
        rack->releasedByView();
    });
}
