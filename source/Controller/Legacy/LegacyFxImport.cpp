/*
 * Converts flat float arrays into JSON effect bodies. Both importers read the version at index 1
 * and choose float positions and fallbacks by it, then pass values to LegacyFXParamWriter, which
 * routes each legacy row to its effect. Reading past the end does not stop an import: FloatArray
 * supplies 0 and remembers it, and a single check near the end rejects the file. The result is
 * built in a separate body and merged into the caller's object only after that check. Within an
 * import order matters, because later writes replace or depend on values from the main row loop.
 */
#include "source/Controller/Legacy/LegacyFxImport.h"

#include "source/Controller/IDialogNotifier.h"
#include "source/Controller/Legacy/LegacyCurves.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatchConverter.h"
#include "source/Controller/Legacy/LittleEndian.h"

#include "source/Core/ProductInfo.h"
#include "source/Core/State/FileHeader.h"

#include <array>
#include <string>

namespace {

using json = nlohmann::json;

// The highest version accepted; a file of exactly this version still loads.
constexpr float kNewestVersion = 0.17310001f;
constexpr size_t kCurveBlockBytes = 2064;
constexpr int32_t kDistortion = 0;
constexpr int32_t kCompressor = 5;
constexpr int32_t kReverb = 6;
constexpr int32_t kEqualizer = 7;
constexpr int32_t kFilter = 8;
constexpr int32_t kHyper = 9;

// The file's floats; a read past the end gives 0 and marks the file as short.
class FloatArray
{
public:
    // One to three trailing bytes that do not fill a float are ignored.
    FloatArray(const uint8_t* bytes, size_t length) : bytes_(bytes), count_(length / 4) {}

    float operator[](size_t i) const
    {
        if (i >= count_) {
            tooShort_ = true;
            return 0.0f;
        }
        return legacy::readLittleEndian<float>(bytes_ + 4 * i);
    }
    // The bytes of `count` floats from index i, or null (and marked short) past the end.
    const uint8_t* bytesAt(size_t i, size_t byteCount) const
    {
        // The index is tested first so that the subtraction cannot wrap. With 600 floats, 2064
        // bytes from index 96 are refused, since 504 * 4 is only 2016.
        if (i > count_ || (count_ - i) * 4 < byteCount) {
            tooShort_ = true;
            return nullptr;
        }
        return bytes_ + 4 * i;
    }
    bool tooShort() const { return tooShort_; }

private:
    const uint8_t* bytes_;
    size_t count_;
    // Mutable so that const reads can record a miss; once set it stays set.
    mutable bool tooShort_ = false;
};

bool refusedAsTooNew(const LegacyImportContext& context, float version)
{
    if (!(version > kNewestVersion))
        return false;
    if (context.notifier)
        context.notifier->alert("Error", "%s",
                                "This FX preset is too new. It is either corrupt, or perhaps made with a "
                                "newer version of Norva.");
    return true;
}

// Writes one legacy effect parameter: into the rack entry of its effect, or into the effect body.
class LegacyFXParamWriter
{
public:
    // A rack: effects at their chain positions in out["FX"].
    LegacyFXParamWriter(json& rack, const LegacyEffectPositions& positions)
        : out_(rack), positions_(positions), rack_(true)
    {}
    // One effect's body.
    explicit LegacyFXParamWriter(json& effect) : out_(effect), rack_(false) {}

    // Rows that belong to no effect are ignored. Row 341 must come after the reverb's other rows,
    // since the plate case reads the delay they wrote.
    void set(int32_t row, double x)
    {
        const int32_t effect = legacyFxIndex(row);
        if (effect < 0)
            return;
        json& target = entry(effect)[legacyFxTypeName(effect)]["plainParams"];
        if (effect == kReverb && row == 341 && convertLegacyParamValue(row, x) == "kPlate") {
            // The plate has its own predelay in seconds; its delay parameter is not used.
            const auto delay = target.find("kParamDelay");
            // Milliseconds become seconds: a delay of 20 gives a predelay of 0.02. Without a
            // numeric delay no predelay is written.
            if (delay != target.end() && delay->is_number())
                target["kParamPreDelay"] = delay->get<double>() * 0.001;
            target["kParamDelay"] = 0;
        }
        writeLegacyEffectParam(target, row, effect, x);
        // In a rack this equalizer row also determines the phaser's second depth. A single
        // effect's body has no phaser entry to receive it.
        if (rack_ && effect == kEqualizer && row == 92)
            entry(2)["FXPhaser"]["plainParams"]["kParamDepth2"] = legacyPhaserDepth2(x);
    }

    // Returns a reference into the output, so callers can add keys beside the parameters. In a
    // rack the lookup goes by chain position, not effect number: with effect 8 first in the chain,
    // entry(8) is FX[0].
    json& entry(int32_t effect)
    {
        return rack_ ? out_["FX"][static_cast<size_t>(positions_[static_cast<size_t>(effect)])] : out_;
    }

private:
    // Held by reference, so the target object must outlive the writer.
    json& out_;
    LegacyEffectPositions positions_{};
    bool rack_;
};

// The distortion's mode, stored in fewer steps by older versions; older versions also get the
// parameter itself on the current grid.
int32_t distortionMode(const FloatArray& f, float version, LegacyFXParamWriter& writer, bool writeMode)
{
    const float stored = f[21];
    // The mode is a rounded fraction of the highest step: 0.7333 * 15 + 0.5 is 11.5, which gives
    // 11.
    if (version >= 0.157f)
        return legacyWholePart(stored * 15.0f + 0.5f);
    // A stored 1.0 at version 0.156 is mode 13, rewritten as 13/15, about 0.8667, so that it names
    // the same mode on the 15-step grid.
    const auto mode = legacyWholePart(stored * (version >= 0.156f ? 13.0f : 12.0f) + 0.5f);
    if (writeMode)
        writer.set(99, static_cast<float>(mode) * 0.06666667f);
    return mode;
}

// The two shaper curves of the distortion's modes 11 and 12, as shape objects.
json shaperCurves(const FloatArray& f, size_t first, size_t stride)
{
    json curves = json::array();
    for (size_t at : {first, first + stride}) {
        json curve = json::object();
        // The set flag forces editor units whatever the block's format byte says. A block past the
        // end leaves an empty curve, but it also marks the file short, so the import fails.
        if (const uint8_t* block = f.bytesAt(at, kCurveBlockBytes))
            convertLegacyCurveToShapeJson(curve, block, kCurveBlockBytes, true);
        curves.push_back(std::move(curve));
    }
    return curves;
}

// Goes through the checked index, so missing floats become zeros and mark the file short.
std::vector<float> floatsOf(const FloatArray& f, size_t first, size_t count)
{
    std::vector<float> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(f[first + i]);
    return values;
}

void addHeader(json& out, const char* fileType)
{
    out["fileType"] = fileType;
    out["vendor"] = product::kVendor;
    out["url"] = makeVendorUrlValue();
    out["product"] = fileheader::kInstrumentProduct;
}

}  // namespace

bool importLegacyFXRackPreset(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* bytes,
                              size_t length)
{
    if (!bytes || length < 4)
        return false;
    const FloatArray f(bytes, length);
    // A 4-byte file passes the length test, but this read already marks it short, so it fails at
    // the final check.
    const float v = f[1];
    if (refusedAsTooNew(context, v))
        return false;
    // Indexed by effect and holding its chain position; taken is indexed by position to catch
    // duplicates.
    LegacyEffectPositions positions{};
    std::array<bool, 10> taken{};
    for (int32_t e = 0; e < 10; ++e) {
        // Files before 0.153 take the fixed order, effect e at position e.
        const float stored = v >= 0.153f ? f[103 + size_t(e)] : float(e);
        // Written as a negated range so that NaN is refused too. Fractions are cut off: 3.7 means
        // position 3.
        if (!(stored >= 0.0f && stored < 10.0f))
            return false;
        const auto position = static_cast<int32_t>(stored);
        if (taken[size_t(position)])
            return false;
        taken[size_t(position)] = true;
        positions[size_t(e)] = position;
    }
    json body = json::object();
    json& rack = body["FXRack"];
    rack["FX"] = json::array();
    // Inverts the mapping by searching for the effect at each position, so an array index equals a
    // chain position, as the writer's entry() expects. The array has to be filled before the
    // writer is used.
    for (int32_t p = 0; p < 10; ++p)
        for (int32_t e = 0; e < 10; ++e)
            if (positions[size_t(e)] == p)
                rack["FX"].push_back({{"type", e}});
    LegacyFXParamWriter writer(rack, positions);
    // A row's float sits 78 places below its number, so rows 81 to 163 come from floats 3 to 85.
    // Several of these are overwritten further down.
    for (int32_t row = 81; row <= 163; ++row)
        writer.set(row, f[size_t(row - 78)]);
    writer.set(336, f[86]);
    // Moves older values of row 142 to another grid: 0.5 * 104 + 0.5 is 52.5, so step 52, written
    // as 52/106 or about 0.4906. This replaces the value from the loop.
    if (v < 0.155f)
        writer.set(142, static_cast<float>(legacyWholePart(f[64] * 104.0f + 0.5f)) * 0.009433962f);
    // Comes after the row loop because choosing the plate uses the reverb delay written there.
    writer.set(341, v >= 0.146f ? f[87] : 0.0f);
    // Rows 268 to 272 come from floats 88 to 92; older files get the parameter table's defaults.
    for (int32_t row = 268; row <= 272; ++row)
        writer.set(row, v >= 0.151f ? f[size_t(row - 180)] : legacyParamDefault(context.isFX, row));
    // A nonzero flag forces the effect's own row, 154 to 163, to 0, overriding what the loop
    // wrote.
    if (v >= 0.153f)
        for (int32_t e = 0; e < 10; ++e)
            if (f[93 + size_t(e)] != 0.0f)
                writer.set(154 + e, 0.0);
    for (int32_t e = 0; e < 10; ++e)
        writer.set(289 + e, v >= 0.16f ? f[113 + size_t(e)] : 0.5f);
    // Two flags per effect fill floats 123 to 142; effect 3, for example, uses 129 and 130. The
    // keys are absent for older files.
    if (v >= 0.16f)
        for (int32_t e = 0; e < 10; ++e) {
            json& entry = writer.entry(e);
            entry["mixOrGain1"] = f[123 + 2 * size_t(e)] != 0.0f;
            entry["mixOrGain2"] = f[124 + 2 * size_t(e)] != 0.0f;
        }
    // Runs after the loop so that an older file's converted mode replaces the raw value of row 99.
    const int32_t mode = distortionMode(f, v, writer, true);
    writer.set(138, f[60] * 0.99909985f);
    if (v >= 0.146f && (mode == 11 || mode == 12)) {
        const bool later = v >= 0.1619f;
        writer.entry(kDistortion)["flex"] = shaperCurves(f, later ? 143 : 113, later ? 516 : 514);
    }
    // Effects 1 to 3 take one float each, 1145 to 1147, and the hyper effect two groups of eight,
    // up to 1164. Such a file therefore needs at least 1165 floats, 4660 bytes.
    if (v > 0.161f) {
        for (int32_t e = 1; e <= 3; ++e)
            writer.entry(e)[legacyFxTypeName(e)]["lfophasor"] = f[1144 + size_t(e)];
        writer.entry(kHyper)["FXHyperD"]["lfo"] = {floatsOf(f, 1149, 8), floatsOf(f, 1157, 8)};
    }
    // One check covers all reads above, and it must stay ahead of the merge for a failed import to
    // leave the caller's object untouched.
    if (f.tooShort())
        return false;
    addHeader(body, "NorvaFXRack");
    if (!out.is_object())
        out = json::object();
    // Replaces whole top-level values, so an existing FXRack is not blended with the new one;
    // other keys stay.
    for (auto& [key, value] : body.items())
        out[key] = std::move(value);
    return true;
}

// The caller names the effect; the file is not asked for it. Effect parameters sit at the same
// floats as in a rack, but from float 93 on the layout is this format's own.
bool importLegacyFXPreset(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* bytes,
                          size_t length, int32_t effect)
{
    if (!bytes || length < 4 || effect < 0 || effect > 9)
        return false;
    const FloatArray f(bytes, length);
    const float v = f[1];
    if (refusedAsTooNew(context, v))
        return false;
    // The inclusive row range of each effect, indexed by effect number. Effect 0, for instance,
    // covers rows 96 to 102, floats 18 to 24.
    static constexpr std::pair<int32_t, int32_t> kRanges[] = {{96, 102},  {103, 108}, {109, 115}, {116, 123},
                                                              {124, 134}, {135, 140}, {81, 87},   {88, 95},
                                                              {141, 146}, {147, 153}};
    json body = json::object();
    LegacyFXParamWriter writer(body);
    for (int32_t row = kRanges[effect].first; row <= kRanges[effect].second; ++row)
        writer.set(row, f[size_t(row - 78)]);
    if (effect == 3)
        writer.set(336, f[86]);
    if (effect == kReverb)
        writer.set(341, v >= 0.146f ? f[87] : 0.0f);
    if (effect == kFilter) {
        writer.set(268, v >= 0.151f ? f[88] : legacyParamDefault(context.isFX, 268));
        // Here 1.0 * 89 + 0.5 gives step 89, written as 89/95, about 0.9368, in place of the
        // loop's value.
        if (v < 0.155f)
            writer.set(142, static_cast<float>(legacyWholePart(f[64] * 89.0f + 0.5f)) * 0.010526316f);
    }
    // Needed for every effect, because the mode tells whether curve blocks shift the floats behind
    // them. Only a distortion file may have row 99 written, or another effect's body would gain
    // distortion parameters.
    const int32_t mode = distortionMode(f, v, writer, effect == kDistortion);
    if (effect == kCompressor) {
        for (int32_t row = 269; row <= 272; ++row)
            writer.set(row, v >= 0.151f ? f[size_t(row - 180)] : legacyParamDefault(context.isFX, row));
        writer.set(138, f[60] * 0.99909985f);
    }
    if (v >= 0.16f) {
        writer.set(289 + effect, f[93]);
        body["mixOrGain1"] = f[94] != 0.0f;
    } else {
        writer.set(289 + effect, 0.5);
    }
    const bool shaper = mode == 11 || mode == 12;
    if (effect == kDistortion && v >= 0.146f && shaper) {
        const bool later = v >= 0.1619f;
        body["flex"] = shaperCurves(f, later ? 96 : 88, later ? 516 : 514);
    }
    if (v > 0.161f) {
        // Start of the modulation floats: 113 without curves, otherwise behind the two blocks. For
        // effect 3 in mode 11 at version 0.17 the value is float 1145 + 3 - 1 = 1147.
        const size_t x = !shaper ? 113 : v >= 0.1619f ? 1145 : 1141;
        if (effect >= 1 && effect <= 3)
            body[legacyFxTypeName(effect)]["lfophasor"] = f[x + size_t(effect) - 1];
        if (effect == kHyper)
            body["FXHyperD"]["lfo"] = {floatsOf(f, x + 4, 8), floatsOf(f, x + 12, 8)};
    }
    if (f.tooShort())
        return false;
    addHeader(body, "NorvaFX");
    body["type"] = effect;
    if (!out.is_object())
        out = json::object();
    for (auto& [key, value] : body.items())
        out[key] = std::move(value);
    return true;
}
