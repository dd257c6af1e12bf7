// The macros page on a controller whose messages to the processor are recorded: knob movements go
// into the selected clip while the clip player records, the knobs follow their parameters'
// defaults, and the context menu carries the macro commands.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/GUI/Pages/MacrosController.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ControllerFixture.h"
#include "tests/GUI/PageFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace macros_page_test {

using namespace vgui;

// A drag on a knob is played through the frame harness, and the messages the page sends in answer
// are read from a recorder that stands where the processor would be. The id below ties the parts
// together: it is the knob's control tag and the parameter that the tests change. recording()
// turns the clip player's messages into short texts in the order they were sent, so a test can
// check the whole sequence. The recorder gathers messages from the moment it is connected, so a
// test empties it right before the drag it wants to look at.
constexpr vst3::ParamID kMacro3ID = 7002000;

struct MacrosPageTest : ::testing::Test
{
    MacrosPageTest()
    {
        fixture.connectRecorder();
        // The view creators must be registered before createView runs, since the description names
        // VellKnob only by its class name.
        registerNorvaViewCreators();
        UIDescriptionBuilder builder;
        builder.tag("Macro3", static_cast<int32_t>(kMacro3ID))
            .tpl("Page", view("CViewContainer")
                             .size(200, 100)
                             .sub("MacrosController")
                             .add(view("VellKnob").at(10, 10).size(40, 40).attr("control-tag", "Macro3")));
        description.parse(builder.write());
        // The callback runs inside createView, when the template's sub-controller is needed; page
        // is null until then.
        editor = std::make_unique<page_test::EditorController>([this](std::string_view, IController* parent) {
            page = new MacrosController(parent, fixture.controller.get(), &description, &harness.runLoop());
            return page;
        });
        root = description.createView("Page", editor.get())->asViewContainer();
        harness.add(root);
        // The cast gives null if the first child is not a VellKnob, so the tests assert on knob
        // before they use it.
        knob = dynamic_cast<VellKnob*>(root->getView(0));
    }
    // The view goes first, while the editor, the description and the controller it may refer to
    // are still alive; the members are destroyed after this body.
    ~MacrosPageTest() override { harness.frame().removeView(root, true); }

    // The ASSERT leaves only this helper, not the calling test, which goes on with the failure
    // recorded.
    void setPlain(vst3::ParamID id, double plain)
    {
        auto* parameter = fixture.controller->getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        fixture.controller->setParamNormalized(id, parameter->toNormalized(plain));
    }
    // What reached the processor about recording, in order: "lane:132", "event:5:132:0", ...
    std::vector<std::string> recording()
    {
        std::vector<std::string> seen;
        for (const auto& message : fixture.recorder->takeMessages()) {
            if (message.id != "ClipPlayer")
                continue;
            // The two checks are independent, so a message with both keys gives two texts, the
            // lane first.
            if (auto lane = message.ints.find("RecordingParamDest"); lane != message.ints.end())
                seen.push_back("lane:" + std::to_string(lane->second));
            if (auto event = message.binaries.find("ClipRecordEvent"); event != message.binaries.end()) {
                // The record starts zeroed and the copy stops at the shorter of the two sizes, so
                // a short payload leaves zeros and a long one cannot overrun. Clip 5 on lane 132
                // becomes "event:5:132".
                ClipRecordEvent record{};
                std::memcpy(&record, event->second.data(), std::min(sizeof record, event->second.size()));
                seen.push_back("event:" + std::to_string(record.clip) + ":" + std::to_string(record.lane));
            }
        }
        return seen;
    }

    ControllerFixture fixture;
    vgui::testing::FrameHarness harness{{200., 100.}};
    UIDescription description;
    std::unique_ptr<page_test::EditorController> editor;
    CViewContainer* root = nullptr;
    MacrosController* page = nullptr;
    VellKnob* knob = nullptr;
};

TEST_F(MacrosPageTest, TurningAKnobWhileRecordingRecordsIntoTheSelectedClip)
{
    ASSERT_NE(knob, nullptr);
    setPlain(MacrosController::kSelectedClipID, 5);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        fixture.controller->setParamNormalized(MacrosController::kRecordID, on ? 1.0 : 0.0);
        // Messages caused by switching the recording on or off are thrown away, so that only those
        // of the drag are counted.
        fixture.recorder->takeMessages();
        // The drag starts inside the knob, which covers 10 to 50 both ways, and goes 30 pixels up
        // in three steps.
        harness.drag({30, 40}, {30, 10}, 3);
        const auto seen = recording();
        if (!on) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // The least that makes sense is three: the opening lane, one event and the closing lane.
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen.front(), "lane:132");
        EXPECT_EQ(seen.back(), "lane:141");
        // Checks what lies between the first and last text; with five texts that is n = 1, 2 and
        // 3. Adding to n instead of subtracting from size() keeps the unsigned arithmetic from
        // wrapping.
        for (size_t n = 1; n + 1 < seen.size(); ++n)
            EXPECT_EQ(seen[n], "event:5:132");
    }
}

TEST_F(MacrosPageTest, KnobsFollowTheirDefaultsAndTheMenuCarriesTheMacroCommands)
{
    ASSERT_NE(knob, nullptr);
    auto* parameter = fixture.controller->getParameterObject(kMacro3ID);
    // The default is changed in the parameter's info directly, and the value set next is what
    // makes the knob read it. As 0.6 is not 0.25, the knob's value cannot pass for its default.
    parameter->getInfo().defaultNormalizedValue = 0.25;
    fixture.controller->setParamNormalized(kMacro3ID, 0.6);
    EXPECT_FLOAT_EQ(knob->getDefaultValue(), 0.25f);

    auto menu = owned(page->createContextMenu(knob, {}, {}));
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    for (const auto& item : menu->getItems())
        titles.push_back(item->getTitle());
    EXPECT_EQ(titles.front(), "Macro 3");
    for (const char* title : {"Init Module", "Copy", "Paste"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
}

}  // namespace macros_page_test
