/*
 * Connects the clip player panel's controls to the parameters of one selected slot, held in slot_.
 * Views arrive through verifyView, which stores them and at once applies the state the parameters
 * already have, so a view built late still looks right. Parameter changes enter at
 * onParameterChanged, where a new selection first hands over a running recording and then moves
 * the page. User gestures run through controlBeginEdit, valueChanged and controlEndEdit, and
 * editAll_ carries across them whether the other slots have open edits. Messages enter at notify,
 * which unpacks record events for onRecordEvent.
 */
#include "source/GUI/Clips/ClipPlayerPageController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Math/ClipRate.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Clips/ClipPlayerPageRules.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace {

// A null parameter yields kNoParamID, so onParameterChanged falls through its id tests and decides
// by the tag alone.
vst3::ParamID clipPlayerParamIdOf(const vst3::Parameter* parameter)
{
    return parameter ? parameter->getInfo().id : kNoParamID;
}

// The cast also takes care of a null label: a view not registered yet, or one that is no
// CParamDisplay, is left as it is.
void setClipPlayerLabelColour(CControl* label, const CColor& colour)
{
    if (auto* display = dynamic_cast<CParamDisplay*>(label)) {
        display->setFontColor(colour);
        display->invalid();
    }
}

}  // namespace

// --- Construction --------------------------------------------------------------------------------

namespace {

// The entries are matched by position, so their order has to follow the members of
// ClipPageBase::FileViews.
const ClipPageBase::FileViews kClipPlayerFileViews{ClipPlayerController::kClipMenuID,
                                                   ClipPlayerController::kClipRockerID,
                                                   ClipPlayerController::kBankMenuID,
                                                   ClipPlayerController::kBankRockerID,
                                                   ClipPlayerController::kClipNameID,
                                                   ClipPlayerController::kSaveClipTitle,
                                                   "Save Clip as",
                                                   "Clip",
                                                   ClipPlayerController::kRenameClipTitle,
                                                   ClipPlayerController::kReloadClipTitle,
                                                   ClipPlayerController::kSaveBankTitle,
                                                   "Save Clip Bank as",
                                                   "Clip Bank"};

}  // namespace

ClipPlayerController::ClipPlayerController(IController* parent, INorvaController* controller,
                                           const UIDescription* description, IRunLoopService* runLoop)
    : ClipPageBase(parent, controller, "MidiClip", description, runLoop, kClipPlayerFileViews)
{
    listenForParamChanges(nullptr, kSelectedClipID, true);
    listenForParamChanges(nullptr, kRecordID, true);
    // The page can open while another slot is selected, so the selection is read once here;
    // listening alone would only report later changes. A value outside 0 to kNumSlots - 1 leaves
    // slot_ alone.
    const int32_t selected = int32_t(std::lround(plainOf(kSelectedClipID)));
    if (selected != slot_ && selected >= 0 && selected < kNumSlots) {
        slot_ = selected;
        NorvaModuleSubController::setModuleIndex(selected);
    }
    // Paired with the call with false in the destructor.
    observeClipsAndFiles(true);
    refreshClipTitle();
}

ClipPlayerController::~ClipPlayerController()
{
    // A recording ends with the page.
    setRecordParam(0.0);
    // Comes after the record switch is turned off, so the clips and files are still observed while
    // that change goes out.
    observeClipsAndFiles(false);
}

ControllerMidiClipBank* ClipPlayerController::bank() const
{
    // Null without norva_; the accessors below build on this and then give null, an empty string
    // or false.
    return norva_ ? &norva_->midiClipBank() : nullptr;
}

ControllerMidiClip* ClipPlayerController::clip(int32_t slot) const
{
    ControllerMidiClipBank* clips = bank();
    return clips ? clips->clip(slot) : nullptr;
}

ControllerClipBase* ClipPlayerController::slotClip(int32_t slot) const
{
    return clip(slot);
}

vst3::FObject* ClipPlayerController::bankObject() const
{
    return bank();
}

std::string ClipPlayerController::bankName() const
{
    return bank() ? bank()->name() : std::string();
}

std::string ClipPlayerController::bankPath() const
{
    return bank() ? bank()->filePath() : std::string();
}

bool ClipPlayerController::bankModified() const
{
    return bank() && bank()->isModified();
}

void ClipPlayerController::markBankModified()
{
    if (ControllerMidiClipBank* clips = bank())
        clips->setModifiedFlag(true);
}

MenuData* ClipPlayerController::clipFiles(int32_t slot) const
{
    // The range test has to come before the cast: a slot of -1 would turn into a huge size_t
    // index.
    if (!context_ || slot < 0 || slot >= kNumSlots)
        return nullptr;
    return context_->fileMenus.clips[size_t(slot)].get();
}

MenuData* ClipPlayerController::bankFiles() const
{
    return context_ ? context_->fileMenus.clipBanks.get() : nullptr;
}

std::function<void()> ClipPlayerController::stepPreamble() const
{
    // The function captures the controller pointer and not the page, so calling it does not depend
    // on this object.
    INorvaController* controller = controller_;
    return [controller] { controller->stopClipRecording(); };
}

// Callers pass -1 when no slot is to hold the span keyboard.
void ClipPlayerController::setSpanKeyboardClip(int32_t slot)
{
    if (vst3::Parameter* span = controller_->getParameterObject(kSpanKeyboardClipID))
        controller_->setParamAndPerformEdit(kSpanKeyboardClipID, span->toNormalized(slot));
}

void ClipPlayerController::setModuleIndex(int32_t index)
{
    // An index that is out of range or already selected keeps the slot, yet the length and title
    // below are refreshed all the same.
    if (index != slot_ && index >= 0 && index < kNumSlots) {
        slot_ = index;
        NorvaModuleSubController::setModuleIndex(index);
    }
    showClipLength();
    refreshClipTitle();
}

// --- Views ---------------------------------------------------------------------------------------

CView* ClipPlayerController::verifyView(CView* view, const UIAttributes& attributes,
                                        const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (name && *name == kPlaybackTimeLabelName && registerView(view, modeTimeLabel_)) {
        applyPlaybackModeRule();
    } else if (verifyFileView(view, tag)) {
        // startRecording can lock only a box that exists at that moment; one created during a
        // recording gets its lock here.
        if (view == lengthBox_)
            lengthBox_->setLocked(recordOn_);
    } else if (tag == kPlaybackModeTimeTag && registerView(view, modeTimeControl_)) {
        applyPlaybackModeRule();
    } else if (tag == kRateTag && registerView(view, rateDisplay_)) {
        updateRateSteps();
    } else if (tag == kPlaybackModeTag && registerView(view, modeMenu_)) {
        // The colour must be saved before the menu is greyed below, because stopRecording restores
        // savedModeColor_ and would otherwise put the grey back.
        savedModeColor_ = modeMenu_->getFontColor();
        if (normalizedOf(kRecordID) >= 1.0) {
            modeMenu_->setFontColor(getUIColor("kMyGreyCColor"));
            modeMenu_->setMouseEnabled(false);
        }
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

// --- Parameters ----------------------------------------------------------------------------------

void ClipPlayerController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = clipPlayerParamIdOf(parameter);
    if (id == kSelectedClipID) {
        const int32_t selected = int32_t(std::lround(parameter->toPlain(normalized)));
        if (selected != slot_) {
            // The hand-over must precede setModuleIndex. Once slot_ equals the new selection,
            // handOverRecording returns without doing anything, and stopRecording would address
            // the new slot instead of the recorded one.
            handOverRecording(selected);
            setModuleIndex(selected);
        }
    } else if (id == kRecordID) {
        recordSwitchChanged(normalized >= 1.0);
    } else if (id == kClipNameID || id == kClipLengthID) {
        // Changes of the name and length parameters end here and are not passed to the base class.
        return;
    } else if (tag == kPlaybackModeTag) {
        applyPlaybackModeRule();
    }
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
    if (tag == kBeatSyncTag || tag == kDottedTag || tag == kTripletsTag)
        updateRateSteps();
}

void ClipPlayerController::applyPlaybackModeRule()
{
    // The rounded value is limited to 0 to 8, so a stray value still selects an existing mode.
    // Modes 3 to 6 show the time control and its caption; the others hide both.
    const int32_t mode = std::clamp(int32_t(std::lround(plainOf(slotParamId(slot_, kPlaybackModeTag)))), 0,
                                    kNumPlaybackModes - 1);
    const bool random = mode >= 3 && mode <= 6;
    setClipPlayerLabelColour(modeTimeLabel_, getUIColor(random ? "kMyWhiteCColor" : "kMyGreyCColor"));
    // The caption goes with its menu: it names nothing while the menu is hidden.
    for (CView* view : {static_cast<CView*>(modeTimeControl_), static_cast<CView*>(modeTimeLabel_)})
        if (view)
            view->setVisible(random);
}

void ClipPlayerController::updateRateSteps()
{
    if (!rateDisplay_)
        return;
    const int32_t before = rateDisplay_->getStepRange();
    // With sync on, the 43 divisions need a step range of 42, so position i lies at i / 42. The
    // flags drop the steps whose switch is off: Dotted alone gives {false, false, true}. With both
    // switches on the list is cleared and nothing is excluded. With sync off, range 0 and an empty
    // list remove the stepping.
    if (plainOf(slotParamId(slot_, kBeatSyncTag)) != 0.0) {
        const bool dotted = plainOf(slotParamId(slot_, kDottedTag)) == 1.0;
        const bool triplets = plainOf(slotParamId(slot_, kTripletsTag)) == 1.0;
        rateDisplay_->setStepRange(kNumRateDivisions - 1);
        if (dotted && triplets)
            rateDisplay_->excludedSteps.clear();
        else
            rateDisplay_->excludedSteps = {false, !dotted, !triplets};
    } else {
        rateDisplay_->excludedSteps.clear();
        rateDisplay_->setStepRange(0);
    }
    if (rateDisplay_->getStepRange() != before)
        rateDisplay_->invalid();
}

// --- Edits ---------------------------------------------------------------------------------------

bool ClipPlayerController::editAllActive(CControl* control) const
{
    // Without a frame the Alt key counts as not held and the parameter alone decides.
    CFrame* frame = control ? control->getFrame() : nullptr;
    const bool alt = frame && (frame->getCurrentMouseButtons().getModifierState() & kAlt) != 0;
    return alt || normalizedOf(kEditAllClipsID) == 1.0;
}

void ClipPlayerController::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    // The file views are offered the control first; what they handle goes no further.
    if (fileViewValueChanged(control))
        return;
    const auto id = vst3::ParamID(uint32_t(tag));
    // The record and close buttons are handled here and then still reach the base class, because
    // their tags lie far above kNumSlotParams and take the early return below.
    if (id == kRecordStartID || id == kRecordDoneID || id == kRecordCommitID || id == kRecordUndoID) {
        onRecordButton(id, control->getValue());
    } else if (id == kCloseClipPlayerID && control->getValue() == 0.f) {
        NorvaSubController::setParamNormalized(int32_t(kEditorPageID), 0.0);
    }
    if (tag < 0 || tag >= kNumSlotParams) {
        NorvaModuleSubController::valueChanged(control);
        return;
    }
    const bool syncOn = control->getValue() != 0.f;
    // Runs before the base class receives the new switch value, which is why the new state is
    // passed as syncOn and not read from the parameter.
    if (tag == kBeatSyncTag)
        convertRate(slot_, syncOn);
    // Skipped while recording, since startRecording has released the span keyboard. The old value
    // is read before the base call below, so the sticky slot is cleared only if the switch really
    // flips.
    if (tag == kSpanKeyboardModeTag && !recordOn_) {
        const double before = plainOf(slotParamId(slot_, kSpanKeyboardModeTag));
        const bool on = control->getValue() > 0.f;
        setSpanKeyboardClip(on ? slot_ : -1);
        if (on != (before > 0.0) && context_)
            context_->stickySpanKeyboardClip = -1;
    }
    NorvaModuleSubController::valueChanged(control);
    if (!editAllActive(control))
        return;
    // Read after the base class has taken the edit, so the other slots receive the selected slot's
    // resulting value and not the raw control value.
    const double value = normalizedOf(slotParamId(slot_, tag));
    for (int32_t s = 0; s < kNumSlots; ++s) {
        if (s == slot_)
            continue;
        // valueChanged can run many times in one drag; edits on the other slots are opened only on
        // the first pass, before editAll_ is set. Beat sync opens the rate as well, because
        // convertRate writes it.
        if (!editAll_) {
            controller_->beginEdit(slotParamId(s, tag));
            if (tag == kBeatSyncTag)
                controller_->beginEdit(slotParamId(s, kRateTag));
        }
        if (tag == kBeatSyncTag)
            convertRate(s, syncOn);
        controller_->setParamAndPerformEdit(slotParamId(s, tag), value);
    }
    editAll_ = true;
}

void ClipPlayerController::controlBeginEdit(CControl* control)
{
    if (beginLengthEdit(control))
        return;
    // Switching beat sync also rewrites the rate, so both parameters are bracketed by the same
    // gesture; controlEndEdit closes the rate again.
    if (control->getTag() == kBeatSyncTag)
        controller_->beginEdit(slotParamId(slot_, kRateTag));
    NorvaModuleSubController::controlBeginEdit(control);
}

void ClipPlayerController::controlEndEdit(CControl* control)
{
    if (endLengthEdit(control))
        return;
    const int32_t tag = control->getTag();
    if (tag == kBeatSyncTag)
        controller_->endEdit(slotParamId(slot_, kRateTag));
    // Tests editAll_ and not the Alt key: Alt may be released before the mouse button, and the
    // edits opened in valueChanged must still be closed.
    if (tag >= 0 && tag < kNumSlotParams && editAll_) {
        for (int32_t s = 0; s < kNumSlots; ++s) {
            if (s == slot_)
                continue;
            controller_->endEdit(slotParamId(s, tag));
            if (tag == kBeatSyncTag)
                controller_->endEdit(slotParamId(s, kRateTag));
        }
        editAll_ = false;
    }
    NorvaModuleSubController::controlEndEdit(control);
}

// Carries the rate over between its free and its synced meaning, using the current beat length.
// Without a beat length or a rate parameter the rate stays as it is.
void ClipPlayerController::convertRate(int32_t slot, bool syncOn)
{
    const auto beat = clip_page::msPerBeat(*controller_);
    vst3::Parameter* rate = controller_->getParameterObject(slotParamId(slot, kRateTag));
    if (!beat || !rate)
        return;
    const double e = *beat;
    double value = 0.0;
    if (!syncOn) {
        const double speed = rate->toPlain(rate->getNormalized());
        // Written as a negated comparison so that NaN is rejected together with zero and negative
        // speeds, before the division.
        if (!(speed > 0.0))
            return;
        value = clipRateFromPercent(e / speed);
    } else {
        const double m = clipRateToPercent(rate->getNormalized());
        const bool dotted = normalizedOf(slotParamId(slot, kDottedTag)) >= 0.5;
        const bool triplets = normalizedOf(slotParamId(slot, kTripletsTag)) >= 0.5;
        std::array<double, kNumRateDivisions> speeds{};
        // Computes the speed of each division under the slot's Dotted and Triplets switches: with
        // 500 ms per beat, a division of 2 beats gives 250. The position nearest to the present
        // speed wins and is scaled by 42, so position 21 becomes 0.5.
        for (int32_t i = 0; i < kNumRateDivisions; ++i)
            speeds[size_t(i)] = e / clipRateToBeats(i, dotted, triplets);
        value = double(clip_page::nearestRatePosition(m, speeds)) / double(kNumRateDivisions - 1);
    }
    // The finite test is needed besides the clamp, since std::clamp lets NaN through.
    if (std::isfinite(value))
        controller_->setParamAndPerformEdit(slotParamId(slot, kRateTag), std::clamp(value, 0.0, 1.0));
}

// --- Messages and dependents ---------------------------------------------------------------------

void ClipPlayerController::notify(const VstMessage& message)
{
    if (!message.isID(msg::kClipPlayer))
        return;
    int32_t sticky = 0;
    if (message.getInt32("StickySpanKeyboardClipID", sticky) && context_)
        context_->stickySpanKeyboardClip = sticky;
    const void* data = nullptr;
    uint32_t size = 0;
    // Only a record of exactly 48 bytes is accepted. Its first two integers are the kind and the
    // slot; memcpy reads them without assuming that the data is aligned.
    if (message.getBinary(msg::kClipRecordEvent, data, size) && data && size == 48) {
        int32_t header[2] = {0, 0};
        std::memcpy(header, data, sizeof header);
        onRecordEvent(header[0], header[1]);
    }
}

void ClipPlayerController::onSlotClipChanged(int32_t slot, vst3::int32 message)
{
    ControllerMidiClip* c = clip(slot);
    // Only the selected slot's clip matters, and only during a recording: its grid division and
    // snap are mirrored so the recording clip keeps the settings startRecording copied.
    if (!c || slot != slot_ || !recordOn_ || !norva_)
        return;
    if (message == ControllerClipBase::kGridDivisionChanged)
        norva_->recordingClip().setGridDivision(c->gridDivision);
    else if (message == ControllerClipBase::kSnapChanged)
        norva_->recordingClip().setSnapEnabled(c->snapEnabled);
}
