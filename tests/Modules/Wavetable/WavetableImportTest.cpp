/*
 * Puts signals whose cycles and harmonics can be worked out by hand into audio, raw byte and PNG
 * files, imports them into an oscillator state and compares the table with what went in. Helpers
 * write the files to a scratch folder; the tests then pass a file kind and load type to
 * importWavetable and read back frames, harmonics, names and versions. A result of 0 is success,
 * asserted before frames are indexed. Damaged files and bad arguments must return an error and
 * leave the earlier table in place.
 */
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "support/ScratchDir.h"
#include "support/Soxi.h"
#include "WavetableTestSignals.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrame = 2048;

std::string scratch(const std::string& name)
{
    return (testsupport::scratchDir("norva_wtimport_") / name).string();
}

// Reads through istreambuf_iterator, which hands over raw bytes without skipping whitespace. A
// file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces a file of the same name. The stream closes when the function returns, so the bytes are
// on file before a test opens the path again.
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using testsupport::soxi;
using wavetabletest::harmonic;
using wavetabletest::sawFile;
using wavetabletest::writeMono;

// A table of distinct frames: a sine with a few harmonics whose mix changes per frame.
std::vector<float> testTable(int frames)
{
    // Frames lie back to back, so sample i of frame f is at f * 2048 + i. The three amplitudes add
    // up to at most 0.95, which keeps the table inside -1 to 1 for the 16-bit file. With 5 frames
    // the third harmonic grows from 0.05 in frame 0 to 0.25 in frame 4, and its phase moves by one
    // radian per frame, so swapped or repeated frames show up.
    std::vector<float> table(size_t(frames) * kFrame);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < kFrame; ++i) {
            const double x = 2.0 * M_PI * i / kFrame;
            table[size_t(f) * kFrame + size_t(i)] = float(
                0.6 * std::sin(x) + 0.25 * std::sin(3 * x + f) * (f + 1) / frames + 0.1 * std::cos(7 * x));
        }
    return table;
}

TEST(WavetableImport, WriterFilesImportBack)
{
    // The same five frames go out twice: as floats with interpolation digit 0, which have to come
    // back bit for bit, and as slightly scaled 16-bit samples with digit 2, which only have to
    // come back closely.
    const std::vector<float> table = testTable(5);
    const std::string wide = scratch("table32.wav"), narrow = scratch("table16.wav");
    writeMono(wide, table, kSampleFloat32LE, makeWavetableComment(0));
    std::vector<float> scaled(table);
    for (float& s : scaled)
        s = float(double(s) * 0.99969);
    writeMono(narrow, scaled, kSampleInt16LE, makeWavetableComment(2));

    for (const std::string& path : {wide, narrow}) {
        EXPECT_EQ(soxi("-c", path), "1") << path;
        EXPECT_EQ(soxi("-r", path), "44100") << path;
        EXPECT_EQ(soxi("-s", path), std::to_string(5 * kFrame)) << path;
        const std::vector<uint8_t> bytes = fileBytes(path);
        const std::string text(bytes.begin(), bytes.end());
        // A RIFF chunk starts with a four-byte id and a four-byte size, so its text begins 8 bytes
        // after the id. The 9 characters read there are the marker, the frame size, a space and
        // the interpolation digit.
        const size_t chunk = text.find("clm ");
        ASSERT_NE(chunk, std::string::npos) << path;
        EXPECT_EQ(text.substr(chunk + 8, 9), "<!>2048 " + std::string(path == wide ? "0" : "2"));
        EXPECT_EQ(classifyWavetableFile(path), kWavetableFileAudio);
    }
    auto state = std::make_unique<WTOscState>(0);
    ASSERT_EQ(state->importWavetable(wide, kLoadDynamicPitchZeroSnap, kWavetableFileAudio), 0);
    ASSERT_EQ(state->frameCount(), 5);
    // Runs through all 5 * 2048 = 10,240 samples from the start of frame 0, which relies on the
    // table storing its frames without gaps. Float samples pass through unscaled, hence the exact
    // comparison.
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(state->table().frame(0)[i], table[i]) << i;
    EXPECT_EQ(state->tableName(), "table32");
    EXPECT_TRUE(state->canBeReferred());
    EXPECT_EQ(state->table().interpolationMode(), 0);

    // The interpolation digit 2 fills the 256 frames between the five key frames again.
    ASSERT_EQ(state->importWavetable(narrow, kLoadPitchAvg, kWavetableFileAudio), 0);
    ASSERT_EQ(state->frameCount(), 256);
    EXPECT_EQ(state->table().interpolationMode(), 2);
    std::vector<float> keys;
    // Collects only the frames not marked as interpolated, in table order, which gives the five
    // stored frames again. The size is asserted first because the loop below indexes keys by the
    // length of the original table.
    for (int f = 0; f < 256; ++f)
        if (!state->table().isInterpolated(f))
            keys.insert(keys.end(), state->table().frame(f), state->table().frame(f) + kFrame);
    ASSERT_EQ(keys.size(), table.size());
    double worst = 0.0;
    for (size_t i = 0; i < table.size(); ++i)
        worst = std::max(worst, double(std::fabs(keys[i] - table[i])));
    // Scaling by 0.99969 moves a 0.95 peak by about 0.0003 and a 16-bit step is about 0.00003, so
    // both together stay under this limit.
    EXPECT_LT(worst, 4e-4);
    // Counts the samples in the file, not the frames in the table: 10,240 although the table now
    // holds 256 frames.
    EXPECT_EQ(state->fileFrames(), 5 * kFrame);
    EXPECT_EQ(state->fileSampleRate(), 44100);

    // A stored frame size other than 2048: frames of that many samples, stretched.
    const std::string short400 = scratch("table400.wav");
    // 2,400 samples at a stored size of 400 make 6 frames. The size comes from the file's comment,
    // so no guessed size may be reported afterwards.
    writeMono(short400, sawFile(400, 400 * 6), kSampleFloat32LE, makeWavetableComment(0, false, 400));
    ASSERT_EQ(state->importWavetable(short400, kLoadDynamicPitchFollow, kWavetableFileAudio), 0);
    EXPECT_EQ(state->frameCount(), 6);
    EXPECT_NEAR(harmonic(state->table().frame(3), 1), 0.4, 0.01);
    EXPECT_EQ(state->takeGuessedFrameSize(), 0);
}

// Samples beyond the byte's range stop at its ends; a sample without a number writes the zero
// level (never an undefined conversion).
TEST(WavetableImport, Table256BytesOfLevelsOutsideTheirRange)
{
    // Pairs a level with its byte. Silence sits at 128, the same byte that a sample without a
    // number has to give.
    const std::pair<float, uint8_t> cases[] = {
        {std::nanf(""), 128}, {INFINITY, 255}, {-INFINITY, 0}, {1e30f, 255},
        {-1e30f, 0},          {2.0f, 255},     {0.0f, 128},
    };
    for (const auto& [level, expected] : cases) {
        // A constant frame makes the result independent of how 2048 samples are reduced to 256, so
        // the first and last byte can be checked against one value.
        std::vector<float> frame(kFrame, level);
        std::vector<uint8_t> bytes(256);
        reduceFrame256(frame.data(), bytes.data());
        EXPECT_EQ(bytes[0], expected) << level;
        EXPECT_EQ(bytes[255], expected) << level;
    }
}

TEST(WavetableImport, Table256ImportsAsTheWritersInverse)
{
    // Three shaped frames and a silent one. The silent frame has to reduce to exactly 128
    // throughout, which shows that the zero level has no offset.
    std::vector<float> table = testTable(3);
    std::vector<float> silent(kFrame, 0.0f);
    table.insert(table.end(), silent.begin(), silent.end());
    std::vector<uint8_t> bytes(4 * 256);
    for (int f = 0; f < 4; ++f)
        reduceFrame256(table.data() + size_t(f) * kFrame, bytes.data() + f * 256);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(bytes[size_t(3 * 256 + k)], 128);
    const std::string path = scratch("frames.256");
    writeFileBytes(path, bytes);
    ASSERT_EQ(classifyWavetableFile(path), kWavetableFile256);

    auto state = std::make_unique<WTOscState>(0);
    ASSERT_EQ(state->importWavetable(path, kLoadDynamicPitchZeroSnap, kWavetableFile256), 0);
    ASSERT_EQ(state->frameCount(), 4);
    std::vector<uint8_t> again(bytes.size());
    // Reduces the imported frames with the same function that made the file, so the comparison is
    // between bytes and bytes.
    for (int f = 0; f < 4; ++f)
        reduceFrame256(state->table().frame(f), again.data() + f * 256);
    // One level of difference is allowed because going from 256 points to 2048 and back can carry
    // a value across a rounding border.
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_LE(std::abs(int(again[i]) - int(bytes[i])), 1) << i;
    // Band-limited: the imported sine keeps its shape, no staircase.
    EXPECT_NEAR(state->table().frame(0)[512], table[512], 0.02);
    EXPECT_EQ(state->tableName(), "frames");
}

// A load type with the name it is known by in text; the test looks it up in both directions.
struct TypeCase
{
    int32_t type;
    const char* name;
};

TEST(WavetableImport, PitchedAudioCutIntoCycles)
{
    // One second of a saw with 400 samples per cycle: 44,100 / 400 = 110.25 cycles, so about 110
    // frames are expected from each pitch-based type.
    const std::string path = scratch("saw400.wav");
    writeMono(path, sawFile(400, 44100), kSampleFloat32LE);
    const TypeCase types[] = {{kLoadPitchAvg, "PitchAvg"},
                              {kLoadFrequencyEstimation, "FrequencyEstimation"},
                              {kLoadDynamicPitchZeroSnap, "DynamicPitchZeroSnap"},
                              {kLoadDynamicPitchFollow, "DynamicPitchFollow"}};
    for (const TypeCase& c : types) {
        EXPECT_EQ(loadTypeFromName(c.name), c.type);
        EXPECT_STREQ(loadTypeName(c.type), c.name);
        auto state = std::make_unique<WTOscState>(0);
        ASSERT_EQ(state->importWavetable(path, c.type, kWavetableFileAudio), 0) << c.name;
        EXPECT_NEAR(state->takeGuessedFrameSize(), 400, 1) << c.name;
        EXPECT_NEAR(state->frameCount(), 110, 1) << c.name;
        // Looks at the first, middle and last frame, since a small error in the cycle length adds
        // up along the file and shows most at the end.
        for (int f : {0, state->frameCount() / 2, state->frameCount() - 1}) {
            const float* frame = state->table().frame(f);
            const double fundamental = harmonic(frame, 1);
            // Asserted because the fundamental is the divisor below; a silent frame would make the
            // ratio meaningless.
            ASSERT_GT(fundamental, 0.1) << c.name;
            for (int k = 2; k <= 20; ++k) {
                // Harmonic k of a saw has 1/k of the fundamental's level, and the factor k cancels
                // that. With a fundamental of 0.4, harmonic 4 is 0.1, and 0.1 / 0.4 * 4 = 1 gives
                // 0 dB.
                const double db = 20.0 * std::log10(harmonic(frame, k) / fundamental * k);
                EXPECT_NEAR(db, 0.0, 1.0) << c.name << " frame " << f << " harmonic " << k;
            }
        }
    }
}

TEST(WavetableImport, GlidingSineGivesSingleHarmonicFrames)
{
    // 100 Hz to 200 Hz over two seconds.
    const int frames = 88200;
    std::vector<float> audio(frames);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        audio[size_t(i)] = float(0.7 * std::sin(phase));
        // Adds up the momentary frequency sample by sample, which keeps the sine free of jumps.
        // Multiplying the frequency by the elapsed time instead would end at 300 Hz, not 200. The
        // average of 150 Hz over two seconds gives about 300 cycles.
        phase += 2.0 * M_PI * (100.0 + 100.0 * i / frames) / 44100.0;
    }
    const std::string path = scratch("glide.wav");
    writeMono(path, audio, kSampleFloat32LE);
    for (int32_t type : {kLoadDynamicPitchZeroSnap, kLoadDynamicPitchFollow}) {
        auto state = std::make_unique<WTOscState>(0);
        ASSERT_EQ(state->importWavetable(path, type, kWavetableFileAudio), 0);
        ASSERT_GE(state->frameCount(), 200) << type;
        // Checks every seventh frame. A cycle cut at the wrong length leaves a step at the frame's
        // ends, which spreads into the higher harmonics; -30 dB allows them about 3 percent of the
        // fundamental.
        for (int f = 0; f < state->frameCount(); f += 7) {
            const float* frame = state->table().frame(f);
            const double fundamental = harmonic(frame, 1);
            for (int k = 2; k <= 10; ++k)
                EXPECT_LT(20.0 * std::log10(harmonic(frame, k) / fundamental), -30.0)
                    << "type " << type << " frame " << f << " harmonic " << k;
        }
    }
}

TEST(WavetableImport, FixedLengthsSpectraAndSingleFrames)
{
    const std::string second = scratch("second.wav"), three = scratch("three.wav");
    writeMono(second, sawFile(400, 44100), kSampleFloat32LE);
    writeMono(three, sawFile(400, 3 * 44100), kSampleFloat32LE);
    struct Case
    {
        // Points at the path strings above, which have to outlive the case table.
        const std::string* path;
        int32_t type;
        int32_t forced;
        int frames;
    };
    // Counts are whole windows, limited to 256: 44,100 / 16,384 = 2.69 gives 2, 44,100 / 2,048 =
    // 21.5 gives 21, and 132,300 / 400 = 330 is cut to 256. A forced length of -1 goes with the
    // types that are not given one.
    const Case cases[] = {
        {&second, kLoadForceLength, 400, 110}, {&three, kLoadForceLength, 400, 256},
        {&second, kLoadForceLength, 8, 256},   {&second, kLoadForceLength, 16384, 2},
        {&second, kLoadFFT256, -1, 172},       {&second, kLoadFFT512, -1, 86},
        {&second, kLoadFFT1024, -1, 43},       {&second, kLoadFFT2048, -1, 21},
        {&three, kLoadFFT256, -1, 256},        {&three, kLoadFFT2048, -1, 64},
    };
    for (const Case& c : cases) {
        auto state = std::make_unique<WTOscState>(0);
        ASSERT_EQ(state->importWavetable(*c.path, c.type, kWavetableFileAudio, 0, c.forced), 0) << c.type;
        EXPECT_EQ(state->frameCount(), c.frames) << c.type << " " << c.forced;
        EXPECT_EQ(state->canBeReferred(), c.type != kLoadForceLength);
    }
    // FFT frames hold the spectrum's harmonics: a 2048-sample window of the saw has its
    // fundamental at 2048 / 400 bins, so harmonic 5 carries the most.
    auto spectral = std::make_unique<WTOscState>(0);
    ASSERT_EQ(spectral->importWavetable(second, kLoadFFT2048, kWavetableFileAudio), 0);
    EXPECT_GT(harmonic(spectral->table().frame(3), 5), 4.0 * harmonic(spectral->table().frame(3), 2));

    // SingleTable writes exactly frame "SubTable"; the table grows to reach it.
    auto single = std::make_unique<WTOscState>(0);
    // Copies the first four frames before the import, because the single-frame load has to leave
    // them untouched. Writing frame 6 makes the count 7, as frames count from 0.
    std::vector<float> before(single->table().data(), single->table().data() + 4 * kFrame);
    ASSERT_EQ(single->importWavetable(second, kLoadSingleTable, kWavetableFileAudio, 6), 0);
    EXPECT_EQ(single->frameCount(), 7);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(single->table().data()[i], before[i]);
    EXPECT_NEAR(harmonic(single->table().frame(6), 1), 0.4, 0.02);
    EXPECT_NEAR(harmonic(single->table().frame(6), 3), 0.4 / 3, 0.01);
    // The table now mixes older frames with one from the file, so a reference to that file could
    // not restore it.
    EXPECT_FALSE(single->canBeReferred());
    EXPECT_EQ(single->tableName(), WTOscState::kCustomTableName);
}

// Draws a horizontal ramp from black to white, the same in each row. The width has to be at least
// 2, because the grey level is divided by width - 1. ASSERT_EQ returns from the function it stands
// in, so this helper has to return void.
void writePng(const std::string& path, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t grey = uint32_t(255 * x / (width - 1));
            // The stride is in bytes and may be larger than four bytes per pixel, so the row
            // offset is added before the cast to 32-bit pixels.
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = grey << 16 | grey << 8 | grey;
        }
    // Cairo has to be told of pixels written directly into the surface's memory before it uses the
    // surface again.
    cairo_surface_mark_dirty(surface);
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

TEST(WavetableImport, ImageRowsBecomeFrames)
{
    const std::string path = scratch("ramp.png");
    writePng(path, 64, 12);
    ASSERT_EQ(classifyWavetableFile(path), kWavetableFilePng);
    auto state = std::make_unique<WTOscState>(0);
    ASSERT_EQ(state->importWavetable(path, kLoadDynamicPitchZeroSnap, kWavetableFilePng), 0);
    EXPECT_EQ(state->frameCount(), 12);
    // Black to white: -1 to 1 across the frame (pixel x at sample 32 x; the row is one cycle).
    EXPECT_LT(state->table().frame(5)[0], -0.9f);
    // Pixel 32 has grey 255 * 32 / 63 = 129, which is about 0.01 on the scale from -1 to 1, so the
    // middle is near zero but not exactly on it.
    EXPECT_NEAR(state->table().frame(5)[1024], 0.0f, 0.05f);
    EXPECT_GT(state->table().frame(5)[2016], 0.9f);
}

TEST(WavetableImport, BadInputIsRefusedAndKeepsTheTable)
{
    const std::string good = scratch("good.wav");
    writeMono(good, sawFile(400, 8000), kSampleFloat32LE);
    const std::vector<uint8_t> wav = fileBytes(good);
    const std::string truncated = scratch("truncated.wav"), empty = scratch("empty.wav"),
                      one = scratch("one.wav"), odd256 = scratch("odd.256"), huge = scratch("huge.png"),
                      narrow = scratch("narrow.png");
    writeFileBytes(truncated, std::vector<uint8_t>(wav.begin(), wav.begin() + 60));
    writeFileBytes(empty, {});
    writeMono(one, {0.5f}, kSampleFloat32LE);
    // 300 bytes are one 256-byte frame and 44 bytes over, so the length does not divide into
    // frames.
    writeFileBytes(odd256, std::vector<uint8_t>(300, 7));
    writePng(narrow, 4, 3);
    std::vector<uint8_t> png = fileBytes(narrow);
    // A PNG keeps its width as four big-endian bytes at offset 16, and 0x2001 is 8,193. The
    // header's checksum stays as it was, so getting kImportTooLarge depends on the size being
    // judged before a full decode.
    png[16] = 0, png[17] = 0, png[18] = 0x20, png[19] = 0x01;  // 8,193 pixels wide
    writeFileBytes(huge, png);

    struct Case
    {
        std::string path;
        int32_t kind, type, subTable, forced, error;
    };
    // The bad arguments sit just outside their ranges: a forced length of 7 where 8 is accepted,
    // 8,001 for a file of 8,000 samples, and frame numbers -1 and 256 around 0 to 255. The last
    // case gives a sound audio file the wrong kind.
    const Case cases[] = {
        {scratch("missing.wav"), kWavetableFileAudio, kLoadPitchAvg, 0, -1, kImportCannotOpen},
        {truncated, kWavetableFileAudio, kLoadPitchAvg, 0, -1, kImportUnreadable},
        {empty, kWavetableFileAudio, kLoadPitchAvg, 0, -1, kImportUnreadable},
        {one, kWavetableFileAudio, kLoadPitchAvg, 0, -1, kImportTooShort},
        {good, kWavetableFileAudio, kLoadForceLength, 0, 7, kImportBadArguments},
        {good, kWavetableFileAudio, kLoadForceLength, 0, 8001, kImportBadArguments},
        {good, kWavetableFileAudio, kLoadSingleTable, -1, -1, kImportBadArguments},
        {good, kWavetableFileAudio, kLoadSingleTable, 256, -1, kImportBadArguments},
        {good, kWavetableFileAudio, 10, 0, -1, kImportBadArguments},
        {good, kWavetableFileNone, kLoadPitchAvg, 0, -1, kImportBadArguments},
        {odd256, kWavetableFile256, 0, 0, -1, kImportUnreadable},
        {huge, kWavetableFilePng, 0, 0, -1, kImportTooLarge},
        {narrow, kWavetableFilePng, 0, 0, -1, kImportTooShort},
        {good, kWavetableFilePng, 0, 0, -1, kImportUnreadable},
    };
    // One state serves all the cases, so a change made by any of them would also show in those
    // after it. The unchanged version means that the table was not even rewritten with equal
    // content.
    auto state = std::make_unique<WTOscState>(0);
    const int32_t version = state->tableVersion();
    for (const Case& c : cases) {
        // The call takes the type before the kind, the reverse of their order in Case.
        EXPECT_EQ(state->importWavetable(c.path, c.type, c.kind, c.subTable, c.forced), c.error) << c.path;
        EXPECT_EQ(state->tableVersion(), version) << c.path;
        EXPECT_TRUE(state->isDefaultTable()) << c.path;
    }
}

TEST(WavetableImport, MutatedFilesNeverCrash)
{
    const std::string wavPath = scratch("fuzz-source.wav"), rawPath = scratch("fuzz-source.256"),
                      pngPath = scratch("fuzz-source.png");
    writeMono(wavPath, sawFile(300, 6000), kSampleInt16LE, makeWavetableComment(1, false, 300));
    writeFileBytes(rawPath, std::vector<uint8_t>(512, 100));
    writePng(pngPath, 32, 4);
    // A fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    std::mt19937 random(33);
    auto state = std::make_unique<WTOscState>(0);
    for (const std::string& source : {wavPath, rawPath, pngPath}) {
        const std::vector<uint8_t> original = fileBytes(source);
        const std::string target = scratch("fuzz" + std::filesystem::path(source).extension().string());
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> bytes(original);
            // One to eight bytes change per round, all within the first 96, where the headers are.
            // Every fifth round also cuts the file to a random length, which may be zero.
            const int edits = 1 + int(random() % 8);
            for (int e = 0; e < edits; ++e)
                bytes[random() % std::min<size_t>(bytes.size(), 96)] = uint8_t(random());
            if (round % 5 == 4)
                bytes.resize(random() % bytes.size());
            writeFileBytes(target, bytes);
            const int32_t kind = classifyWavetableFile(target);
            const int32_t before = state->frameCount();
            // A file that is no longer recognised is imported as audio anyway, so the importer
            // meets it too. The forced length of 300 matches the saw's cycle and is there for
            // rounds that draw kLoadForceLength.
            const int32_t error = state->importWavetable(target, int32_t(random() % kNumLoadTypes),
                                                         kind == 0 ? kWavetableFileAudio : kind, 0, 300);
            // Damage may still leave a readable file, so both outcomes pass: an error has to keep
            // the frame count, and a success has to leave at least one frame.
            if (error != 0) {
                EXPECT_EQ(state->frameCount(), before);
            } else
                EXPECT_GE(state->frameCount(), 1);
        }
    }
}

}  // namespace
