// The convolution effect's impulse files and state: files made by sox and flac load (and bad
// ones keep the impulse there was), the JSON reference round-trips (read back by the effect and by
// jq), embedded impulses, and a render through a real impulse file measured by sox.
#include "EffectTestSupport.h"

#include "source/Core/Prefs.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/AudioFile/SoundFileIO.h"
#include "source/Modules/Samples/FactoryContent.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"
#include "support/SoxStats.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::commandOutput;

// The file-based tests create their impulses with sox through soxFile and soxImpulse, hand the
// paths to a VellConv and compare what display(), engine() and impulsePath() report afterwards.
// State travels from one effect to another as JSON under the key FXConv0: toJson fills a document
// and fromJson on a fresh effect must give the same impulse back. The embedded edge cases write
// that JSON by hand, so they need no sox, while the tests that do need it skip themselves when it
// is absent. The callers rely on scratch() answering the same folder on each call, since they
// combine it again to reach files made earlier.
fs::path scratch()
{
    return testsupport::scratchDir("norva_conv_");
}

bool haveSox()
{
    // The shell's "command -v" prints where it found the program and prints nothing when there is
    // none, so empty output means sox is absent.
    return !commandOutput("command -v sox").empty();
}

// Makes a file with a sox command line ("%s" stands for the path); answers the path.
std::string soxFile(const std::string& name, const std::string& command)
{
    const std::string path = (scratch() / name).string();
    // Names may carry folders, as "content/Impulses/Halls/big hall.wav" does, and sox does not
    // create them itself.
    fs::create_directories(fs::path(path).parent_path());
    std::string line = command;
    // The single quotes keep a path with spaces as one shell argument. The command must contain
    // "%s": without it find answers npos and replace throws.
    line.replace(line.find("%s"), 2, "'" + path + "'");
    // The output is dropped, so a failed sox run only shows later, when the path is loaded.
    commandOutput(line + " 2>&1");
    return path;
}

// A decaying noise impulse as sox makes it.
std::string soxImpulse(const std::string& name, int rate, int channels, double seconds,
                       const char* format = "")
{
    // The format options stand before the path so that they apply to the output file. The fade has
    // no fade-in, ends at the full length and fades out over the last 90 %: for 0.5 s the fade-out
    // starts at 0.05 s.
    return soxFile(name, "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " +
                             format + " %s synth " + std::to_string(seconds) + " whitenoise fade q 0 " +
                             std::to_string(seconds) + " " + std::to_string(seconds * 0.9) + " gain -3");
}

TEST(VellConvFiles, SoxMadeImpulsesLoadAndBadOnesKeepTheImpulse)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        const char* what;
        std::string path;
        int32_t channels, frames, rate;
    };
    // The expected frames are seconds times rate: 0.5 x 44100 = 22050, 0.25 x 48000 = 12000 and
    // 0.1 x 96000 = 9600.
    const Case cases[] = {
        {"mono 16-bit wave", soxImpulse("mono.wav", 44100, 1, 0.5, "-b 16"), 1, 22050, 44100},
        {"stereo float wave", soxImpulse("stereo.wav", 48000, 2, 0.25, "-e floating-point -b 32"), 2, 12000,
         48000},
        {"mono 24-bit FLAC", soxImpulse("mono.flac", 96000, 1, 0.1, "-b 24"), 1, 9600, 96000},
    };
    // One effect takes all the files in turn, so each load must replace the impulse before it. The
    // FLAC has to stay last, because the bad files below are checked against it.
    VellConv conv(0);
    conv.setSampleRate(48000.0f);
    for (const Case& c : cases) {
        ASSERT_TRUE(conv.loadImpulse(c.path, false)) << c.what;
        const VellConv::DisplayRecord& d = conv.display();
        EXPECT_EQ(d.fileError, 0) << c.what;
        EXPECT_EQ(d.channels, c.channels) << c.what;
        EXPECT_EQ(d.frames, c.frames) << c.what;
        // This is the file's own rate, not the 48 kHz the effect runs at.
        EXPECT_EQ(d.sampleRate, c.rate) << c.what;
        // The size counts samples as 4-byte floats whatever the file's format: the 16-bit mono
        // wave gives 1 x 22050 x 4 = 88200. Widening first keeps the product in 64 bits.
        EXPECT_EQ(d.byteSize, int64_t{c.channels} * c.frames * 4) << c.what;
        EXPECT_STREQ(d.name, c.path.c_str()) << c.what;
        EXPECT_TRUE(d.embeddable) << c.what;
        EXPECT_EQ(conv.impulsePath(), c.path) << c.what;
        EXPECT_EQ(conv.engine()->channels(), c.channels) << c.what;
        EXPECT_TRUE(conv.workerRunning()) << c.what;
    }
    // Each bad file answers false and leaves the FLAC impulse in place.
    const std::string kept = cases[2].path;
    // The address is kept to show that a refused file leaves the very same engine in place, not an
    // equal one built again.
    const VellConv::Engine* engine = conv.engine();
    struct Bad
    {
        const char* what;
        std::string path;
        int32_t fileError;
    };
    // The order matters: the missing file sets fileError, and the three-channel file, which is
    // refused for its channel count and not for a read error, must then show 0 again.
    const Bad bad[] = {
        {"missing", (scratch() / "no such folder" / "gone.wav").string(), kSoundFileCannotOpen},
        {"three channels", soxImpulse("three.wav", 48000, 3, 0.05), 0},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(conv.loadImpulse(b.path, false)) << b.what;
        EXPECT_EQ(conv.display().fileError, b.fileError) << b.what;
        EXPECT_EQ(conv.engine(), engine) << b.what;
        EXPECT_EQ(conv.impulsePath(), kept) << b.what;
        EXPECT_EQ(conv.display().frames, 9600) << b.what;
    }
    // Factory content is never stored inside a preset.
    const std::string plain = soxImpulse("factory.wav", 48000, 1, 0.05, "-b 16");
    const std::string factory = (scratch() / "factory.flac").string();
    // The package identifier in the COMMENT tag is what sets this file apart from the plain wave
    // it is encoded from.
    commandOutput("flac -s -f -T 'COMMENT=" + std::string(factorycontent::kPackageIdentifier) + "' -o '" +
                  factory + "' '" + plain + "' 2>&1");
    ASSERT_TRUE(conv.loadImpulse(factory, true));
    EXPECT_FALSE(conv.display().embeddable);
    EXPECT_FALSE(conv.display().embedded);
    // Neither the embed flag given to loadImpulse nor a later request turns embedding on for
    // factory content.
    conv.setEmbedContent(true);
    EXPECT_FALSE(conv.display().embedded);
    // The same request succeeds for the untagged source file, which shows that the refusal above
    // depends on the file.
    ASSERT_TRUE(conv.loadImpulse(plain, false));
    conv.setEmbedContent(true);
    EXPECT_TRUE(conv.display().embedded);
    // A path without a folder clears the impulse.
    EXPECT_TRUE(conv.loadImpulse("", false));
    // Clearing counts as a successful load, yet it must also stop the worker and reset the name,
    // frame count and envelope.
    EXPECT_FALSE(conv.hasImpulse());
    EXPECT_FALSE(conv.workerRunning());
    EXPECT_STREQ(conv.display().name, "");
    EXPECT_EQ(conv.display().frames, 0);
    EXPECT_EQ(conv.display().envelope[0], 0.0f);
}

// The effect's JSON object of a saved effect.
json savedObject(const VellConv& conv)
{
    json doc;
    conv.toJson(doc, false);
    return doc["FXConv0"];
}

TEST(VellConvFiles, JsonReferencesRoundTrip)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    testsupport::TempHome home;
    const fs::path root = scratch() / "content";
    // The preference names the folder above "Impulses". An impulse below that folder is saved
    // relative to it, so "content/Impulses/Halls/big hall.wav" becomes "Halls/big hall.wav";
    // others keep their full path.
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, root.string() + "/");
    const std::string inside = soxImpulse("content/Impulses/Halls/big hall.wav", 48000, 2, 0.2);
    const std::string outside = soxImpulse("elsewhere/room.wav", 44100, 1, 0.1);

    struct Case
    {
        const char* what;
        std::string path;
        bool embed;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"inside the impulses folder", inside, false, "relativePathToIR", "Halls/big hall.wav"},
        {"outside it", outside, false, "pathToIR", outside},
        {"embedded", outside, true, "pathToIR", outside},
    };
    for (const Case& c : cases) {
        VellConv conv(0);
        conv.setSampleRate(48000.0f);
        conv.setParamNormalized(VellConv::kParamSize, 0.3, 0);
        ASSERT_TRUE(conv.loadImpulse(c.path, c.embed)) << c.what;
        const json object = savedObject(conv);
        EXPECT_EQ(object.value(c.key, ""), c.value) << c.what;
        // The two bools add up as integers, so 1 means that exactly one of the path keys was
        // written.
        EXPECT_EQ(object.contains("pathToIR") + object.contains("relativePathToIR"), 1) << c.what;
        EXPECT_EQ(object["numChannels"], conv.display().channels) << c.what;
        EXPECT_EQ(object["numFrames"], conv.display().frames) << c.what;
        EXPECT_EQ(object["sampleRate"], conv.display().sampleRate) << c.what;
        EXPECT_EQ(object.contains("embeddedIR"), c.embed) << c.what;

        // jq reads what was written.
        const fs::path file = scratch() / "state.json";
        json doc;
        conv.toJson(doc, false);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // jq opens it.
        std::ofstream(file) << doc.dump();
        // With -r jq prints the bare string without JSON quotes, followed by a newline.
        EXPECT_EQ(commandOutput("jq -r '.FXConv0." + std::string(c.key) + "' '" + file.string() + "'"),
                  c.value + "\n")
            << c.what;

        // Read back by a fresh effect: the same impulse and knobs.
        VellConv back(0);
        back.setSampleRate(48000.0f);
        EXPECT_TRUE(back.fromJson(doc)) << c.what;
        // A relative reference must come back as the full path.
        EXPECT_EQ(back.impulsePath(), c.path) << c.what;
        ASSERT_TRUE(back.hasImpulse()) << c.what;
        EXPECT_EQ(back.engine()->source, conv.engine()->source) << c.what;
        EXPECT_EQ(back.engine()->impulseRate, conv.engine()->impulseRate) << c.what;
        EXPECT_DOUBLE_EQ(back.param(VellConv::kParamSize).normalized, 0.3) << c.what;
        EXPECT_EQ(back.display().embedded, c.embed) << c.what;
        // The same object again (parameters compared by value above).
        json again = savedObject(back), first = object;
        again.erase("plainParams");
        first.erase("plainParams");
        EXPECT_EQ(again, first) << c.what;
    }
    // An embedded impulse plays even when its file is gone.
    VellConv conv(0);
    ASSERT_TRUE(conv.loadImpulse(outside, true));
    json doc;
    conv.toJson(doc, false);
    // With the path pointing to a folder that does not exist, the samples can only come from
    // embeddedIR.
    doc["FXConv0"]["pathToIR"] = (scratch() / "gone" / "room.wav").string();
    VellConv back(0);
    EXPECT_TRUE(back.fromJson(doc));
    EXPECT_TRUE(back.hasImpulse());
    // 0.1 s at 44100 Hz is 4410 frames, still counted at the impulse's own rate.
    EXPECT_EQ(back.engine()->frames(), 4410);
    // Prefs is a single shared instance, so the folder set above would otherwise carry over into
    // later tests.
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, "");
}

TEST(VellConvFiles, EmbeddedImpulseEdgeCases)
{
    struct Case
    {
        const char* what;
        json object;
        size_t channels;
        size_t frames;
        float rate;
        std::vector<float> right;
    };
    // The first channel sets the length. Against three frames, {1.0} becomes {1, 0, 0}; against
    // two, {1, 2, 3} becomes {1, 2}. A rate of -5 falls back to 44100 just as a missing one does.
    const Case cases[] = {
        {"a shorter second channel is padded",
         {{"embeddedIR", {{0.5, 0.25, 0.125}, {1.0}}}, {"sourceRate", 96000}},
         2,
         3,
         96000.0f,
         {1.0f, 0.0f, 0.0f}},
        {"a longer one is cut",
         {{"embeddedIR", {{0.5, 0.25}, {1.0, 2.0, 3.0}}}, {"sourceRate", -5}},
         2,
         2,
         44100.0f,
         {1.0f, 2.0f}},
        {"no rate reads 44,100", {{"embeddedIR", {{0.5, 0.25}}}}, 1, 2, 44100.0f, {}},
    };
    for (const Case& c : cases) {
        VellConv conv(0);
        json object = c.object;
        object["plainParams"] = "default";
        const json doc = {{"FXConv0", object}};
        EXPECT_TRUE(conv.fromJson(doc)) << c.what;
        ASSERT_TRUE(conv.hasImpulse()) << c.what;
        EXPECT_EQ(conv.engine()->source.size(), c.channels) << c.what;
        EXPECT_EQ(conv.engine()->source[0].size(), c.frames) << c.what;
        EXPECT_EQ(conv.engine()->impulseRate, c.rate) << c.what;
        if (!c.right.empty()) {
            EXPECT_EQ(conv.engine()->source[1], c.right) << c.what;
        }
        EXPECT_TRUE(conv.display().embedded) << c.what;
        EXPECT_FALSE(conv.display().embeddable) << c.what;  // no path: nothing to un-embed to
    }
    // Values of the wrong kind are the JSON library's type errors.
    for (const json& bad : {json{{"embeddedIR", "samples"}}, json{{"embeddedIR", {{0.5}, "x"}}},
                            json{{"embeddedIR", {{0.5, "x"}}}}}) {
        // The three objects put a string in place of the channel list, of one channel and of one
        // sample, so each nesting level is checked.
        VellConv conv(0);
        EXPECT_THROW(conv.fromJson(json{{"FXConv0", bad}}), json::type_error) << bad.dump();
    }
}

TEST(VellConvFiles, RenderThroughARealImpulseMeasuredBySox)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    const std::string impulse = soxImpulse("render/ir.wav", 48000, 2, 0.4);
    VellConv conv(0);
    conv.setSampleRate(48000.0f);
    conv.clear();
    ASSERT_TRUE(conv.loadImpulse(impulse, false));
    // With the worker stopped, no background rebuild can swap the impulse during the render, and
    // the result does not depend on thread timing.
    conv.stopWorker();
    std::vector<double> params = effect_test::defaultsOf(conv);
    params[VellConv::kParamWet] = 1.0;
    effect_test::settle(conv, params);
    // A 50 ms 1 kHz burst at -20 dB, then silence: 1.5 s in all.
    const int32_t n = 72000;
    std::vector<float> l = effect_test::sine(1000.0, n, 0.1), r = l;
    std::fill(l.begin() + 2400, l.end(), 0.0f);
    std::fill(r.begin() + 2400, r.end(), 0.0f);
    effect_test::render(conv, l, r, params);
    // The "render" folder is there already, because soxFile made it for ir.wav.
    const std::string out = (scratch() / "render" / "out.wav").string();
    const float* channels[] = {l.data(), r.data()};
    ASSERT_EQ(mus_write(out, 48000, 2, kSampleFloat32LE, kHeaderRiff, channels, n, nullptr, nullptr, 0), 0);

    const auto all = testsupport::soxStats(out);
    ASSERT_TRUE(all.count("Pk lev dB"));
    EXPECT_LT(all.at("Pk lev dB"), 0.0);
    EXPECT_GT(all.at("Pk lev dB"), -40.0);
    EXPECT_NEAR(all.at("DC offset"), 0.0, 0.01);
    // The reverb rings on after the burst while the impulse lasts, and is silent once it ended.
    const auto tail = testsupport::soxStats(out, "trim 0.1 0.2");
    // The burst ends at 0.05 s and the impulse lasts 0.4 s, so the output should end near 0.45 s.
    // The first window covers 0.1 to 0.3 s, inside the ringing, and this one 0.5 to 1.5 s, past
    // its end.
    const auto after = testsupport::soxStats(out, "trim 0.5 1.0");
    EXPECT_GT(tail.at("RMS lev dB"), -60.0);
    EXPECT_LT(tail.at("RMS lev dB"), all.at("Pk lev dB"));
    // When the statistics hold no RMS level, -200 dB stands in for it and the check passes.
    EXPECT_LT(after.count("RMS lev dB") ? after.at("RMS lev dB") : -200.0, -100.0);
    // Most of the energy sits around 1 kHz.
    const auto band = testsupport::soxStats(out, "sinc 700-1400");
    // A loss of 3 dB is half the power, so at least about half of the energy must lie between 700
    // and 1400 Hz.
    EXPECT_NEAR(band.at("RMS lev dB"), all.at("RMS lev dB"), 3.0);
}

}  // namespace
