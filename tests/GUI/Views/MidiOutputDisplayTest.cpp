// The MIDI output's notes as the controller keeps them and a display draws them.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ManualRunLoop.h"
#include "source/Controller/MidiOutputDisplayData.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "tests/Controller/ControllerFixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vgui;

namespace {

using Data = MidiOutputDisplayData;

struct MidiOutputTest : ::testing::Test
{
    MidiOutputTest()
    {
        data.setRunLoop(loop);
        data.setLayout(CRect(0, 0, 200, 120));
    }

    // A processor's message, handed to the controller as it arrives.
    void send(std::optional<int64_t> note, std::optional<int64_t> state)
    {
        auto message = fixture.message("MidiOutputDisplayData");
        if (note)
            message->getAttributes()->setInt("NoteNum", *note);
        if (state)
            message->getAttributes()->setInt("State", *state);
        fixture.controller->notify(message.get());
    }
    void play(int64_t note, int64_t state)
    {
        auto message = fixture.message("MidiOutputDisplayData");
        message->getAttributes()->setInt("NoteNum", note);
        message->getAttributes()->setInt("State", state);
        data.notify(VstMessage(message.get()));
    }

    ControllerFixture fixture;
    SharedPointer<vgui::testing::ManualRunLoop> loop = makeOwned<vgui::testing::ManualRunLoop>();
    Data data;
};

}  // namespace

TEST_F(MidiOutputTest, ControllerRoutesTheProcessorsMessagesAndIgnoresBadOnes)
{
    Data& routed = fixture.controller->getMidiOutputDisplayData();
    send(64, 1);
    EXPECT_EQ(routed.getHeldCount(64), 1);
    send(64, 1);
    send(64, 0);
    EXPECT_EQ(routed.getHeldCount(64), 1) << "two note-ons and one note-off leave the note on";
    send(64, 2);
    EXPECT_EQ(routed.getHeldCount(64), 0) << "state 2 clears any count";

    send(-1, 1);
    send(300, 1);
    send(65, std::nullopt);
    send(std::nullopt, 1);
    send(66, 3);
    for (int32_t n = 0; n < Data::kNumNotes; ++n)
        EXPECT_EQ(routed.getHeldCount(n), 0) << n;
    EXPECT_TRUE(routed.getEvents(65).empty());
    EXPECT_TRUE(routed.getEvents(66).empty());
}

TEST_F(MidiOutputTest, ANoteReleasedWithin17MillisecondsStaysThatLong)
{
    play(60, 1);
    ASSERT_EQ(data.getEvents(60).size(), 1u);
    EXPECT_EQ(data.getEvents(60)[0].x, 197.);
    loop->advance(5);
    play(60, 0);
    EXPECT_EQ(data.getHeldCount(60), 1);
    loop->advance(11);
    EXPECT_EQ(data.getHeldCount(60), 1);
    loop->advance(1);
    EXPECT_EQ(data.getHeldCount(60), 0);
    ASSERT_EQ(data.getEvents(60).size(), 2u);
    EXPECT_FALSE(data.getEvents(60)[1].on);

    // A note played again before its release timer fired stays on.
    play(61, 1);
    loop->advance(5);
    play(61, 0);
    play(61, 1);
    loop->advance(30);
    EXPECT_EQ(data.getHeldCount(61), 1);
}

TEST_F(MidiOutputTest, RangeWidensAtOnceAndNarrowsAfterTheHold)
{
    EXPECT_EQ(data.getRows(), 12);
    EXPECT_DOUBLE_EQ(data.getRowHeight(), 10.);
    play(30, 1);
    data.animate();
    EXPECT_EQ(data.getLowNote(), 30);
    EXPECT_EQ(data.getHighNote(), 60);
    EXPECT_EQ(data.getRows(), 31);
    EXPECT_DOUBLE_EQ(data.getRowHeight(), 120. / 31.);

    // Bars scroll a pixel per tick and leave at the left edge.
    const double x = data.getEvents(30).front().x;
    data.animate();
    EXPECT_EQ(data.getEvents(30).front().x, x - 1.);
    loop->advance(20);
    play(30, 0);
    for (int i = 0; i < 2 * Data::kRangeHoldTicks; ++i)
        data.animate();
    EXPECT_TRUE(data.getEvents(30).empty());
    EXPECT_EQ(data.getLowNote(), 127) << "with no notes held for the hold, both bounds reset";
    EXPECT_EQ(data.getHighNote(), 0);

    // The same layout keeps the bars; another one clears them.
    play(50, 1);
    data.setLayout(CRect(0, 0, 200, 120));
    EXPECT_FALSE(data.getEvents(50).empty());
    data.setLayout(CRect(0, 0, 100, 120));
    EXPECT_TRUE(data.getEvents(50).empty());
    EXPECT_EQ(data.getLowNote(), 48);
}

TEST_F(MidiOutputTest, TimersAndViewsDoNotOutliveTheirOwners)
{
    {
        Data shortLived;
        shortLived.setRunLoop(loop);
        auto message = fixture.message("MidiOutputDisplayData");
        message->getAttributes()->setInt("NoteNum", 70);
        message->getAttributes()->setInt("State", 1);
        shortLived.notify(VstMessage(message.get()));
        message->getAttributes()->setInt("State", 0);
        shortLived.notify(VstMessage(message.get()));
        EXPECT_EQ(shortLived.getHeldCount(70), 1);
    }
    loop->advance(50);  // the release timer went with its data

    vgui::testing::FrameHarness harness({300., 200.});
    auto* display = harness.add(new MidiOutputDisplay(CRect(10, 10, 212, 132), nullptr, -1));
    display->setData(&data);
    EXPECT_EQ(data.getLayout(), CRect(0, 0, 200, 120));
    play(55, 1);
    data.animate();
    harness.render();
    EXPECT_FALSE(display->isDirty());
    harness.frame().removeView(display, true);
    play(55, 0);  // the closed display is no longer told
    data.animate();
}
