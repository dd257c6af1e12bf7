/*
 * Runs the page that edits the active arpeggiator slot, with one set of controls that follows
 * slot_. setModuleIndex moves the page to a slot and refreshes what depends on it;
 * onParameterChanged refreshes the parts a single parameter affects. Edits come in through
 * valueChanged, which can copy them to the other slots and converts the rate when beat sync is
 * switched; controlBeginEdit and controlEndEdit bracket those extra writes. Retrigger messages
 * light flash parameters that the animation tick clears, and the modulation methods translate
 * between a slot's parameters and their arp counterparts.
 */
#include "source/GUI/Clips/ArpPageController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Math/ClipRate.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/GUI/Clips/ClipPlayerPageRules.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vgui;

namespace {

// The first and last division an algorithmic mode steps through.
constexpr int32_t kFirstStepDivision = 15;
constexpr int32_t kLastStepDivision = 41;
constexpr int32_t kArpRateDivisions = 43;
// Pattern mode's free rate is 440 x^4 Hz.
constexpr double kPatternRateFactor = 26400.0;
// 1000 / 440, the milliseconds of one period at x = 1. The factor above is 440 * 60, which allows
// for a tempo in beats per minute.
constexpr double kPatternRateInverse = 2.2727272727272725;

void setArpLabelColour(CControl* label, const CColor& colour)
{
    // A null label, or one of another type, fails the cast and is skipped, so applyRules can run
    // before the labels are registered.
    if (auto* display = dynamic_cast<CParamDisplay*>(label)) {
        display->setFontColor(colour);
        display->invalid();
    }
}

void showArpControlIf(CControl* control, bool visible)
{
    if (control)
        control->setVisible(visible);
}

// Both rate controls take the same steps and skipped positions.
template <class Control>
bool setArpRateSteps(CControl* control, int32_t steps, const std::vector<bool>& excluded)
{
    auto* typed = dynamic_cast<Control*>(control);
    if (!typed)
        return false;
    // A redraw is asked for when the step count changes; the skipped positions are replaced on
    // each call without one.
    const bool changed = typed->getStepRange() != steps;
    typed->setStepRange(steps);
    typed->excludedSteps = excluded;
    if (changed)
        typed->invalid();
    return true;
}

}  // namespace

// --- Construction --------------------------------------------------------------------------------

namespace {

// Filled by position, so the entries have to keep the order of the members of FileViews.
const ClipPageBase::FileViews kArpFileViews{ArpController::kClipMenuID,
                                            ArpController::kClipRockerID,
                                            ArpController::kBankMenuID,
                                            ArpController::kBankRockerID,
                                            ArpController::kClipNameID,
                                            ArpController::kSavePatternTitle,
                                            "Save Pattern as",
                                            "Pattern",
                                            ArpController::kRenamePatternTitle,
                                            ArpController::kReloadPatternTitle,
                                            ArpController::kSaveBankTitle,
                                            "Save Arp Bank as",
                                            "Arp Bank"};

}  // namespace

ArpController::ArpController(IController* parent, INorvaController* controller,
                             const UIDescription* description, IRunLoopService* runLoop)
    : ClipPageBase(parent, controller, "ArpClip", description, runLoop, kArpFileViews)
{
    listenForParamChanges(nullptr, kEditorPageID, true);
    listenForParamChanges(nullptr, kActiveClipID, true);
    setModuleIndex(int32_t(std::lround(plainOf(kActiveClipID))));
    // Paired with the call in the destructor, which ends the observing before this object goes.
    observeClipsAndFiles(true);
}

ArpController::~ArpController()
{
    observeClipsAndFiles(false);
}

ControllerArpClipBank* ArpController::bank() const
{
    return norva_ ? &norva_->arpClipBank() : nullptr;
}

ControllerArpClip* ArpController::clip(int32_t slot) const
{
    auto* patterns = bank();
    return patterns ? patterns->clip(slot) : nullptr;
}

int32_t ArpController::shapeOf(int32_t slot) const
{
    // The clamp keeps the result a valid shape index even if the plain value rounds to something
    // outside the range.
    return std::clamp(int32_t(std::lround(plainOf(slotParamId(slot, kShapeTag)))), 0, kNumShapes - 1);
}

void ArpController::setModuleIndex(int32_t index)
{
    // An index out of range leaves slot_ as it is, yet the refreshes below run either way.
    // verifyView relies on this when it passes the current slot_ to fill a label that has just
    // been registered.
    if (index >= 0 && index < kNumSlots) {
        if (index != slot_) {
            slot_ = index;
            NorvaModuleSubController::setModuleIndex(index);
        }
    }
    if (auto* label = dynamic_cast<CTextLabel*>(slotLabel_)) {
        // The number comes from the parameter and is counted from 1: a value of 0 reads "Arp  1".
        label->setText("Arp  " + std::to_string(int32_t(std::lround(plainOf(kActiveClipID))) + 1));
        label->invalid();
    }
    refreshClipTitle();
    showClipLength();
    applyRules();
    updateRateSteps();
}

void ArpController::leavePatternEditorLater()
{
    // The lambda holds a reference, so the controller stays alive until a deferred call has run.
    auto self = vst3::IPtr<ArpController>::share(this);
    auto leave = [self] { self->editParameter(kEditorPageID, 0.0); };
    CFrame* frame = nullptr;
    // The first view attached to a frame is enough to find it; with no frame the page is left at
    // once.
    for (CView* view : getViews())
        if ((frame = view->getFrame()))
            break;
    // While an event is being processed the page change waits, so it can't alter the views under
    // the handler.
    if (frame && frame->inEventProcessing())
        frame->doAfterEventProcessing(leave);
    else
        leave();
}

void ArpController::onActiveSlotChanged(int32_t slot)
{
    const bool editorShown = std::lround(plainOf(kEditorPageID)) == kPatternEditorPage;
    setModuleIndex(slot);
    // The check follows setModuleIndex because shapeOf must look at the new slot. The editor is
    // for patterns, so moving to a slot that plays a shape closes it.
    if (editorShown && shapeOf(slot_) != kShapePattern)
        leavePatternEditorLater();
}

// --- Views ---------------------------------------------------------------------------------------

CView* ArpController::verifyView(CView* view, const UIAttributes& attributes,
                                 const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    const auto named = [name](const char* wanted) { return name && *name == wanted; };
    // Views registered here are refreshed at once, so they open with the current state instead of
    // waiting for the next parameter change.
    if (named(kSlotLabelName) && registerView(view, slotLabel_)) {
        setModuleIndex(slot_);
    } else if (verifyFileView(view, tag)) {
    } else if (named(kPlaybackTimeLabelName) && registerView(view, timeLabel_)) {
        applyRules();
    } else if (named(kWrapLabelName) && registerView(view, wrapLabel_)) {
        applyRules();
    } else if ((tag == kPlaybackModeTimeTag && registerView(view, timeControl_)) ||
               (tag == kWrapTransposeTag && registerView(view, wrapTranspose_)) ||
               (tag == kWrapRangeTag && registerView(view, wrapRange_)) ||
               (tag == kWrapPhantomNoteTag && registerView(view, wrapPhantom_)) ||
               (tag == kFirstNoteRetrigTag && registerView(view, firstNoteRetrig_)) ||
               (tag == kRetrigRateTag && registerView(view, retrigRate_)) ||
               (tag == int32_t(kShowPianoRollID) && registerView(view, pianoRollButton_))) {
        applyRules();
    } else if (tag == kRateTag &&
               (dynamic_cast<VectorKnob*>(view) || dynamic_cast<DraggableParamDisplay*>(view))) {
        // The knob and the display share one tag, so their type decides which member takes the
        // view.
        if (dynamic_cast<VectorKnob*>(view))
            registerView(view, rateKnob_);
        else
            registerView(view, rateDisplay_);
        updateRateSteps();
    } else if (tag == kTransposeShapeTag && registerView(view, transposeShapeMenu_)) {
        showTransposeShapeEntry();
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

// --- Dependent controls --------------------------------------------------------------------------

void ArpController::applyRules()
{
    const bool pattern = shapeOf(slot_) == kShapePattern;
    const int32_t mode =
        std::clamp(int32_t(std::lround(plainOf(slotParamId(slot_, kPlaybackModeTag)))), 0, 8);
    // Wrap mode 0 shows transpose and range, mode 1 shows range and phantom note, and mode 2 hides
    // all three with their caption. A slot that plays a shape hides them in each mode.
    const int32_t wrap =
        std::clamp(int32_t(std::lround(plainOf(slotParamId(slot_, kRangeWrapModeTag)))), 0, 2);
    // The time control and its caption belong to modes 3 to 6 of a pattern; mode 4 on a slot that
    // plays a shape keeps them hidden.
    const bool random = pattern && mode >= 3 && mode <= 6;
    showArpControlIf(firstNoteRetrig_, normalizedOf(slotParamId(slot_, kNoteRetrigTag)) > 0.0);
    showArpControlIf(retrigRate_, plainOf(slotParamId(slot_, kBeatRetrigTag)) != 0.0);
    showArpControlIf(pianoRollButton_, normalizedOf(slotParamId(slot_, kShapeTag)) == 0.0);
    // Each caption goes with the controls it names: it names nothing while they are hidden.
    setArpLabelColour(timeLabel_, getUIColor(random ? "kMyWhiteCColor" : "kMyGreyCColor"));
    showArpControlIf(timeControl_, random);
    showArpControlIf(timeLabel_, random);
    setArpLabelColour(wrapLabel_, getUIColor(pattern && wrap != 2 ? "kMyWhiteCColor" : "kMyGreyCColor"));
    showArpControlIf(wrapLabel_, pattern && wrap != 2);
    showArpControlIf(wrapTranspose_, pattern && wrap == 0);
    showArpControlIf(wrapRange_, pattern && wrap != 2);
    showArpControlIf(wrapPhantom_, pattern && wrap == 1);
    if (pianoRollButton_) {
        // The button follows the page parameter, so it is also right when the page was changed
        // elsewhere, as by leavePatternEditorLater.
        pianoRollButton_->setValue(std::lround(plainOf(kEditorPageID)) == kPatternEditorPage ? 1.f : 0.f);
        pianoRollButton_->invalid();
    }
}

void ArpController::updateRateSteps()
{
    std::vector<bool> excluded;
    // With beat sync off, 0 steps and an empty list go to the controls, and the rate runs free.
    int32_t steps = 0;
    if (normalizedOf(slotParamId(slot_, kBeatSyncTag)) >= 0.5) {
        // One step between neighbouring divisions: 42 over all 43, 26 over divisions 15 to 41.
        steps =
            shapeOf(slot_) == kShapePattern ? kArpRateDivisions - 1 : kLastStepDivision - kFirstStepDivision;
        // The first kind is never skipped, the second is while dotted is off, the third while
        // triplets are off. Dotted on and triplets off gives {false, false, true}.
        excluded = {false, normalizedOf(slotParamId(slot_, kDottedTag)) < 0.5,
                    normalizedOf(slotParamId(slot_, kTripletsTag)) < 0.5};
    }
    setArpRateSteps<VectorKnob>(rateKnob_, steps, excluded);
    setArpRateSteps<DraggableParamDisplay>(rateDisplay_, steps, excluded);
}

int32_t ArpController::transposeShapeEntry(int32_t shape)
{
    // The menu leaves out shape 0 and kShapePlayed. With kShapePlayed as P, shapes 1 to P - 1 take
    // entries 0 to P - 2, and shape P + 1 follows on entry P - 1. Shape 0 gives -1, which
    // showTransposeShapeEntry raises to 0.
    return shape > kShapePlayed ? shape - 2 : shape - 1;
}

int32_t ArpController::transposeShapeOfEntry(int32_t entry)
{
    // Undoes transposeShapeEntry: entry P - 2 gives shape P - 1, while entry P - 1 passes over P
    // and gives P + 1.
    return entry + 1 >= kShapePlayed ? entry + 2 : entry + 1;
}

int32_t ArpController::steppedTransposeShape(int32_t current, int32_t step)
{
    const auto wrapped = [step](int32_t from) {
        // A C++ remainder keeps the sign of the dividend, so the size is added and the remainder
        // taken again: from 0, a step of -1 gives -1 and then kNumShapes - 1.
        return ((step + from) % kNumShapes + kNumShapes) % kNumShapes;
    };
    int32_t next = wrapped(current);
    // The menu offers neither of these, so landing on one takes the same step again, onward in the
    // same direction.
    if (next == kShapePattern || next == kShapePlayed)
        next = wrapped(next);
    return next;
}

void ArpController::showTransposeShapeEntry()
{
    if (!transposeShapeMenu_)
        return;
    const int32_t shape =
        std::clamp(int32_t(std::lround(plainOf(slotParamId(slot_, kTransposeShapeTag)))), 0, kNumShapes - 1);
    transposeShapeMenu_->setValue(float(std::max(0, transposeShapeEntry(shape))));
    transposeShapeMenu_->invalid();
}

void ArpController::addOptionMenuEntries(COptionMenu* menu)
{
    if (menu != transposeShapeMenu_) {
        NorvaModuleSubController::addOptionMenuEntries(menu);
        return;
    }
    const vst3::ParamID id = slotParamId(slot_, kTransposeShapeTag);
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    if (!parameter)
        return;
    menu->removeAllEntry();
    const int32_t current = int32_t(std::lround(parameter->toPlain(parameter->getNormalized())));
    // The order has to match transposeShapeOfEntry, since valueChanged gets back just the entry's
    // index. Counting from 1 leaves out shape 0.
    for (int32_t shape = 1; shape < kNumShapes; ++shape) {
        if (shape == kShapePlayed)
            continue;
        CMenuItem* item =
            menu->addEntry(getParamStringByValueUtf8(id, parameter->toNormalized(shape), controller_));
        if (item)
            item->setChecked(shape == current);
    }
    // The entries were rebuilt, so the menu's value is set again to point at the current shape.
    showTransposeShapeEntry();
}

void ArpController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : kNoParamID;
    // The base class handles the change before the page moves to the new slot. parameter can't be
    // null in this branch, as id would then be kNoParamID.
    if (id == kActiveClipID) {
        NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
        onActiveSlotChanged(int32_t(std::lround(parameter->toPlain(normalized))));
        return;
    }
    if (id == kClipLengthID || id == kClipNameID)
        return;
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
    if (id == kEditorPageID) {
        applyRules();
        return;
    }
    // Past this check tag is one of the slot's pattern parameters.
    if (tag < 0 || tag >= kNumPatternParams)
        return;
    switch (tag) {
    case kShapeTag:
        applyRules();
        updateRateSteps();
        // The shape can change while the pattern editor is open, for instance through the rocker;
        // once the slot no longer plays a pattern the editor is left.
        if (std::lround(plainOf(kEditorPageID)) == kPatternEditorPage && shapeOf(slot_) != kShapePattern)
            leavePatternEditorLater();
        break;
    case kNoteRetrigTag:
    case kBeatRetrigTag:
    case kPlaybackModeTag:
    case kRangeWrapModeTag:
        applyRules();
        break;
    case kBeatSyncTag:
    case kDottedTag:
    case kTripletsTag:
        updateRateSteps();
        break;
    case kTransposeShapeTag:
        showTransposeShapeEntry();
        break;
    default:
        break;
    }
}

// --- Edits ---------------------------------------------------------------------------------------

void ArpController::valueChanged(CControl* control)
{
    if (fileViewValueChanged(control))
        return;
    const int32_t tag = control->getTag();
    const auto id = vst3::ParamID(uint32_t(tag));
    const float value = control->getValue();
    if (id == kShapeRockerID) {
        stepParameter(kShapeTag, value, true);
        return;
    }
    if (id == kTransposeShapeRockerID) {
        // A rocker value of 0 asks for no step; -1 goes back one shape and 1 goes forward.
        if (value != 0.f) {
            const vst3::ParamID shape = slotParamId(slot_, kTransposeShapeTag);
            if (vst3::Parameter* parameter = controller_->getParameterObject(shape))
                editParameter(shape, parameter->toNormalized(steppedTransposeShape(
                                         int32_t(std::lround(plainOf(shape))), int32_t(std::lround(value)))));
        }
        return;
    }
    // The value is a menu entry, not a normalized parameter value, so it is mapped to a shape here
    // and must not fall through to the base class.
    if (control == transposeShapeMenu_) {
        const vst3::ParamID shape = slotParamId(slot_, kTransposeShapeTag);
        if (vst3::Parameter* parameter = controller_->getParameterObject(shape))
            editParameter(shape, parameter->toNormalized(transposeShapeOfEntry(int32_t(std::lround(value)))));
        return;
    }
    if (id == kShowPianoRollID) {
        const vst3::Parameter* page = controller_->getParameterObject(kEditorPageID);
        if (page)
            NorvaSubController::setParamNormalized(
                int32_t(kEditorPageID), value == 1.f ? page->toNormalized(kPatternEditorPage) : 0.0);
        return;
    }
    if (id == kHidePianoRollID) {
        // Acts when the button's value is back at 0 and ignores other values.
        if (value == 0.f)
            NorvaSubController::setParamNormalized(int32_t(kEditorPageID), 0.0);
        return;
    }
    if (tag < 0 || tag >= kNumPatternParams) {
        NorvaModuleSubController::valueChanged(control);
        return;
    }
    const bool syncOn = value != 0.f;
    // The rate is converted before the new sync value is written, because the same number stands
    // for a division under sync and for a free rate without it.
    if (tag == kBeatSyncTag)
        convertRate(slot_, syncOn);
    NorvaModuleSubController::valueChanged(control);
    if (!editAllOn())
        return;
    // Read after the base class has handled the edit, so the other slots copy the value this slot
    // ended up with.
    const double shared = normalizedOf(slotParamId(slot_, tag));
    for (int32_t s = 0; s < kNumSlots; ++s) {
        if (s == slot_)
            continue;
        // Each slot converts its own rate, as the result depends on its shape and its dotted and
        // triplet settings.
        if (tag == kBeatSyncTag)
            convertRate(s, syncOn);
        controller_->setParamAndPerformEdit(slotParamId(s, tag), shared);
    }
}

// Opens or closes the edits of parameters that valueChanged writes besides the control's own: with
// edit-all on, the same tag in the other slots, and for beat sync the rate of each slot touched.
// The control's own parameter is left to the base class. The transpose shape menu is left out
// because its value goes to this slot alone, through editParameter.
void ArpController::linkedEdits(CControl* control, bool begin)
{
    const int32_t tag = control->getTag();
    if (tag < 0 || tag >= kNumPatternParams || control == transposeShapeMenu_)
        return;
    const bool all = editAllOn();
    const auto edit = [this, begin](vst3::ParamID id) {
        if (begin)
            controller_->beginEdit(id);
        else
            controller_->endEdit(id);
    };
    for (int32_t s = 0; s < kNumSlots; ++s) {
        if (s != slot_ && !all)
            continue;
        if (s != slot_)
            edit(slotParamId(s, tag));
        if (tag == kBeatSyncTag)
            edit(slotParamId(s, kRateTag));
    }
}

void ArpController::controlBeginEdit(CControl* control)
{
    if (beginLengthEdit(control))
        return;
    linkedEdits(control, true);
    NorvaModuleSubController::controlBeginEdit(control);
}

void ArpController::controlEndEdit(CControl* control)
{
    if (endLengthEdit(control))
        return;
    linkedEdits(control, false);
    NorvaModuleSubController::controlEndEdit(control);
}

// Rewrites a slot's rate so that its speed carries over when beat sync is switched. syncOn is the
// mode being entered: leaving sync gives the matching free rate, entering it gives the nearest
// division. Without a tempo or a rate parameter nothing changes.
void ArpController::convertRate(int32_t slot, bool syncOn)
{
    const auto bpm = clip_page::tempo(*controller_);
    const vst3::ParamID id = slotParamId(slot, kRateTag);
    vst3::Parameter* rate = controller_->getParameterObject(id);
    if (!bpm || !rate)
        return;
    const double t = *bpm;
    const bool pattern = shapeOf(slot) == kShapePattern;
    double value = 0.0;
    if (!syncOn) {
        const double p = rate->toPlain(rate->getNormalized());
        // Written this way round, the test turns away NaN as well as zero and negative values.
        if (!(p > 0.0))
            return;
        // At 120 bpm, p = 4 means 8 steps a second, one per 125 ms. A pattern stores the fourth
        // root of 8 / 440, about 0.367; a shape passes the 125 ms to clipRateFromPercent.
        value = pattern ? std::pow(t * p / kPatternRateFactor, 0.25) : clipRateFromPercent(60000.0 / (t * p));
    } else {
        const double v = rate->getNormalized();
        // The target is in milliseconds per step: v = 0.5 in pattern mode gives 2.2727 / 0.0625,
        // about 36.4 ms.
        const double target = pattern ? kPatternRateInverse / (v * v * v * v) : clipRateToPercent(v);
        const bool dotted = normalizedOf(slotParamId(slot, kDottedTag)) >= 0.5;
        const bool triplets = normalizedOf(slotParamId(slot, kTripletsTag)) >= 0.5;
        const int32_t first = pattern ? 0 : kFirstStepDivision;
        const int32_t last = pattern ? kArpRateDivisions - 1 : kLastStepDivision;
        std::vector<double> speeds;
        // The candidates use the same unit as the target and stay in division order, since the
        // index of the nearest one becomes the rate.
        for (int32_t division = first; division <= last; ++division)
            speeds.push_back(60000.0 / (clipRateToBeats(division, dotted, triplets) * t));
        // A shape has 27 candidates, so index 13 gives 13 / 26 = 0.5; a pattern has 43 and divides
        // by 42.
        value = double(clip_page::nearestRatePosition(target, speeds)) / double(speeds.size() - 1);
    }
    // std::clamp lets NaN through, so it is caught first. The clamp also holds a pattern's rate at
    // 1 for speeds above 440 Hz.
    if (std::isfinite(value))
        controller_->setParamAndPerformEdit(id, std::clamp(value, 0.0, 1.0));
}

// --- Ticks and messages --------------------------------------------------------------------------

void ArpController::onAnimationTick()
{
    ClipPageBase::onAnimationTick();
    const auto countDown = [this](int32_t& ticks, vst3::ParamID flash) {
        // Clears the flash once, on the tick that brings the count to 0; a count already at 0
        // stays there.
        if (ticks > 0 && --ticks == 0)
            NorvaSubController::setParamNormalized(int32_t(flash), 0.0);
    };
    countDown(beatFlashTicks_, kBeatRetrigFlashID);
    countDown(noteFlashTicks_, kNoteRetrigFlashID);
}

void ArpController::notify(const VstMessage& message)
{
    int32_t retrig = 0;
    if (!message.isID("Arp") || !message.getInt32("Retrig", retrig))
        return;
    // Values above 2 count as 2 and negative ones as 0, which lights nothing.
    retrig = std::clamp(retrig, 0, 2);
    if (retrig == 1) {
        NorvaSubController::setParamNormalized(int32_t(kBeatRetrigFlashID), 1.0);
        // A retrigger during a flash starts the count anew, so the light lasts its full time from
        // the latest one.
        beatFlashTicks_ = kFlashTicks;
    } else if (retrig == 2) {
        NorvaSubController::setParamNormalized(int32_t(kNoteRetrigFlashID), 1.0);
        noteFlashTicks_ = kFlashTicks;
    }
}

// --- Context menu and modulation -----------------------------------------------------------------

COptionMenu* ArpController::createContextMenu(CView* view, const CPoint& where, const CButtonState& buttons)
{
    COptionMenu* menu = NorvaModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // The extra toggle belongs to the chance control of a slot that plays a shape; otherwise the
    // base class's menu is returned as it came, null included.
    if (!menu || !control || control->getTag() != kChanceTag || shapeOf(slot_) == kShapePattern)
        return menu;
    addToggleMenuItem(menu, "Pre", kChancePreTag, 1, nullptr);
    return menu;
}

vst3::ParamID ArpController::getModulationTargetId(vst3::ParamID id)
{
    // A parameter without an arp counterpart keeps its own ID.
    const int32_t twin = arpClipParamToArpParam(int32_t(id));
    return twin < 0 ? id : vst3::ParamID(twin);
}

vst3::ParamID ArpController::getBoundIdForModulationTarget(vst3::ParamID id)
{
    // The way back depends on slot_: the same arp parameter leads to whichever slot the page is
    // showing. An ID that has no clip counterpart returns unchanged.
    const int32_t index = arpParamToArpClipParam(int32_t(id));
    if (index < 0)
        return id;
    if (slot_ > kNumSlots - 1 || index > kNumPatternParams - 1)
        return kNoParamID;
    return slotParamId(slot_, index);
}

bool ArpController::acceptsModSourceDrag(CControl* control, DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    if (source < 1 || source > 59)
        return false;
    const vst3::ParamID id = getParamIdForTag(control->getTag());
    // The control's own parameter is tried first, then its arp counterpart. The first modulatable
    // one decides, even if canModulateParam then refuses it.
    for (const vst3::ParamID candidate : {id, getModulationTargetId(id)}) {
        auto* parameter = dynamic_cast<NorvaParameter*>(controller_->getParameterObject(candidate));
        if (parameter && parameter->isModulatable())
            return canModulateParam(source, candidate);
    }
    return false;
}

bool ArpController::onDrop(CView* view, DragEventData data)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t source = getDraggedModSource(data.drag);
    if (!control || source < 0)
        return false;
    // The source is assigned to the arp counterpart where there is one, not to the slot's own
    // parameter.
    assignModSourceToTag(source, getModulationTargetId(getParamIdForTag(control->getTag())));
    showModSourceTab(data);
    return true;
}
