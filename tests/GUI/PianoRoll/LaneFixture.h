// The lane area of the clip player's piano roll on a controller connected to a processor: the
// ruler, the attribute lane, one automation lane, the expression lane (all 400 x 110 at y 100,
// 16 beats over 400 px), the eight macro lanes, the info text and the focus overlay, under a
// clip player lane controller. Tables of the clip's points and notes, and the check that an edit
// is exactly one undo step.
#pragma once

#include "tests/GUI/PageFixture.h"

#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace lane_test {

using vgui::CPoint;
using Kind = ControllerClipBase::LaneKind;

// Sets one clip and its undo stack to a fixed state, then builds the lane page under a real lane
// controller. Tests choose a lane with selectLane(), add points or notes, clear the undo stack,
// send mouse or key input at positions from at() or attributeAt(), and read the outcome as text
// tables. expectOneStep() then compares both copies of the clip through an undo and a redo. The
// processor outlives the single test, so the constructor resets what an earlier test may have
// left.
constexpr vst3::ParamID kSelectedClipId = 408000000;
constexpr vst3::ParamID kRecordId = 408000015;
constexpr vst3::ParamID kShowMacroAutomationId = 408000028;

// Derives from ::testing::Test as well, so TEST_F can use it directly and the processor is started
// and stopped once per suite.
struct LaneFixture : page_test::PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    LaneFixture()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        processor.edit(kSelectedClipId, 0);
        // Recording and macro display are controller parameters that survive a page, so both are
        // switched off before the views read them.
        processor.controller().setParamNormalized(kRecordId, 0.0);
        processor.controller().setParamNormalized(kShowMacroAutomationId, 0.0);
        clip().clearClip(true, true);
        clip().setDisplayLength(64.0);
        clip().setGridWidth(16.0, false);
        // Four grid cells a beat: snapped times are multiples of 0.25.
        clip().setGridDivision(4);
        clip().setSnapEnabled(true);
        // Chosen before the page is built, so that the page opens on automation lane 7.
        clip().setSelectedLane({Kind::Automation, 7});
        // Recorded data is kept in a separate clip, which clearing the edited clip does not touch.
        processor.controller().recordingClip().clear(true, true);
        undo().clear();
        using vgui::view;
        vgui::UIDescriptionBuilder builder;
        // The attribute, automation and expression lanes share one rectangle; the kind of the
        // selected lane decides which of them a test works on.
        auto page = view("CViewContainer")
                        .size(400, 300)
                        .sub("ClipPlayerAutomationLaneController")
                        .add(view("AutomationLaneRuler").at(0, 0).size(40, 101))
                        .add(view("PianoRollInfoText").at(300, 0).size(100, 16))
                        .add(view("AttributeLane").at(0, 100).size(400, 110))
                        .add(view("AutomationLane").at(0, 100).size(400, 110))
                        .add(view("ExpressionLane").at(0, 100).size(400, 110))
                        .add(view("CView")
                                 .attr("custom-view-name", "AutomationLaneKeyboardFocusOverlay")
                                 .at(380, 0)
                                 .size(10, 10));
        // Macro1 to Macro8 are stacked 10 px apart from y 212, so the last ends at y 292, inside
        // the 300 px page.
        for (int32_t i = 1; i <= 8; ++i)
            page.add(view("AutomationLane")
                         .attr("custom-view-name", "Macro" + std::to_string(i))
                         .at(0, 212 + 10 * (i - 1))
                         .size(400, 10));
        // The view is moved into the builder, so its children must all have been added by now.
        builder.tpl("Page", std::move(page));
        build(builder, [this](std::string_view, vgui::IController* parent) {
            lanes = new ClipPlayerAutomationLaneController(parent, &processor.controller(), &description,
                                                           &harness.runLoop());
            // The local `page` above hides the fixture's member of that name, hence the explicit
            // this->.
            this->page = lanes;
            return lanes;
        });
    }
    ~LaneFixture() override
    {
        processor.controller().setParamNormalized(kRecordId, 0.0);
        processor.controller().setParamNormalized(kShowMacroAutomationId, 0.0);
        undo().clear();
    }

    ControllerMidiClip& clip(int32_t slot = 0) { return *processor.controller().midiClipBank().clip(slot); }
    // Fixed to slot 0, so it can be compared only with clip() called without a slot.
    const MidiClip& processorClip() { return *processor.dsp->clipPlayer().clip(0).clip; }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Takes the first automation lane of the controller's list, which must not be empty.
    AutomationLane& lane() { return *lanes->getAutomationLanes().front(); }
    AttributeLane& attributes() { return *lanes->getAttributeLane(); }
    ExpressionLane& expressions() { return *lanes->getExpressionLane(); }
    AutomationLaneRuler& ruler() { return *lanes->getRuler(); }

    // 25 px a beat; values from y 205 (0) up to y 105 (1).
    static CPoint at(double beat, double value) { return CPoint(beat * 25.0, 105.0 + (1.0 - value) * 100.0); }
    // The attribute lane's handles: y = 100 + (1 - value) * 102; its value at y is 1 - (y - 100) / 110.
    static CPoint attributeAt(double beat, double value)
    {
        // Aims 4 px below the handle's y: beat 1.2 at value 0.5 gives (30, 155).
        return CPoint(beat * 25.0, 100.0 + (1.0 - value) * 102.0 + 4.0);
    }

    void selectLane(Kind kind, int32_t index) { clip().setSelectedLane({kind, index}); }
    void addPoint(int32_t laneId, double time, double value, double curve = 0.5)
    {
        // A lane without points may have no list at all. The new point goes in at the end, so
        // points must be added in rising time.
        const auto* points = clip().lanes[size_t(laneId)].get();
        const uint64_t index = points ? points->size() : 0;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_GE(clip().insertAutomationEvent(laneId, index, time, value), 0);
        // 0.5 is the straight segment a new point already has, so the curve is set only when it
        // differs.
        if (curve != 0.5)
            clip().setAutomationEventCurve(laneId, index, curve);
    }
    int64_t addNote(double start, double length, double velocity = 100.0 / 127.0)
    {
        MidiNote note;
        note.noteNum = 60;
        note.timeStamp = start;
        note.length = length;
        // Attribute 0 is the velocity, on a scale of 0 to 1.
        note.attributes[0] = velocity;
        return clip().insertNote(note, true);
    }

    static nlohmann::json json(const MidiClip& c)
    {
        nlohmann::json out;
        c.toJson(out);
        return out;
    }
    // A lane's points as "(time value curve)".
    std::string points(int32_t laneId)
    {
        std::string text;
        // A missing list and an empty one both give an empty string.
        if (const auto* list = clip().lanes[size_t(laneId)].get())
            for (const auto& p : *list) {
                char item[80];
                // Four significant digits keep the tables short and hide rounding noise: 0.2 +
                // 20/110 reads 0.3818.
                std::snprintf(item, sizeof(item), "%s(%g %.4g %.4g)", text.empty() ? "" : " ", p.timeStamp,
                              p.value, p.curve);
                text += item;
            }
        return text;
    }
    // The notes' values of an attribute, or the points of an expression.
    std::string attributeTable(int32_t attribute)
    {
        std::string text;
        for (const auto& note : clip().noteList()) {
            char item[48];
            std::snprintf(item, sizeof(item), "%s%.4g", text.empty() ? "" : " ",
                          note->attributes[size_t(attribute)]);
            text += item;
        }
        return text;
    }
    std::string expressionTable(int32_t list)
    {
        std::string text;
        for (const auto& note : clip().noteList()) {
            // Each note gets its own brackets, even without points, so two notes with a point only
            // in the second read "[] [(0.5 0.25 0.5)]". Times are relative to the note's start.
            text += text.empty() ? "[" : " [";
            for (const auto& p : note->expressionEvents[size_t(list)]) {
                char item[80];
                std::snprintf(item, sizeof(item), "(%g %.4g %.4g)", p.timeStamp, p.value, p.curve);
                text += item;
            }
            text += "]";
        }
        return text;
    }
    // The processor's copy is the controller's, and exactly one undo step goes back to `before`
    // and forward again.
    void expectOneStep(const nlohmann::json& before, size_t steps = 1)
    {
        const nlohmann::json after = json(clip());
        EXPECT_EQ(json(processorClip()), after);
        // `steps` is the size of the whole stack, but only the newest step is undone and redone.
        // `before` must therefore be the state just ahead of that step.
        ASSERT_EQ(undo().size(), steps);
        undo().undo();
        EXPECT_EQ(json(clip()), before);
        EXPECT_EQ(json(processorClip()), before);
        undo().redo();
        EXPECT_EQ(json(clip()), after);
        EXPECT_EQ(json(processorClip()), after);
    }

    ClipPlayerAutomationLaneController* lanes = nullptr;
};

}  // namespace lane_test
