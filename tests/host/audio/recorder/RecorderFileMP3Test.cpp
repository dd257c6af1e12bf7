// MP3 files made by lame decode sample for sample as mpg123 decodes them, from the start and after
// a seek; files that are no MP3 stream are refused.
#include "RecorderFixtures.h"

#include "host/audio/recorder/RecorderFileMP3.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace recordertest;

namespace {

// A stereo sine made by sox, encoded by lame, and mpg123's decoding of it as the reference, with
// the decoder the reader picks on x86-64 ("generic": the optimised ones round differently).
struct Mp3Fixture
{
    std::string mp3 = scratch("tone.mp3");
    std::string reference = scratch("tone_reference.wav");

    Mp3Fixture()
    {
        const std::string source = scratch("tone_source.wav");
        run("sox -n -r 44100 -c 2 -b 16 -t wavpcm '" + source + "' synth 0.5 sine 440 sine 660 vol 0.5");
        run("lame --quiet -b 128 '" + source + "' '" + mp3 + "'");
        run("mpg123 -q --cpu generic -w '" + reference + "' '" + mp3 + "'");
    }
};

TEST(Mp3Read, DecodesLikeTheReferenceDecoder)
{
    const Mp3Fixture fixture;
    int referenceFrames = 0;
    Channels reference = readWav(fixture.reference, &referenceFrames);
    ASSERT_EQ(referenceFrames, 22050);

    CRecorderFileMP3 file;
    ASSERT_TRUE(file.HasDecoder());
    ASSERT_TRUE(file.Open(fixture.mp3.c_str(), false));
    EXPECT_EQ(file.GetFileSampleRate(), 44100u);
    EXPECT_EQ(file.GetFileChannels(), 2);
    EXPECT_EQ(file.GetFileBits(), 16);
    EXPECT_EQ(file.GetLength(), referenceFrames);

    Channels decoded(2, referenceFrames);
    int read = 0;
    ASSERT_TRUE(file.Read(decoded.table(), referenceFrames, &read));
    ASSERT_EQ(read, referenceFrames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < referenceFrames; ++i)
            ASSERT_EQ(decoded.data[size_t(c)][size_t(i)], reference.data[size_t(c)][size_t(i)])
                << c << " " << i;

    // Seeking to a frame gives the reference from that frame, also backwards. The decoder's
    // synthesis filter restarts after a seek, so an odd sample may round to the neighbouring step.
    for (const int frame : {11025, 1152 * 3 + 7, 0, 22049}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(file.Seek(frame));
        EXPECT_EQ(file.Tell(), frame);
        Channels part(2, 256);
        ASSERT_TRUE(file.Read(part.table(), 256, &read));
        ASSERT_EQ(read, std::min(256, referenceFrames - frame));
        int rounded = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < read; ++i) {
                const float expected = reference.data[size_t(c)][size_t(frame + i)];
                ASSERT_NEAR(part.data[size_t(c)][size_t(i)], expected, 1.01 / 32767) << c << " " << i;
                rounded += part.data[size_t(c)][size_t(i)] != expected;
            }
        EXPECT_LE(rounded, 4);
    }
    EXPECT_FALSE(file.Write(decoded.table(), 1, &read));
}

TEST(Mp3Read, WhatIsNoStreamIsRefused)
{
    const Mp3Fixture fixture;
    std::string id3 = "ID3";
    id3 += std::string{'\x04', '\0', '\0', '\0', '\0', '\0', '\x0a'};
    id3 += std::string(10, '\0');
    std::string garbage;
    for (int i = 0; i < 5000; ++i)
        garbage += char((i * 7919) % 251);
    const std::string fifo = scratch("pipe.mp3");
    ::mkfifo(fifo.c_str(), 0600);
    const std::string folder = scratch("folder.mp3");
    std::filesystem::create_directories(folder);
    struct Case
    {
        const char* what;
        std::string path;
        std::string bytes;
    };
    for (const Case& c : {Case{"empty", scratch("empty.mp3"), ""}, Case{"ID3 only", scratch("id3.mp3"), id3},
                          Case{"garbage", scratch("garbage.mp3"), garbage}, Case{"pipe", fifo, ""},
                          Case{"folder", folder, ""}, Case{"missing", scratch("none.mp3"), ""}}) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty() || std::string(c.what) == "empty")
            writeBytes(c.path, c.bytes);
        CRecorderFileMP3 file;
        EXPECT_FALSE(file.Open(c.path.c_str(), false));
        EXPECT_FALSE(file.IsOpen());
        // The same object opens a good file afterwards.
        EXPECT_TRUE(file.Open(fixture.mp3.c_str(), false));
    }
    CRecorderFileMP3 file;
    EXPECT_FALSE(file.Open(scratch("recording.mp3").c_str(), true));
}

}  // namespace
