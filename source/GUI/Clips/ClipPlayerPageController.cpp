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

vst3::ParamID clipPlayerParamIdOf(const vst3::Parameter* parameter)
{
    return parameter ? parameter->getInfo().id : kNoParamID;
}

void setClipPlayerLabelColour(CControl* label, const CColor& colour)
{
    if (auto* display = dynamic_cast<CParamDisplay*>(label)) {
        display->setFontColor(colour);
        display->invalid();
    }
}

}  // namespace

// --- Construction --------------------------------------------------------------------------------

ClipPlayerController::ClipPlayerController(IController* parent, INorvaController* controller,
                                           const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, "MidiClip", 0, description, runLoop), runLoop_(runLoop)
{
    listenForParamChanges(nullptr, kSelectedClipID, true);
    listenForParamChanges(nullptr, kRecordID, true);
    const int32_t selected = int32_t(std::lround(plainOf(kSelectedClipID)));
    if (selected != slot_ && selected >= 0 && selected < kNumSlots) {
        slot_ = selected;
        NorvaModuleSubController::setModuleIndex(selected);
    }
    if (ControllerMidiClipBank* clips = bank()) {
        clips->addDependent(this);
        for (int32_t s = 0; s < kNumSlots; ++s)
            if (ControllerMidiClip* c = clips->clip(s))
                c->addDependent(this);
    }
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (MenuData* files = clipFiles(s))
            files->addDependent(this);
    if (MenuData* files = bankFiles())
        files->addDependent(this);
    refreshClipTitle();
}

ClipPlayerController::~ClipPlayerController()
{
    // A recording ends with the page.
    setRecordParam(0.0);
    if (ControllerMidiClipBank* clips = bank()) {
        clips->removeDependent(this);
        for (int32_t s = 0; s < kNumSlots; ++s)
            if (ControllerMidiClip* c = clips->clip(s))
                c->removeDependent(this);
    }
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (MenuData* files = clipFiles(s))
            files->removeDependent(this);
    if (MenuData* files = bankFiles())
        files->removeDependent(this);
    if (nameField_ && listeningToNameField_)
        nameField_->unregisterTextEditListener(this);
}

ControllerMidiClipBank* ClipPlayerController::bank() const
{
    return norva_ ? &norva_->midiClipBank() : nullptr;
}

ControllerMidiClip* ClipPlayerController::clip(int32_t slot) const
{
    ControllerMidiClipBank* clips = bank();
    return clips ? clips->clip(slot) : nullptr;
}

MenuData* ClipPlayerController::clipFiles(int32_t slot) const
{
    if (!context_ || slot < 0 || slot >= kNumSlots)
        return nullptr;
    return context_->fileMenus.clips[size_t(slot)].get();
}

MenuData* ClipPlayerController::bankFiles() const
{
    return context_ ? context_->fileMenus.clipBanks.get() : nullptr;
}

uint64_t ClipPlayerController::now() const
{
    if (runLoop_)
        return runLoop_->nowMs();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

double ClipPlayerController::plainOf(vst3::ParamID id) const
{
    const vst3::Parameter* parameter = controller_->getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

double ClipPlayerController::normalizedOf(vst3::ParamID id) const
{
    const vst3::Parameter* parameter = controller_->getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.0;
}

void ClipPlayerController::editParameter(vst3::ParamID id, double normalized)
{
    controller_->beginEdit(id);
    controller_->setParamAndPerformEdit(id, normalized);
    controller_->endEdit(id);
}

void ClipPlayerController::setSpanKeyboardClip(int32_t slot)
{
    if (vst3::Parameter* span = controller_->getParameterObject(kSpanKeyboardClipID))
        controller_->setParamAndPerformEdit(kSpanKeyboardClipID, span->toNormalized(slot));
}

void ClipPlayerController::setModuleIndex(int32_t index)
{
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
    } else if (tag == int32_t(kBankMenuID) && registerView(view, bankMenu_)) {
        refreshBankTitle();
    } else if (tag == int32_t(kClipMenuID) && registerView(view, clipMenu_)) {
        refreshClipTitle();
    } else if (tag == int32_t(kClipNameID) && registerView(view, nameField_)) {
        nameField_->setValueToStringFunction2(nullptr);
        nameField_->setText("");
        nameField_->registerTextEditListener(this);
        listeningToNameField_ = true;
    } else if (registerView(view, lengthBox_)) {
        lengthBox_->setValueToStringFunction2(nullptr);
        lengthBox_->setLocked(recordOn_);
        showClipLength();
    } else if (tag == kPlaybackModeTimeTag && registerView(view, modeTimeControl_)) {
        applyPlaybackModeRule();
    } else if (tag == kRateTag && registerView(view, rateDisplay_)) {
        updateRateSteps();
    } else if (tag == kPlaybackModeTag && registerView(view, modeMenu_)) {
        savedModeColor_ = modeMenu_->getFontColor();
        if (normalizedOf(kRecordID) >= 1.0) {
            modeMenu_->setFontColor(getUIColor("kMyGreyCColor"));
            modeMenu_->setMouseEnabled(false);
        }
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

void ClipPlayerController::onViewWillDelete(CView* view)
{
    if (view == nameField_ && listeningToNameField_) {
        nameField_->unregisterTextEditListener(this);
        listeningToNameField_ = false;
    }
    NorvaModuleSubController::onViewWillDelete(view);
}

// --- Parameters ----------------------------------------------------------------------------------

void ClipPlayerController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = clipPlayerParamIdOf(parameter);
    if (id == kSelectedClipID) {
        const int32_t selected = int32_t(std::lround(parameter->toPlain(normalized)));
        if (selected != slot_) {
            handOverRecording(selected);
            setModuleIndex(selected);
        }
    } else if (id == kRecordID) {
        recordSwitchChanged(normalized >= 1.0);
    } else if (id == kClipNameID || id == kClipLengthID) {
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
    const int32_t mode = std::clamp(int32_t(std::lround(plainOf(slotParamId(slot_, kPlaybackModeTag)))), 0,
                                    kNumPlaybackModes - 1);
    const bool random = mode >= 3 && mode <= 6;
    setClipPlayerLabelColour(modeTimeLabel_, getUIColor(random ? "kMyWhiteCColor" : "kMyGreyCColor"));
    if (modeTimeControl_)
        modeTimeControl_->setVisible(random);
}

void ClipPlayerController::updateRateSteps()
{
    if (!rateDisplay_)
        return;
    const int32_t before = rateDisplay_->getStepRange();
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
    CFrame* frame = control ? control->getFrame() : nullptr;
    const bool alt = frame && (frame->getCurrentMouseButtons().getModifierState() & kAlt) != 0;
    return alt || normalizedOf(kEditAllClipsID) == 1.0;
}

void ClipPlayerController::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    if (lengthBox_ && control == lengthBox_) {
        onLengthChanged();
        return;
    }
    if (nameField_ && control == nameField_) {
        commitRename();
        return;
    }
    const auto id = vst3::ParamID(uint32_t(tag));
    if (id == kRecordStartID || id == kRecordDoneID || id == kRecordCommitID || id == kRecordUndoID) {
        onRecordButton(id, control->getValue());
    } else if (id == kClipRockerID && clipMenu_) {
        stepFile(false, control->getValue());
    } else if (id == kBankRockerID && bankMenu_) {
        stepFile(true, control->getValue());
    } else if (id == kCloseClipPlayerID && control->getValue() == 0.f) {
        NorvaSubController::setParamNormalized(int32_t(kEditorPageID), 0.0);
    }
    if (tag < 0 || tag >= kNumSlotParams) {
        NorvaModuleSubController::valueChanged(control);
        return;
    }
    const bool syncOn = control->getValue() != 0.f;
    if (tag == kBeatSyncTag)
        convertRate(slot_, syncOn);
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
    const double value = normalizedOf(slotParamId(slot_, tag));
    for (int32_t s = 0; s < kNumSlots; ++s) {
        if (s == slot_)
            continue;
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
    if (lengthBox_ && control == lengthBox_) {
        if (ControllerMidiClip* c = selectedClip())
            storedRegionEnd_ = c->regionEndBeats;
        lengthEditTime_ = now();
        return;
    }
    if (control->getTag() == kBeatSyncTag)
        controller_->beginEdit(slotParamId(slot_, kRateTag));
    NorvaModuleSubController::controlBeginEdit(control);
}

void ClipPlayerController::controlEndEdit(CControl* control)
{
    if (lengthBox_ && control == lengthBox_) {
        endLengthEdit();
        return;
    }
    const int32_t tag = control->getTag();
    if (tag == kBeatSyncTag)
        controller_->endEdit(slotParamId(slot_, kRateTag));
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
        if (!(speed > 0.0))
            return;
        value = clipRateFromPercent(e / speed);
    } else {
        const double m = clipRateToPercent(rate->getNormalized());
        const bool dotted = normalizedOf(slotParamId(slot, kDottedTag)) >= 0.5;
        const bool triplets = normalizedOf(slotParamId(slot, kTripletsTag)) >= 0.5;
        std::array<double, kNumRateDivisions> speeds{};
        for (int32_t i = 0; i < kNumRateDivisions; ++i)
            speeds[size_t(i)] = e / clipRateToBeats(i, dotted, triplets);
        value = double(clip_page::nearestRatePosition(m, speeds)) / double(kNumRateDivisions - 1);
    }
    if (std::isfinite(value))
        controller_->setParamAndPerformEdit(slotParamId(slot, kRateTag), std::clamp(value, 0.0, 1.0));
}

// --- Length --------------------------------------------------------------------------------------

void ClipPlayerController::showClipLength()
{
    if (!lengthBox_)
        return;
    if (ControllerMidiClip* c = selectedClip())
        lengthBox_->setBeats(c->regionLength());
    lengthBox_->invalid();
}

void ClipPlayerController::onLengthChanged()
{
    ControllerMidiClip* c = selectedClip();
    if (!c || !lengthBox_)
        return;
    if (clip_page::applyLengthReport(*c, *lengthBox_))
        lengthEditTime_ = now();
    showClipLength();
    if (CFrame* frame = lengthBox_->getFrame(); frame && frame->getFocusView() == lengthBox_)
        frame->setFocusView(nullptr);
}

void ClipPlayerController::onAnimationTick()
{
    NorvaModuleSubController::onAnimationTick();
    if (lengthEditTime_ != 0 && now() - lengthEditTime_ >= kRegionSendIntervalMs) {
        if (ControllerMidiClip* c = selectedClip())
            c->sendRegion();
        lengthEditTime_ = now();
    }
}

void ClipPlayerController::endLengthEdit()
{
    ControllerMidiClip* c = selectedClip();
    lengthEditTime_ = 0;
    if (!c)
        return;
    c->sendRegion();
    if (undo_) {
        INorvaController* controller = controller_;
        clip_page::addRegionEndStep(*undo_, *c, storedRegionEnd_,
                                    [controller] { controller->stopClipRecording(); });
    }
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
    if (message.getBinary(msg::kClipRecordEvent, data, size) && data && size == 48) {
        int32_t header[2] = {0, 0};
        std::memcpy(header, data, sizeof header);
        onRecordEvent(header[0], header[1]);
    }
}

void ClipPlayerController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    ControllerMidiClipBank* clips = bank();
    if (changedUnknown == static_cast<vst3::FUnknown*>(bankFiles())) {
        refreshBankTitle();
        return;
    }
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (changedUnknown == static_cast<vst3::FUnknown*>(clipFiles(s))) {
            if (s == slot_)
                refreshClipTitle();
            return;
        }
    if (clips && changedUnknown == static_cast<vst3::FUnknown*>(clips)) {
        if (message == kWillDestroy) {
            clips->removeDependent(this);
        } else if (message == ControllerMidiClipBank::kFilePathChanged) {
            if (clips->filePath().empty())
                if (MenuData* files = bankFiles())
                    files->clearSelection(false);
            refreshBankTitle();
        } else if (message == ControllerMidiClipBank::kModifiedChanged && !clips->filePath().empty()) {
            refreshBankTitle();
        }
        return;
    }
    for (int32_t s = 0; s < kNumSlots; ++s) {
        ControllerMidiClip* c = clip(s);
        if (!c || changedUnknown != static_cast<vst3::FUnknown*>(static_cast<vst3::FObject*>(c)))
            continue;
        switch (message) {
        case kWillDestroy:
            c->removeDependent(this);
            break;
        case ControllerClipBase::kClipNameChanged:
        case ControllerClipBase::kFileStateChanged:
            if (MenuData* files = clipFiles(s)) {
                if (!c->filePath().empty())
                    files->selectPath(s == slot_ ? clipMenu_ : nullptr, c->filePath().c_str(), false, false);
                else
                    files->clearSelection(false);
            }
            if (s == slot_)
                refreshClipTitle();
            break;
        case ControllerClipBase::kRegionChanged:
            if (s == slot_)
                showClipLength();
            break;
        case ControllerClipBase::kGridDivisionChanged:
            if (s == slot_ && recordOn_ && norva_)
                norva_->recordingClip().setGridDivision(c->gridDivision);
            break;
        case ControllerClipBase::kSnapChanged:
            if (s == slot_ && recordOn_ && norva_)
                norva_->recordingClip().setSnapEnabled(c->snapEnabled);
            break;
        case ControllerClipBase::kBecameModified:
            if (s == slot_ && !c->filePath().empty())
                refreshClipTitle();
            break;
        case ControllerClipBase::kContentModified:
            markBankModified();
            break;
        default:
            break;
        }
        return;
    }
    NorvaModuleSubController::update(changedUnknown, message);
}

void ClipPlayerController::markBankModified()
{
    if (ControllerMidiClipBank* clips = bank())
        clips->setModifiedFlag(true);
}
