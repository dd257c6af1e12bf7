#include "AudioTestSupport.h"

#include "source/Modules/AudioFile/FlacDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace audiotest;

namespace {
// Opens and reads a file the way callers do; checks that no uncompressed file claims more
// samples than its bytes can hold.
void openAndRead(const std::filesystem::path& path, size_t fileBytes)
{
    SoundFile f;
    sound_file_open(f, path.string());
    if (f.errorCode == 0 && f.channelCount > 0) {
        int64_t frames = f.sampleCount / f.channelCount;
        // PCM holds at least a byte per sample; the lengths of compressed streams are claims
        // (only decoding tells), and callers cap what they allocate from them.
        if (f.sampleType == kSampleFlac || f.sampleType == kSampleOggVorbis) {
            ASSERT_TRUE(f.sampleCountIsClaim) << path;
        } else
            ASSERT_LE(f.sampleCount, (int64_t)fileBytes) << path;
        frames = std::min<int64_t>(frames, 1 << 18);
        std::vector<std::vector<float>> channels((size_t)f.channelCount, std::vector<float>((size_t)frames));
        std::vector<float*> arrays;
        for (auto& c : channels)
            arrays.push_back(c.data());
        int64_t got = sound_file_read(f, frames, arrays.data());
        ASSERT_LE(got, frames);
    }
    sound_file_close(f);
}
}  // namespace

// Truncated and corrupted copies of real files never crash the reader, loop forever or ask
// for more memory than their bytes justify.
TEST(SoundFileFuzz, TruncatedAndCorruptedFilesAreHandled)
{
    const char* seeds[] = {
        "sox/wav_s16.wav",    "sox/wav_ext_c3.wav",     "sox/rifx_s16.wav",        "sox/w64_s16.w64",
        "sox/aiff_s16.aiff",  "sox/aifc_f32.aifc",      "sox/au_s16.au",           "sox/caf_s24.caf",
        "sox/ogg_vorbis.ogg", "sox/aiff_comment.aiff",  "flac/s16_best_lpc.flac",  "flac/s24_stereo.flac",
        "flac/s32_full.flac", "flac/s16_no_total.flac", "flac/comment_loops.flac", "sox/ogg_comment.ogg",
        "sox/nist_s16.sph",   "sox/voc_s16.voc",        "sox/svx_s8.8svx",         "sox/sox_native.sox",
        "sox/ircam_s16.sf",   "sox/avr_stereo.avr",     "sox/maud_s16.maud"};
    std::mt19937 random(1234);
    auto out = scratchDir() / "fuzz.bin";
    testing::internal::CaptureStderr();
    for (const char* seed : seeds) {
        SCOPED_TRACE(seed);
        auto original = readBytes(fixtureDir() / seed);
        ASSERT_FALSE(original.empty());
        if (original.size() > 12000)
            original.resize(12000);
        for (int round = 0; round < 100; ++round) {
            auto bytes = original;
            int kind = round % 3;
            if (kind == 0)
                bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
            else if (kind == 1) {
                int flips = std::uniform_int_distribution<int>(1, 8)(random);
                for (int i = 0; i < flips; ++i) {
                    // Headers hold the fields that matter: aim most flips at the first bytes.
                    size_t limit = std::min<size_t>(bytes.size(), i % 2 ? 512 : bytes.size());
                    bytes[std::uniform_int_distribution<size_t>(0, limit - 1)(random)] = (uint8_t)random();
                }
            } else {
                static const uint32_t kExtremes[] = {0,          1,          0x7FFFFFFF, 0x80000000,
                                                     0xFFFFFFFF, 0xFFFFFFFE, 24,         0x10000};
                size_t at =
                    std::uniform_int_distribution<size_t>(0, std::min<size_t>(bytes.size(), 300) - 4)(random);
                uint32_t v = kExtremes[random() % 8];
                for (int b = 0; b < 4; ++b)
                    bytes[at + (size_t)b] = (uint8_t)(v >> (8 * (random() % 2 ? b : 3 - b)));
            }
            writeBytes(out, bytes);
            openAndRead(out, bytes.size());
            if (HasFatalFailure())
                break;
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(SoundFileFuzz, FlacFramesWithRandomBitsStopCleanly)
{
    // Corrupt the frames only (valid metadata), so the decoder itself meets the damage.
    auto original = readBytes(fixtureDir() / "flac/s16_exhaustive_midside.flac");
    ASSERT_GT(original.size(), 9000u);
    original.resize(9000);
    std::mt19937 random(99);
    std::vector<float> left(1 << 16), right(1 << 16);
    float* arrays[] = {left.data(), right.data()};
    testing::internal::CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        auto bytes = original;
        for (int i = 0; i < 1 + round % 5; ++i)
            bytes[std::uniform_int_distribution<size_t>(200, bytes.size() - 1)(random)] ^=
                (uint8_t)(1u << (random() % 8));
        auto decoder = FlacDecoder::openImage(bytes);
        if (decoder)
            decoder->decodeFrames(1 << 16, arrays);
    }
    testing::internal::GetCapturedStderr();
}
