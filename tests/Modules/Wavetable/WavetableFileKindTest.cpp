/*
 * Checks which files each oscillator type accepts, and the comment text that marks audio as a
 * wavetable. Acceptance is tested in two ways: on files really written to a scratch folder, where
 * content can overrule the name, and on bare names that need not exist. The third test covers
 * writing and parsing the marker comment, ending with a round trip. Tables of cases drive the
 * tests, and each expectation carries the file name or text so that a failure can be traced to its
 * row.
 */
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path folder()
{
    return testsupport::scratchDir("norva_wtkind_");
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The assertion inside needs a function returning void. If it fails, only this helper returns; the
// calling test goes on with its case and reports further mismatches there.
void writeWav(const std::filesystem::path& path)
{
    std::vector<float> samples(2048, 0.25f);
    const float* channels[] = {samples.data()};
    ASSERT_EQ(mus_write(path.string(), 44100, 1, kSampleFloat32LE, 3, channels, 2048, nullptr, nullptr, 0),
              0);
}

// The first eight bytes are the PNG signature, and the zeros after it hold no image. A file made
// from this passes on its head alone, without being decodable.
const std::string kPngHead = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');

struct FileCase
{
    const char* name;
    int kind;  // 0 garbage, 1 wave, 2 bytes of n*256, 3 png head, 4 text, 5 empty, 6 300 bytes
    int32_t classify;
    // The sample column also serves Granular. The Sub oscillator has no column because it is
    // expected to refuse every file.
    bool wt, sample, spectral, multiSample, noise;
};

TEST(WavetableFileKind, ClassifiesAndAcceptsFilesPerOscillatorType)
{
    // A wave extension is not enough: "garbage.wav" is refused, while "renamed.aiff" passes with
    // WAV data inside. Extensions match in upper case too. For "piano.SFZ" the classification is
    // none and yet MultiSample accepts it, so that type does not depend on the classifier's
    // result. The rows from "wave.wt" down hold filler bytes under other extensions and are
    // refused by every type.
    const FileCase cases[] = {
        {"table.wav", 1, kWavetableFileAudio, true, true, true, false, true},
        {"TABLE.WAV", 1, kWavetableFileAudio, true, true, true, false, true},
        {"renamed.aiff", 1, kWavetableFileAudio, true, true, true, false, true},
        {"garbage.wav", 0, kWavetableFileNone, false, false, false, false, false},
        {"empty.wav", 5, kWavetableFileNone, false, false, false, false, false},
        {"frames.256", 2, kWavetableFile256, true, false, false, false, false},
        {"torn.256", 6, kWavetableFileNone, false, false, false, false, false},
        {"empty.256", 5, kWavetableFileNone, false, false, false, false, false},
        {"image.PNG", 3, kWavetableFilePng, true, false, true, false, false},
        // The spectral table goes by the extension alone for images.
        {"fake.png", 0, kWavetableFileNone, false, false, true, false, false},
        {"piano.SFZ", 4, kWavetableFileNone, false, false, false, true, false},
        {"missing.wav", -1, kWavetableFileNone, false, false, false, false, false},
        {"wave.wt", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.wavetable", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.aws", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.awv", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.kri", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.mf2", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.pcm", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.raw", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.wdf", 0, kWavetableFileNone, false, false, false, false, false},
        {"wave.xi", 0, kWavetableFileNone, false, false, false, false, false},
    };
    for (const FileCase& c : cases) {
        const std::filesystem::path path = folder() / c.name;
        switch (c.kind) {
        case 0:
            writeBytes(path, std::string(1024, 'x'));
            break;
        case 1:
            writeWav(path);
            break;
        case 2:
            // 512 bytes are two whole blocks of 256, so the size suits a .256 file.
            writeBytes(path, std::string(512, '\x80'));
            break;
        case 3:
            writeBytes(path, kPngHead);
            break;
        case 4:
            // The sample named in this text is not written by the test, so accepting the file does
            // not require its samples to be present.
            writeBytes(path, "<region> sample=a.wav\n");
            break;
        case 5:
            writeBytes(path, "");
            break;
        case 6:
            // 300 bytes leave 44 over after one block of 256, so the file counts as torn. An empty
            // file has no remainder either, yet it is refused as well.
            writeBytes(path, std::string(300, '\x80'));
            break;
        // Kind -1 arrives here and writes nothing, which gives the missing-file case.
        default:
            break;
        }
        const std::string p = path.string();
        EXPECT_EQ(classifyWavetableFile(p), c.classify) << c.name;
        EXPECT_EQ(isLoadableFileForKind(kOsc_WT, p), c.wt) << c.name;
        EXPECT_EQ(isLoadableFileForKind(kOsc_Sample, p), c.sample) << c.name;
        EXPECT_EQ(isLoadableFileForKind(kOsc_Granular, p), c.sample) << c.name;
        EXPECT_EQ(isLoadableFileForKind(kOsc_Spectral, p), c.spectral) << c.name;
        EXPECT_EQ(isLoadableFileForKind(kOsc_MultiSample, p), c.multiSample) << c.name;
        EXPECT_EQ(isLoadableFileForKind(kOsc_Noise, p), c.noise) << c.name;
        EXPECT_FALSE(isLoadableFileForKind(kOsc_Sub, p)) << c.name;
    }
    // An empty path and a path that names a folder have to come back as no wavetable rather than
    // fail.
    EXPECT_EQ(classifyWavetableFile(""), kWavetableFileNone);
    EXPECT_EQ(classifyWavetableFile(folder().string()), kWavetableFileNone);
}

TEST(WavetableFileKind, ContentExtensionsPerOscillatorType)
{
    struct Case
    {
        const char* name;
        bool wt, sample, spectral, multiSample;
    };
    // Only the name counts here. Matching ignores case, a bare "wav" without a dot has no
    // extension, and in "dir.wav/name" the dot belongs to the folder. A .256 name suits the
    // wavetable type alone, while .png also suits Spectral.
    const Case cases[] = {
        {"a.wav", true, true, true, false},   {"a.AIF", true, true, true, false},
        {"a.Aiff", true, true, true, false},  {"a.flac", true, true, true, false},
        {"a.ogg", true, true, true, false},   {"a.256", true, false, false, false},
        {"a.png", true, false, true, false},  {"a.sfz", false, false, false, true},
        {"a.wt", false, false, false, false}, {"a.mp3", false, false, false, false},
        {"wav", false, false, false, false},  {"dir.wav/name", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileHasContentExtension(kOsc_WT, c.name), c.wt) << c.name;
        EXPECT_EQ(fileHasContentExtension(kOsc_Sample, c.name), c.sample) << c.name;
        // Noise takes the same names as Sample, so it shares that column.
        EXPECT_EQ(fileHasContentExtension(kOsc_Noise, c.name), c.sample) << c.name;
        EXPECT_EQ(fileHasContentExtension(kOsc_Spectral, c.name), c.spectral) << c.name;
        EXPECT_EQ(fileHasContentExtension(kOsc_MultiSample, c.name), c.multiSample) << c.name;
        EXPECT_FALSE(fileHasContentExtension(kOsc_Sub, c.name)) << c.name;
    }
}

TEST(WavetableComment, WriterTextAndItsReading)
{
    // The argument becomes the first of the eight digits after the size, and the optional flag
    // becomes the second: mode 2 gives "20000000", mode 0 with the flag gives "01000000".
    const std::string written = makeWavetableComment(2);
    EXPECT_EQ(written.substr(0, 17), "<!>2048 20000000 ");
    EXPECT_NE(written.find(" wavetable ("), std::string::npos);
    EXPECT_EQ(written.back(), ')');
    EXPECT_EQ(makeWavetableComment(0, true).substr(0, 16), "<!>2048 01000000");

    struct Case
    {
        const char* text;
        bool marked;
        int32_t frameSize, interpolation;
        bool factory;
    };
    // The size is read as decimal and kept from 8 to 16384; anything else becomes 0 while the text
    // still counts as marked. The two fields are read independently: the twenty-digit size is
    // dropped, but the 9 after it is still taken as the mode. Missing digits leave the mode at 0
    // and the flag false. Without the leading "<!>" nothing is read, even if the rest looks right.
    const Case cases[] = {
        {"<!>2048 00000000 wavetable (x)", true, 2048, 0, false},
        {"<!>0400 30000000 wavetable (x)", true, 400, 3, false},
        {"<!>2048 01000000 wavetable (x)", true, 2048, 0, true},
        {"<!>0000 00000000 wavetable (x)", true, 0, 0, false},   // size 0 ignored
        {"<!>16385 00000000 wavetable", true, 0, 0, false},      // too large
        {"<!>16384 10000000 wavetable", true, 16384, 1, false},  // the largest
        {"<!>0007 00000000", true, 0, 0, false},                 // below 8
        {"<!>20x8 00000000", true, 0, 0, false},                 // not digits
        {"<!> 00000000", true, 0, 0, false},
        {"<!>2048", true, 2048, 0, false},
        {"<!>99999999999999999999 9", true, 0, 9, false},
        {"2048 00000000 wavetable", false, 0, 0, false},
        {"", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        const WavetableComment parsed = parseWavetableComment(c.text);
        EXPECT_EQ(parsed.marked, c.marked) << c.text;
        EXPECT_EQ(parsed.frameSize, c.frameSize) << c.text;
        EXPECT_EQ(parsed.interpolation, c.interpolation) << c.text;
        EXPECT_EQ(parsed.factory, c.factory) << c.text;
    }
    // Mode and flag are both set, so a mix-up of their digits between writer and parser would
    // show.
    const WavetableComment back = parseWavetableComment(makeWavetableComment(4, true));
    EXPECT_TRUE(back.marked && back.factory);
    EXPECT_EQ(back.frameSize, 2048);
    EXPECT_EQ(back.interpolation, 4);
}

}  // namespace
