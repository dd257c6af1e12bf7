/*
 * Links an on-screen piano, a zone button and a transpose control to the controller and the DSP.
 * Played keys go out through playFromKeyboard(), and sounding notes come back as messages through
 * notify() to showNote(), which keeps short notes lit for a minimum time with one timer per note.
 * Transpose drags can also snap to octaves or move the key parameter, and while recording they are
 * written to the transpose lane. The last played key and the held notes live in the shared
 * context, from which verifyView() restores a newly made keyboard.
 */
#include "source/GUI/Keyboards/KeyboardController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/GUI/Keyboards/KeyboardParams.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>

using namespace vgui;
namespace kp = keyboard_params;

namespace {

// The control's value and its value before the change, normalized.
double normalizedValueOf(const CControl& control, float value)
{
    // An empty range gives 0 instead of a division by zero.
    const float range = control.getMax() - control.getMin();
    return range != 0.f ? (value - control.getMin()) / range : 0.0;
}

// A view that isn't attached to a frame reports no buttons, so callers see no press and no
// modifiers.
CButtonState frameButtons(const CView& view)
{
    CFrame* frame = view.getFrame();
    return frame ? frame->getCurrentMouseButtons() : CButtonState();
}

}  // namespace

KeyboardController::KeyboardController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), runLoop_(runLoop)
{
    for (vst3::ParamID id : {kp::kKeyID, kp::kScaleID, kp::kClipOctaveID, kp::kArpOctaveID})
        listenForParamChanges(nullptr, id, true);
}

KeyboardController::~KeyboardController()
{
    // The timer callbacks capture this object, so none may outlive it.
    for (int32_t note = 0; note < 128; ++note)
        releaseTimer(note);
}

bool KeyboardController::isRecordingTransposition()
{
    // Tests for exactly 1, so a value in between doesn't count as recording here.
    return kp::normalizedOf(*controller_, kp::kRecordID) == 1.0;
}

CView* KeyboardController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    if (registerView(view, keyboard_)) {
        updateScaleHighlight();
        updateTriggerOctaves();
        // A new view knows nothing of earlier input, so the held key and all 128 key states are
        // taken from the context.
        keyboard_->setHeldKey(context_->lastScreenNote);
        for (int32_t note = 0; note < 128; ++note)
            keyboard_->setKeyState(note, context_->heldNotes.test(size_t(note)) ? 1 : 0);
    } else if (getViewLabel(attributes) == "OscMapping") {
        registerView(view, zoneButton_);
    } else if (auto* display = dynamic_cast<BitmapTextParamDisp*>(view);
               display && display->getTag() == kTransposeTag) {
        // Alt dragging on this display moves the key parameter, see applyTransposeGestures(), so
        // the display's own Alt editing is switched off.
        display->allowAltAmountEdit = false;
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void KeyboardController::valueChanged(CControl* control)
{
    if (control == keyboard_) {
        playFromKeyboard();
    } else if (control == zoneButton_) {
        // A pulse: going back to 0 at once lets the next click be a change to 1 again.
        NorvaSubController::setParamNormalized(static_cast<int32_t>(kp::kZoneOpenID), 1.0);
        NorvaSubController::setParamNormalized(static_cast<int32_t>(kp::kZoneOpenID), 0.0);
    } else if (control->getTag() == kTransposeTag) {
        // Must run before the value is recorded and passed to the base class, as Shift may rewrite
        // it; both then get the snapped value.
        applyTransposeGestures(control);
        if (isRecordingTransposition())
            kp::sendRecordEvent(*controller_, sender_, kp::kTransposeLane, control->getValueNormalized());
    }
    NorvaSubController::valueChanged(control);
}

void KeyboardController::playFromKeyboard()
{
    const int32_t note = keyboard_->getHeldKey();
    // The previous key is read before it is overwritten, because the DSP message carries both.
    // Releasing the mouse comes through here too, with a held key of -1.
    const int32_t previous = context_->lastScreenNote;
    context_->lastScreenNote = note;
    const float value = std::clamp(keyboard_->getValue(), 0.f, 1.f);
    // Spreads 0..1 over 1/127 to 127/127, so the quietest press still has a velocity above 0: 0.5
    // gives floor(63) + 1 = 64, so 64/127.
    const float velocity = static_cast<float>((std::floor(value * 126.0) + 1.0) / 127.0);
    if (sender_)
        sender_->sendNoteFromGUI(note, previous, velocity, 0);
}

void KeyboardController::applyTransposeGestures(CControl* control)
{
    const CButtonState buttons = frameButtons(*control);
    // The gestures need the left button alone, and below exactly Shift or exactly Alt; both
    // modifiers together do nothing.
    if (buttons.getButtonState() != kLButton)
        return;
    vst3::Parameter* transpose = controller_->getParameterObject(getParamIdForTag(kTransposeTag));
    if (!transpose)
        return;
    const int32_t modifiers = buttons.getModifierState();
    if (modifiers == kShift) {
        const auto plain =
            static_cast<int32_t>(std::trunc(transpose->toPlain(control->getValueNormalized())));
        // Integer division drops the remainder towards zero, leaving whole octaves: 17 becomes 12,
        // and -17 becomes -12.
        control->setValueNormalized(static_cast<float>(transpose->toNormalized(plain / 12 * 12)));
    } else if (modifiers == kAlt) {
        const auto now = static_cast<int32_t>(transpose->toPlain(control->getValueNormalized()));
        const auto before =
            static_cast<int32_t>(transpose->toPlain(normalizedValueOf(*control, control->getOldValue())));
        // Both values are cut to whole semitones first, so a drag moves the key only when it
        // crosses a step.
        const int32_t delta = now - before;
        const auto key = static_cast<int32_t>(kp::plainOf(*controller_, kp::kKeyID));
        // Key 0 means that no key is set, so there is nothing to move.
        if (delta == 0 || key == 0)
            return;
        // The edit is opened once at the first step and stays open until controlEndEdit(), which
        // makes the whole drag one gesture.
        if (!controller_->isParamBeingEdited(kp::kKeyID))
            controller_->beginEdit(kp::kKeyID);
        // Keys run from 1 to 12 and wrap. The second + 12 is needed because % keeps the sign: key
        // 1 with delta -2 gives -2, then 10, then key 11. Key 11 with delta 3 gives 13, then 1,
        // then key 2.
        const int32_t moved = (((key - 1 + delta) % 12) + 12) % 12 + 1;
        NorvaSubController::setParamNormalized(static_cast<int32_t>(kp::kKeyID),
                                               kp::toNormalized(*controller_, kp::kKeyID, moved));
    }
}

void KeyboardController::controlBeginEdit(CControl* control)
{
    if (control->getTag() == kTransposeTag && isRecordingTransposition() && sender_)
        sender_->sendClipPlayerRecordingParamDest(kp::kTransposeLane);
    NorvaSubController::controlBeginEdit(control);
}

void KeyboardController::controlEndEdit(CControl* control)
{
    if (control->getTag() == kTransposeTag) {
        // Closes the key edit that an Alt drag may have opened; without one there is nothing to
        // end.
        if (controller_->isParamBeingEdited(kp::kKeyID))
            controller_->endEdit(kp::kKeyID);
        if (isRecordingTransposition() && sender_)
            sender_->sendClipPlayerRecordingParamDest(kp::kNoLane);
    }
    NorvaSubController::controlEndEdit(control);
}

void KeyboardController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    if (id == kp::kKeyID || id == kp::kScaleID)
        updateScaleHighlight();
    else if (id == kp::kClipOctaveID || id == kp::kArpOctaveID)
        updateTriggerOctaves();
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void KeyboardController::updateScaleHighlight()
{
    if (!keyboard_)
        return;
    const auto key = static_cast<int32_t>(kp::plainOf(*controller_, kp::kKeyID));
    const auto scale = static_cast<int32_t>(kp::plainOf(*controller_, kp::kScaleID));
    const ScaleTable& table = ScaleTable::instance();
    // With no key, or a scale outside the table, every note is marked as not in the scale.
    const bool valid = key >= 1 && scale >= 0 && scale < ScaleTable::kMaxScales;
    for (int32_t note = 0; note < 128; ++note) {
        // The index is the note's distance above the key, where code 0 means in scale. 13 is 12 to
        // stay non-negative plus 1 for the 1-based key: note 61 with key 3 gives 1 - 3 + 13 = 11.
        const bool inScale = valid && table.codes(scale)[size_t(((note % 12) - key + 13) % 12)] == 0;
        keyboard_->setInScale(note, inScale);
    }
}

void KeyboardController::updateTriggerOctaves()
{
    if (keyboard_)
        keyboard_->setTriggerOctaves(static_cast<int32_t>(kp::plainOf(*controller_, kp::kClipOctaveID)),
                                     static_cast<int32_t>(kp::plainOf(*controller_, kp::kArpOctaveID)));
}

// --- Sounding notes -------------------------------------------------------------------------------

void KeyboardController::notify(const VstMessage& message)
{
    if (!keyboard_ || !message.isID("NoteToGUI"))
        return;
    int64_t note = 0;
    int64_t state = 0;
    if (!message.getInt("NoteNum", note) || !message.getInt("State", state))
        return;
    // State 2 is ignored, 0 releases and other values light the key. The range is checked on the
    // 64-bit value, before it is narrowed and used as an array index.
    if (state == 2 || note < 0 || note > 127)
        return;
    showNote(static_cast<int32_t>(note), state);
}

void KeyboardController::showNote(int32_t note, int64_t state)
{
    const uint64_t now = runLoop_ ? runLoop_->nowMs() : 0;
    if (state != 0) {
        keyboard_->setKeyState(note, 1);
        noteOnTimes_[size_t(note)] = now;
        // A pending release from an earlier, short note would otherwise put out the key that has
        // just been struck again.
        releaseTimer(note);
        return;
    }
    releaseTimer(note);
    const uint64_t lit = now - noteOnTimes_[size_t(note)];
    // Without a run loop no timer can be made, so the key goes dark at once.
    if (lit >= kMinLitMs || !runLoop_) {
        keyboard_->setKeyState(note, 0);
        return;
    }
    // Waits only for the rest of the minimum: a note released after 30 ms gets kMinLitMs - 30. The
    // test above ensures that this unsigned difference is above 0. The callback releases its own
    // timer, so it fires once.
    releaseTimers_[size_t(note)] = makeOwned<CVSTGUITimer>(
        runLoop_,
        [this, note](CVSTGUITimer*) {
            if (keyboard_)
                keyboard_->setKeyState(note, 0);
            releaseTimer(note);
        },
        static_cast<uint32_t>(kMinLitMs - lit), true);
}

void KeyboardController::releaseTimer(int32_t note)
{
    if (auto& timer = releaseTimers_[size_t(note)]) {
        timer->stop();
        timer = nullptr;
    }
}

bool KeyboardController::hasReleaseTimer(int32_t note) const
{
    // Notes outside 0..127 give false without touching the array.
    return note >= 0 && note < 128 && releaseTimers_[size_t(note)] != nullptr;
}
