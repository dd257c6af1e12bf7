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
void readAll(SoundFile& file)
{
    if (file.errorCode != 0 || file.channelCount <= 0)
        return;
    int64_t frames = std::min<int64_t>(file.sampleCount / file.channelCount, 1 << 16);
    std::vector<std::vector<float>> channels((size_t)file.channelCount, std::vector<float>((size_t)frames));
    std::vector<float*> arrays;
    for (auto& c : channels)
        arrays.push_back(c.data());
    sound_file_read(file, frames, arrays.data());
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
    readAll(file);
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
