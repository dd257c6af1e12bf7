/*
 * Loads every channel of an open file through sound_file_read, sizing the arrays by whether the
 * header's length is exact or only a claim. All paths end with the arrays resized to the returned
 * frame count.
 */
#include "source/Modules/AudioFile/SoundFileReadAll.h"

#include "source/Modules/AudioFile/SoundFile.h"

#include <algorithm>

namespace {

void resizeChannels(SoundChannels& audio, int64_t frames)
{
    for (std::vector<float>& channel : audio)
        channel.resize((size_t)frames, 0.0f);
}

}  // namespace

int64_t sound_file_read_all(SoundFile& file, SoundChannels& audio)
{
    // A file that failed to open or whose header was refused has no fields to read by.
    if (file.errorCode != kSoundFileOk || !file.file || file.channelCount <= 0 || file.sampleCount <= 0 ||
        audio.size() != size_t(file.channelCount)) {
        resizeChannels(audio, 0);
        return 0;
    }
    // sampleCount covers all channels: 88200 samples in 2 channels are 44100 frames.
    const int64_t claimed = file.sampleCount / file.channelCount;
    std::vector<float*> pointers(audio.size());
    // Must be called again after each resize, which may move the arrays and leave older pointers
    // dangling.
    auto arrays = [&audio, &pointers](int64_t at) {
        for (size_t c = 0; c < audio.size(); ++c)
            pointers[c] = audio[c].data() + at;
        return pointers;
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
        // A short read marks the end of the stream. A full one may have more behind it, so the
        // next pass reads from the first frame again and overwrites the arrays.
        if (got < room || room == claimed) {
            resizeChannels(audio, std::max<int64_t>(got, 0));
            return std::max<int64_t>(got, 0);
        }
        room = std::min(room * 2, claimed);
    }
}
