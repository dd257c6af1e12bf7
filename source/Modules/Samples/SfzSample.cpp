#include "source/Modules/Samples/SfzSample.h"

#include "source/Modules/AudioFile/SoundFile.h"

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
    const int64_t frames = file.sampleCount / file.channelCount;
    return frames > 0 && frames <= Sample::kMaxFrames;
}

using Channels = std::vector<std::vector<float>>;

void resizeChannels(Channels& audio, int64_t frames)
{
    for (std::vector<float>& channel : audio)
        channel.resize((size_t)frames, 0.0f);
}

// Reads every frame of the file into one array per channel. A length that the header only
// claims (compressed files) is not trusted for the allocation: FLAC is read on in pieces, other
// streams again with room that doubles while they fill it.
int64_t readAllFrames(SoundFile& file, Channels& audio)
{
    const int64_t claimed = file.sampleCount / file.channelCount;
    auto arrays = [&audio](int64_t at) {
        return std::array<float*, 2>{audio[0].data() + at, audio.size() > 1 ? audio[1].data() + at : nullptr};
    };
    if (!file.sampleCountIsClaim) {
        resizeChannels(audio, claimed);
        sound_file_read(file, claimed, arrays(0).data());
        return claimed;
    }
    constexpr int64_t kPiece = 1 << 16;
    if (file.sampleType == kSampleFlac) {
        int64_t total = 0;
        while (total < claimed) {
            const int64_t want = std::min(kPiece, claimed - total);
            resizeChannels(audio, total + want);
            const int64_t got = sound_file_read(file, want, arrays(total).data());
            if (got <= 0)
                break;
            total += got;
        }
        resizeChannels(audio, total);
        return total;
    }
    int64_t room = std::min(claimed, kPiece * 16);
    for (;;) {
        resizeChannels(audio, room);
        const int64_t got = sound_file_read(file, room, arrays(0).data());
        if (got < room || room == claimed) {
            resizeChannels(audio, std::max<int64_t>(got, 0));
            return std::max<int64_t>(got, 0);
        }
        room = std::min(room * 2, claimed);
    }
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
    buildOctavePyramid(builder, left, 0, nullptr, false, 1.0f);
    buildOctavePyramid(builder, right, 0, nullptr, false, 1.0f);

    SoundFile file;
    sound_file_open(file, path);
    if (!acceptable(file)) {
        errorCode = file.errorCode;
        sound_file_close(file);
        return false;
    }
    Channels audio((size_t)file.channelCount);
    const int64_t read = readAllFrames(file, audio);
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
        loopEnd = file.loopEnds[0];
    }
    buildOctavePyramid(builder, left, frames, audio[0].data(), false, 1.0f);
    if (channels == 2)
        buildOctavePyramid(builder, right, frames, audio[1].data(), false, 1.0f);
    errorCode = kSoundFileOk;
    sound_file_close(file);
    return true;
}

}  // namespace libsfz
