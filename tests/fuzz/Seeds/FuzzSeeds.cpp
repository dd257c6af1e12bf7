// Writes a small seed corpus for each fuzz target into the folder given: containers of every
// codec, JSON and preferences texts, typed parameter texts, and sound files of the readers'
// formats (wave files written here, the others made by sox when it is installed).

#include "source/Core/State/VellJson.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ContainerBytes.h"
#include "tests/support/FileBytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using testsupport::writeFileBytes;

// Writes the characters exactly as they stand, with no terminator or line end added, so a seed
// holds just the bytes of its text.
void writeText(const fs::path& path, const std::string& text)
{
    writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Gives the container reader one sample of each form: two from compress, with and without a
// header, two zlib containers, and CBOR with no container around it. The number passed to
// zlibContainer must match the encoding: 0 for UBJSON, 1 for CBOR.
void containerSeeds(const fs::path& folder)
{
    // Mixes value kinds that the codecs encode differently: binary data, UTF-8 text with two-byte
    // characters, null, and 1 << 40, which does not fit in 32 bits.
    const json document = {{"name", "Glass Pad"},
                           {"values", {1, 2.5, -3, true, nullptr}},
                           {"tables", {json::binary_t(std::vector<uint8_t>(64, 7))}},
                           {"nested", {{"text", "\xC3\xA9t\xC3\xA9"}, {"big", 1ull << 40}}}};
    const json header = {{"fileType", "NorvaPreset"}, {"presetName", "Glass Pad"}, {"tags", {"warm"}}};
    writeFileBytes(folder / "zstd-header", VellJson::compress(document, header));
    writeFileBytes(folder / "zstd-bare", VellJson::compress(document, nullptr));
    writeFileBytes(folder / "zlib-ubjson", testsupport::zlibContainer(json::to_ubjson(document), 0));
    writeFileBytes(folder / "zlib-cbor", testsupport::zlibContainer(json::to_cbor(document), 1));
    writeFileBytes(folder / "cbor", json::to_cbor(document));
}

void jsonSeeds(const fs::path& folder)
{
    writeText(folder / "prefs",
              "{\n\"Default Zoom\":150,\n\"Default Skin\":\"Dark\",\n\"Show Help Tips\":false,\n"
              "\"Norva Presets Path\":\"/home/a/Presets/\",\n\"Enable CPU Graph\":true\n}");
    // The two long integers are the limits of uint64 and int64; one step further and the parser
    // would have to keep them as floating point.
    writeText(folder / "numbers", "[0, -1, 1.5e300, 18446744073709551615, -9223372036854775808, 1E-5]");
    writeText(folder / "strings", "{\"a\": \"\\u00e9\\ud83c\\udfb9\", \"b\": \"tab\\tline\\n\"}");
    writeText(folder / "nested", "{\"a\": [[{\"b\": [null, true, false]}]]}");
}

// Each seed has the layout ParamTextFuzzer reads: two bytes choosing the parameter, high byte
// first, then the text without a terminator.
void parameterSeeds(const fs::path& folder)
{
    const char* texts[] = {"50%", "-12 dB", "0,25", "440 Hz", "1/4", "C#3",
                           "Off", "On",     "120",  "-inf",   "1e9"};
    uint8_t index = 0;
    for (const char* text : texts) {
        std::vector<uint8_t> bytes = {0, index};
        bytes.insert(bytes.end(), text, text + std::string(text).size());
        writeFileBytes(folder / ("text" + std::to_string(index)), bytes);
        // Spreads the texts over different parameters. The byte wraps, 222 + 37 giving 3, but
        // since 37 is odd no value returns within 256 steps, so the file names stay distinct.
        index += 37;
    }
}

// The wave files come first because int16.wav is the input for the sox conversions.
void soundSeeds(const fs::path& folder)
{
    const int frames = 9000;
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = 0.5f * std::sin(float(i) * 0.05f);
        right[i] = 0.25f * std::sin(float(i) * 0.011f);
    }
    // The mono kinds pass this same array with a channel count of 1.
    const float* channels[] = {left.data(), right.data()};
    struct Kind
    {
        const char* name;
        int sampleType;
        int channels;
    };
    for (const Kind& kind : {Kind{"int16.wav", kSampleInt16LE, 2}, Kind{"int24.wav", kSampleInt24LE, 1},
                             Kind{"float.wav", kSampleFloat32LE, 2}, Kind{"mulaw.wav", kSampleMuLaw, 1}}) {
        const double cues[] = {0.25, 0.5};
        mus_write((folder / kind.name).string(), 44100, kind.channels, kind.sampleType, kHeaderRiff, channels,
                  frames, "seed", cues, 2);
    }
    // Without sox the corpus simply keeps the four wave files; this is not an error.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return;
    const std::string source = (folder / "int16.wav").string();
    for (const char* made :
         {"long.flac", "short.flac", "seed.ogg", "seed.aiff", "seed.au", "seed.caf", "seed.sph", "seed.pvf",
          "seed.paf", "seed.mat5", "seed.txw", "seed.sds", "seed.hcom", "seed.8svx", "seed.voc"}) {
        // sox chooses the output format from the file's extension.
        std::string command = "sox '" + source + "' '" + (folder / made).string() + "'";
        // With -n sox takes no input file and synthesises one second, 44100 frames against the
        // 9000 of the other seeds.
        if (std::string(made) == "long.flac")  // longer than a few blocks, so reads come in pieces
            command = "sox -n -r 44100 -c 2 -b 16 '" + (folder / made).string() + "' synth 1 sine 440";
        // A format this sox cannot write costs only its own seed: the loop goes on and the exit
        // status stays 0.
        if (std::system((command + " 2>/dev/null").c_str()) != 0)
            std::fprintf(stderr, "sox could not make %s\n", made);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    struct Target
    {
        const char* name;
        void (*make)(const fs::path&);
    };
    for (const Target& target : {Target{"container", containerSeeds}, Target{"json_text", jsonSeeds},
                                 Target{"param_text", parameterSeeds}, Target{"sound_file", soundSeeds}}) {
        const fs::path folder = root / target.name;
        // Creates missing parents too and accepts a folder that already exists, so an existing
        // corpus folder can be given again.
        fs::create_directories(folder);
        target.make(folder);
    }
    return 0;
}
