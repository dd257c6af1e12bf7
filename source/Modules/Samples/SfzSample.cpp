/*
 * Loads one sample file: the old audio and loop are emptied first, the opened file is checked for
 * shape and size, its frames are read, and each channel becomes an octave pyramid. Every way out
 * of the load closes the file and sets the error code.
 */
#include "source/Modules/Samples/SfzSample.h"

#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/AudioFile/SoundFileReadAll.h"

#include <algorithm>
#include <array>
#include <vector>

namespace libsfz {
namespace {

bool acceptable(const SoundFile& file)
{
    if (file.errorCode != kSoundFileOk || !file.file)
        return false;
    if (file.channelCount < 1 || file.channelCount > 2 || file.sampleRate == 0 || file.sampleCount <= 0)
        return false;
    if (file.headerType == kHeaderNone || file.headerType == kHeaderRaw || file.sampleType == kSampleUnknown)
        return false;
    // The sample count covers all channels, so 2000 samples in stereo are 1000 frames. The upper
    // bound keeps the frame count within 32 bits.
    const int64_t frames = file.sampleCount / file.channelCount;
    return frames > 0 && frames <= Sample::kMaxFrames;
}

}  // namespace

bool Sample::load()
{
    OctavePyramidBuilder builder;
    channels = 0;
    sampleRate = 0;
    frames64 = 0;
    frames = 0;
    loopStart = loopEnd = 0;
    // Building from 0 frames empties both pyramids, so isLoaded turns false and stays so if a step
    // below fails.
    buildOctavePyramid(builder, left, 0, nullptr, false, 1.0f);
    buildOctavePyramid(builder, right, 0, nullptr, false, 1.0f);

    SoundFile file;
    sound_file_open(file, path);
    if (!acceptable(file)) {
        errorCode = file.errorCode;
        sound_file_close(file);
        return false;
    }
    SoundChannels audio((size_t)file.channelCount);
    const int64_t read = sound_file_read_all(file, audio);
    if (read <= 0) {
        errorCode = file.errorCode;
        sound_file_close(file);
        return false;
    }
    channels = file.channelCount;
    frames64 = read;
    frames = (int32_t)read;
    sampleRate = file.sampleRate;
    if (file.loopModes[0] != 0) {
        loopStart = file.loopStarts[0];
        // A loop end past the frames really read is pulled back to their count.
        loopEnd = std::min<int64_t>(file.loopEnds[0], frames64);
    }
    buildOctavePyramid(builder, left, frames, audio[0].data(), false, 1.0f);
    if (channels == 2)
        buildOctavePyramid(builder, right, frames, audio[1].data(), false, 1.0f);
    errorCode = kSoundFileOk;
    sound_file_close(file);
    return true;
}

}  // namespace libsfz
