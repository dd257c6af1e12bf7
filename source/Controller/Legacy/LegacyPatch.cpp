/*
 * Turns the binary chunk of a first-generation patch into the JSON state of the current modules.
 * convertLegacyPatch inflates the chunk's first stream into a fixed-layout record, rejects bad
 * versions and effect orders, then runs the conversion steps on one shared Patch that carries the
 * record, the version and the output JSON. Steps communicate through that state: some rewrite
 * record fields that later ones read, and others correct JSON values that the parameter passes
 * wrote, so their order matters. Version thresholds decide where a field is read from, or which
 * replacement it gets. The second stream holds wavetables, tuning data and a noise sample, and is
 * unpacked late, using sizes taken from the record.
 */
#include "source/Controller/Legacy/LegacyPatch.h"

#include "source/Controller/IDialogNotifier.h"
#include "source/Controller/Legacy/LegacyCurves.h"
#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatchRecord.h"
#include "source/Controller/Legacy/LittleEndian.h"

#include "source/Core/ProductInfo.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/FileHeader.h"
#include "source/DSP/SoundJsonKeys.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace legacypatch {

namespace {

using json = nlohmann::json;

constexpr int32_t kMinChunk = 40;
// Compared with the whole noise path text. In an effect's file it becomes a flag instead of a
// path, and it also lets a synth patch keep its wavetables when loaded into the effect.
constexpr const char* kAudioInput = "Audio In";

std::string oscKey(int32_t m)
{
    return "Oscillator" + std::to_string(m);
}

// Indexing creates whatever is missing, so even a call that writes nothing can leave an entry such
// as Oscillator0/WTOsc0 in the output.
json& wavetable(Patch& patch, int32_t m)
{
    return patch.out[oscKey(m)]["WTOsc" + std::to_string(m)];
}

json& noise(Patch& patch)
{
    return patch.out["Oscillator3"]["NoiseOsc3"];
}

// The element type selects both reader and stride: 8-byte floating types use readDouble, other
// 8-byte types readInt64, and everything else is read as a 4-byte float. A 4-byte integer type
// would therefore be read as float bits.
template <class T>
std::vector<T> readArray(const LegacyRecord& record, size_t offset, size_t count)
{
    std::vector<T> values(count);
    for (size_t i = 0; i < count; ++i) {
        if constexpr (sizeof(T) == 8 && std::is_floating_point_v<T>)
            values[i] = record.readDouble(offset + 8 * i);
        else if constexpr (sizeof(T) == 8)
            values[i] = record.readInt64(offset + 8 * i);
        else
            values[i] = record.readFloat(offset + 4 * i);
    }
    return values;
}

// The effect order: the effect at each position of the rack. False unless the stored positions
// are a permutation of 0..9.
bool readEffectPositions(const LegacyRecord& record, LegacyEffectPositions& positions)
{
    std::array<bool, kEffectCount> taken{};
    for (int32_t k = 0; k < kEffectCount; ++k) {
        const int32_t p = record.readInt32(kEffectPositions + 4 * size_t(k));
        // Ten values that are all in range and all different must cover every position, so this
        // single test proves the permutation that writeEffectChain relies on.
        if (p < 0 || p >= kEffectCount || taken[size_t(p)])
            return false;
        taken[size_t(p)] = true;
        // The index is the effect and the value its place: positions[0] = 2 puts effect 0 third in
        // the chain.
        positions[size_t(k)] = p;
    }
    return true;
}

// Inverts the stored table by searching, for each place p, the effect that sits there. With
// positions[0] = 2 the third entry becomes type 0. The search cannot miss because
// readEffectPositions accepts permutations only. The assignment replaces the whole FX array, so it
// must run before anything is added to its entries.
void writeEffectChain(Patch& patch)
{
    json chain = json::array();
    for (int32_t p = 0; p < kEffectCount; ++p) {
        const auto k = std::find(patch.positions.begin(), patch.positions.end(), p) - patch.positions.begin();
        chain.push_back({{"type", k}});
    }
    patch.out["FXRack0"]["FX"] = std::move(chain);
}

// LFO8 and LFO9 receive fixed settings rather than values from the record. Their type is given as
// a normalised position, 0.5 or 0.75, and lfoSpecValueToJson turns it into the LFO module's plain
// value.
void writeChaosLfos(Patch& patch)
{
    const int32_t type = soundjson::paramIndexByName(LFOParamNames, "kParamType");
    const std::pair<const char*, double> lfos[] = {{"LFO8", 0.5}, {"LFO9", 0.75}};
    for (const auto& [key, x] : lfos) {
        json& plain = patch.out[key]["plainParams"];
        plain["kParamType"] = lfoSpecValueToJson(type, x);
        plain["kParamDotted"] = 1;
        plain["kParamTriplets"] = 1;
        plain["kParamRate10x"] = 1;
    }
}

// Shows the alerts of old and newer records; false for a record the conversion refuses.
bool passesVersionGate(const LegacyImportContext& context, float v, const char* path)
{
    // NaN needs its own test: every comparison with it is false, so it would otherwise fall
    // through to the final return and be accepted. This refusal shows no alert.
    if (v < 0.002f || std::isnan(v))
        return false;
    if (v > 0.999f) {
        if (context.notifier)
            context.notifier->alert("Error", "%s%s",
                                    "This Preset was made with a newer version of Norva! Update Norva on ",
                                    product::kVendorUrl);
        return false;
    }
    // Old records are still converted; the alert is only a warning. A version of 0.005 gets the
    // text about louder volume, 0.0085 the shorter one, and 0.009 or later none.
    if (v < 0.009f && context.notifier) {
        if (v < 0.008f)
            context.notifier->alert(
                "WARNING - This Patch is Old!!!",
                "Volume will now be louder, among other changes. Resave it and don't forget "
                "delete this old one: %s",
                path ? path : "");
        else
            context.notifier->alert("WARNING - This Patch is Old!!!",
                                    "Resave it and don't forget delete this old one: %s", path ? path : "");
    }
    return true;
}

// Values from this array go to the converter as stored, without the NaN and range cleanup of
// convertFirstArray. Rows 248 to 259 belong to neither loop.
void convertSecondArray(Patch& patch)
{
    for (int32_t row = 260; row < kLegacyParamRows; ++row)
        patch.converter.convertParam(row, patch.b(row));
}

// Cleans each value before converting it: NaN becomes 0 and the rest is clamped to 0..1. The
// cleaned value is also stored back, so later steps that read the array see it too.
void convertFirstArray(Patch& patch)
{
    for (int32_t row = 0; row <= 247; ++row) {
        float x = patch.a(row);
        x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
        patch.setA(row, x);
        // The replacement comes after setA, so it affects only the converted parameter; the array
        // keeps the patch's own value for row 227.
        if (row == 227 && patch.version < 0.1099f)
            x = 0.5f;
        patch.converter.convertParam(row, x);
    }
}

LegacyCurveRecord bankCurve(const LegacyRecord& record, size_t bank, int32_t n)
{
    LegacyCurveRecord curve;
    copyLegacyBankCurve(curve, record.span(bank, kLegacyCurveBankSize), n);
    return curve;
}

LegacyCurveRecord storedCurve(const LegacyRecord& record, size_t offset)
{
    LegacyCurveRecord curve;
    readLegacyCurveRecord(record.span(offset, LegacyCurveRecord::kSize), LegacyCurveRecord::kSize, curve);
    return curve;
}

void convertEffectLfos(Patch& patch)
{
    if (patch.version <= 0.161f)
        return;
    const std::pair<int32_t, const char*> effects[] = {{1, "FXFlanger"}, {2, "FXPhaser"}, {3, "FXChorus"}};
    for (size_t i = 0; i < 3; ++i) {
        const float phase = patch.record.readFloat(kEffectLfoPhases + 4 * i);
        // Also drops NaN, which fails both comparisons; the key is then simply not written.
        if (phase >= -1.0f && phase <= 1.0f)
            patch.converter.effectSlot(effects[i].first)[effects[i].second]["lfophasor"] = phase;
    }
    // Becomes an array of two arrays. Each holds eight doubles, 64 bytes, which is why the second
    // starts at +64.
    patch.converter.effectSlot(9)["FXHyperD"]["lfo"] = {
        readArray<double>(patch.record, kHyperLfoValues, 8),
        readArray<double>(patch.record, kHyperLfoValues + 64, 8)};
}

// From version 0.162 each curve has a record of its own; earlier ones come from shared banks. Both
// layouts end up in the same JSON keys.
void convertCurves(Patch& patch)
{
    const LegacyRecord& record = patch.record;
    const float v = patch.version;
    for (int32_t k = 0; k < 8; ++k) {
        LegacyCurveRecord curve = storedCurve(record, kLfoCurves + LegacyCurveRecord::kSize * size_t(k));
        if (v < 0.162f) {
            // Before 0.148 only LFOs 0 to 3 have a bank curve, so LFOs 4 to 7 are reset to the
            // default record. At 0.150, for example, LFO 5 reads the high bank.
            if (v >= 0.148f || k < 4)
                curve = bankCurve(record, k < 4 ? kLfoBankLow : kLfoBankHigh, k);
            else
                resetLegacyCurveRecord(curve);
        }
        writeLegacyLfoCurve(patch.out["LFO" + std::to_string(k)], curve);
    }
    for (int32_t m = 0; m < 2; ++m) {
        const LegacyCurveRecord curve =
            v < 0.162f ? bankCurve(record, kFlexBank, m)
                       : storedCurve(record, kFlexCurves + LegacyCurveRecord::kSize * size_t(m));
        writeLegacyCurveKeys(wavetable(patch, m)["flex"], curve);
    }
    json flex = json::array();
    for (int32_t j = 0; j < 2; ++j) {
        const LegacyCurveRecord curve =
            v >= 0.162f ? storedCurve(record, kDistortionCurves + LegacyCurveRecord::kSize * size_t(j))
                        : bankCurve(record, kFlexBank, j + 2);
        // In the older layout one bank serves four curves: 0 and 1 for the oscillators above, 2
        // and 3 for the distortion here, hence j + 2.
        json element = json::object();
        writeLegacyCurveKeys(element, curve);
        flex.push_back(std::move(element));
    }
    patch.converter.effectSlot(0)["flex"] = std::move(flex);
}

// The block holds two 128-float tables (1024 bytes), then three groups of two 17-double arrays
// (136 bytes each, 272 per group), then the point counts at 1840 and the legato floats at 1848.
// The y values of the note curve, for instance, start at 1568 + 136 = 1704. Changing a count here
// means moving every offset after it.
void convertScalingCurves(Patch& patch)
{
    const LegacyRecord& record = patch.record;
    const char* names[] = {"velo", "note"};
    for (size_t c = 0; c < 2; ++c) {
        json& curve = patch.out["scalars"][names[c]];
        curve["table"] = readArray<float>(record, kScalingCurves + 512 * c, 128);
        curve["curveVals"] = readArray<double>(record, kScalingCurves + 1024 + 136 * c, 17);
        curve["xVals"] = readArray<double>(record, kScalingCurves + 1296 + 136 * c, 17);
        curve["yVals"] = readArray<double>(record, kScalingCurves + 1568 + 136 * c, 17);
        curve["numPoints"] = static_cast<int8_t>(record.readByte(kScalingCurves + 1840 + c));
        curve["legato"] = patch.version >= 0.143f && record.readFloat(kScalingCurves + 1848 + 4 * c) != 0.0f;
    }
}

// The second stream: wavetables, tuning data and the noise sample, in that order.
void convertEmbeddedData(Patch& patch, const uint8_t* stream, size_t length)
{
    const LegacyRecord& record = patch.record;
    // Held as 64-bit so that adding four 32-bit sizes cannot overflow.
    const int64_t sizes[2] = {record.readInt32(kWavetableSizes), record.readInt32(kWavetableSizes + 4)};
    const int64_t tuningSize = record.readInt32(kTuningSize);
    const int64_t noiseSize = record.readInt32(kNoiseSize);
    if (sizes[0] <= 0 && sizes[1] <= 0 && tuningSize <= 0 && noiseSize <= 0)
        return;
    const int64_t total =
        sizes[0] + sizes[1] + std::max<int64_t>(tuningSize, 0) + std::max<int64_t>(noiseSize, 0);
    if (total <= 0 || length == 0 || length > UINT_MAX)
        return;
    // The size comes from the record, so the allocation is capped. The vector starts zeroed, and
    // bytes the stream does not supply stay zero.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(total, kLegacyFxpMaxChunk)));
    uLongf produced = static_cast<uLongf>(buffer.size());
    const int rc = ::uncompress(buffer.data(), &produced, stream, static_cast<uLong>(length));
    // Z_BUF_ERROR is accepted because it means the output filled up or the input ended early; what
    // was inflated by then is still used.
    if (rc != Z_OK && rc != Z_BUF_ERROR)
        return;
    // Sections are read only where they lie within the buffer.
    size_t offset = 0;
    // Clamping the offset keeps the unsigned subtraction from wrapping: with a 100-byte buffer and
    // an offset of 120, the space left is 0 and nothing fits.
    const auto fits = [&](int64_t size) {
        return size > 0 && uint64_t(size) <= buffer.size() - std::min(offset, buffer.size());
    };
    const auto floatsAt = [&](size_t at, size_t count) {
        std::vector<float> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = legacy::readLittleEndian<float>(buffer.data() + at + 4 * i);
        return values;
    };
    for (int32_t m = 0; m < 2; ++m) {
        if (sizes[m] <= 0)
            continue;
        if (fits(sizes[m])) {
            json& osc = wavetable(patch, m);
            osc["embeddedWTData"] = floatsAt(offset, size_t(sizes[m]) / 4);
            osc["interpolateAfterLoad"] = static_cast<int8_t>(record.readByte(kInterpolateFlags + size_t(m)));
        }
        // Advances even when the section did not fit, so that a later section is never read from
        // this one's place.
        offset += size_t(sizes[m]);
    }
    // A name whose first four bytes are zero reads as 0 here, and its tuning data is not taken.
    // The branch below still steps over those bytes, since the noise sample follows them.
    if (tuningSize >= 1 && tuningSize <= 32767 && record.readInt32(kTuningName) > 32) {
        if (fits(tuningSize)) {
            patch.out["tuningData"] =
                std::vector<uint8_t>(buffer.begin() + std::ptrdiff_t(offset),
                                     buffer.begin() + std::ptrdiff_t(offset + size_t(tuningSize)));
            patch.out["tuningName"] = record.readText(kTuningName, 48);
        }
        offset += size_t(tuningSize);
    } else if (tuningSize > 0) {
        offset += size_t(tuningSize);
    }
    const int32_t channels = record.readInt32(kNoiseChannels);
    if (noiseSize > 0 && channels > 0 && fits(noiseSize)) {
        json& target = noise(patch);
        // Channels are stored one after the other, not interleaved. 8000 bytes in two channels
        // give 1000 frames, with the second channel 4000 bytes in. With more than two channels
        // only the first is kept.
        const size_t frames = size_t(noiseSize) / (4 * size_t(channels));
        target["loopback64"] = record.readInt64(kNoiseLoopback);
        target["boundary64"] = record.readInt64(kNoiseBoundary);
        json data = json::array({floatsAt(offset, frames)});
        if (channels == 2)
            data.push_back(floatsAt(offset + 4 * frames, frames));
        target["embeddedNoiseData"] = std::move(data);
        target["pathToNoiseSample"] = record.readText(kNoisePath, 536);
    }
}

// Records of one release kept the fields after the MPE bytes four bytes early.
void correctShiftedLayout(Patch& patch)
{
    const float stored = patch.record.readFloat(kProductVersion);
    if (!(patch.version > 0.149f && patch.version < 0.15f) || (stored >= 1.104f && stored <= 1.106f))
        return;
    // Both moves read from an untouched copy because their ranges overlap. The first writes up to
    // 21820, while the second reads from 21808 and would otherwise pick up bytes already moved.
    const LegacyRecord copy = patch.record;
    patch.record.copyBytes(21528, copy, 21524, 21820 - 21528);
    patch.record.copyBytes(21840, copy, 21808, 28232 - 21840);
}

void convertFilesAndSections(Patch& patch, const uint8_t* secondStream, size_t secondLength,
                             bool synthIntoEffect)
{
    LegacyRecord& record = patch.record;
    const float v = patch.version;
    const std::string noisePath = record.readText(kNoisePath, 536);
    // A synth patch loaded into the effect plug-in loses its wavetable paths and all embedded
    // data, unless its noise source is the audio input. The noise path itself is written either
    // way.
    const bool skipFiles = synthIntoEffect && noisePath != kAudioInput;
    if (!skipFiles)
        for (int32_t m = 0; m < 2; ++m)
            wavetable(patch, m)["relativePathToWT"] = record.readText(kWavetablePaths + 512 * size_t(m), 512);
    if (patch.fileIsEffect && noisePath == kAudioInput)
        noise(patch)["sampleFromAudioInput"] = true;
    else
        noise(patch)["relativePathToNoiseSample"] = noisePath;
    // Must precede convertEmbeddedData, which takes a size of 0 as no noise sample.
    if (v < 0.148f)
        record.writeInt32(kNoiseSize, 0);
    // The paths above are read from the record as stored, everything below after the correction,
    // so moving a read across this call can change its result for the affected release.
    correctShiftedLayout(patch);
    for (int32_t k = 0; k < 4; ++k)
        patch.out["Macro" + std::to_string(k)]["name"] = record.readText(kMacroNames + 32 * size_t(k), 32);
    if (v > 0.134f) {
        patch.out["lockOversampling"] = (record.readByte(kLocks) & 0x02) != 0;
        patch.out["lockTuning"] = (record.readByte(kLocks) & 0x04) != 0;
    }
    if (!skipFiles)
        convertEmbeddedData(patch, secondStream, secondLength);
    if (v > 0.03f)
        for (int32_t m = 0; m < 2; ++m)
            patch.out["WTOsc"][size_t(m)]["kUIParamWTOverviewMouseTag"] =
                record.readFloat(kOverviewPositions + 4 * size_t(m));
    if (v > 0.147f) {
        for (int32_t m = 0; m < 2; ++m)
            wavetable(patch, m)["storedPhasePos"] =
                readArray<int64_t>(record, kStoredPhases + 136 * size_t(m), 17);
        patch.out["Oscillator4"]["SubOsc4"]["storedPhasePos"] = record.readInt64(kSubPhase);
    }
    // convertSecondArray has already converted these rows from the record; this later call
    // replaces the result for patches of such early versions.
    if (v < 0.05f) {
        patch.converter.convertParam(332, legacyParamDefault(patch.context.isFX, 332));
        patch.converter.convertParam(333, legacyParamDefault(patch.context.isFX, 333));
        patch.converter.convertParam(334, 0.0);
        patch.converter.convertParam(335, 0.0);
    }
    if (v < 0.147f) {
        const json& global = patch.out["Global0"]["plainParams"];
        // The fallbacks make a missing key fail the test: an absent toggle reads as -1 and an
        // absent voice count as 2, so row 322 is forced only by values actually present.
        if (global.value("kParamMonoToggle", -1.0) == 0.0 && global.value("kParamPolyCount", 2.0) <= 1.0)
            patch.converter.convertParam(322, 1.0);
    }
    if (patch.context.isFX && v < 0.144f)
        patch.converter.convertParam(340, 1.0);
}

// Works on the names and plain values the parameter passes produced, so it has to follow them.
// Fallbacks such as -1 match none of the tests, which leaves absent parameters alone.
void fixPhasesAndWarps(Patch& patch)
{
    for (int32_t m = 0; m < 2; ++m) {
        json& plain = wavetable(patch, m)["plainParams"];
        if (plain.value("kParamInitialPhase", -1.0) == 360.0) {
            // Only a start phase of exactly 360 gets here. Per-voice memory also needs version
            // 0.154 and a random phase of 100; otherwise the phase is contiguous. The sub
            // oscillator follows oscillator 0 alone.
            plain["kParamPhaseMemory"] =
                patch.version >= 0.154f && plain.value("kParamRandomPhase", -1.0) == 100.0 ? "kPerVoice"
                                                                                           : "kContiguous";
            if (m == 0)
                patch.out["Oscillator4"]["SubOsc4"]["plainParams"]["kParamContiguousPhase"] = 1;
        }
        const std::string warp = plain.value("kParamWarpMenu", std::string());
        // Three sync modes merge into one, with the softness moved to kParamWarpVar: 0.5 for soft,
        // 1.0 for softer. Hard sync leaves that value untouched.
        if (warp == "kHardSync" || warp == "kSoftSync" || warp == "kSofterSync") {
            plain["kParamWarpMenu"] = "kSync";
            if (warp == "kSoftSync")
                plain["kParamWarpVar"] = 0.5;
            else if (warp == "kSofterSync")
                plain["kParamWarpVar"] = 1.0;
        } else if (warp == "kQuantize" && plain.value("kParamWarp", -1.0) == 0.0) {
            plain["kParamWarp"] = 0.0001;
        }
    }
}

void writeHeader(Patch& patch)
{
    json& out = patch.out;
    out["fileType"] = "NorvaPreset";
    out["vendor"] = product::kVendor;
    out["url"] = makeVendorUrlValue();
    // Follows the kind of file being read, not the plug-in that is loading it.
    out["product"] = patch.fileIsEffect ? fileheader::kEffectProduct : fileheader::kInstrumentProduct;
    out["version"] = 7.0;
    out["productVersion"] = "2.0.19";
    out["norva1ChunkVersion"] = patch.version;
    out["norva1Version"] = legacyProductVersion(patch.version, patch.record.readFloat(kProductVersion));
}

}  // namespace

}  // namespace legacypatch

// Every refusal happens before the output is touched, so on false the caller's JSON is unchanged,
// though an alert may have been shown. On success an existing object is added to rather than
// cleared.
bool convertLegacyPatch(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* chunk,
                        int32_t chunkSize, bool fileIsEffect, const char* path)
{
    using namespace legacypatch;
    // The minimum size also keeps the size - 4 arithmetic below from wrapping.
    if (!chunk || chunkSize < kMinChunk)
        return false;
    const auto size = static_cast<size_t>(chunkSize);
    // The last four bytes give the length of the first stream; the second fills the gap between.
    // In a 1000-byte chunk with a stored length of 600, the second stream starts at 600 and has
    // 396 bytes.
    const uint32_t streamLength = legacy::readLittleEndian<uint32_t>(chunk + size - 4);
    // Both streams lie inside the chunk, before the stored length.
    if (streamLength >= kLegacyFxpMaxChunk || streamLength > size - 4)
        return false;
    LegacyRecord record;
    if (record.inflate(chunk, streamLength) == LegacyRecord::Inflate::kFailed)
        return false;
    LegacyEffectPositions positions{};
    const float version = record.readFloat(kChunkVersion);
    if (!passesVersionGate(context, version, path) || !readEffectPositions(record, positions))
        return false;
    if (!out.is_object())
        out = nlohmann::json::object();
    Patch patch(context, out, record, positions, version, fileIsEffect);
    const bool synthIntoEffect = context.isFX && !fileIsEffect;

    writeEffectChain(patch);
    writeChaosLfos(patch);
    upgradeRecord(patch);
    convertSecondArray(patch);
    if (version >= 0.149f)
        noise(patch)["detuneFactor"] = record.readDouble(kNoiseDetune);
    else
        noise(patch)["oldNorva1Preset"] = true;
    convertEffectLfos(patch);
    convertCurves(patch);
    convertScalingCurves(patch);
    if (version < 0.13199f) {
        record.writeInt32(kTuningSize, 0);
        record.writeText(kTuningName, "none", 48);
    }
    // Has to come before convertFirstArray, which reads these rows back, clamps them and converts
    // them.
    for (int32_t row : {168, 169})
        patch.setA(row, requantize(patch.a(row), 70.0f, 69.0f));
    convertFirstArray(patch);
    convertPointModAssignments(patch);
    convertModSlots(patch);
    convertMidiMap(patch);
    convertEffectSwitches(patch);
    out["presetName"] = record.readText(kPresetName, 34);
    out["presetAuthor"] = record.readText(kAuthor, 48);
    out["presetDescription"] = record.readText(kDescription, 128);
    convertFilesAndSections(patch, chunk + streamLength, size - 4 - streamLength, synthIntoEffect);
    removeUnusedEffects(patch);
    writeProxyParams(patch);
    correctOscillatorDestinations(patch);
    fixPhasesAndWarps(patch);
    correctFilterDestinations(patch);
    // Set after the conversion steps, so these values win over any converted row that writes the
    // same keys.
    out["Global0"]["plainParams"]["kParamN1Compatibility"] = 1;
    out["Global0"]["plainParams"]["kParamLimitSameNotePolyphony"] = 1;
    writeHeader(patch);
    return true;
}
