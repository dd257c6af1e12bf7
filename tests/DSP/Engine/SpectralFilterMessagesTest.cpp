// The spectral filter of the main slots through the processor: curve edits and table loads by
// notify with what the poll reports, the filter in the saved sound (refused whole when its JSON is
// of the wrong kind), and modulations of the granular and spectral parameters following a swap.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/DSP/State/StateTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/stringconvert.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vst3;
using messagetest::Received;
using nlohmann::json;

namespace {

// Cycles of 2,048 samples at half level: a filter table.
std::string tableFile()
{
    // The static's initialiser runs on the first call and writes the file; later calls answer the
    // same path, so tests can compare a stored path with tableFile() again.
    static const std::string path = [] {
        const std::string file = (testsupport::scratchDir("norva_spectral_filter_") / "bump.wav").string();
        // 44100 / 2048 = 21.533203125 Hz, so one cycle fills exactly 2,048 samples and the 4,096
        // samples hold two whole cycles, with no jump where a frame ends.
        const std::string command = "sox -n -r 44100 -c 1 -e floating-point -b 32 '" + file +
                                    "' synth 4096s sine 21.533203125 vol 0.5 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return file;
    }();
    return path;
}

LFOCurveData triangle()
{
    LFOCurveData curve;
    curve.resetToTriangle(false);
    return curve;
}

class SpectralFilterMessages : public ProcessingProcessorFixture
{
protected:
    SpectralOscState& spectral(int32_t slot) { return *dsp->oscillator(slot).spectralState(); }
    // A poll goes out first and its reports are dropped by the clear, so the list returned starts
    // at the notify: what the notify itself sent, then what the second poll brought. The notify's
    // own answer comes back through `result`.
    std::vector<Received> sendAndPoll(const TestMessage& message, tresult& result)
    {
        (void)poll("");
        controller->received.clear();
        result = dsp->notify(message.get());
        OutgoingMessage(controller.get(), "PollForMessages").send();
        return controller->received;
    }
    // An absent key, or one holding another type, gives -999. The comparison in the test then
    // fails with a readable value where std::get would throw.
    static int64_t intOf(const Received& r, const char* key)
    {
        const auto it = r.attributes.find(key);
        return it != r.attributes.end() && std::holds_alternative<int64_t>(it->second)
                   ? std::get<int64_t>(it->second)
                   : -999;
    }
    // The order of arrival is kept, so a comparison with a list of ids checks the order of the
    // messages as well as their presence.
    static std::vector<std::string> ids(const std::vector<Received>& received)
    {
        std::vector<std::string> out;
        for (const Received& r : received)
            out.push_back(r.id);
        return out;
    }
};

}  // namespace

TEST_F(SpectralFilterMessages, CurveEditsReplaceTheCurveAndThePollReportsThem)
{
    dsp->oscillator(1).setParamPlain(OscState::kParamType, double(kOsc_Spectral));
    const LFOCurveData curve = triangle();
    TestMessage edit("CurveEdit");
    edit.text("ModuleTypeString", u"SpectralOsc")
        .integer("ModuleID", 1)
        .integer("ShapeID", 0)
        .record("Data", curve);
    tresult result = kResultFalse;
    const std::vector<Received> sent = sendAndPoll(edit, result);
    EXPECT_EQ(result, kResultOk);
    EXPECT_FALSE(spectral(1).filterCurve().differsFrom(curve));
    // The voices' copy is the same rendering.
    EXPECT_EQ(spectral(1).audioCurve(), spectral(1).renderedCurve());
    // The triangle peaks at 1 around index 1024; a curve that was stored but not rendered again
    // would miss it.
    EXPECT_NEAR(spectral(1).renderedCurve()[1024], 1.0f, 0.01f);
    // Fatal on a mismatch, because the checks below index sent[1] and sent[2].
    ASSERT_EQ(ids(sent), (std::vector<std::string>{"PresetEdited", "CurveEdit", "SpectralOsc"}));
    EXPECT_EQ(std::get<std::string>(sent[1].attributes.at("ModuleTypeString")), "SpectralOsc");
    EXPECT_EQ(intOf(sent[1], "ModuleID"), 1);
    EXPECT_EQ(intOf(sent[1], "UpdateGraph"), 1);
    EXPECT_EQ(intOf(sent[2], "OscID"), 1);

    // Slots without a spectral state, and a curve of the wrong size, change no curve.
    const struct
    {
        // Modules 3, -1 and 7 come with a whole record, so the index alone is at fault. Module 0
        // is a valid slot whose record is cut to 100 bytes, so there the size alone is at fault.
        int64_t module;
        bool wholeRecord;
    } refused[] = {{3, true}, {-1, true}, {7, true}, {0, false}};
    for (const auto& r : refused) {
        TestMessage other("CurveEdit");
        other.text("ModuleTypeString", u"SpectralOsc").integer("ModuleID", r.module).integer("ShapeID", 0);
        if (r.wholeRecord)
            other.record("Data", curve);
        else
            other.record("Data", std::array<uint8_t, 100>{});
        (void)sendAndPoll(other, result);
        // A refused edit is still answered with kResultOk, so the answer cannot show the refusal;
        // the curve has to be compared.
        EXPECT_EQ(result, kResultOk) << r.module;
        // Slot 0 has had no accepted edit in this test, so it must still equal the curve of a
        // newly constructed state.
        EXPECT_FALSE(spectral(0).filterCurve().differsFrom(SpectralOscState(0, nullptr).filterCurve()))
            << r.module;
    }
}

TEST_F(SpectralFilterMessages, TablesLoadFromFilesOffTheLockAndAnEmptyPathClears)
{
    dsp->oscillator(0).setParamPlain(OscState::kParamType, double(kOsc_Spectral));
    TestMessage load("LoadSpectralFilterTable");
    // A named local, because the message is given a bare pointer into this string.
    const std::u16string path = utf8ToUtf16(tableFile());
    load.integer("OscID", 0).integer("EmbedContent", 0).text("FilePath", path.c_str());
    tresult result = kResultFalse;
    const std::vector<Received> sent = sendAndPoll(load, result);
    EXPECT_EQ(result, kResultOk);
    EXPECT_GE(spectral(0).frameCount(), 1);
    EXPECT_EQ(spectral(0).tablePath(), tableFile());
    // The order differs from a curve edit: here "PresetEdited" comes last.
    EXPECT_EQ(ids(sent), (std::vector<std::string>{"SpectralOsc", "DumpSlicesToClip", "PresetEdited"}));
    // Values 0..1: the peak of a half-level cycle sits at 0.75.
    float hi = 0.0f;
    // One frame is one cycle of the file, so scanning the first is enough to meet the peak: 0.5 on
    // a scale of -1..1 is (0.5 + 1) / 2 = 0.75 on 0..1.
    for (int32_t i = 0; i < SpectralOscState::kFrameSize; ++i)
        hi = std::max(hi, spectral(0).frames()[i]);
    EXPECT_NEAR(hi, 0.75f, 0.01f);

    // The slot holds a table by now, so zero frames and an empty path afterwards come from this
    // message and not from the initial state.
    TestMessage clear("LoadSpectralFilterTable");
    clear.integer("OscID", 0).integer("EmbedContent", 0).text("FilePath", u"");
    (void)sendAndPoll(clear, result);
    EXPECT_EQ(spectral(0).frameCount(), 0);
    EXPECT_TRUE(spectral(0).tablePath().empty());
}

TEST_F(SpectralFilterMessages, ModulationsOfTheSampleTypesFollowASwap)
{
    // One modulation is aimed at slot 0 and one at slot 1, on different kinds of state, so the
    // swap is checked in both directions. The destinations are compared as object pointers: each
    // must move to the same kind of state in the other slot.
    ModSlot& toGranular = dsp->modMatrix().slot(0);
    toGranular.setSource(1);
    toGranular.setDestination(dsp->oscillator(0).granularState(), GranularOscState::kParamDensity);
    ModSlot& toSpectral = dsp->modMatrix().slot(1);
    toSpectral.setSource(1);
    toSpectral.setDestination(dsp->oscillator(1).spectralState(), SpectralOscState::kParamFreqLo);
    ASSERT_TRUE(dsp->swapModules(0, 1));
    EXPECT_EQ(toGranular.destinationModule(), dsp->oscillator(1).granularState());
    EXPECT_EQ(toSpectral.destinationModule(), dsp->oscillator(0).spectralState());
    EXPECT_EQ(toSpectral.destinationParam(), SpectralOscState::kParamFreqLo);
}

TEST(SpectralFilterState, TheFilterTravelsInTheStateAndMistypedMembersRefuseIt)
{
    statetest::ConnectedProcessor edited;
    SpectralOscState& spectral = *edited.dsp->oscillator(2).spectralState();
    ASSERT_EQ(spectral.importFilterTable(tableFile(), 1), 0);
    spectral.setFilterCurve(triangle());
    spectral.setContentFlag(true);  // the frames travel inside the state, beside the path
    // A value in the slot's granular state too, so the comparison of whole payloads below covers
    // more than the filter.
    edited.dsp->oscillator(2).granularState()->setParamPlain(GranularOscState::kParamMaxNumGrains, 3.0);
    const std::vector<uint8_t> saved = edited.state();
    const json payload = statetest::payloadOf(saved);
    const json& object = payload.at("Oscillator2").at("SpectralOsc2");
    EXPECT_EQ(object.at("filterTablePath"), tableFile());
    EXPECT_EQ(object.at("flex").at("numPoints"), 2);
    // Fatal, since element 512 is read next. Index 512 is a quarter of the way into the first
    // 2,048-sample frame, at the top of the sine, where a shifted or rescaled table would show.
    ASSERT_EQ(object.at("embeddedFilterTableData").size(), size_t(spectral.frameCount()) * 2048);
    EXPECT_NEAR(object.at("embeddedFilterTableData")[512].get<double>(), spectral.frames()[512], 1e-7);
    EXPECT_TRUE(spectral.tableDataInJson);

    statetest::ConnectedProcessor restored;
    ASSERT_EQ(restored.load(saved), kResultOk);
    // Saving what was loaded must give the same document again, which catches a member that is
    // written but not read back.
    EXPECT_EQ(statetest::payloadOf(restored.state()), payload);
    EXPECT_EQ(restored.dsp->oscillator(2).spectralState()->frameCount(), spectral.frameCount());

    // Each call copies the good payload and replaces one member, so every refused document has a
    // single fault.
    const auto with = [&](const char* key, const json& value) {
        json changed = payload;
        changed["Oscillator2"]["SpectralOsc2"][key] = value;
        return changed;
    };
    json longCurve = object.at("flex");
    // The rest of the curve stays as saved; the 481 entries of xVals are what must be refused.
    longCurve["xVals"] = std::vector<double>(481, 0.5);
    const json refused[] = {with("embeddedFilterTableData", "frames"), with("filterTableNumFrames", "two"),
                            with("filterTablePath", 5), with("flex", longCurve)};
    // Taken once for all the documents: a refused load must leave the state as it was, including
    // members that could have been read before the faulty one.
    const std::vector<uint8_t> before = restored.state();
    for (const json& document : refused) {
        EXPECT_EQ(restored.load(document), kResultFalse);
        EXPECT_EQ(restored.state(), before);
    }
}
