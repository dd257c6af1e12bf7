// Feeds arbitrary bytes to the sound-file reader (every header format) and to the FLAC
// decoder directly, reading what they accept the way callers do.

#include "source/Modules/AudioFile/FlacDecoder.h"
#include "source/Modules/AudioFile/SoundFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Reads up to 2^16 frames the way callers do, in steps chosen by the input: whole, or in pieces
// of 1, 1,000, 4,096 or 5,000 frames.
void readAll(SoundFile& file, uint8_t stepChoice)
{
    if (file.errorCode != 0 || file.channelCount <= 0 || file.channelCount > 64)
        return;
    const int64_t frames = std::min<int64_t>(file.sampleCount / file.channelCount, 1 << 16);
    if (frames <= 0)
        return;
    static const int64_t kSteps[] = {1 << 16, 1, 1000, 4096, 5000};
    const int64_t step = std::min(frames, kSteps[stepChoice % 5]);
    std::vector<std::vector<float>> channels((size_t)file.channelCount, std::vector<float>((size_t)step));
    std::vector<float*> arrays;
    for (auto& c : channels)
        arrays.push_back(c.data());
    // Steps of one frame stop early so that a long file does not slow the run down.
    const int64_t limit = step == 1 ? std::min<int64_t>(frames, 4096) : frames;
    for (int64_t done = 0; done < limit;) {
        const int64_t got = sound_file_read(file, std::min(step, limit - done), arrays.data());
        if (got <= 0)
            break;
        done += got;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/norva_sound_fuzz_" + std::to_string(::getpid()) + ".bin";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    SoundFile file;
    sound_file_open(file, path);
    readAll(file, size > 0 ? data[size - 1] : 0);
    sound_file_close(file);

    if (auto decoder = FlacDecoder::openImage(std::vector<uint8_t>(data, data + size))) {
        std::vector<std::vector<float>> channels((size_t)decoder->channelCount(),
                                                 std::vector<float>(1 << 16));
        std::vector<float*> arrays;
        for (auto& c : channels)
            arrays.push_back(c.data());
        decoder->decodeFrames(1 << 16, arrays.data());
    }
    return 0;
}
