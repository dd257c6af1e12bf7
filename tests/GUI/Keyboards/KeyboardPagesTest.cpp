// The keyboard panel's pages built by the editor on a controller connected to a processor: the
// playing keyboard (notes to the processor, sounding notes back, scale marks, trigger octaves,
// the transposition gestures and their recording), the clip player's and the arpeggiator's
// trigger keys, and the pitch quantizer's menus, learning and swaps.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Keyboards/ArpKeysController.h"
#include "source/GUI/Keyboards/ClipPlayerKeysController.h"
#include "source/GUI/Keyboards/KeyboardController.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Keyboards/PitchQuantizerController.h"
#include "source/GUI/Keyboards/ZoneEditorController.h"
#include "source/GUI/Osc/ZoneEditorDisplay.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/GUI/Keyboards/KeyboardTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

using namespace vgui;

namespace keyboard_pages_test {

constexpr vst3::ParamID kKeyID = 14000000;
constexpr vst3::ParamID kScaleID = 14000001;
constexpr vst3::ParamID kMonoTriggerID = 110000004;
constexpr vst3::ParamID kClipOctaveID = 110000005;
constexpr vst3::ParamID kSpanClipID = 110000006;
constexpr vst3::ParamID kActiveArpID = 112000015;
constexpr vst3::ParamID kArpOctaveID = 112000017;
constexpr vst3::ParamID kSelectedClipID = 408000000;
constexpr vst3::ParamID kRecordID = 408000015;
constexpr vst3::ParamID kZoneOpenID = 470000000;
// These two left edges place the keyboards in the panel and also enter the click points, so layout
// and clicks move together.
constexpr double kPianoLeft = 220.0;
constexpr double kArpLeft = 110.0;

vst3::ParamID spanModeOf(int32_t slot)
{
    return 111000006 + 1000 * vst3::ParamID(slot);
}

// The sub names tie each view to its page controller; labels and tags tell the page which of its
// views is which. HideScaleOverlay has the rectangle of the scale menu and is added after it, so
// it lies on top while it is visible. The trigger keyboards show 12 keys each, the piano 73 from
// note 24, that is 24 to 96.
SharedPointer<NorvaUIDescription> panelDescription()
{
    UIDescriptionBuilder builder;
    builder.tag("Transpose", 16)
        .tag("Key", static_cast<int32_t>(kKeyID))
        .tag("ScaleWheel", 432000000)
        .tpl("Panel",
             view("CViewContainer")
                 .size(900, 200)
                 .add(view("ClipTriggerKeyboard")
                          .sub("ClipPlayerKeysController")
                          .at(0, 0)
                          .size(104, 56)
                          .attr("baseNote", "0")
                          .attr("numKeys", "12"))
                 .add(view("ClipTriggerKeyboard")
                          .sub("ArpKeysController")
                          .at(kArpLeft, 0)
                          .size(104, 56)
                          .attr("baseNote", "12")
                          .attr("numKeys", "12"))
                 .add(view("PianoKeyboard")
                          .sub("KeyboardController")
                          .at(kPianoLeft, 0)
                          .size(646, 56)
                          .attr("baseNote", "24")
                          .attr("numKeys", "73"))
                 .add(view("BitmapTextParamDisp")
                          .sub("KeyboardController")
                          .at(0, 100)
                          .size(40, 20)
                          .attr("control-tag", "Transpose"))
                 .add(view("VellKickButton")
                          .sub("KeyboardController")
                          .attr("uidesc-label", "OscMapping")
                          .at(50, 100)
                          .size(20, 20))
                 .add(view("VellOptionMenu")
                          .sub("PitchQuantizerController")
                          .attr("control-tag", "Key")
                          .at(100, 100)
                          .size(40, 20))
                 .add(view("VellAdvancedOptionMenu")
                          .sub("PitchQuantizerController")
                          .attr("control-tag", "ScaleWheel")
                          .at(150, 100)
                          .size(80, 20))
                 .add(view("CView")
                          .sub("PitchQuantizerController")
                          .attr("uidesc-label", "HideScaleOverlay")
                          .at(150, 100)
                          .size(80, 20))
                 .add(view("CView")
                          .sub("ZoneEditorController")
                          .attr("uidesc-label", "ZoneEditor")
                          .at(800, 100)
                          .size(20, 20))
                 .add(view("ZoneEditorDisplay").sub("ZoneEditorController").at(300, 100).size(256, 60)));
    auto description = makeOwned<NorvaUIDescription>();
    // EXPECT, because ASSERT cannot return from a function with a result; the parser's text tells
    // what is wrong.
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

// The panel built by an editor on a controller; the controller is a connected one or a fixture
// with a recording point in the processor's place.
struct Panel
{
    explicit Panel(NorvaController& controller)
    {
        // The editor needs the description and the harness's run loop, which are members declared
        // before it and so exist already. adopt takes over the reference that new returns.
        editor = vst3::IPtr<KeyboardTestEditor>::adopt(
            new KeyboardTestEditor(&controller, description, harness.runLoop()));
        auto* made = description->createView("Panel", editor.get());
        EXPECT_NE(made, nullptr) << description->getCreateError();
        root = made->asViewContainer();
        harness.add(root);
    }
    // The views go first, while the editor and its page controllers still live; the editor goes
    // next, while the harness with its run loop and the description still exist.
    ~Panel()
    {
        harness.frame().removeView(root, true);
        editor = {};
    }

    // Gives the page controller of that name, or null when the name yields another type. The tests
    // reach through it the pages that the panel's views were handed to.
    template <class Page>
    Page* page(const char* name)
    {
        return dynamic_cast<Page*>(editor->findOrMakeSubController(name));
    }
    KeyboardController* keys() { return page<KeyboardController>("KeyboardController"); }
    PianoKeyboard& piano() { return *keys()->getKeyboard(); }
    ClipPlayerKeysController* clipKeys()
    {
        return page<ClipPlayerKeysController>("ClipPlayerKeysController");
    }
    ArpKeysController* arpKeys() { return page<ArpKeysController>("ArpKeysController"); }
    PitchQuantizerController* quantizer()
    {
        return page<PitchQuantizerController>("PitchQuantizerController");
    }
    template <class View>
    View* find(int32_t tag)
    {
        for (uint32_t i = 0; i < root->getNbViews(); ++i)
            if (auto* control = dynamic_cast<View*>(root->getView(i)); control && control->getTag() == tag)
                return control;
        return nullptr;
    }
    // The point of a key of the playing keyboard (its index from the left) near the top or bottom.
    static CPoint pianoKey(int32_t index, double y = 50)
    {
        // An octave is 105 px wide and each of its twelve keys gets 8.75 px; 3 px more lies inside
        // the key. Index 16 gives 220 + 105 + 4 × 8.75 + 3 = 363. The height y sets the velocity,
        // so it is left to the caller.
        return {kPianoLeft + (index / 12) * 105.0 + index % 12 * 8.75 + 3, y};
    }

    vgui::testing::FrameHarness harness{{900., 200.}};
    SharedPointer<NorvaUIDescription> description = panelDescription();
    vst3::IPtr<KeyboardTestEditor> editor;
    CViewContainer* root = nullptr;
};

// A message from the processor to the controller, with integer attributes.
void sendToController(ControllerFixture& fixture, const char* id,
                      std::initializer_list<std::pair<const char*, int64_t>> ints)
{
    auto message = fixture.message(id);
    // An attribute that is not listed stays missing from the message, which some cases want.
    // notify acts before it returns, so the tests check the result on the next line.
    for (const auto& [name, value] : ints)
        message->getAttributes()->setInt(name, value);
    fixture.controller->notify(message.get());
}

// Gives copies in the order of sending. The tests do not clear the recorder, so the list holds
// everything since the fixture connected, and a later call includes the earlier messages.
std::vector<vst3::hosting::RecordedMessage> messagesOf(const ControllerFixture& fixture,
                                                       const std::string& id)
{
    std::vector<vst3::hosting::RecordedMessage> out;
    for (const auto& message : fixture.recorder->messages())
        if (message.id == id)
            out.push_back(message);
    return out;
}

// --- On a recording point -----------------------------------------------------------------------

struct KeyboardMessages : ::testing::Test
{
    static void SetUpTestSuite() { registerNorvaViewCreators(); }
    KeyboardMessages() { fixture.connectRecorder(); }

    void set(vst3::ParamID id, double plain) { PlainValues{*fixture.controller}.set(id, plain); }
    double plain(vst3::ParamID id) { return PlainValues{*fixture.controller}.get(id); }
    ControllerContext& context() { return fixture.controller->getControllerContext(); }
    ControllerMidiClip& clip(int32_t slot) { return *fixture.controller->midiClipBank().clip(slot); }

    ControllerFixture fixture;
};

TEST_F(KeyboardMessages, TheEditorMakesEveryKeyboardPageByName)
{
    Panel panel(*fixture.controller);
    ASSERT_NE(panel.keys(), nullptr);
    ASSERT_NE(panel.clipKeys(), nullptr);
    ASSERT_NE(panel.arpKeys(), nullptr);
    ASSERT_NE(panel.quantizer(), nullptr);
    EXPECT_NE(panel.keys()->getKeyboard(), nullptr);
    EXPECT_NE(panel.keys()->getZoneEditorButton(), nullptr);
    EXPECT_NE(panel.clipKeys()->getKeyboard(), nullptr);
    EXPECT_NE(panel.arpKeys()->getTriggerKeyboard(), nullptr);
    EXPECT_NE(panel.quantizer()->getScaleMenu(), nullptr);
    EXPECT_NE(panel.quantizer()->getScaleOverlay(), nullptr);
    EXPECT_EQ(panel.piano().getBaseNote(), 24);
    EXPECT_EQ(panel.piano().getNumKeys(), 73);
    EXPECT_EQ(panel.clipKeys()->getKeyboard()->hasThreeRowImage(), true);
    // Alt on this display moves the key along with the transposition, so the display's own use of
    // Alt must be off.
    EXPECT_EQ(panel.find<BitmapTextParamDisp>(16)->allowAltAmountEdit, false);
}

TEST_F(KeyboardMessages, AClickDragSendsOneNoteFromGUIPerKeyAndMinusOneOnRelease)
{
    Panel panel(*fixture.controller);
    // The last note is kept in the controller's context, not in the view; -1 there makes the first
    // message report no former note.
    context().lastScreenNote = -1;
    panel.harness.mouseDown(Panel::pianoKey(0, 0));   // C1 at its top: velocity 1/127
    panel.harness.mouseMove(Panel::pianoKey(0, 5));   // the same key: nothing
    panel.harness.mouseMove(Panel::pianoKey(1, 39));  // C#1 at its tip: velocity 1
    panel.harness.mouseMove(Panel::pianoKey(2, 10));
    panel.harness.mouseUp(Panel::pianoKey(2, 10));
    const auto sent = messagesOf(fixture, "NoteFromGUI");
    // Each message also carries the note it replaces, and the release sends -1 with the last note
    // as the old one. On a white key the velocity is floor(y / 56 × 126 + 1) / 127: y = 10 gives
    // 23 / 127. The move within the first key has no entry here, so a new height alone sends
    // nothing.
    const struct
    {
        int64_t note, old;
        double velocity;
    } expected[] = {
        {24, -1, 1.0 / 127}, {25, 24, 1.0}, {26, 25, std::floor(10.0 / 56 * 126 + 1) / 127}, {-1, 26, 0}};
    ASSERT_EQ(sent.size(), std::size(expected));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].ints.at("NoteNum"), expected[i].note);
        EXPECT_EQ(sent[i].ints.at("OldNoteNum"), expected[i].old);
        EXPECT_EQ(sent[i].ints.at("Destination"), 0);
        if (expected[i].note >= 0) {
            EXPECT_NEAR(sent[i].floats.at("VelocityNormalized"), expected[i].velocity, 1e-6);
        }
    }
    EXPECT_EQ(context().lastScreenNote, -1);
}

TEST_F(KeyboardMessages, ADragAboveOrBelowTheKeysSendsAClampedVelocity)
{
    Panel panel(*fixture.controller);
    panel.harness.mouseDown(Panel::pianoKey(0, 50));
    // Outside the keyboard x still picks the key, while the velocity is clamped. Unclamped, y = 90
    // would give 203 / 127 and y = -20 would give -44 / 127.
    panel.harness.mouseMove(Panel::pianoKey(2, 90));   // below: past the bottom of a white key
    panel.harness.mouseMove(Panel::pianoKey(4, -20));  // above
    panel.harness.mouseUp(Panel::pianoKey(4, -20));
    const auto sent = messagesOf(fixture, "NoteFromGUI");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].ints.at("NoteNum"), 26);
    EXPECT_FLOAT_EQ(sent[1].floats.at("VelocityNormalized"), 1.f);
    EXPECT_EQ(sent[2].ints.at("NoteNum"), 28);
    EXPECT_FLOAT_EQ(sent[2].floats.at("VelocityNormalized"), 1.f / 127);
}

TEST_F(KeyboardMessages, ReportedNotesStayLitForSixteenMilliseconds)
{
    Panel panel(*fixture.controller);
    auto& piano = panel.piano();
    // On and off 5 ms apart: lit until 16 ms after the on.
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 60}, {"State", 1}});
    EXPECT_EQ(piano.getKeyState(60), 1);
    // The off comes after 5 ms, before the minimum of 16 ms is over, so the key stays lit and a
    // release timer waits for the rest: at 5 + 10 = 15 ms it is still lit, one more and it is
    // dark.
    panel.harness.advance(5);
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 60}, {"State", 0}});
    EXPECT_EQ(piano.getKeyState(60), 1);
    EXPECT_TRUE(panel.keys()->hasReleaseTimer(60));
    panel.harness.advance(10);
    EXPECT_EQ(piano.getKeyState(60), 1);
    panel.harness.advance(1);
    EXPECT_EQ(piano.getKeyState(60), 0);
    EXPECT_FALSE(panel.keys()->hasReleaseTimer(60));
    // Held 100 ms: dark at its off.
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 62}, {"State", 1}});
    panel.harness.advance(100);
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 62}, {"State", 0}});
    EXPECT_EQ(piano.getKeyState(62), 0);
    // A new on cancels a pending release.
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 64}, {"State", 1}});
    // This off starts a release timer, and the on after it must stop that timer, or the key would
    // go dark while the note sounds.
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 64}, {"State", 0}});
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 64}, {"State", 1}});
    panel.harness.advance(50);
    EXPECT_EQ(piano.getKeyState(64), 1);
    // State 2, notes outside 0..127 and missing attributes change nothing.
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 65}, {"State", 2}});
    sendToController(fixture, "NoteToGUI", {{"NoteNum", -1}, {"State", 1}});
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 128}, {"State", 1}});
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 300}, {"State", 1}});
    sendToController(fixture, "NoteToGUI", {{"State", 1}});
    sendToController(fixture, "NoteToGUI", {{"NoteNum", 66}});
    // 0 and 127 are where -1, 128, 300 or an absent note number would show if they were clamped or
    // read as zero.
    for (int32_t note : {65, 66, 127, 0})
        EXPECT_EQ(piano.getKeyState(note), 0) << note;
}

TEST_F(KeyboardMessages, AReopenedKeyboardShowsTheSoundingNotesAndTheHeldKey)
{
    {
        // This panel is destroyed with note 48 sounding and the mouse still down on key 7, note 24
        // + 7 = 31. Both are kept on the controller's side, where the second panel finds them.
        Panel panel(*fixture.controller);
        sendToController(fixture, "NoteToGUI", {{"NoteNum", 48}, {"State", 1}});
        panel.harness.mouseDown(Panel::pianoKey(7));
    }
    Panel panel(*fixture.controller);
    EXPECT_EQ(panel.piano().getKeyState(48), 1);
    EXPECT_EQ(panel.piano().getHeldKey(), 31);
}

TEST_F(KeyboardMessages, ScaleMarksAndTriggerOctavesFollowTheirParameters)
{
    Panel panel(*fixture.controller);
    ASSERT_GT(ScaleTable::instance().count(), 0);
    set(kScaleID, ScaleTable::instance().findMajorOrMinorScale(false));
    set(kKeyID, 5);  // E major
    // Key k stands for pitch class k - 1, so 5 is E. The marks are folded to pitch classes: the
    // major steps 0, 2, 4, 5, 7, 9, 11 from E give 4, 6, 8, 9, 11, 1, 3. Folding hides a missing
    // octave, so 64 and 65 are also looked at singly.
    std::set<int32_t> marked;
    for (int32_t note = 0; note < 128; ++note)
        if (panel.piano().isInScale(note))
            marked.insert(note % 12);
    EXPECT_EQ(marked, (std::set<int32_t>{4, 6, 8, 9, 11, 1, 3}));
    EXPECT_TRUE(panel.piano().isInScale(64) && !panel.piano().isInScale(65));
    set(kKeyID, 0);
    for (int32_t note = 0; note < 128; ++note)
        ASSERT_FALSE(panel.piano().isInScale(note)) << "no key marks nothing";
    set(kClipOctaveID, 1);
    set(kArpOctaveID, 2);
    EXPECT_EQ(panel.piano().getClipTriggerOctave(), 1);
    EXPECT_EQ(panel.piano().getArpTriggerOctave(), 2);
}

TEST_F(KeyboardMessages, TheOscMappingButtonOpensTheZoneEditor)
{
    Panel panel(*fixture.controller);
    auto* zones = panel.page<ZoneEditorController>("ZoneEditorController");
    ASSERT_NE(zones, nullptr);
    ASSERT_NE(zones->getOverlay(), nullptr);
    EXPECT_FALSE(zones->getOverlay()->isVisible());
    // The button sits on the keyboard page and the overlay on another, and the click passes
    // through the opening parameter. That is back at 0 afterwards, so the next click is a change
    // again.
    panel.harness.click(panel.harness.centerOf(*panel.keys()->getZoneEditorButton()));
    EXPECT_TRUE(zones->getOverlay()->isVisible());
    EXPECT_EQ(fixture.controller->getParamNormalized(kZoneOpenID), 0.0) << "pulsed back";
}

// The transposition display changed with the mouse buttons and modifiers given.
void moveTransposition(Panel& panel, NorvaController& controller, double fromPlain, double toPlain,
                       Modifiers mods)
{
    auto* display = panel.find<BitmapTextParamDisp>(16);
    vst3::Parameter* transpose = controller.getParameterObject(16);
    ASSERT_NE(display, nullptr);
    CButtonState buttons(kLButton);
    if (mods.has(ModifierKey::Shift))
        buttons = CButtonState(kLButton | kShift);
    if (mods.has(ModifierKey::Alt))
        buttons = CButtonState(kLButton | kAlt);
    // No mouse event is sent: the value is set directly, so the buttons and modifiers have to be
    // readable from the platform during the edit.
    panel.harness.platform().setMouseState({0, 110}, buttons);
    display->beginEdit();
    // The start value is set without valueChanged and settled by setDirty(false). Only the second
    // value is announced, so the page sees one step from start to end.
    display->setValueNormalized(static_cast<float>(transpose->toNormalized(fromPlain)));
    display->setDirty(false);
    display->setValueNormalized(static_cast<float>(transpose->toNormalized(toPlain)));
    display->valueChanged();
    display->endEdit();
    panel.harness.platform().setMouseState({0, 110}, CButtonState());
}

TEST_F(KeyboardMessages, ShiftSnapsTheTranspositionAndAltMovesTheKeyAlong)
{
    Panel panel(*fixture.controller);
    // With Alt the key moves in a ring of twelve, 1 to 12: 10 + 3 = 13 becomes 1, and 1 - 13 = -12
    // becomes 12. With Shift the transposition keeps whole octaves counted toward zero: -23 gives
    // -12, although -24 is nearer, and -5 gives 0. Shift leaves the key alone.
    const struct
    {
        double key, from, to;
        bool alt;
        double wantTranspose, wantKey;
    } cases[] = {
        {10, 0, 3, true, 3, 1},      // A + 3 -> C
        {1, 0, -13, true, -13, 12},  // C - 13 -> B
        {0, 0, 5, true, 5, 0},       // no key: nothing moves along
        {3, 0, 17, false, 12, 3},    // Shift: 17 -> 12
        {3, 0, -23, false, -12, 3},  // -23 -> -12
        {3, 0, -5, false, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        set(kKeyID, c.key);
        moveTransposition(panel, *fixture.controller, c.from, c.to,
                          c.alt ? Modifiers(ModifierKey::Alt) : Modifiers(ModifierKey::Shift));
        EXPECT_EQ(plain(16), c.wantTranspose);
        EXPECT_EQ(plain(kKeyID), c.wantKey);
        EXPECT_FALSE(fixture.controller->isParamBeingEdited(kKeyID)) << "the key's edit ends with the drag";
    }
}

TEST_F(KeyboardMessages, ATranspositionWhileRecordingReachesTheClipAsLane138)
{
    Panel panel(*fixture.controller);
    set(kSelectedClipID, 4);
    set(kRecordID, 1);
    // The empty modifiers give a plain left drag. This one happens while slot 4 records; the one
    // from 7 to 2 comes after recording has ended and must leave no event.
    moveTransposition(panel, *fixture.controller, 0, 7, {});
    set(kRecordID, 0);
    moveTransposition(panel, *fixture.controller, 7, 2, {});
    const auto dests = messagesOf(fixture, "ClipPlayer");
    std::vector<int64_t> lanes;
    std::vector<ClipRecordEvent> events;
    for (const auto& m : dests) {
        if (m.ints.contains("RecordingParamDest"))
            lanes.push_back(m.ints.at("RecordingParamDest"));
        if (m.binaries.contains("ClipRecordEvent")) {
            ClipRecordEvent event;
            // Copied out of the byte buffer rather than read through a cast pointer, since the
            // bytes need not be aligned for the record.
            std::memcpy(&event, m.binaries.at("ClipRecordEvent").data(), sizeof event);
            events.push_back(event);
        }
    }
    EXPECT_EQ(lanes, (std::vector<int64_t>{138, 141}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].clip, 4);
    EXPECT_EQ(events[0].lane, 138);
    // The value is normalized over -24 to 24 semitones: 31 / 48, about 0.646.
    EXPECT_NEAR(events[0].value, (7.0 + 24) / 48, 1e-6);
}

// --- Clip trigger keys ---------------------------------------------------------------------------

TEST_F(KeyboardMessages, TriggerKeysSendTheFortyByteRecordsOfTheTable)
{
    Panel panel(*fixture.controller);
    auto* keys = panel.clipKeys();
    // A slot with span mode 2 chooses the span clip and sends no record, so all twelve are
    // switched off first.
    for (int32_t s = 0; s < 12; ++s)
        set(spanModeOf(s), 0);
    set(kRecordID, 0);
    set(kMonoTriggerID, 0);
    set(kSelectedClipID, 5);
    // Presses a trigger key at y = 20, so each start has the velocity floor(20 / 56 × 126 + 1) /
    // 127 = 46 / 127.
    auto press = [&](int32_t slot, Modifiers mods = {}) {
        const CPoint where(slot * 8.75 + 3, 20);
        panel.harness.mouseDown(where, MouseButton::Left, mods);
        panel.harness.mouseUp(where, mods);
    };
    auto setPlayState = [&](int32_t slot, int32_t state) {
        // Plays the processor's part and reports a slot's play state, which decides whether the
        // next plain press of its key starts or stops the clip.
        sendToController(fixture, "ClipPlayer", {{"ClipID", slot}, {"PlayState", state}});
    };
    press(0);  // stopped: start at the click's velocity
    setPlayState(2, 2);
    press(2);                                 // playing: stop
    press(2, Modifiers(ModifierKey::Shift));  // Shift restarts
    press(4, Modifiers(ModifierKey::Alt));    // Alt marks the start
    // Recording the selected slot: its key ends the take and sends nothing.
    setPlayState(5, 1);
    set(kRecordID, 1);
    fixture.handler->calls.clear();
    press(5);
    EXPECT_EQ(plain(kRecordID), 0);
    // Recording with mono triggering blocks starts.
    set(kRecordID, 1);
    set(kMonoTriggerID, 1);
    press(6);
    set(kRecordID, 0);
    set(kMonoTriggerID, 0);
    // Six presses leave four records: the ones on slots 5 and 6 send none, and a mouse release
    // adds none.
    const auto events = sentRecords<ClipEvent>(fixture, "ClipEvent");
    const struct
    {
        int32_t slot;
        bool start;
        uint8_t alt;
    } expected[] = {{0, true, 0}, {2, false, 0}, {2, true, 0}, {4, true, 1}};
    const float velocity = static_cast<float>(std::floor(20.0 / 56 * 126 + 1) / 127);
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].slot, expected[i].slot);
        // A stop is told by velocity 0 and flag2 set to 1; flag is 1 only for the start made with
        // Alt.
        EXPECT_NEAR(events[i].velocity, expected[i].start ? velocity : 0.f, 1e-6);
        EXPECT_EQ(events[i].flag, expected[i].alt);
        EXPECT_EQ(events[i].first, 0);
        EXPECT_EQ(events[i].second, 0);
        EXPECT_EQ(events[i].time, 0.0);
        EXPECT_EQ(events[i].flag2, expected[i].start ? 0 : 1);
        EXPECT_EQ(events[i].flag3, 0);
    }
    // The light follows the last report, still 2 for this slot, although its key has since sent a
    // stop and a restart.
    EXPECT_EQ(keys->getKeyboard()->getKeyState(2), 1) << "the play state lights the key";
}

TEST_F(KeyboardMessages, SpanSlotsChooseAndClearTheSpanClip)
{
    Panel panel(*fixture.controller);
    auto* keyboard = panel.clipKeys()->getKeyboard();
    set(kRecordID, 0);
    set(kSpanClipID, -1);
    for (int32_t s = 0; s < 12; ++s)
        set(spanModeOf(s), s == 3 || s == 6 ? 2 : 0);
    EXPECT_EQ(keyboard->getSpanMode(3), 2);
    auto press = [&](int32_t slot) { panel.harness.click({slot * 8.75 + 3, 20}); };
    press(3);
    EXPECT_EQ(plain(kSpanClipID), 3);
    EXPECT_EQ(context().stickySpanKeyboardClip, 3);
    EXPECT_EQ(keyboard->getSpanClip(), 3);
    press(3);
    EXPECT_EQ(plain(kSpanClipID), -1) << "clicked again: cleared";
    EXPECT_EQ(context().stickySpanKeyboardClip, -1);
    // Chosen once more, because only a chosen slot can show that switching its mode off clears the
    // choice.
    press(3);
    set(spanModeOf(3), 0);
    EXPECT_EQ(plain(kSpanClipID), -1) << "switched Off: cleared";
    set(kRecordID, 1);
    // Slot 6 is in span mode, so it is the recording alone that blocks the choice. The keyboard
    // meanwhile names the selected slot as the recording one and gives -1 once recording ends.
    press(6);
    EXPECT_EQ(plain(kSpanClipID), -1) << "no change while recording";
    EXPECT_EQ(keyboard->getRecordingClip(), static_cast<int32_t>(plain(kSelectedClipID)));
    set(kRecordID, 0);
    EXPECT_EQ(keyboard->getRecordingClip(), -1);
    // The presses in this test, all on slots in span mode, sent no start or stop: choosing a span
    // clip plays nothing by itself.
    EXPECT_TRUE(messagesOf(fixture, "ClipEvent").empty());
}

TEST_F(KeyboardMessages, TheContentStripFollowsTheClip)
{
    // Cleared before the panel is built, so the keyboard starts with an empty strip. The later
    // changes have to reach it by themselves, without a new panel.
    clip(7).clearClip(true, false);
    Panel panel(*fixture.controller);
    auto* keyboard = panel.clipKeys()->getKeyboard();
    EXPECT_FALSE(keyboard->hasContent(7));
    MidiNote note;
    note.noteNum = 60;
    clip(7).insertNote(note, true);
    EXPECT_TRUE(keyboard->hasContent(7)) << "the first note shows at once";
    clip(7).clearClip(true, false);
    EXPECT_FALSE(keyboard->hasContent(7));
}

TEST_F(KeyboardMessages, ArpKeysSelectOrRetriggerTheActivePattern)
{
    Panel panel(*fixture.controller);
    auto* keyboard = panel.arpKeys()->getTriggerKeyboard();
    set(kActiveArpID, 2);
    auto press = [&](int32_t slot, Modifiers mods = {}) {
        const CPoint where(kArpLeft + slot * 8.75 + 3, 20);
        panel.harness.mouseDown(where, MouseButton::Left, mods);
        panel.harness.mouseUp(where, mods);
    };
    // From pattern 2, the first click selects 5 and the second finds it active already. Only with
    // Shift does a click on the active pattern send the retrigger message; on another key Shift
    // still selects.
    press(5);
    EXPECT_EQ(plain(kActiveArpID), 5);
    press(5);
    EXPECT_TRUE(messagesOf(fixture, "RetriggerActiveArpClip").empty()) << "without Shift nothing";
    press(5, Modifiers(ModifierKey::Shift));
    EXPECT_EQ(messagesOf(fixture, "RetriggerActiveArpClip").size(), 1u);
    press(3, Modifiers(ModifierKey::Shift));
    EXPECT_EQ(plain(kActiveArpID), 3) << "Shift on another key selects it";
    // A pattern without notes or lanes but in mode Up has content.
    ControllerArpClip& pattern = *fixture.controller->arpClipBank().clip(9);
    // The clip is emptied so that the mode parameter of slot 9 alone decides: 0 gives no content,
    // 1 does, and the strip follows each change at once.
    pattern.clearClip(true, false);
    set(113009000, 0);
    EXPECT_FALSE(keyboard->hasContent(9));
    set(113009000, 1);
    EXPECT_TRUE(keyboard->hasContent(9));
    set(113009000, 0);
}

// Builds its own panel, since the shared one has just twelve arpeggiator keys. The editor is
// declared after the harness and so goes before it, and the root is removed by hand at the end, in
// the order Panel's destructor keeps.
TEST(ArpKeysRange, KeysPastTheTwelfthDoNothing)
{
    registerNorvaViewCreators();
    ControllerFixture fixture;
    fixture.connectRecorder();
    UIDescriptionBuilder builder;
    builder.tpl("Wide", view("CViewContainer")
                            .size(300, 60)
                            .add(view("ClipTriggerKeyboard")
                                     .sub("ArpKeysController")
                                     .size(210, 56)
                                     .attr("baseNote", "12")
                                     .attr("numKeys", "24")));
    auto description = makeOwned<NorvaUIDescription>();
    ASSERT_TRUE(description->parse(builder.write()));
    vgui::testing::FrameHarness harness{{300., 60.}};
    auto editor = vst3::IPtr<KeyboardTestEditor>::adopt(
        new KeyboardTestEditor(fixture.controller.get(), description, harness.runLoop()));
    auto* root = description->createView("Wide", editor.get())->asViewContainer();
    harness.add(root);
    fixture.handler->calls.clear();
    // The keyboard has two octaves of 105 px, so 40 px into the second lies beyond the twelfth
    // key. A press there may neither edit a parameter nor send a retrigger.
    harness.click({105 + 40, 50});
    EXPECT_TRUE(fixture.handler->calls.empty());
    EXPECT_TRUE(messagesOf(fixture, "RetriggerActiveArpClip").empty());
    harness.frame().removeView(root, true);
}

// --- Pitch quantizer -------------------------------------------------------------------------------

// The titles and enabled states of a menu's entries.
std::vector<std::pair<std::string, bool>> entriesOf(COptionMenu* menu)
{
    // Separators are left out, so the indices used by the tests count real entries only.
    std::vector<std::pair<std::string, bool>> entries;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* item = menu->getEntry(i);
        if (!item->isSeparator())
            entries.emplace_back(item->getTitle(), item->isEnabled());
    }
    return entries;
}

// Runs the function of the entry with that title; false when there is none.
bool choose(COptionMenu* menu, const std::string& title)
{
    // The item's function is called directly, without opening the menu, and the enabled state is
    // not looked at. An entry of another type is passed over even when its title fits.
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (auto* item = dynamic_cast<LambdaMenuItem*>(menu->getEntry(i));
            item && item->getTitle() == title) {
            item->getFunction()();
            return true;
        }
    return false;
}

struct PitchQuantizerPage : KeyboardMessages
{
    PitchQuantizerPage()
    {
        const ScaleTable& table = ScaleTable::instance();
        major = table.findMajorOrMinorScale(false);
        minor = table.findMajorOrMinorScale(true);
        // Looks for a scale that is no rotation of major and so has no relative major or minor.
        // The loop runs on, so the last match stays; without one harmonic keeps -1 and the test
        // that needs it stops.
        for (int32_t s = 0; s < table.count(); ++s)
            if (findMajorRotation(table.codes(s)) < 0 && table.name(s).find("Harmonic") != std::string::npos)
                harmonic = s;
    }
    SharedPointer<COptionMenu> scaleContextMenu(Panel& panel)
    {
        auto* page = panel.quantizer();
        // owned takes over the reference the menu comes with. The tests ask for a new menu after
        // each change, since its titles and enabled states depend on key, scale and learning. As a
        // temporary it lives to the end of the expression that uses it.
        return owned(page->createContextMenu(page->getScaleMenu(), {}, CButtonState(kRButton)));
    }
    int32_t major = -1;
    int32_t minor = -1;
    int32_t harmonic = -1;
};

TEST_F(PitchQuantizerPage, TheWheelWrapsThroughTheScalesBothWays)
{
    Panel panel(*fixture.controller);
    const int32_t count = ScaleTable::instance().count();
    ASSERT_GT(count, 1);
    auto* menu = panel.quantizer()->getScaleMenu();
    set(kScaleID, count - 1);
    // The value sent is a step, not a position: +1 from the last scale goes to 0, and -1 from 0
    // goes back to the last.
    sendTagValue(menu->getListener(), 432000000, 1.f);
    EXPECT_EQ(plain(kScaleID), 0);
    sendTagValue(menu->getListener(), 432000000, -1.f);
    EXPECT_EQ(plain(kScaleID), count - 1);
    sendTagValue(menu->getListener(), 432000000, -1.f);
    EXPECT_EQ(plain(kScaleID), count - 2);
}

TEST_F(PitchQuantizerPage, TheSwapItemsFollowKeyAndScale)
{
    Panel panel(*fixture.controller);
    ASSERT_GE(major, 0);
    ASSERT_GE(minor, 0);
    ASSERT_GE(harmonic, 0);
    // Key 5 with minor is E minor; its relative major lies three semitones up, 5 + 3 = 8, G. Key 1
    // with major is C; its relative minor lies three down, 1 - 3 = -2, in the ring of twelve 10,
    // A. The entry naming the present mode is disabled; without a key or a relative mode both are
    // disabled and name no key.
    const struct
    {
        double key;
        int32_t scale;
        std::pair<std::string, bool> first, second;
    } cases[] = {
        {0, major, {"Swap Key/Mode to Major", false}, {"Swap Key/Mode to Minor", false}},
        {5, minor, {"Swap Key/Mode to: G Major", true}, {"Swap Key/Mode to: E Minor", false}},
        {1, major, {"Swap Key/Mode to: C Major", false}, {"Swap Key/Mode to: A Minor", true}},
        {3, harmonic, {"Swap Key/Mode to Major", false}, {"Swap Key/Mode to Minor", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.first);
        set(kScaleID, c.scale);
        set(kKeyID, c.key);
        EXPECT_EQ(panel.quantizer()->getScaleOverlay()->isVisible(), c.key == 0);
        auto menu = scaleContextMenu(panel);
        const auto entries = entriesOf(menu);
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries[0], c.first);
        EXPECT_EQ(entries[1], c.second);
        EXPECT_EQ(entries[2].first, "Start Learning");
    }
    // C major to A minor and back, each one undo step.
    set(kScaleID, major);
    set(kKeyID, 1);
    // Drops the steps made by the settings above, so that one undo takes back the swap alone. It
    // has to restore key and scale together.
    fixture.controller->getUndoManager().clear();
    panel.quantizer()->swapKeyMode(true);
    EXPECT_EQ(plain(kKeyID), 10);
    EXPECT_EQ(plain(kScaleID), minor);
    fixture.controller->getUndoManager().undo();
    EXPECT_EQ(plain(kKeyID), 1);
    EXPECT_EQ(plain(kScaleID), major);
    fixture.controller->getUndoManager().redo();
    EXPECT_EQ(plain(kKeyID), 10);
}

TEST_F(PitchQuantizerPage, LearnedNotesChooseTheFirstFittingKeyAndScale)
{
    std::array<uint8_t, 128> notes{};
    for (int32_t n : {48, 64, 79})  // C, E, G in three octaves, C lowest
        notes[size_t(n)] = 1;
    // The lowest note gives the root and the octaves are folded: 48, 64 and 79 are pitch classes
    // 0, 4 and 7, and key 1 is C.
    const auto [key, scale] = PitchQuantizerController::keyAndScaleOfNotes(notes.data());
    EXPECT_EQ(key, 1);
    const auto& table = ScaleTable::instance();
    // Finds the expected scale from the table itself: the first in order whose codes for the steps
    // 0, 4 and 7 are not above 0. A scale with all codes 0 would fit any notes and is skipped.
    int32_t firstWithTriad = -1;
    for (int32_t s = 0; s < table.count() && firstWithTriad < 0; ++s) {
        const auto& codes = table.codes(s);
        bool empty = std::all_of(codes.begin(), codes.end(), [](int32_t c) { return c == 0; });
        if (!empty && codes[0] <= 0 && codes[4] <= 0 && codes[7] <= 0)
            firstWithTriad = s;
    }
    EXPECT_EQ(scale, firstWithTriad);
    std::array<uint8_t, 128> none{};
    const auto [noKey, noScale] = PitchQuantizerController::keyAndScaleOfNotes(none.data());
    EXPECT_EQ(noKey, 8) << "G";
    int32_t firstNonEmpty = 0;
    // Without notes no scale is ruled out, so the first one with a code other than 0 is expected.
    // The loop relies on the table holding such a scale.
    while (std::all_of(table.codes(firstNonEmpty).begin(), table.codes(firstNonEmpty).end(),
                       [](int32_t c) { return c == 0; }))
        ++firstNonEmpty;
    EXPECT_EQ(noScale, firstNonEmpty);
}

TEST_F(PitchQuantizerPage, LearningRunsThroughTheMenuAndAHandChangeEndsIt)
{
    Panel panel(*fixture.controller);
    set(kKeyID, 3);
    context().pitchQuantizerLearning = false;
    fixture.controller->getUndoManager().clear();
    ASSERT_TRUE(choose(scaleContextMenu(panel), "Start Learning"));
    EXPECT_TRUE(context().pitchQuantizerLearning);
    // Starting sets key and scale to 0, and with key 0 the piano marks no scale during the run.
    // The processor is told by Learning = 1.
    EXPECT_EQ(plain(kKeyID), 0);
    EXPECT_EQ(plain(kScaleID), 0);
    auto learn = messagesOf(fixture, "PitchQuantizer");
    ASSERT_FALSE(learn.empty());
    EXPECT_EQ(learn.back().ints.at("Learning"), 1);
    const auto entries = entriesOf(scaleContextMenu(panel));
    EXPECT_EQ(entries[2].first, "Stop Learn + Assign Key");
    EXPECT_EQ(entries[3].first, "Abort Learn");
    // The processor's answer: C, E and G.
    auto answer = fixture.message("PitchQuantizer");
    std::array<uint8_t, 128> notes{};
    notes[60] = notes[64] = notes[67] = 1;
    // Choosing this entry only asks the processor for the notes; the key changes when the answer
    // arrives. The recording point does not answer, so the test sends the reply.
    ASSERT_TRUE(choose(scaleContextMenu(panel), "Stop Learn + Assign Key"));
    EXPECT_EQ(messagesOf(fixture, "PitchQuantizer").back().ints.at("Assign"), 1);
    // The length decides: 127 bytes are one short of a flag for each note 0 to 127, so the message
    // is dropped and the key stays 0. The same notes with 128 bytes are taken.
    answer->getAttributes()->setBinary("LearnNotes", notes.data(), 127);
    fixture.controller->notify(answer.get());
    EXPECT_EQ(plain(kKeyID), 0) << "127 bytes are ignored";
    answer->getAttributes()->setBinary("LearnNotes", notes.data(), 128);
    fixture.controller->notify(answer.get());
    EXPECT_EQ(plain(kKeyID), 1);
    // One undo step for the learned key and scale.
    fixture.controller->getUndoManager().undo();
    EXPECT_EQ(plain(kKeyID), 0);
    // A key set by hand ends a learning run.
    ASSERT_TRUE(choose(scaleContextMenu(panel), "Start Learning"));
    auto* keyMenu = panel.find<VellOptionMenu>(static_cast<int32_t>(kKeyID));
    ASSERT_NE(keyMenu, nullptr);
    keyMenu->setValue(4);
    keyMenu->valueChanged();
    EXPECT_FALSE(context().pitchQuantizerLearning);
    EXPECT_EQ(entriesOf(scaleContextMenu(panel))[2].first, "Start Learning");
}

// --- Through the processor ----------------------------------------------------------------------

TEST(KeyboardThroughProcessor, APlayedKeyComesBackLitAndLearningFindsCMajor)
{
    registerNorvaViewCreators();
    ConnectedProcessor processor;
    // Setup, activation and start of processing come in the order VST 3 asks for; the end of the
    // test undoes the last two in reverse.
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
    processor.dsp->setupProcessing(setup);
    processor.dsp->setActive(true);
    processor.dsp->setProcessing(true);
    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
    // The exchange is driven by hand here. The two blocks let the processor work through what the
    // panel sent, the poll asks for its answers, and firing the idle loop lets them come through.
    auto run = [&] {
        for (int i = 0; i < 2; ++i) {
            block.beginBlock(64);
            processor.dsp->process(block.data());
        }
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    };
    {
        // The panel lives in this block, so its views and editor are gone before processing stops.
        Panel panel(processor.controller());
        processor.edit(kKeyID, 3);
        ASSERT_TRUE(choose(owned(panel.quantizer()->createContextMenu(panel.quantizer()->getScaleMenu(), {},
                                                                      CButtonState(kRButton))),
                           "Start Learning"));
        // Notes 36, 40 and 43 are pitch classes 0, 4 and 7, with C the lowest and so the root.
        // Each key is released before the next, so learning has to collect notes over time, not
        // just a held chord.
        for (int32_t index : {12, 16, 19}) {  // C2, E2, G2
            panel.harness.mouseDown(Panel::pianoKey(index));
            run();
            EXPECT_EQ(panel.piano().getKeyState(24 + index), 1) << "lit by the processor";
            // The zone editor marks it with the velocity the processor published: a click at 50 of
            // 56 px gives (floor(50 / 56 × 126) + 1) / 127.
            ZoneEditorDisplay* zones = panel.page<ZoneEditorController>("ZoneEditorController")->getDisplay();
            ASSERT_NE(zones, nullptr);
            EXPECT_TRUE(zones->notesOn[size_t(24 + index)]);
            EXPECT_EQ(zones->lastVelocity, 113);
            panel.harness.mouseUp(Panel::pianoKey(index));
            run();
        }
        // The last off may still wait for its 16 ms; 20 ms let it pass, or the check for dark keys
        // at the end could fail.
        panel.harness.advance(20);
        ASSERT_TRUE(choose(owned(panel.quantizer()->createContextMenu(panel.quantizer()->getScaleMenu(), {},
                                                                      CButtonState(kRButton))),
                           "Stop Learn + Assign Key"));
        // The stop message has to reach the processor and the learned notes have to come back
        // before key and scale can change.
        run();
        EXPECT_EQ(processor.plain(kKeyID), 1);
        const int32_t scale = static_cast<int32_t>(processor.plain(kScaleID));
        const auto& codes = ScaleTable::instance().codes(scale);
        // Which scale is chosen depends on the table, so only its fit to C, E and G is checked.
        EXPECT_TRUE(codes[0] <= 0 && codes[4] <= 0 && codes[7] <= 0);
        for (int32_t note = 0; note < 128; ++note)
            EXPECT_EQ(panel.piano().getKeyState(note), 0) << note;
    }
    processor.dsp->setProcessing(false);
    processor.dsp->setActive(false);
}

}  // namespace keyboard_pages_test
