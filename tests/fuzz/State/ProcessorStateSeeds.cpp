// Writes the seed states of the processor state fuzzer into the folder given: the default sound,
// an edited one (its own frames, modulation, curves, tuning, MPE, an effect), the effect variant,
// an older format version, and damaged copies (cut short, bit-flipped, wrong member types).

#include "tests/support/TempHome.h"
#include "tests/support/FileBytes.h"

#include "sdk/vst3/memorystream.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using testsupport::writeFileBytes;

// The processor writes its state into a memory stream held by a smart pointer that adopts the
// first reference, so the stream is freed on return. The bytes are returned by value and outlive
// it.
std::vector<uint8_t> stateOf(NorvaDSP& dsp)
{
    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
    dsp.getState(stream.get());
    return stream->bytes();
}

// Packs a JSON payload as a processor state without a processor, so that main can store members no
// processor would write. The header gets the common file fields first, then the component name,
// and is compressed together with the payload.
std::vector<uint8_t> containerOf(const json& payload, bool effect = false)
{
    json header;
    writeFileHeader(header, effect);
    header["component"] = "processor";
    return VellJson::compress(payload, header);
}

// Moves the sound away from its defaults in many areas at once, so that the state taken afterwards
// has something to say about each of them. The changes go straight to the processor's parts, and
// stateOf must be called after it to see them.
void editSound(NorvaDSP& dsp)
{
    dsp.setParamNormalized(NorvaDSP::kParamMasterVolume, 0.3, 0);
    dsp.setParamNormalized(NorvaDSP::kParamMonoToggle, 1.0, 0);
    dsp.oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 0);
    dsp.oscillator(1).setParamPlain(OscState::kParamType, 2.0);
    dsp.voiceFilter(0).setParamNormalized(1, 0.7, 0);
    // Two frames of 2048 samples. One frame spans about 120.6 periods of the sine (2048 × 0.37 /
    // 2π), so the second starts at another phase and the two frames differ.
    std::vector<float> frames(2 * 2048);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * 0.9);
    WTOscState& table = *dsp.oscillator(0).wavetable();
    table.table().replaceFrames(frames.data(), 2);
    table.setTableModified(true);
    ModSlot& slot = dsp.modMatrix().slot(3);
    slot.setSource(5);
    slot.setDestination(&dsp.voiceFilter(0), 1);
    slot.setParamNormalized(ModSlot::kParamAmount, 0.8, 0);
    dsp.lfo(2).curve.yVals[1] = 0.25;
    dsp.setMPEEnabled(true);
    dsp.setMPEPitchBendRange(24);
    // 6890 is ten below 69 × 100, so the note is slightly off equal temperament and the tuning
    // cannot pass for the default.
    dsp.restoreTuning("[Tuning]\nnote 69 = 6890\n", "Werckmeister III");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Declared before the processors, so it is destroyed after them.
    const testsupport::TempHome home;
    const fs::path folder = argv[1];
    fs::create_directories(folder);

    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    // Taken before editSound changes the same processor; the bit-flipped seed at the end also
    // starts from these bytes.
    const std::vector<uint8_t> plain = stateOf(*dsp);
    writeFileBytes(folder / "default", plain);
    auto effect = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(true));
    writeFileBytes(folder / "effect-default", stateOf(*effect));

    editSound(*dsp);
    const std::vector<uint8_t> editedState = stateOf(*dsp);
    // The edited state is unpacked to JSON here, so that the members below can be set directly and
    // the result packed again by containerOf.
    json payload;
    VellJson::decompress(payload, editedState.data(), editedState.size());
    payload["scalars"]["note"] = {{"xVals", {0.0, 0.4, 1.0}},
                                  {"yVals", {1.0, 0.5, 0.0}},
                                  {"curveVals", {0.5, 0.3, 0.5}},
                                  {"numPoints", 2},
                                  {"legato", false}};
    // Both entries are objects with a single member; the line after it stores one assignment, an
    // array of five numbers within the outer array.
    payload["FXRack0"]["FX"] = json::array({{{"type", 0}}, {{"type", 6}}});
    payload["lfoPointModAssignments"] = json::array({{0, 1, 0, 2, 0}});
    const std::vector<uint8_t> edited = containerOf(payload);
    writeFileBytes(folder / "edited", edited);

    json older = payload;
    older["version"] = 5.5;
    older.erase("productVersion");
    writeFileBytes(folder / "version-5.5", containerOf(older));

    // Edits a fresh copy of the payload, so that a seed carries just its own change. The container
    // is packed normally afterwards, which lets the reader get past decompression and meet the
    // changed member.
    const auto damagedCopy = [&](const char* name, auto&& edit) {
        json copy = payload;
        edit(copy);
        writeFileBytes(folder / name, containerOf(copy));
    };
    damagedCopy("tuning-string", [](json& j) { j["tuningData"] = "[Tuning]"; });
    damagedCopy("source-object", [](json& j) { j["ModSlot3"]["source"] = {{"id", 5}}; });
    damagedCopy("effect-type-string", [](json& j) { j["FXRack0"]["FX"][0]["type"] = "0"; });
    damagedCopy("newer-version", [](json& j) { j["productVersion"] = "2.1.0"; });

    // These last two seeds damage the packed bytes instead of the JSON: one keeps the first half,
    // the other keeps its length and has a single bit inverted in the middle byte.
    writeFileBytes(folder / "cut-short",
                   std::vector<uint8_t>(edited.begin(), edited.begin() + long(edited.size() / 2)));
    std::vector<uint8_t> flipped = plain;
    flipped[flipped.size() / 2] ^= 0x20;
    writeFileBytes(folder / "bit-flipped", flipped);
    return 0;
}
