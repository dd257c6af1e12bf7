/*
 * Lets the user set a key and a scale, and finds both from played notes. Views are picked up in
 * verifyView; edits by the key control, the wheel, the scale menu and the context menu all aim at
 * the parameters kKeyID and kScaleID. Wheel steps arrive on a parameter of their own and are
 * turned into scale changes between controlBeginEdit and controlEndEdit. While the record
 * parameter is on, edits by the key control, the wheel and the scale menu also send events to a
 * recording lane, which is left again with kNoLane. Learned notes come back through notify, are
 * matched against ScaleTable and are set as one undoable change.
 */
#include "source/GUI/Keyboards/PitchQuantizerController.h"

#include "source/Controller/ControllerContext.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/GUI/Keyboards/KeyboardParams.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace vgui;
namespace kp = keyboard_params;

namespace {

constexpr int32_t kScaleItemsPerColumn = 23;
constexpr int32_t kQuantizerContextMenuStyle = 1024;
// The place of the added entries in the key control's menu, after the first two the base class
// made; createContextMenu lowers it for a shorter menu.
constexpr int32_t kKeyMenuFirstPosition = 2;
// keyAndScaleOfNotes reads this many bytes without a check of its own, so notify accepts no other
// size.
constexpr size_t kLearnedNotesSize = 128;
constexpr const char* kPitchClassNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};

// How many semitones the scale's root lies above the root of the major scale it is a mode of; the
// key arithmetic below relies on that. An index outside the table gives -1, and callers take a
// negative result as "not a mode of major".
int32_t majorRotationOf(int32_t scale)
{
    const ScaleTable& table = ScaleTable::instance();
    return scale >= 0 && scale < table.count() ? findMajorRotation(table.codes(scale)) : -1;
}

// keyAndScaleOfNotes takes a code of 0 or less as fitting, so a pattern of zeros would accept
// whatever was played; the search passes over such scales with this test.
bool isEmptyPattern(const ScaleTable::Codes& codes)
{
    for (int32_t code : codes)
        if (code != 0)
            return false;
    return true;
}

}  // namespace

PitchQuantizerController::PitchQuantizerController(IController* parent, INorvaController* controller,
                                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    listenForParamChanges(nullptr, kp::kKeyID, true);
}

bool PitchQuantizerController::isRecording()
{
    return kp::normalizedOf(*controller_, kp::kRecordID) >= 0.5;
}

int32_t PitchQuantizerController::currentKey()
{
    return static_cast<int32_t>(kp::plainOf(*controller_, kp::kKeyID));
}

int32_t PitchQuantizerController::currentScale()
{
    return static_cast<int32_t>(kp::plainOf(*controller_, kp::kScaleID));
}

// The shared flag is cleared even without a sender, so the context menu offers a start again. Only
// the entry "Stop Learn + Assign Key" passes true.
void PitchQuantizerController::stopLearning(bool assign)
{
    context_->pitchQuantizerLearning = false;
    if (sender_)
        sender_->sendPitchQuantizerLearn(false, assign);
}

CView* PitchQuantizerController::verifyView(CView* view, const UIAttributes& attributes,
                                            const UIDescription* description)
{
    // registerView is part of each condition, so a branch runs only for a view that was accepted
    // for that member.
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view);
        menu && menu->getTag() == static_cast<int32_t>(kp::kScaleWheelID) && registerView(view, scaleMenu_)) {
        scaleMenu_->setNbItemsPerColumn(kScaleItemsPerColumn);
        scaleMenu_->setDisplayText("");
        // The wheel puts +1 or -1 on its own parameter, and valueChanged adds that value to the
        // current scale index.
        scaleMenu_->setWheelUp(static_cast<int32_t>(kp::kScaleWheelID), 1.f);
        scaleMenu_->setWheelDown(static_cast<int32_t>(kp::kScaleWheelID), -1.f);
        scaleMenu_->setDirty();
    } else if (getViewLabel(attributes) == "HideScaleOverlay" && registerView(view, scaleOverlay_)) {
        // The overlay shows while the key is off (0). This gives its first state;
        // onParameterChanged follows later changes through the listener added in the constructor.
        scaleOverlay_->setVisible(kp::normalizedOf(*controller_, kp::kKeyID) == 0.0);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void PitchQuantizerController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    if (id == kp::kKeyID && scaleOverlay_)
        scaleOverlay_->setVisible(normalized == 0.0);
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void PitchQuantizerController::onViewWillDelete(CView* view)
{
    // Once the scale menu goes, learning ends without assigning a key, so the shared flag does not
    // stay set after the page's views are gone.
    if (view == scaleMenu_)
        stopLearning(false);
    NorvaSubController::onViewWillDelete(view);
}

// --- Edits --------------------------------------------------------------------------------------

void PitchQuantizerController::valueChanged(CControl* control)
{
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    if (tag == kp::kKeyID || tag == kp::kScaleID) {
        // A value set by hand overrides learning, which is therefore aborted before the change is
        // passed on.
        stopLearning(false);
        if (tag == kp::kKeyID && isRecording())
            kp::sendRecordEvent(*controller_, sender_, kp::kKeyLane,
                                kp::toNormalized(*controller_, kp::kKeyID, control->getValue()));
    } else if (tag == kp::kScaleWheelID && control->getValue() != 0.f) {
        const int32_t count = ScaleTable::instance().count();
        // An empty table would make the remainder below a division by zero.
        if (count > 0) {
            // Adding count keeps a downward step in range: with 20 scales, -1 from scale 0 gives
            // fmod(-1 + 0 + 20, 20) = 19, and +1 from scale 19 gives fmod(1 + 19 + 20, 20) = 0.
            const auto scale = static_cast<int32_t>(
                std::fmod(static_cast<double>(control->getValue()) + currentScale() + count, count));
            // controlBeginEdit opens an edit of the scale parameter for a wheel gesture; while one
            // is open just the value is set, so that no second gesture is nested in it.
            if (controller_->isParamBeingEdited(kp::kScaleID))
                NorvaSubController::setParamNormalized(static_cast<int32_t>(kp::kScaleID),
                                                       kp::toNormalized(*controller_, kp::kScaleID, scale));
            else
                kp::setPlainAsGesture(*controller_, kp::kScaleID, scale);
        }
    }
    NorvaSubController::valueChanged(control);
}

void PitchQuantizerController::controlBeginEdit(CControl* control)
{
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    // The lane is named before valueChanged sends the first key event of the gesture, and
    // controlEndEdit leaves it again.
    if (tag == kp::kKeyID && isRecording() && sender_)
        sender_->sendClipPlayerRecordingParamDest(kp::kKeyLane);
    else if (tag == kp::kScaleWheelID)
        controller_->beginEdit(kp::kScaleID);
    NorvaSubController::controlBeginEdit(control);
}

void PitchQuantizerController::controlEndEdit(CControl* control)
{
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    if (tag == kp::kKeyID && isRecording() && sender_) {
        sender_->sendClipPlayerRecordingParamDest(kp::kNoLane);
    } else if (tag == kp::kScaleWheelID) {
        // A wheel gesture can pass over several scales; just the one it ends on is recorded, as a
        // single event between entering and leaving the scale lane.
        if (isRecording() && sender_) {
            sender_->sendClipPlayerRecordingParamDest(kp::kScaleLane);
            kp::sendRecordEvent(*controller_, sender_, kp::kScaleLane,
                                kp::normalizedOf(*controller_, kp::kScaleID));
            sender_->sendClipPlayerRecordingParamDest(kp::kNoLane);
        }
        controller_->endEdit(kp::kScaleID);
        // The wheel parameter holds a step and not a position, so it goes back to 0, a value
        // valueChanged does not act on.
        setParamPlainValue(static_cast<int32_t>(kp::kScaleWheelID), 0.0);
    }
    NorvaSubController::controlEndEdit(control);
}

void PitchQuantizerController::chooseScale(int32_t scale)
{
    // Read once for the whole method, so a lane that was entered is also left, even if the record
    // parameter changes in between.
    const bool recording = isRecording() && sender_;
    if (recording)
        sender_->sendClipPlayerRecordingParamDest(kp::kScaleLane);
    controller_->beginEdit(kp::kScaleID);
    // Worked out once, so the recorded event and the parameter get the same value.
    const double normalized = kp::toNormalized(*controller_, kp::kScaleID, scale);
    if (recording)
        kp::sendRecordEvent(*controller_, sender_, kp::kScaleLane, normalized);
    NorvaSubController::setParamNormalized(static_cast<int32_t>(kp::kScaleID), normalized);
    if (recording)
        sender_->sendClipPlayerRecordingParamDest(kp::kNoLane);
    controller_->endEdit(kp::kScaleID);
}

void PitchQuantizerController::setKeyAndScale(int32_t key, int32_t scale)
{
    const int32_t oldKey = currentKey();
    const int32_t oldScale = currentScale();
    if (key == oldKey && scale == oldScale)
        return;
    // The undo list can keep the action longer than this page lives, so the closures hold the
    // controller and plain numbers instead of `this`.
    INorvaController* controller = controller_;
    auto apply = [controller](int32_t k, int32_t s) {
        return [controller, k, s] {
            controller->setParamAndPerformEdit(kp::kKeyID, kp::toNormalized(*controller, kp::kKeyID, k));
            controller->setParamAndPerformEdit(kp::kScaleID, kp::toNormalized(*controller, kp::kScaleID, s));
        };
    };
    auto action = std::make_unique<UndoManager::LambdaAction>(apply(key, scale), apply(oldKey, oldScale));
    if (undo_) {
        {
            // The scope ends before addAction, so the undo manager is no longer marked busy when
            // it takes the new step.
            UndoManager::BusyScope busy(*undo_);
            action->perform();
        }
        undo_->addAction(std::move(action));
    } else {
        action->perform();
    }
}

void PitchQuantizerController::swapKeyMode(bool toMinor)
{
    const int32_t key = currentKey();
    const int32_t rotation = majorRotationOf(currentScale());
    const int32_t scale = ScaleTable::instance().findMajorOrMinorScale(toMinor);
    if (key < 1 || rotation < 0 || scale < 0)
        return;
    // The major root as 0..11. Keys count from 1, and 11 is that -1 plus 12, which keeps the sum
    // from going negative. D with rotation 2 gives (3 - 2 + 11) % 12 = 0, which is C; the relative
    // minor lies nine semitones up, and (0 + 9) % 12 + 1 = 10 is A.
    const int32_t relative = (key - rotation + 11) % 12;
    setKeyAndScale(toMinor ? (relative + 9) % 12 + 1 : relative + 1, scale);
}

// --- Menus --------------------------------------------------------------------------------------

void PitchQuantizerController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (menu == scaleMenu_) {
        // The entries are rebuilt at each opening, so the check mark shows the scale of that
        // moment and no entry appears twice.
        menu->removeAllEntry();
        const ScaleTable& table = ScaleTable::instance();
        const int32_t current = currentScale();
        for (int32_t i = 0; i < table.count(); ++i) {
            auto* item = new LambdaMenuItem(table.name(i), [this, i] { chooseScale(i); });
            item->setChecked(i == current);
            menu->addEntry(item);
        }
    }
    NorvaSubController::onOptionMenuPrePopup(menu);
}

COptionMenu* PitchQuantizerController::createContextMenu(CView* view, const CPoint& where,
                                                         const CButtonState& buttons)
{
    COptionMenu* menu = nullptr;
    int32_t position = 0;
    const bool scaleMenu = view && view == scaleMenu_;
    // The scale menu gets a menu without the base class's entries. Other views keep the base menu,
    // and only the key control's is extended.
    if (scaleMenu) {
        menu = new VellOptionMenu(kQuantizerContextMenuStyle);
    } else {
        menu = NorvaSubController::createContextMenu(view, where, buttons);
        auto* control = dynamic_cast<CControl*>(view);
        if (!menu || !control || control->getTag() != static_cast<int32_t>(kp::kKeyID))
            return menu;
        // The limit keeps the insertion point inside a short menu. With five base entries and no
        // learning under way, the swap entries take 2 and 3, the learning entry 4 and the
        // separator 5, because both helpers move the position on.
        position = std::min(kKeyMenuFirstPosition, static_cast<int32_t>(menu->getNbEntries()));
    }
    addSwapItems(menu, position);
    addLearningItems(menu, position);
    menu->addSeparator(position);
    if (scaleMenu)
        addParamLinkingMenuItems(menu, kp::kScaleID);
    return menu;
}

void PitchQuantizerController::addSwapItems(COptionMenu* menu, int32_t& position)
{
    const int32_t key = currentKey();
    const int32_t scale = currentScale();
    const ScaleTable& table = ScaleTable::instance();
    const int32_t major = table.findMajorOrMinorScale(false);
    const int32_t minor = table.findMajorOrMinorScale(true);
    const int32_t rotation = majorRotationOf(scale);
    // With the key off, a scale that is no mode of major, or no plain major or minor in the table,
    // both entries stay visible but disabled, and the position still moves by two.
    if (key < 1 || major < 0 || minor < 0 || rotation < 0) {
        menu->addEntry("Swap Key/Mode to Major", position++, CMenuItem::kDisabled);
        menu->addEntry("Swap Key/Mode to Minor", position++, CMenuItem::kDisabled);
        return;
    }
    // The same root as in swapKeyMode, left counting from 0 for midiNoteName. The text is fixed
    // when the menu is built, while the swap works from the key and scale at the click.
    const int32_t relative = (key - rotation + 11) % 12;
    auto* toMajor =
        new LambdaMenuItem(std::string("Swap Key/Mode to: ") + midiNoteName(relative, false) + " Major",
                           [this] { swapKeyMode(false); });
    // Disabled when the scale is already the target; a mode that is neither plain major nor minor
    // leaves both entries enabled.
    toMajor->setEnabled(scale != major);
    menu->addEntry(toMajor, position++);
    auto* toMinor = new LambdaMenuItem(std::string("Swap Key/Mode to: ") +
                                           midiNoteName((relative + 9) % 12, false) + " Minor",
                                       [this] { swapKeyMode(true); });
    toMinor->setEnabled(scale != minor);
    menu->addEntry(toMinor, position++);
}

void PitchQuantizerController::addLearningItems(COptionMenu* menu, int32_t& position)
{
    if (!context_->pitchQuantizerLearning) {
        menu->addEntry(new LambdaMenuItem("Start Learning",
                                          [this] {
                                              // Key 0 turns the key off before notes are
                                              // collected. This is an undo step of its own unless
                                              // both values were 0 already.
                                              setKeyAndScale(0, 0);
                                              context_->pitchQuantizerLearning = true;
                                              if (sender_)
                                                  sender_->sendPitchQuantizerLearn(true, false);
                                          }),
                       position++);
        return;
    }
    menu->addEntry(new LambdaMenuItem("Stop Learn + Assign Key", [this] { stopLearning(true); }), position++);
    menu->addEntry(new LambdaMenuItem("Abort Learn", [this] { stopLearning(false); }), position++);
}

// --- Learning -----------------------------------------------------------------------------------

void PitchQuantizerController::notify(const VstMessage& message)
{
    if (!message.isID("PitchQuantizer"))
        return;
    const void* data = nullptr;
    uint32_t size = 0;
    if (!message.getBinary("LearnNotes", data, size) || size != kLearnedNotesSize || !data)
        return;
    const auto [key, scale] = keyAndScaleOfNotes(static_cast<const uint8_t*>(data));
    setKeyAndScale(key, scale);
}

std::pair<int32_t, int32_t> PitchQuantizerController::keyAndScaleOfNotes(const uint8_t* notes)
{
    // Folds the notes of all octaves into twelve pitch classes; the lowest played note gives the
    // first root to try.
    std::array<uint8_t, 12> mask{};
    int32_t lowest = 127;
    bool any = false;
    for (int32_t n = 0; n < 128; ++n)
        if (notes[n] != 0) {
            mask[size_t(n % 12)] |= notes[n];
            if (!any)
                lowest = n;
            any = true;
        }
    const ScaleTable& table = ScaleTable::instance();
    // Roots go upward from the lowest note's pitch class, and for each root the scales are tried
    // in table order. The first fit wins, so at the same root an earlier scale is preferred to a
    // later one.
    for (int32_t step = 0; step < 12; ++step) {
        const int32_t root = (lowest + step) % 12;
        for (int32_t s = 0; s < table.count(); ++s) {
            const ScaleTable::Codes& codes = table.codes(s);
            if (isEmptyPattern(codes))
                continue;
            bool fits = true;
            // The code index is the interval above the root: for root 9 (A), pitch class 0 (C)
            // gives (0 - 9 + 12) % 12 = 3. A code above 0 rejects the scale if that pitch class
            // was played; unplayed ones are not tested.
            for (int32_t pc = 0; pc < 12 && fits; ++pc)
                fits = mask[size_t(pc)] == 0 || codes[size_t((pc - root + 12) % 12)] <= 0;
            if (fits)
                return {root + 1, s};
        }
    }
    // No root and scale hold all the notes, so the result is key off and scale 0.
    return {0, 0};
}
