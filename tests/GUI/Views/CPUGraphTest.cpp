// The load graph: its scale against the peak of the blocks it shows, what it leaves out, and a
// ring written by a processor's own process calls, read through the shared data the editor gets.
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Views/Meters.h"
#include "tests/Controller/ConnectedProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

namespace {

std::vector<DrawRecord> drawGraph(CPUGraph& graph)
{
    RecordingDrawContext context(CRect(0, 0, 400, 200));
    graph.draw(&context);
    return context.getRecords();
}

const DrawRecord* lineIn(const std::vector<DrawRecord>& records, const CColor& colour)
{
    for (const DrawRecord& r : records)
        if (r.op == DrawRecord::Op::Line && r.color == colour)
            return &r;
    return nullptr;
}

const CColor kRed(255, 0, 0, 255);
const CColor kGrey(127, 127, 127, 255);

}  // namespace

TEST(CPUGraph, ScalesToThePeakAboveFullLoadAndKeepsFullLoadAtTheTopBelowIt)
{
    // A view 4 px wide and 40 high at 48 kHz: blocks of 480 frames have 10,000 µs each.
    struct Case
    {
        int32_t peakMicroseconds;
        double redY, greyY, curveTop;
    };
    const Case cases[] = {
        {5000, 10., 30., 30.},   // peak 0.5: 100 % at the top edge, 50 % half-way
        {20000, 30., 40., 10.},  // peak 2.0: 100 % half-way down, the peak at the top
    };
    for (const Case& c : cases) {
        NorvaDSPStatus status;
        status.sampleRate.store(48000.0);
        // Older blocks outside the view's four pixels do not count.
        status.processLoad.record(480, 48000.0, 900000);
        status.processLoad.record(480, 48000.0, 1000);
        status.processLoad.record(0, 48000.0, 7000);  // no frames: load 0
        status.processLoad.record(480, 48000.0, c.peakMicroseconds);
        status.processLoad.record(480, 48000.0, 2000);
        CPUGraph graph(CRect(10, 10, 14, 50));
        graph.setStats(&status);
        const auto records = drawGraph(graph);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].op, DrawRecord::Op::Rect);
        EXPECT_EQ(records[0].rect, CRect(10, 10, 14, 50));
        EXPECT_EQ(records[0].color, CColor(0, 0, 0, 255));
        const DrawRecord* red = lineIn(records, kRed);
        const DrawRecord* grey = lineIn(records, kGrey);
        ASSERT_TRUE(red && grey);
        EXPECT_DOUBLE_EQ(red->points[0].y, c.redY) << c.peakMicroseconds;
        EXPECT_EQ(red->points[1], CPoint(14, c.redY));
        EXPECT_DOUBLE_EQ(grey->points[0].y, c.greyY) << c.peakMicroseconds;
        EXPECT_EQ(grey->lineWidth, 0.5);
        std::vector<DrawRecord> paths;
        for (const DrawRecord& r : records)
            if (r.op == DrawRecord::Op::Path)
                paths.push_back(r);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].color, CColor(0, 255, 0, 255));
        EXPECT_EQ(paths[0].lineWidth, 2.);
        // Oldest of the four at the left edge, newest one pixel short of the right edge; the
        // empty block lies on the bottom edge.
        EXPECT_EQ(paths[0].rect, CRect(10, c.curveTop, 13, 50)) << c.peakMicroseconds;
        const DrawRecord& text = records.back();
        ASSERT_EQ(text.op, DrawRecord::Op::Text);
        EXPECT_EQ(text.points[0], CPoint(10, 22));
        EXPECT_EQ(text.color, kWhiteCColor);
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%f %%", status.processLoad.averageLoad() * 100.);
        EXPECT_EQ(text.text, expected);
    }
}

TEST(CPUGraph, DrawsNothingWithoutARecordBeforeProcessingOrUnderAPixel)
{
    NorvaDSPStatus unprepared;
    unprepared.sampleRate.store(0.0);
    NorvaDSPStatus running;
    running.processLoad.record(64, 44100.0, 100);
    struct Case
    {
        const char* what;
        const NorvaDSPStatus* stats;
        CRect rect;
    };
    const Case cases[] = {{"no record", nullptr, CRect(0, 0, 50, 20)},
                          {"sample rate 0", &unprepared, CRect(0, 0, 50, 20)},
                          {"0.5 px wide", &running, CRect(0, 0, 0.5, 20)},
                          {"0 px wide", &running, CRect(0, 0, 0, 20)}};
    for (const Case& c : cases) {
        CPUGraph graph(c.rect);
        graph.setStats(c.stats);
        EXPECT_TRUE(drawGraph(graph).empty()) << c.what;
    }
}

// Real process calls of a processor connected to a controller: the ring the editor reads through
// the controller's shared data holds each block's length, newest last, and the graph draws it.
TEST(CPUGraph, ShowsTheBlocksOfRealProcessCalls)
{
    ConnectedProcessor connected;
    NorvaDSP& dsp = *connected.dsp;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000.0};
    ASSERT_EQ(dsp.setupProcessing(setup), vst3::kResultOk);
    dsp.setActive(true);
    dsp.setProcessing(true);
    const NorvaDSPSharedData* shared = connected.controller().getDSPSharedData();
    ASSERT_TRUE(shared && shared->status);
    const ProcessLoad& ring = shared->status->processLoad;
    const int32_t before = ring.writeIndex();

    vst3::HostProcessData block({}, {2}, 256);
    const int32_t lengths[] = {64, 0, 256, 17, 128};
    for (const int32_t frames : lengths) {
        block.beginBlock(frames);
        static_cast<vst3::IAudioProcessor&>(dsp).process(block.data());
    }
    dsp.setProcessing(false);
    dsp.setActive(false);

    const auto count = static_cast<int32_t>(std::size(lengths));
    EXPECT_EQ(ring.writeIndex(), (before + count) % ProcessLoad::kRingSize);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(ring.entry(before + i).frames, lengths[i]) << i;
    EXPECT_DOUBLE_EQ(shared->status->sampleRate.load(), 48000.0);

    CPUGraph graph(CRect(0, 0, 5, 30));
    graph.setStats(shared->status);
    const auto records = drawGraph(graph);
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(records[0].op, DrawRecord::Op::Rect);
    EXPECT_FALSE(graph.isDirty());
}
