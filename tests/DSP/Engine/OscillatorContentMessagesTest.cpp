// The messages that change what the oscillators play, through notify: the path rules of content
// loads and the refusal record, wavetable load types, frames from the editor, sample edits,
// conversions, slice markers, start phases, an LFO's shape as the noise sample and the embed
// flags. Refused or malformed messages change nothing.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/SamplerLoopChunk.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Core/Prefs.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace vst3;
using messagetest::Received;

namespace {

// Floats in one wavetable frame. ProcessWTBuffer takes a block of 8,192 bytes for one frame, which
// is 2,048 floats of 4 bytes.
constexpr int kFrame = WavetableFrames::kFrameSize;

// Sound files made once by sox, a text file dressed as audio and a folder.
struct ContentFiles
{
    // Declared first because members are initialised in declaration order and each path below is
    // built from it.
    std::filesystem::path folder = testsupport::scratchDir("norva_content_messages_");
    std::string sine = (folder / "Sine Half.wav").string();  // 1 s of 441 Hz at 0.5, 44.1 kHz
    std::string looped = (folder / "Looped.wav").string();   // the same with a loop 11,025..33,075
    std::string textAsWav = (folder / "words.wav").string();
    std::string textAsSfz = (folder / "kit.SFZ").string();
    std::string textAsSf = (folder / "kit.sf").string();
    std::string noDot = (folder / "kit").string();
    // A directory whose name ends like a sound file, so a check of the extension alone lets it
    // through.
    std::string subfolder = (folder / "folder.wav").string();

    // Uses EXPECT rather than ASSERT, since ASSERT returns from the function and does not compile
    // in a constructor. The sine has to be written before it is copied, because copy_file throws
    // when its source is missing.
    ContentFiles()
    {
        // 441 Hz at 44,100 Hz gives exactly 100 frames per cycle. The quotes are needed for the
        // space in the file name, which the table name check relies on.
        const std::string command = "sox -n -r 44100 -b 32 -e floating-point -c 1 '" + sine +
                                    "' synth 1 sine 441 vol 0.5 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::copy_file(sine, looped);
        // Done on the copy, so the sine file stays without a loop. The chunk's end is inclusive:
        // 33,074 here reads back as an exclusive loop end of 33,075.
        testsupport::appendSamplerLoop(looped, 11025, 33074);  // the last frame inside the loop
        for (const std::string& text : {textAsWav, textAsSfz, textAsSf, noDot})
            std::ofstream(text) << "<region> not a sound";
        std::filesystem::create_directories(subfolder);
    }
    // Builds a path in the scratch folder and creates nothing, so it also serves as a name for a
    // file that need not exist.
    std::string missing(const char* name) const { return (folder / name).string(); }
};

// The files are made at the first call and shared by the tests that follow in this process, so a
// test must not change or delete them. New files go into subfolders of their own.
const ContentFiles& files()
{
    static const ContentFiles made;
    return made;
}

// Wraps the processor in a send-and-collect step: a test builds a message, send passes it to
// notify and returns the result with what the controller received meanwhile, and the test then
// reads the slot's state directly. Messages that leave at a later poll are not part of a Sent and
// have to be fetched with poll.
class OscillatorContentMessages : public ProcessingProcessorFixture
{
protected:
    // The outcome of one notify call. It holds its own copy of the received messages, so a later
    // send does not disturb it.
    struct Sent
    {
        tresult result;
        std::vector<Received> received;
        int count(const std::string& id) const
        {
            return int(std::count_if(received.begin(), received.end(),
                                     [&](const Received& r) { return r.id == id; }));
        }
        // The processor reports a change to the sound with a PresetEdited message, so its absence
        // is how the tests see that a message was not taken as an edit.
        bool edited() const { return count("PresetEdited") > 0; }
        // Returns null when no message has the id, so callers assert the count first. The pointer
        // goes into this Sent and must not outlive it.
        const Received* first(const std::string& id) const
        {
            for (const Received& r : received)
                if (r.id == id)
                    return &r;
            return nullptr;
        }
    };
    // Clears the controller's list first, so that received holds just what this message caused
    // before notify returned.
    Sent send(const TestMessage& message)
    {
        controller->received.clear();
        Sent sent{dsp->notify(message.get()), {}};
        sent.received = controller->received;
        return sent;
    }
    // Adds a UTF-8 path as the UTF-16 text attribute and returns the same message, so calls can be
    // nested to set two paths, as the ReplaceMultisample tests do.
    static TestMessage& path(TestMessage& message, const char* key, const std::string& utf8)
    {
        const std::u16string text = utf8ToUtf16(utf8);
        return message.text(key, text.c_str());
    }
    // The smallest complete LoadTable message. LoadType, SubTable and LoadLoop are left out, so a
    // test that needs one adds it and the others run with the defaults.
    static TestMessage loadTable(int64_t kind, int64_t slot, const std::string& file)
    {
        TestMessage message("LoadTable");
        message.integer("OscType", kind).integer("OscID", slot).integer("EmbedContent", 0);
        path(message, "FilePath", file);
        return message;
    }
    // Copies the record out of the byte attribute with memcpy, since the bytes carry no alignment
    // guarantee for the struct. The min keeps a short block from being read past its end after the
    // size check has failed. A missing attribute throws from at and fails the test.
    static OscLoadError record(const Received& r)
    {
        const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("OscLoadError"));
        EXPECT_EQ(bytes.size(), sizeof(OscLoadError));
        OscLoadError out;
        std::memcpy(&out, bytes.data(), std::min(bytes.size(), sizeof out));
        return out;
    }
    // Throws when the key is absent or holds another type, so a wrong message fails the test
    // instead of reading as 0.
    static int64_t intOf(const Received& r, const char* key)
    {
        return std::get<int64_t>(r.attributes.at(key));
    }

    OscState& slot(int32_t i) { return dsp->oscillator(i); }
    // Dereferences the slot's wavetable state without a check, so use it with the main slots 0 to
    // 2.
    WTOscState& table(int32_t i) { return *slot(i).wavetable(); }
    // Copies the whole table, frame after frame: frame f starts at f * kFrame. Being a copy, it
    // can be compared with the table after a message.
    std::vector<float> frames(int32_t i)
    {
        const WavetableFrames& t = table(i).table();
        return std::vector<float>(t.data(), t.data() + size_t(t.frameCount()) * kFrame);
    }
    // The left channel of the current sample, or an empty vector when the slot has none.
    std::vector<float> sampleOf(int32_t i)
    {
        const OscSample* s = slot(i).currentSample();
        return s ? std::vector<float>(s->left.data(0), s->left.data(0) + s->left.length(0))
                 : std::vector<float>{};
    }
    // Slot i to the sample type with the sine loaded.
    void loadSine(int32_t i)
    {
        // The type is set before the load so that slot and message agree. A failed ASSERT leaves
        // just this helper, and the calling test goes on.
        slot(i).setParamPlain(OscState::kParamType, double(kOsc_Sample));
        ASSERT_EQ(send(loadTable(kOsc_Sample, i, files().sine)).result, kResultOk);
        ASSERT_NE(slot(i).currentSample(), nullptr);
    }
};

}  // namespace

TEST_F(OscillatorContentMessages, LoadTablePathRulesRefuseWithTheReasonAndLeaveTheSlot)
{
    // A path that is not there gives kCannotOpen and a file of the wrong kind gives kCannotLoad. A
    // folder depends on the type: the sample load reports kCannotOpen, the wavetable load
    // kCannotLoad. The sub oscillator and kind 7 are refused even with a good sound file.
    const struct
    {
        const char* what;
        int32_t kind, slot;
        std::string path;
        // Whether the path rule lets the load start, not whether the load succeeds: the .SFZ case
        // holds plain text and still counts as accepted, which also shows that the extension's
        // case does not matter.
        bool accepted;
        int32_t reason;  // of the refusal, when refused
    } cases[] = {
        {"multisample .SFZ", kOsc_MultiSample, 0, files().textAsSfz, true, 0},
        {"multisample .sf", kOsc_MultiSample, 0, files().textAsSf, false, OscLoadError::kCannotLoad},
        {"multisample .sf missing", kOsc_MultiSample, 0, files().missing("gone.sf"), false,
         OscLoadError::kCannotOpen},
        {"multisample without a dot", kOsc_MultiSample, 0, files().noDot, false, OscLoadError::kCannotLoad},
        {"without a dot, missing", kOsc_MultiSample, 0, files().missing("gone"), false,
         OscLoadError::kCannotOpen},
        {"sub oscillator", kOsc_Sub, 4, files().sine, false, OscLoadError::kCannotLoad},
        {"kind above the sub", 7, 1, files().sine, false, OscLoadError::kCannotLoad},
        {"sample: text as .wav", kOsc_Sample, 1, files().textAsWav, false, OscLoadError::kCannotLoad},
        {"sample: a folder", kOsc_Sample, 1, files().subfolder, false, OscLoadError::kCannotOpen},
        {"granular: missing", kOsc_Granular, 2, files().missing("gone.wav"), false,
         OscLoadError::kCannotOpen},
        {"noise: text as .wav", kOsc_Noise, 3, files().textAsWav, false, OscLoadError::kCannotLoad},
        {"wavetable: text as .wav", kOsc_WT, 0, files().textAsWav, false, OscLoadError::kCannotLoad},
        {"wavetable: a folder", kOsc_WT, 0, files().subfolder, false, OscLoadError::kCannotLoad},
    };
    for (const auto& c : cases) {
        // Slots 3 and 4 are the noise and sub slots, so slot 0's table is compared for them, which
        // also shows that the refusal did not spill over to it.
        const std::vector<float> before = frames(c.slot < 3 ? c.slot : 0);
        const Sent sent = send(loadTable(c.kind, c.slot, c.path));
        // A refused path is still a handled message: the refusal travels in the OscLoadError
        // message, not in the result.
        EXPECT_EQ(sent.result, kResultOk) << c.what;
        ASSERT_FALSE(sent.received.empty()) << c.what;
        // The loading notice goes out before the path is judged, so it comes first for refusals
        // too.
        EXPECT_EQ(sent.received.front().id, "Loading...") << c.what;
        EXPECT_EQ(intOf(sent.received.front(), "OscID"), c.slot) << c.what;
        // A path that passed the rules goes on to the load and marks the sound edited; a refusal
        // answers at once.
        EXPECT_EQ(sent.edited(), c.accepted) << c.what;
        EXPECT_EQ(slot(c.slot).currentSample(), nullptr) << c.what;
        EXPECT_EQ(frames(c.slot < 3 ? c.slot : 0), before) << c.what;
        // What becomes of a load that passes the rule but holds no usable content is tested with
        // the multisamples below.
        if (c.accepted)
            continue;
        // Has to be an ASSERT, because first returns null without a record and the next line
        // dereferences it.
        ASSERT_EQ(sent.count("OscLoadError"), 1) << c.what;
        const OscLoadError error = record(*sent.first("OscLoadError"));
        EXPECT_EQ(error.reason, c.reason) << c.what;
        EXPECT_EQ(error.oscType, c.kind) << c.what;
        EXPECT_EQ(error.slot, c.slot) << c.what;
        EXPECT_EQ(std::string(error.path), c.path) << c.what;
        // NUL-padded to the end of the record.
        EXPECT_TRUE(std::all_of(error.path + c.path.size(), error.path + OscLoadError::kPathSize,
                                [](char ch) { return ch == 0; }))
            << c.what;
    }
}

TEST_F(OscillatorContentMessages, LoadTableWithoutARequiredAttributeIsAnInvalidArgumentAndSendsNothing)
{
    // Each of the four messages lacks one required attribute and is otherwise complete, so a
    // refusal can come from that attribute alone.
    TestMessage noPath("LoadTable");
    noPath.integer("OscType", 0).integer("OscID", 0).integer("EmbedContent", 0);
    TestMessage noKind("LoadTable");
    // The helper fills noKind in place, so its returned reference can be dropped.
    path(noKind.integer("OscID", 0).integer("EmbedContent", 0), "FilePath", files().sine);
    TestMessage noSlot("LoadTable");
    path(noSlot.integer("OscType", 0).integer("EmbedContent", 0), "FilePath", files().sine);
    TestMessage noEmbed("LoadTable");
    path(noEmbed.integer("OscType", 0).integer("OscID", 0), "FilePath", files().sine);
    // 1,024 bytes: cut to 1,023 it would name another file.
    const TestMessage overlong = loadTable(0, 0, "/" + std::string(1023, 'a'));
    const std::vector<float> before = frames(0);
    const TestMessage* refused[] = {&noPath, &noKind, &noSlot, &noEmbed, &overlong};
    for (const TestMessage* message : refused) {
        const Sent sent = send(*message);
        // Unlike a refused path, a malformed message fails the call itself, and not even the
        // loading notice is sent.
        EXPECT_EQ(sent.result, kInvalidArgument);
        EXPECT_TRUE(sent.received.empty());
    }
    EXPECT_EQ(frames(0), before);
    // A slot outside 0..4 is ignored: nothing sent, nothing changed.
    const Sent badSlot = send(loadTable(0, 5, files().sine));
    // An unknown slot is not an argument error: the call succeeds but, unlike a refused path, it
    // gives no notice and no record.
    EXPECT_EQ(badSlot.result, kResultOk);
    EXPECT_TRUE(badSlot.received.empty());
}

TEST_F(OscillatorContentMessages, WavetableLoadTypes)
{
    // Without "LoadType": load type 0 over the whole table, named after the file.
    const Sent whole = send(loadTable(kOsc_WT, 1, files().sine));
    EXPECT_EQ(whole.result, kResultOk);
    EXPECT_TRUE(whole.edited());
    EXPECT_EQ(whole.count("OscLoadError"), 0);
    EXPECT_EQ(table(1).loadType(), 0);
    // The name is the file name without folder and extension, while the path is kept in full.
    EXPECT_EQ(table(1).tableName(), "Sine Half");
    EXPECT_EQ(table(1).tablePath(), files().sine);
    // A table that matches its file counts as unmodified, although the load itself was an edit of
    // the preset.
    EXPECT_FALSE(table(1).isTableModified());
    EXPECT_GE(whole.count("WTOsc"), 1);  // the slot's pending messages went out with it

    // "LoadType" 7 without "SubTable": the file's cycle into frame 0, the others kept.
    const std::vector<float> before = frames(2);
    TestMessage single = loadTable(kOsc_WT, 2, files().sine);
    single.integer("LoadType", 7);
    EXPECT_TRUE(send(single).edited());
    const std::vector<float> after = frames(2);
    // The sizes must match before the std::equal calls below, which take just the start of the
    // second range.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_FALSE(std::equal(after.begin(), after.begin() + kFrame, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + kFrame, after.end(), before.begin() + kFrame));
    // With one frame replaced the table no longer matches a file, in contrast to the whole load
    // above.
    EXPECT_TRUE(table(2).isTableModified());

    // "WTOsc" after the editor saved the table: the file's name, no longer modified.
    TestMessage saved("WTOsc");
    path(saved.integer("OscID", 2), "FilePath", files().missing("Saved Table.wav"));
    const Sent named = send(saved);
    // Saving changes where the table lives, not how it sounds, so it is no edit.
    EXPECT_FALSE(named.edited());
    EXPECT_EQ(table(2).tableName(), "Saved Table");
    EXPECT_FALSE(table(2).isTableModified());
}

TEST_F(OscillatorContentMessages, ProcessWTBufferStoresOneFrameOfAWavetableSlotOnly)
{
    std::vector<float> frame(kFrame);
    // Three cycles at a peak of 0.8, a shape chosen by the test so that the stored frame can be
    // compared value by value.
    for (int i = 0; i < kFrame; ++i)
        frame[size_t(i)] = float(std::sin(2.0 * M_PI * 3.0 * i / kFrame)) * 0.8f;
    // Builds a message whose block may have the wrong size. The copy takes at most one frame:
    // 8,191 bytes cut the last float short, and 8,196 leave a float of zero after the frame.
    const auto message = [&](int64_t action, int64_t slot, size_t bytes) {
        TestMessage m("ProcessWTBuffer");
        m.integer("Action", action).integer("OscID", slot).integer("DestTable", 2);
        std::vector<uint8_t> data(bytes);
        std::memcpy(data.data(), frame.data(), std::min(bytes, frame.size() * sizeof(float)));
        m.get()->getAttributes()->setBinary("Data", data.data(), uint32_t(data.size()));
        return m;
    };
    // Slot 1 keeps its wavetable state while it is of the sample type, which is why its frames can
    // still be read and must stay the same.
    slot(1).setParamPlain(OscState::kParamType, double(kOsc_Sample));
    const struct
    {
        const char* what;
        int64_t action, slot;
        size_t bytes;
    } refused[] = {
        {"action 3", 3, 0, 8192},       {"action -1", -1, 0, 8192},    {"a sample slot", 0, 1, 8192},
        {"the noise slot", 0, 3, 8192}, {"a short block", 0, 0, 8191}, {"a long block", 0, 0, 8196},
    };
    const std::vector<float> before0 = frames(0), before1 = frames(1);
    // Each case breaks one condition: an action outside the range, a slot that is not of the
    // wavetable type, or a block that is not exactly 8,192 bytes.
    for (const auto& r : refused) {
        const Sent sent = send(message(r.action, r.slot, r.bytes));
        EXPECT_FALSE(sent.edited()) << r.what;
        EXPECT_EQ(frames(0), before0) << r.what;
        EXPECT_EQ(frames(1), before1) << r.what;
    }
    EXPECT_FALSE(table(0).isTableModified());

    EXPECT_TRUE(send(message(2, 0, 8192)).edited());
    // DestTable 2 is the index of the frame, counted from 0. The compare is exact, so the values
    // have to be stored without any scaling or smoothing.
    const std::vector<float> stored(table(0).table().frame(2), table(0).table().frame(2) + kFrame);
    EXPECT_EQ(stored, frame);
    EXPECT_TRUE(table(0).isTableModified());
}

TEST_F(OscillatorContentMessages, SampleEditsAnswerAndChangeTheSampleOnce)
{
    loadSine(0);
    const std::vector<float> original = sampleOf(0);
    // Sends one edit value for slot 0 in the type the message uses for it: Gain as a
    // floating-point number, the rest as integers. The key is wrapped in a std::string because
    // comparing two char pointers would compare addresses.
    const auto edit = [&](const char* key, double value) {
        TestMessage m("SampleEdit");
        m.integer("OscID", 0);
        if (std::string(key) == "Gain")
            m.number(key, value);
        else
            m.integer(key, int64_t(value));
        return send(m);
    };

    // Gain 0.5 on a sample of gain 1 scales it; the same message again changes nothing.
    EXPECT_FALSE(edit("Gain", 0.5).edited());
    std::vector<float> half = sampleOf(0);
    ASSERT_EQ(half.size(), original.size());
    // The step of 97 shares no factor with the 100-frame cycle, so the checked frames fall on
    // changing phases of the sine instead of hitting the same points each time.
    for (size_t i = 0; i < half.size(); i += 97)
        EXPECT_FLOAT_EQ(half[i], original[i] * 0.5f);
    // The generation tells whether the sample was rebuilt. Gain is an absolute setting, not a
    // factor on the present state: a second 0.5 must leave the sample at 0.5, not 0.25, and must
    // not rebuild it.
    const uint64_t generation = slot(0).currentSample()->generation();
    edit("Gain", 0.5);
    EXPECT_EQ(slot(0).currentSample()->generation(), generation);
    EXPECT_EQ(sampleOf(0), half);

    // "OscID" alone answers the current values and changes nothing.
    const Sent asked = send(TestMessage("SampleEdit").integer("OscID", 0));
    ASSERT_EQ(asked.count("SampleEdit"), 1);
    const Received& answer = *asked.first("SampleEdit");
    EXPECT_EQ(intOf(answer, "OscID"), 0);
    EXPECT_EQ(intOf(answer, "Head"), 0);
    EXPECT_EQ(intOf(answer, "Tail"), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(answer.attributes.at("Gain")), 0.5);
    EXPECT_EQ(intOf(answer, "FadeEdges"), 0);
    EXPECT_EQ(intOf(answer, "Reversed"), 0);
    EXPECT_EQ(slot(0).currentSample()->generation(), generation);

    // Normalize: peak 1. Reversed: the last frame first.
    edit("Normalize", 1);
    // Read again after the edit, since the earlier copies hold the audio from before it.
    std::vector<float> normalized = sampleOf(0);
    float peak = 0.0f;
    for (float v : normalized)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 1.0f, 1e-5f);
    edit("Reversed", 1);
    EXPECT_TRUE(slot(0).getSampleEditValues().reversed);

    // Missing "OscID" or a slot without a sample state: nothing.
    const uint64_t reversed = slot(0).currentSample()->generation();
    EXPECT_EQ(send(TestMessage("SampleEdit").number("Gain", 0.25)).received.size(), 0u);
    // Slot 3 is the noise slot. It gets no answer at all, whereas a main slot with a sample
    // answers even a message without edits.
    EXPECT_EQ(send(TestMessage("SampleEdit").integer("OscID", 3).number("Gain", 0.25)).received.size(), 0u);
    EXPECT_EQ(slot(0).currentSample()->generation(), reversed);
}

TEST_F(OscillatorContentMessages, TrimRescalesTheLoopAndResetsStartAndEnd)
{
    loadSine(2);
    const int64_t frames0 = slot(2).currentSample()->currentFrames();  // 44,100
    // On 44,100 frames the loop runs from 22,050 to 33,075. These positions are fractions of the
    // length, so a trim has to recompute them to keep the loop on the same audio.
    slot(2).setParamNormalized(OscState::kParamLoopStart, 0.5, 1);
    slot(2).setParamNormalized(OscState::kParamLoopEnd, 0.75, 1);

    // By frame counts: 4,410 at the head and 4,410 at the tail.
    TestMessage byFrames("SampleEdit");
    byFrames.integer("OscID", 2).integer("Trim", 1).integer("Head", 4410).integer("Tail", 4410);
    send(byFrames);
    const int64_t frames1 = slot(2).currentSample()->currentFrames();
    EXPECT_EQ(frames1, frames0 - 8820);
    // The loop start becomes (22,050 - 4,410) / 35,280 = 0.5, unchanged because the cut is
    // symmetric, and the end (33,075 - 4,410) / 35,280 = 0.8125. The end is thus the value that
    // shows the rescaling.
    EXPECT_NEAR(slot(2).param(OscState::kParamLoopStart).normalized, (0.5 * frames0 - 4410) / frames1, 1e-9);
    EXPECT_NEAR(slot(2).param(OscState::kParamLoopEnd).normalized, (0.75 * frames0 - 4410) / frames1, 1e-9);
    EXPECT_EQ(slot(2).getSampleEditValues().head, 4410);

    // By the start and end parameters: a quarter off each side.
    slot(2).setParamNormalized(OscState::kParamStart, 0.25, 1);
    slot(2).setParamNormalized(OscState::kParamEnd, 0.75, 1);
    // Without Head and Tail, the trim takes its cuts from the slot's start and end parameters.
    send(TestMessage("SampleEdit").integer("OscID", 2).integer("Trim", 1));
    const int64_t frames2 = slot(2).currentSample()->currentFrames();
    // A tolerance of one frame, since turning the fractions into frame positions may round.
    EXPECT_NEAR(double(frames2), frames1 * 0.5, 1.0);
    // The range has been cut into the audio itself, so start and end go back to the full length.
    // Left at 0.25 and 0.75 they would cut the shorter sample a second time.
    EXPECT_EQ(slot(2).param(OscState::kParamStart).normalized, 0.0);
    EXPECT_EQ(slot(2).param(OscState::kParamEnd).normalized, 1.0);
    // The new sample plays what lay between the old start and end.
    const std::vector<float> now = sampleOf(2);
    ASSERT_EQ(int64_t(now.size()), frames2);
}

// A file's sampler loop becomes the slot's loop start and end unless "LoadLoop" is 0; the sample
// keeps the file's loop either way, and a trim moves it with the audio.
TEST_F(OscillatorContentMessages, LoadLoopTakesTheFilesLoopPoints)
{
    struct Case
    {
        // An empty optional means that the attribute is not sent, which has to act like 1.
        std::optional<int64_t> loadLoop;
        // A reference is enough, because the strings belong to the static object behind files().
        const std::string& file;
        double loopStart, loopEnd;  // the slot's, from 0.1 and 0.9
        // In frames of the sample, with the end exclusive; both are 0 when the file has no loop.
        int64_t sampleStart, sampleEnd;
    };
    // The loop points are divided by the length: 11,025 / 44,100 = 0.25 and 33,075 / 44,100 =
    // 0.75. Where the loop is not taken, the slot has to keep 0.1 and 0.9.
    const Case cases[] = {{std::nullopt, files().looped, 0.25, 0.75, 11025, 33075},
                          {1, files().looped, 0.25, 0.75, 11025, 33075},
                          {0, files().looped, 0.1, 0.9, 11025, 33075},
                          {1, files().sine, 0.1, 0.9, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadLoop.value_or(-1));
        // Set anew for each case, because a load that takes the file's loop overwrites the two
        // parameters.
        slot(1).setParamPlain(OscState::kParamType, double(kOsc_Sample));
        slot(1).setParamNormalized(OscState::kParamLoopStart, 0.1, 1);
        slot(1).setParamNormalized(OscState::kParamLoopEnd, 0.9, 1);
        TestMessage load = loadTable(kOsc_Sample, 1, c.file);
        if (c.loadLoop)
            load.integer("LoadLoop", *c.loadLoop);
        ASSERT_EQ(send(load).result, kResultOk);
        ASSERT_NE(slot(1).currentSample(), nullptr);
        EXPECT_DOUBLE_EQ(slot(1).param(OscState::kParamLoopStart).normalized, c.loopStart);
        EXPECT_DOUBLE_EQ(slot(1).param(OscState::kParamLoopEnd).normalized, c.loopEnd);
        EXPECT_EQ(slot(1).currentSample()->loopStart, c.sampleStart);
        EXPECT_EQ(slot(1).currentSample()->loopEnd, c.sampleEnd);
    }

    // The last case left the plain sine in the slot, so the looped file is loaded again before the
    // trim.
    ASSERT_EQ(send(loadTable(kOsc_Sample, 1, files().looped)).result, kResultOk);
    send(TestMessage("SampleEdit")
             .integer("OscID", 1)
             .integer("Trim", 1)
             .integer("Head", 1025)
             .integer("Tail", 20000));
    // The start moves by the head cut: 11,025 - 1,025 = 10,000. The end would move to 32,050, but
    // just 44,100 - 1,025 - 20,000 = 23,075 frames are kept, so it is limited to that.
    EXPECT_EQ(slot(1).currentSample()->loopStart, 10000);
    EXPECT_EQ(slot(1).currentSample()->loopEnd, 23075);  // the kept frames end there
}

TEST_F(OscillatorContentMessages, ConvertOscTypeToWavetableOrSampleAndRefusesOtherTypes)
{
    loadSine(1);
    TestMessage toMulti("ConvertOscType");
    // Type 1 is the multisample, which is no target for a conversion, so the message is refused
    // although no attribute is missing.
    toMulti.integer("OscID", 1).integer("OscType", 1).integer("LoadType", 0);
    const Sent refused = send(toMulti);
    EXPECT_EQ(refused.result, kInvalidArgument);
    EXPECT_TRUE(refused.received.empty());
    EXPECT_EQ(slot(1).slotKind(), kOsc_Sample);
    TestMessage noLoadType("ConvertOscType");
    // The target type is valid here and LoadType is missing, which is refused in the same way.
    noLoadType.integer("OscID", 1).integer("OscType", 0);
    EXPECT_EQ(send(noLoadType).result, kInvalidArgument);
    EXPECT_EQ(slot(1).slotKind(), kOsc_Sample);

    // To wavetable: the table is built from the sample and named after it; the changed type (a
    // private parameter) goes to the controller with the next poll, the unchanged ones do not.
    (void)poll("PrivateParamChange");
    TestMessage toTable("ConvertOscType");
    toTable.integer("OscID", 1).integer("OscType", 0).integer("LoadType", 2);
    const Sent converted = send(toTable);
    EXPECT_EQ(converted.result, kResultOk);
    EXPECT_TRUE(converted.edited());
    EXPECT_EQ(slot(1).slotKind(), kOsc_WT);
    EXPECT_EQ(table(1).tableName(), "Sine Half");
    // Collects module name plus index and the parameter index. Because the whole list is compared,
    // an unexpected extra change fails as well as a missing one.
    std::vector<std::pair<std::string, int32_t>> reported;
    for (const Received& r : poll("PrivateParamChange")) {
        PrivateParamChange change;
        const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("PrivateParamChange"));
        // The change travels as raw bytes of the struct, so it is copied out before its fields are
        // read.
        std::memcpy(&change, bytes.data(), sizeof change);
        reported.emplace_back(std::string(change.moduleType) + std::to_string(change.moduleIndex),
                              change.paramIndex);
    }
    EXPECT_EQ(reported,
              (std::vector<std::pair<std::string, int32_t>>{{"Oscillator1", OscState::kParamType}}));

    // And back to the sample type, keeping the sample.
    TestMessage toSample("ConvertOscType");
    // No file is named in this message: the slot still holds the sample that the table was built
    // from.
    toSample.integer("OscID", 1).integer("OscType", 2).integer("LoadType", 0);
    EXPECT_TRUE(send(toSample).edited());
    EXPECT_EQ(slot(1).slotKind(), kOsc_Sample);
    EXPECT_NE(slot(1).currentSample(), nullptr);
}

TEST_F(OscillatorContentMessages, MultisampleLoadsConvertsReplacesAndSwaps)
{
    // A hand-made SFZ over two sox-made samples, and a third sample to replace one with.
    const std::filesystem::path set = files().folder / "Set";
    std::filesystem::create_directories(set);
    const std::string low = (set / "low.wav").string(), high = (set / "high.wav").string();
    const std::string other = (set / "other.wav").string();
    // The suffix s gives the length in samples, so the files have exactly 1,000, 500 and 300
    // frames. Later checks tell the samples apart by these lengths. The first file is stereo,
    // which counts in the size check.
    for (const auto& [file, synth] : {std::pair{low, "-c 2 " + low + " synth 1000s sine 220"},
                                      std::pair{high, "-c 1 " + high + " synth 500s sine 880"},
                                      std::pair{other, "-c 1 " + other + " synth 300s square 110"}})
        ASSERT_EQ(std::system(("sox -n -r 48000 -b 16 " + synth + " vol 0.5 2>/dev/null").c_str()), 0)
            << file;
    // The mixed-case extension has to pass the path rule just as .SFZ does.
    const std::string sfz = (set / "Pair.Sfz").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the load. The samples are named relative to the SFZ file, and the two regions split the keys
    // between 59 and 60.
    std::ofstream(sfz)
        << "<region> sample=low.wav hikey=59 ampeg_attack=2\n<region> sample=high.wav lokey=60\n";

    slot(0).setParamPlain(OscState::kParamType, double(kOsc_MultiSample));
    (void)poll("MultiSampleOsc");
    const Sent loaded = send(loadTable(kOsc_MultiSample, 0, sfz));
    EXPECT_EQ(loaded.result, kResultOk);
    EXPECT_TRUE(loaded.edited());
    EXPECT_EQ(loaded.count("OscLoadError"), 0);
    MultiSampleOscState& state = *slot(0).multiSample();
    // The samples may still be loading when the handler returns, so the checks on the played
    // instrument have to wait for them.
    state.waitForLoading();
    ASSERT_EQ(state.playedInstrument(), state.instrument().get());
    EXPECT_EQ(state.playedInstrument()->regions().size(), 2u);
    // The 2 seconds come from ampeg_attack of the first region: loading an instrument also sets
    // the slot's envelope.
    EXPECT_NEAR(state.param(MultiSampleOscState::kParamEnvAttack).plain, 2.0, 1e-9);
    // Samples that load before the handler returns are announced with its own messages, else at
    // the next poll: once in all.
    auto announced = poll("MultiSampleOsc");
    // Puts an announcement made during the load in front of the polled ones, so the count is the
    // same whichever way the timing falls.
    if (const Received* early = loaded.first("MultiSampleOsc"))
        announced.insert(announced.begin(), *early);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(intOf(announced[0], "OscID"), 0);
    EXPECT_EQ(intOf(announced[0], "UpdateMenu"), 1);
    EXPECT_TRUE(poll("MultiSampleOsc").empty());
    std::vector<std::pair<int64_t, bool>> embed;
    slot(0).getEmbedInfo(embed);
    // The stereo file holds 2 x 1,000 values and the mono one 500, at 4 bytes each: 10,000 bytes.
    // The flag is false because the load asked for no embedding.
    EXPECT_EQ(embed, (std::vector<std::pair<int64_t, bool>>{{(2000 + 500) * 4, false}}));

    // A file that is no SFZ passes the path rule and fails to load: one record, kind 0, type 1.
    const Sent failed = send(loadTable(kOsc_MultiSample, 1, files().textAsSfz));
    ASSERT_EQ(failed.count("OscLoadError"), 1);
    const OscLoadError error = record(*failed.first("OscLoadError"));
    // Reason 0 sets a failed load apart from the path refusals, which carry kCannotOpen or
    // kCannotLoad.
    EXPECT_EQ(error.reason, 0);
    EXPECT_EQ(error.oscType, kOsc_MultiSample);
    EXPECT_EQ(error.slot, 1);

    // An old path no sample has changes nothing; a real one repoints the sample.
    TestMessage noSuch("ReplaceMultisample");
    // The inner call adds OldPath and returns the message, to which the outer call adds FilePath.
    path(path(noSuch.integer("OscID", 0), "OldPath", files().sine), "FilePath", other);
    EXPECT_EQ(send(noSuch).result, kResultOk);
    EXPECT_EQ(state.instrument()->regions()[0].sample->frames, 1000);
    TestMessage replace("ReplaceMultisample");
    path(path(replace.integer("OscID", 0), "OldPath", low), "FilePath", other);
    EXPECT_EQ(send(replace).result, kResultOk);
    // 300 frames against 1,000 shows that the region now uses the other file.
    EXPECT_EQ(state.instrument()->regions()[0].sample->frames, 300);
    // The play end has to follow the new length; at the old 1,000 it would lie beyond the 300
    // frames.
    EXPECT_EQ(state.instrument()->regions()[0].playEnd, 300);

    // Converted to the sample type, the slot plays the first region's sample at the gain the region
    // played it with (4 x its volume of 0 dB, halved in power by the centred pan).
    TestMessage toSample("ConvertOscType");
    toSample.integer("OscID", 0).integer("OscType", kOsc_Sample).integer("LoadType", 0);
    EXPECT_TRUE(send(toSample).edited());
    EXPECT_EQ(slot(0).slotKind(), kOsc_Sample);
    ASSERT_NE(slot(0).currentSample(), nullptr);
    // The conversion takes the sample in use now, the replacement, not the one named in the SFZ
    // file.
    EXPECT_EQ(slot(0).currentSample()->path, other);
    const libsfz::Sample& source = *state.instrument()->regions()[0].sample;
    const std::vector<float> converted = sampleOf(0);
    ASSERT_EQ(converted.size(), 300u);
    // The gain is 4 x sqrt(1/2) = 2 x sqrt(2), about 2.83.
    for (size_t t = 0; t < converted.size(); ++t)
        EXPECT_NEAR(converted[t], source.left.data(0)[t] * 2.0f * std::sqrt(2.0f), 1e-5f) << t;

    // Swapped slots exchange their instruments.
    const libsfz::Sound* pair = state.instrument().get();
    ASSERT_TRUE(dsp->swapModules(0, 2));
    EXPECT_EQ(slot(2).multiSample()->playedInstrument(), pair);
    // Slot 2 had no file loaded, so slot 0 now holds its instrument without regions.
    EXPECT_TRUE(slot(0).multiSample()->instrument()->regions().empty());
}

TEST_F(OscillatorContentMessages, SliceMarkersAndStartPhases)
{
    const double markers[] = {0.1, 0.4, 0.8};
    TestMessage slices("SetSliceMarkers");
    // The count is not sent: it follows from the block size, here 24 bytes for three doubles of 8.
    slices.integer("OscID", 0).get()->getAttributes()->setBinary("Data", markers, sizeof markers);
    const Sent answered = send(slices);
    // The markers are echoed to the controller but are not reported as an edit of the preset.
    EXPECT_FALSE(answered.edited());
    ASSERT_EQ(answered.count("SetSliceMarkers"), 1);
    EXPECT_EQ(intOf(*answered.first("SetSliceMarkers"), "OscID"), 0);
    ASSERT_EQ(slot(0).sliceMarkerCount(), 3);
    EXPECT_DOUBLE_EQ(slot(0).sliceMarker(1), 0.4);

    // Chosen to test the wrapping into one cycle: 1.5 becomes 0.5 and -0.25 becomes 0.75.
    const double phases[] = {0.25, 1.5, -0.25};
    TestMessage start("SetWTStartPhases");
    start.integer("OscID", 1)
        .integer("ChangeMode", 1)
        .get()
        ->getAttributes()
        ->setBinary("Phases", phases, sizeof phases);
    EXPECT_FALSE(send(start).edited());
    EXPECT_EQ(table(1).phaseMemoryMode(), WTOscState::kPhaseMemoryPerVoice);
    // Phases are stored as integer fractions of kPhaseUnit, one full cycle, which allows exact
    // compares.
    EXPECT_EQ(table(1).storedPhase(0), WTOscState::kPhaseUnit / 4);
    EXPECT_EQ(table(1).storedPhase(1), WTOscState::kPhaseUnit / 2);
    EXPECT_EQ(table(1).storedPhase(2), WTOscState::kPhaseUnit * 3 / 4);
    // Three phases were sent, so the fourth is still 0.
    EXPECT_EQ(table(1).storedPhase(3), 0);

    // Missing data or a slot outside the main ones: nothing.
    EXPECT_TRUE(send(TestMessage("SetSliceMarkers").integer("OscID", 0)).received.empty());
    // A message without data must not be taken as an empty list, which would remove the markers.
    EXPECT_EQ(slot(0).sliceMarkerCount(), 3);
    TestMessage noise("SetWTStartPhases");
    noise.integer("OscID", 3).get()->getAttributes()->setBinary("Phases", phases, sizeof phases);
    EXPECT_TRUE(send(noise).received.empty());
}

TEST_F(OscillatorContentMessages, LFOShapeBecomesFourEqualCyclesOfTheNoiseSample)
{
    TestMessage toNoise("LFOToNoiseOsc");
    // The shape comes from LFO 2 and ends up in the noise slot, although the message names slot 0.
    toNoise.integer("OscID", 0).integer("LFOID", 2).integer("InitParams", 1);
    EXPECT_TRUE(send(toNoise).edited());
    const NoiseOscState& noise = *slot(OscState::kNoiseSlot).noise();
    // 4 cycles of 2,697 frames. An ASSERT, because the loops below read that many values through a
    // bare pointer.
    ASSERT_EQ(noise.frames(), 10788);
    EXPECT_EQ(noise.sampleName(), "- LFO -");
    const float* s = noise.channel(0);
    // Start at the opposite ends of the range, so that the samples themselves set both values.
    float low = 1.0f, high = -1.0f;
    for (int i = 0; i < 10788; ++i) {
        low = std::min(low, s[i]);
        high = std::max(high, s[i]);
    }
    EXPECT_GE(low, -1.0f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, -0.9f);  // the triangle spans the range
    EXPECT_GT(high, 0.9f);
    // The cycles must be equal to the last bit: each is compared with the first, at offsets 2,697,
    // 5,394 and 8,091.
    for (int c = 1; c < 4; ++c)
        EXPECT_TRUE(std::equal(s, s + 2697, s + c * 2697)) << "cycle " << c;
    // The cycle starts where the curve crosses the middle.
    EXPECT_NEAR(s[0], 0.0f, 1e-3f);

    // The values just outside the LFO range 0 to 9.
    for (int64_t lfo : {-1, 10}) {
        TestMessage bad("LFOToNoiseOsc");
        bad.integer("OscID", 0).integer("LFOID", lfo).integer("InitParams", 0);
        EXPECT_FALSE(send(bad).edited()) << lfo;
    }
    // InitParams is missing here, which is refused although slot and LFO are valid.
    EXPECT_FALSE(send(TestMessage("LFOToNoiseOsc").integer("OscID", 0).integer("LFOID", 1)).edited());
    EXPECT_EQ(noise.frames(), 10788);
}

TEST_F(OscillatorContentMessages, EmbedFlagsForOneModuleOrEveryModule)
{
    // Sends one SetEmbedContent message for a module type and index and returns what came back.
    const auto embed = [&](const char16_t* type, int64_t id, int64_t flag) {
        TestMessage m("SetEmbedContent");
        m.text("ModuleTypeString", type).integer("ModuleID", id).integer("EmbedContent", flag);
        return send(m);
    };
    const Sent all = embed(u"Global", 0, 1);
    EXPECT_EQ(all.result, kResultOk);
    EXPECT_FALSE(all.edited());
    // Each module answers with a message of its own, so the number of answers has to equal the
    // number of modules.
    EXPECT_EQ(size_t(all.count("SetEmbedContent")), dsp->allModules().size());
    EXPECT_TRUE(table(0).displayInfo().embedded.load());

    const Sent one = embed(u"WTOsc", 2, 0);
    ASSERT_EQ(one.count("SetEmbedContent"), 1);
    EXPECT_EQ(std::get<std::string>(one.first("SetEmbedContent")->attributes.at("ModuleTypeString")),
              "WTOsc");
    EXPECT_EQ(intOf(*one.first("SetEmbedContent"), "ModuleID"), 2);
    EXPECT_FALSE(table(2).displayInfo().embedded.load());
    // Slot 1 still has the flag from the global message, so the single one reached slot 2 alone.
    EXPECT_TRUE(table(1).displayInfo().embedded.load());

    // In turn an index too high, an unknown type, a negative index and a flag that is neither 0
    // nor 1.
    for (const auto& [type, id, flag] :
         {std::tuple{u"WTOsc", int64_t(7), int64_t(1)}, std::tuple{u"NoSuchModule", int64_t(0), int64_t(1)},
          std::tuple{u"WTOsc", int64_t(-1), int64_t(1)}, std::tuple{u"WTOsc", int64_t(0), int64_t(2)}}) {
        const Sent refused = embed(type, id, flag);
        EXPECT_EQ(refused.result, kInvalidArgument);
        EXPECT_TRUE(refused.received.empty());
    }
    EXPECT_TRUE(table(0).displayInfo().embedded.load());
}

TEST_F(OscillatorContentMessages, SpectralFilterTableAndMultisamplePaths)
{
    TestMessage empty("LoadSpectralFilterTable");
    // An empty path is a valid request and counts as an edit, in contrast to the absent path
    // further down.
    empty.integer("OscID", 0).integer("EmbedContent", 0).text("FilePath", u"");
    EXPECT_TRUE(send(empty).edited());

    TestMessage text("LoadSpectralFilterTable");
    path(text.integer("OscID", 1).integer("EmbedContent", 0), "FilePath", files().textAsWav);
    const Sent refused = send(text);
    EXPECT_FALSE(refused.edited());
    ASSERT_EQ(refused.count("OscLoadError"), 1);
    const OscLoadError error = record(*refused.first("OscLoadError"));
    // The spectral filter load has a reason of its own for a file it cannot use, where the other
    // loads give kCannotLoad.
    EXPECT_EQ(error.reason, OscLoadError::kNotSpectralTable);
    EXPECT_EQ(error.oscType, kOsc_Spectral);
    EXPECT_EQ(error.slot, 1);

    TestMessage noPath("LoadSpectralFilterTable");
    noPath.integer("OscID", 0).integer("EmbedContent", 0);
    EXPECT_TRUE(send(noPath).received.empty());

    TestMessage replace("ReplaceMultisample");
    // FilePath is left out at first, so the message is refused; adding it to the same message
    // below makes it valid.
    path(replace.integer("OscID", 0), "OldPath", files().sine);
    EXPECT_EQ(send(replace).result, kInvalidArgument);
    path(replace, "FilePath", files().sine);
    EXPECT_EQ(send(replace).result, kResultOk);
}

TEST_F(OscillatorContentMessages, ConvolutionImpulsesJoinTheEmbedListAndConsolidation)
{
    // Put into the rack by a direct call, because LoadIR needs a convolution effect at position 0
    // to load into.
    FXRackMessageRecord insert;
    insert.kind = FXRackMessageRecord::kInsert;
    insert.rack = 0;
    insert.a = 0;   // position
    insert.b = 11;  // the convolution effect
    ASSERT_TRUE(dsp->updateFXRack(insert, nullptr));
    // Consolidation writes under this folder. The old value is kept because the preferences are
    // one object shared by the process, and the path is pointed at the scratch folder meanwhile.
    const std::string presets = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath,
                                    (files().folder / "content").string() + "/");
    TestMessage load("LoadIR");
    path(load.integer("ModuleID", 0).integer("EmbedContent", 1), "FilePath", files().sine);
    ASSERT_EQ(send(load).result, kResultOk);

    EmbedInfoList list;
    DSPMessageSender(controller.get()).sendGetEmbedInfo(list);
    // One pair per oscillator slot, then the impulse: 4 bytes per sample, embedded as asked.
    ASSERT_EQ(list.size(), size_t(OscState::kNumSlots) + 1);
    // 44,100 samples at 4 bytes are 176,400 bytes. The list ends with the effect, so back is the
    // impulse.
    EXPECT_EQ(list.back(), (std::pair<int64_t, bool>{4 * 44100, true}));

    // Drops the messages from the steps before, so the count below covers the consolidation alone.
    controller->received.clear();
    OutgoingMessage(controller.get(), "ConsolidateContent").send();
    int told = 0;
    for (const Received& r : controller->received)
        if (r.id == "SetEmbedContent") {
            // Consolidating turns an embedded impulse into a file, and the controller hears of the
            // cleared flag through the same message as for a manual change.
            ++told;
            EXPECT_EQ(std::get<std::string>(r.attributes.at("ModuleTypeString")), "FXConv");
            EXPECT_EQ(intOf(r, "ModuleID"), 0);
        }
    EXPECT_EQ(told, 1);
    // The cast gives null if position 0 holds another effect, which the next line checks before
    // the pointer is used.
    const auto* convolution = dynamic_cast<const VellConv*>(dsp->fxRack(0).module(0));
    ASSERT_NE(convolution, nullptr);
    // Needed before the prefix check, since each string starts with an empty one and the check
    // would then pass for any path.
    ASSERT_FALSE(getImpulsesFolder().empty());
    EXPECT_TRUE(convolution->impulsePath().starts_with(getImpulsesFolder())) << convolution->impulsePath();
    EXPECT_TRUE(std::filesystem::exists(convolution->impulsePath()));
    // The impulse now refers to its file in the impulses folder, so it is no longer embedded.
    EXPECT_FALSE(convolution->display().embedded);
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets);
}
