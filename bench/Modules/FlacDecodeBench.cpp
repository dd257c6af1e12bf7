// FLAC decoding speed: our decoder against libFLAC on the same file image held in memory, in
// the same run. Both decode the whole stream, from memory, into per-channel arrays made once (ours
// as float, libFLAC as its 32-bit integers); reading the file is not timed. The files are made with sox and flac on first use: 60 s of a
// sine over pink noise, 16- and 24-bit, at compression levels 5 and 8.
//
// Arguments: bits, channels, compression level. Counters: MB/s of FLAC input and x realtime
// (seconds of audio per second of decoding). The ratio is ours ÷ libFLAC on the same arguments.

#include "source/Modules/AudioFile/FlacDecoder.h"

#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
constexpr double kSeconds = 60.0;

struct BenchFile
{
    std::vector<uint8_t> image;
    int channels = 0;
    int64_t frames = 0;
};

const BenchFile& benchFile(int bits, int channels, int level)
{
    static std::vector<std::pair<std::string, BenchFile>> cache;
    auto dir = std::filesystem::temp_directory_path() / "norva_flac_bench";
    std::string base = (dir / ("s" + std::to_string(bits) + "_" + std::to_string(channels))).string();
    std::string flacPath = base + "_l" + std::to_string(level) + ".flac";
    for (auto& [path, file] : cache)
        if (path == flacPath)
            return file;
    std::filesystem::create_directories(dir);
    if (!std::filesystem::exists(flacPath)) {
        std::string make = "sox -q -D -n -r 44100 -c " + std::to_string(channels) + " -b " +
                           std::to_string(bits) + " '" + base +
                           ".wav' synth 60 sine 440 pinknoise gain -6 && flac -s -f -" +
                           std::to_string(level) + " -o '" + flacPath + "' '" + base + ".wav'";
        if (std::system(make.c_str()) != 0)
            return cache.emplace_back(flacPath, BenchFile{}).second;
    }
    BenchFile file;
    std::ifstream in(flacPath, std::ios::binary);
    file.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (auto probe = FlacDecoder::openImage(file.image)) {
        file.channels = probe->channelCount();
        file.frames = probe->totalSamples();
    }
    return cache.emplace_back(flacPath, std::move(file)).second;
}

void setCounters(benchmark::State& state, const BenchFile& file)
{
    state.counters["MB/s"] = benchmark::Counter((double)file.image.size() / 1e6 * (double)state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void ourDecoder(benchmark::State& state)
{
    const BenchFile& file = benchFile((int)state.range(0), (int)state.range(1), (int)state.range(2));
    if (file.frames == 0) {
        state.SkipWithError("sox or flac missing");
        return;
    }
    std::vector<std::vector<float>> channels((size_t)file.channels, std::vector<float>((size_t)file.frames));
    std::vector<float*> arrays;
    for (auto& c : channels)
        arrays.push_back(c.data());
    for (auto _ : state) {
        // Our decoder owns its image: the copy is made outside the timing.
        state.PauseTiming();
        std::vector<uint8_t> image = file.image;
        state.ResumeTiming();
        auto decoder = FlacDecoder::openImage(std::move(image));
        if (!decoder || decoder->decodeFrames(file.frames, arrays.data()) != file.frames)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(arrays.data());
    }
    setCounters(state, file);
}

struct LibFlacSink
{
    const BenchFile* file = nullptr;
    size_t readPosition = 0;
    int64_t written = 0;
    std::vector<std::vector<int32_t>> channels;
};

FLAC__StreamDecoderReadStatus readImage(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                        void* data)
{
    auto& sink = *static_cast<LibFlacSink*>(data);
    size_t n = std::min(*bytes, sink.file->image.size() - sink.readPosition);
    std::memcpy(buffer, sink.file->image.data() + sink.readPosition, n);
    sink.readPosition += n;
    *bytes = n;
    return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus writeBlock(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data)
{
    auto& sink = *static_cast<LibFlacSink*>(data);
    const int64_t n =
        std::min<int64_t>(frame->header.blocksize, (int64_t)sink.channels[0].size() - sink.written);
    for (size_t c = 0; c < sink.channels.size(); ++c)
        std::memcpy(sink.channels[c].data() + sink.written, buffer[c], (size_t)n * sizeof(int32_t));
    sink.written += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void libFlacDecoder(benchmark::State& state)
{
    const BenchFile& file = benchFile((int)state.range(0), (int)state.range(1), (int)state.range(2));
    if (file.frames == 0) {
        state.SkipWithError("sox or flac missing");
        return;
    }
    LibFlacSink sink;
    sink.file = &file;
    sink.channels.assign((size_t)file.channels, std::vector<int32_t>((size_t)file.frames));
    for (auto _ : state) {
        sink.readPosition = 0;
        sink.written = 0;
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_set_md5_checking(decoder, false);
        if (FLAC__stream_decoder_init_stream(decoder, readImage, nullptr, nullptr, nullptr, nullptr,
                                             writeBlock, nullptr, errorCallback,
                                             &sink) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_stream(decoder) || sink.written != file.frames)
            state.SkipWithError("libFLAC decoding failed");
        FLAC__stream_decoder_delete(decoder);
        benchmark::DoNotOptimize(sink.channels.data());
    }
    setCounters(state, file);
}

}  // namespace

// Each file is decoded by ours and then by libFLAC, so the pairs run side by side.
#define FLAC_BENCH_PAIR(bits, channels, level)                                                               \
    BENCHMARK(ourDecoder)->Args({bits, channels, level})->Unit(benchmark::kMillisecond);                     \
    BENCHMARK(libFlacDecoder)->Args({bits, channels, level})->Unit(benchmark::kMillisecond)

FLAC_BENCH_PAIR(16, 2, 5);
FLAC_BENCH_PAIR(16, 2, 8);
FLAC_BENCH_PAIR(24, 2, 5);
FLAC_BENCH_PAIR(24, 2, 8);
FLAC_BENCH_PAIR(16, 1, 5);
