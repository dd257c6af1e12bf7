/*
 * Implements the pages of the plain effects and of the band splitters. The plain ones only pass
 * their table row to the module page base. A splitter page tracks a selected band and a module
 * count for each band, and asks the rack to rebuild when either changes. Its band switch reacts to
 * clicks, right clicks and drags, and its display is fed on every tick from the input ring the
 * processor publishes. Count tags, bypass tags and labels are parallel lists indexed by band.
 */
#include "source/GUI/FX/FXModulePages.h"

#include "sdk/gui/controls/CSwitch.h"
#include "source/DSP/Effects/FXSplitBase.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/Views/FilterResponse.h"
#include "source/GUI/Views/FunctionsDropTarget.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Returns a copy with empty names and -1 indices for an unknown type, so the constructors below
// can read fields without a null check. The names point to string literals and outlive the copy.
FXModuleKind kindOf(int32_t fxType)
{
    const FXModuleKind* kind = fxModuleKind(fxType);
    return kind ? *kind : FXModuleKind{"", "", "", -1, -1, -1, -1, -1};
}

}  // namespace

// The table is looked up once per argument, because the base must be given its values before this
// class has any members to keep them in.
template <int32_t FXTypeNumber>
FXPlainModulePage<FXTypeNumber>::FXPlainModulePage(IController* parent, INorvaController* controller,
                                                   int32_t moduleId, const UIDescription* description,
                                                   IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, kindOf(FXTypeNumber).typeName, moduleId,
                            kindOf(FXTypeNumber).level, kindOf(FXTypeNumber).wet, kindOf(FXTypeNumber).rate,
                            kindOf(FXTypeNumber).sync, kindOf(FXTypeNumber).swing, description, runLoop)
{}

// The constructor is defined in this source file, so just the types instantiated here can be
// linked: flanger, phaser, chorus and utility, by their table rows. Another plain page needs its
// own line.
template class FXPlainModulePage<1>;
template class FXPlainModulePage<2>;
template class FXPlainModulePage<3>;
template class FXPlainModulePage<12>;

FXSplitControllerBase::FXSplitControllerBase(IController* parent, INorvaController* controller,
                                             const char* typeName, int32_t moduleId,
                                             std::vector<int32_t> moduleCountTags,
                                             std::vector<int32_t> bypassTags,
                                             std::vector<std::string> bandLabels,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, typeName, moduleId, kNone, kNone, kNone, kNone, kNone,
                            description, runLoop),
      moduleCountTags_(std::move(moduleCountTags)), bypassTags_(std::move(bypassTags)),
      bandLabels_(std::move(bandLabels)),
      spectrumHistory_(std::make_unique<filter_response::SpectrumHistory>())
{
    // The selected band is listened to under its own tag, apart from the count parameters below.
    listenForParamChanges(nullptr, static_cast<uint32_t>(kSelectedBandTag), false);
    for (const int32_t tag : moduleCountTags_) {
        vst3::Parameter* parameter = parameterForTag(tag);
        // A missing parameter still adds a 0, which keeps moduleCounts_ in step with
        // moduleCountTags_. These starting counts are what onParameterChanged compares against.
        moduleCounts_.push_back(parameter ? moduleCountOf(parameter, parameter->getNormalized()) : 0);
        if (parameter)
            listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    }
}

FXSplitControllerBase::~FXSplitControllerBase()
{
    *alive_ = false;
    // The drop target's callback captures this page, so the switch must let go of it here; the
    // cleared alive flag covers a target that a drag still holds.
    if (bandSwitch_)
        bandSwitch_->setDropTarget(nullptr);
}

// Gives the tags of the module counts in band order, low to high or mid before side. A type that
// is not a splitter gets an empty list, which getSelectedBand and bandAt treat as band 0.
std::vector<int32_t> FXSplitControllerBase::moduleCountTagsOf(int32_t fxType)
{
    const std::string type = kindOf(fxType).typeName;
    if (type == "FXSplit")
        return {5, 6};
    if (type == "FXSplit3")
        return {7, 8, 9};
    if (type == "FXSplitMS")
        return {4, 5};
    return {};
}

CView* FXSplitControllerBase::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kSelectedBandTag && registerView(view, bandSwitch_)) {
        // The band follows a drag over the switch; the drop itself is the rack's.
        bandSwitch_->setDropTarget(makeOwned<FunctionsDropTarget>(
            nullptr,
            [this, alive = alive_](DragEventData data) {
                // A drag session may keep the target a moment after the page went.
                if (!*alive)
                    return DragOperation::None;
                const int32_t band = bandAt(data.pos.x);
                // Rebuilding only on a change of band keeps a drag that moves within one band from
                // rebuilding the rack at each step.
                if (band != getSelectedBand() && getRackController()) {
                    setSelectedBand(band);
                    getRackController()->rebuildAfterEventProcessing(true);
                }
                return DragOperation::None;
            },
            nullptr, nullptr));
    }
    // Drawing once right away fills the new display without waiting for the next tick.
    if (registerView(view, spectrumDisplay_))
        animate();
    return FXModuleSubController::verifyView(view, attributes, description);
}

// Maps an x position to a band of equal width. With three bands on a switch 300 wide starting at
// 10, x = 170 gives 160 x 3 / 300 = 1.6, so band 1. Positions left of the switch give 0, those to
// the right the last band, and a missing or zero-width switch gives 0.
int32_t FXSplitControllerBase::bandAt(double x) const
{
    const int32_t n = getNumBands();
    if (!bandSwitch_ || n < 1 || !(bandSwitch_->getWidth() > 0.))
        return 0;
    const double b = (x - bandSwitch_->getViewSize().left) * n / bandSwitch_->getWidth();
    return std::clamp(static_cast<int32_t>(std::min<double>(n - 1, b)), 0, n - 1);
}

void FXSplitControllerBase::onViewWillDelete(CView* view)
{
    // The target is detached while the pointer is still known, before the base handles the
    // deletion.
    if (view && view == bandSwitch_)
        bandSwitch_->setDropTarget(nullptr);
    FXModuleSubController::onViewWillDelete(view);
}

// On the band switch the menu offers adding a module to the band under the pointer; other views,
// or a page without a rack, get the base menu.
COptionMenu* FXSplitControllerBase::createContextMenu(CView* view, const CPoint& where,
                                                      const CButtonState& buttons)
{
    FXRackController* rack = getRackController();
    if (!view || view != bandSwitch_ || !rack)
        return FXModuleSubController::createContextMenu(view, where, buttons);
    // The click's point is a frame position; the band under it becomes the selected one.
    CPoint local = where;
    bandSwitch_->frameToLocal(local);
    // A left click is replayed on the switch so that the selection takes the same path as a real
    // one. It must come before getSelectedBand, or the submenu would be made for the band selected
    // earlier.
    MouseDownEvent down;
    down.mousePosition = local;
    down.buttonState = MouseEventButtonState(MouseButton::Left);
    down.clickCount = 1;
    bandSwitch_->onMouseDownEvent(down);
    MouseUpEvent up;
    up.mousePosition = local;
    up.buttonState = MouseEventButtonState(MouseButton::Left);
    bandSwitch_->onMouseUpEvent(up);
    VellOptionMenu* submenu = rack->createSplitterAddModuleMenu(this, getSelectedBand());
    if (!submenu)
        return FXModuleSubController::createContextMenu(view, where, buttons);
    auto* menu = new VellOptionMenu();
    // With the bus already at the rack's limit the entry is shown but disabled.
    menu->addEntry(submenu, "Add FX Module")
        ->setEnabled(controller_->getNumFXModules(getBus()) < FXRackController::kMaxModules);
    // Gives back this function's own reference to the submenu; the menu entry goes on using it.
    submenu->forget();
    return menu;
}

void FXSplitControllerBase::animate()
{
    FXModuleSubController::animate();
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!spectrumDisplay_ || !shared || !shared->status)
        return;
    const auto bus = static_cast<size_t>(getBus());
    const auto position = static_cast<size_t>(getPosition());
    // A splitter beyond its bus's list (the rack changed before its update arrived) shows nothing.
    const auto* ring = bus < shared->rackMeters.size() && position < shared->rackMeters[bus].size()
                           ? static_cast<const FXSplitBase::InputRing*>(shared->rackMeters[bus][position])
                           : nullptr;
    if (!ring)
        return;
    const double rate = shared->status->sampleRate.load(std::memory_order_relaxed);
    SpectrumPair& spectra = spectrumDisplay_->spectra();
    spectrumHistory_->compute(ring->samples, ring->write, 0, rate, spectra[0]);
    spectrumDisplay_->invalid();
    // One ring of the summed channels: the second spectrum stays empty, and the same ring ends the
    // history's frame.
    spectrumHistory_->compute(ring->samples, ring->write, 1, rate, spectrumScratch_);
    spectra[1].assign(filter_response::kSpectrumPoints, kNoSpectrumData);
    spectrumDisplay_->invalid();
}

// Turns a normalised value into a module count, through the parameter's spec where it has one and
// its own conversion otherwise. Rounding matters: a plain value of 2.9999 gives 3, where
// truncation would give 2. The parameter must not be null, and negative results become 0.
int32_t FXSplitControllerBase::moduleCountOf(vst3::Parameter* parameter, double normalized)
{
    auto* norva = dynamic_cast<NorvaParameter*>(parameter);
    const double plain = norva && norva->getSpec() ? mapNormalizedToPlain(normalized, *norva->getSpec())
                                                   : parameter->toPlain(normalized);
    // Counts are whole numbers; the normalised round trip may leave one a hair below.
    return std::max(0, static_cast<int32_t>(std::lround(plain)));
}

// The inverse of moduleCountOf; the clamp keeps a count beyond the parameter's range at 0 or 1.
double FXSplitControllerBase::normalizedModuleCount(vst3::Parameter* parameter, int32_t count)
{
    auto* norva = dynamic_cast<NorvaParameter*>(parameter);
    const double normalized = norva && norva->getSpec() ? plainToNormalized(count, *norva->getSpec())
                                                        : parameter->toNormalized(count);
    return std::clamp(normalized, 0., 1.);
}

int32_t FXSplitControllerBase::getSelectedBand()
{
    const auto band = static_cast<int32_t>(std::lround(getParamPlainValue(kSelectedBandTag)));
    // The stored band may exceed what this splitter has: a value of 2 on a two-band splitter reads
    // as 1. The inner max keeps the upper bound at 0 when there are no bands.
    return std::clamp(band, 0, std::max(0, getNumBands() - 1));
}

void FXSplitControllerBase::setSelectedBand(int32_t band)
{
    setParamPlainValue(kSelectedBandTag, band);
}

void FXSplitControllerBase::valueChanged(CControl* control)
{
    // Just the band switch's tag leads to a rebuild, but the base still gets every control's
    // change.
    if (control && control->getTag() == kSelectedBandTag && getRackController())
        getRackController()->rebuildAfterEventProcessing(true);
    FXModuleSubController::valueChanged(control);
}

void FXSplitControllerBase::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Holds a reference to this page for the whole call, so it still exists for the base call
    // below even if the rebuild request releases it.
    const auto self = vst3::IPtr<FXSplitControllerBase>::share(this);
    // A change counts only if the whole number differs from the recorded one: with 2 recorded, a
    // value that maps to 2 again does nothing, while 3 asks for a rebuild.
    for (size_t band = 0; band < moduleCountTags_.size(); ++band)
        if (moduleCountTags_[band] == tag && parameter && getRackController() &&
            moduleCountOf(parameter, normalized) != moduleCounts_[band])
            getRackController()->rebuildAfterEventProcessing(true);
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void FXSplitControllerBase::onOptionMenuPrePopup(COptionMenu* menu)
{
    // Other menus keep the base's behaviour; on a splitter the preset menu is replaced by a single
    // entry that removes the module.
    if (!menu || menu != static_cast<COptionMenu*>(getPresetMenu()))
        return FXModuleSubController::onOptionMenuPrePopup(menu);
    // The menu is refilled each time it opens, so the old entries must go first or they would pile
    // up.
    menu->removeAllEntry();
    FXRackController* rack = getRackController();
    const int32_t position = getPosition();
    // The position is captured by value when the menu opens, so the entry does not need this page
    // when it is chosen.
    menu->addEntry(new LambdaMenuItem("Remove FX Module", [rack, position] {
        if (rack)
            rack->removeFX(position);
    }));
}

// Band 0 is LOWS with count tag 5 and bypass tag 2, band 1 is HIGHS with 6 and 3.
FXSplitController::FXSplitController(IController* parent, INorvaController* controller, int32_t moduleId,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : FXSplitControllerBase(parent, controller, "FXSplit", moduleId,
                            moduleCountTagsOf(fxModuleTypeOf("FXSplit")), {2, 3}, {"LOWS", "HIGHS"},
                            description, runLoop)
{}

// Three entries per list here; the band MIDS, index 1, has count tag 8 and bypass tag 4.
FXSplit3Controller::FXSplit3Controller(IController* parent, INorvaController* controller, int32_t moduleId,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : FXSplitControllerBase(parent, controller, "FXSplit3", moduleId,
                            moduleCountTagsOf(fxModuleTypeOf("FXSplit3")), {3, 4, 5},
                            {"LOWS", "MIDS", "HIGHS"}, description, runLoop)
{}

// The bands are MID and SIDE instead of frequency ranges: SIDE, index 1, has count tag 5 and
// bypass tag 2.
FXSplitMSController::FXSplitMSController(IController* parent, INorvaController* controller, int32_t moduleId,
                                         const UIDescription* description, IRunLoopService* runLoop)
    : FXSplitControllerBase(parent, controller, "FXSplitMS", moduleId,
                            moduleCountTagsOf(fxModuleTypeOf("FXSplitMS")), {1, 2}, {"MID", "SIDE"},
                            description, runLoop)
{}
