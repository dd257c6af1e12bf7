/*
 * Builds the value table of the voice panel and turns its rows into parameter objects, split
 * between a host container and a private one. One enum ties the parts together: its value is both
 * the row number in the table and the index from which voicePanelID makes an id. The detune spread
 * is the exception, since it takes its id from kParamID. It also depends on a ten-times switch,
 * which has to exist first because the spread attaches to it and reads it during construction.
 */
#include "source/Parameters/Definitions/VoicePanelParams.h"

#include "source/Parameters/Definitions/ModuleSpecRow.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/TimeScalingParameter.h"
#include "source/Parameters/ValueParameters.h"

#include <string>

using vst3::ParameterInfo;

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr vst3::UnitID kVoicePanelUnit = 31;
constexpr int32_t kHiddenReadOnly = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
constexpr int32_t kNumVoices = 8;

// Each kVoice1 value starts a run of eight, one per voice. Voice v, counted from 0, sits at first
// + v, so the cutoff of the third voice is 34 + 2 = 36. The last entry is the row count, 62, and
// the runs must not overlap.
enum VoicePanelParam : int32_t
{
    kRandomOscDetune = 0,
    kRandomOscPan,
    kRandomEnvTime,
    kRandomFilterCutoff,
    kOscA,
    kVoiceCount = 9,
    kVoice1Pan = 10,
    kVoice1Detune = 18,
    kVoice1EnvTime = 26,
    kVoice1FilterCutoff = 34,
    kVoice1Mod1 = 42,
    kVoice1Mod2 = 50,
    kScalingEnvTime = 58,
    kScalingLfoTime,
    kScalingLfoTimeSnap,
    kRandomOscDetune10x,
    kNumVoicePanelParams
};

constexpr double kDetuneSpreadMax = 20.0;
constexpr double kDetuneSpreadMax10x = 200.0;

ParamID voicePanelID(int32_t k)
{
    return makeParamID("VoicePanel", 0, k);
}

// The per-voice groups: first index, title suffix, units.
struct VoiceGroup
{
    int32_t first;
    const char* suffix;
    const char* units;
};

constexpr VoiceGroup kVoiceGroups[] = {
    {kVoice1Detune, "Det", "cents"}, {kVoice1EnvTime, "Env", "%"}, {kVoice1FilterCutoff, "Cut", "%"},
    {kVoice1Mod1, "Mod1", "%"},      {kVoice1Mod2, "Mod2", "%"},
};

}  // namespace

const std::vector<ModuleParamSpec>& voicePanelParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = [] {
        // The list starts at full size and is filled by index, so an enum value added without a
        // matching line below would keep a default-constructed row.
        std::vector<ModuleParamSpec> list(kNumVoicePanelParams);
        list[kRandomOscDetune] = rangeRow(0.0, 0.0, kDetuneSpreadMax, 0);
        for (int32_t k = kRandomOscPan; k <= kRandomFilterCutoff; ++k)
            list[static_cast<size_t>(k)] = rangeRow(0.0, 0.0, 100.0, 0);
        for (int32_t k = kOscA; k < kVoiceCount; ++k)
            list[static_cast<size_t>(k)] = rangeRow(1.0, 0.0, 1.0, L, 1.0, 1);
        // Seven steps between 1 and 8 give the eight whole voice counts.
        list[kVoiceCount] = rangeRow(1.0, 1.0, 8.0, 0, 1.0, 7);
        for (int32_t v = 0; v < kNumVoices; ++v)
            list[static_cast<size_t>(kVoice1Pan + v)] = rangeRow(0.5, -50.0, 50.0, L);
        // The five groups fill rows 18 to 57 without a gap: the last starts at 50 and ends just
        // before kScalingEnvTime at 58.
        for (const VoiceGroup& group : kVoiceGroups)
            for (int32_t v = 0; v < kNumVoices; ++v)
                list[static_cast<size_t>(group.first + v)] = rangeRow(0.5, -100.0, 100.0, L);
        list[kScalingEnvTime] = specRow(0.5, 10.0, 1000.0, 1.0, 0, kMappingExponential, M);
        list[kScalingLfoTime] = specRow(0.5, 10.0, 1000.0, 1.0, 0, kMappingExponential, M);
        list[kScalingLfoTimeSnap] = rangeRow(0.0, 0.0, 1.0, L, 1.0, 1);
        list[kRandomOscDetune10x] = rangeRow(0.0, 0.0, 1.0, L, 1.0, 1);
        return list;
    }();
    return rows;
}

OscDetuneRandomizeParameter::OscDetuneRandomizeParameter(std::string_view title, const ModuleParamSpec& spec,
                                                         vst3::Parameter* tenTimesSwitch)
    : ScaledParameter(title, kParamID, spec, "cents", kVoicePanelUnit, ParameterInfo::kCanAutomate)
{
    // The maximum of 100 is a placeholder: followSwitch replaces it with 20 or 200 before the
    // constructor returns, and has to run after attach because it reads the switch.
    minValue = 0.0;
    maxValue = 100.0;
    curve = 1.0;
    tenTimes.attach(tenTimesSwitch, this);
    precision = 1;
    followSwitch();
}

// Changes the maximum alone and leaves the normalized value as it is. The notice goes out once the
// new maximum is in place, so listeners that read the value back get it on the new scale.
void OscDetuneRandomizeParameter::followSwitch()
{
    maxValue = tenTimes.normalized() != 0.0 ? kDetuneSpreadMax10x : kDetuneSpreadMax;
    changed(vst3::IDependent::kChanged);
}

void OscDetuneRandomizeParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (tenTimes.changedBy(changedUnknown, message))
        followSwitch();
    ScaledParameter::update(changedUnknown, message);
}

void createVoiceParams(vst3::ParameterContainer* hostParams, vst3::ParameterContainer* privateParams)
{
    // Both containers are needed; if either one is null, nothing is created in the other.
    if (!hostParams || !privateParams)
        return;
    const auto& rows = voicePanelParamSpecs();
    const auto row = [&](int32_t k) -> const ModuleParamSpec& { return rows[static_cast<size_t>(k)]; };

    const char* const oscTitles[] = {"OSC A Enabled", "OSC B Enabled", "OSC C Enabled",
                                     "OSC N Enabled", "OSC S Enabled", "Voice Count"};
    for (int32_t k = kOscA; k <= kVoiceCount; ++k)
        privateParams->addParameter(new PercentParameter(oscTitles[k - kOscA], voicePanelID(k), row(k),
                                                         kVoicePanelUnit, kHiddenReadOnly));

    for (int32_t v = 0; v < kNumVoices; ++v) {
        const int32_t k = kVoice1Pan + v;
        privateParams->addParameter(new PanParameter("Voice" + std::to_string(v + 1) + "Pan", voicePanelID(k),
                                                     row(k), kVoicePanelUnit, kHiddenReadOnly));
    }
    for (const VoiceGroup& group : kVoiceGroups) {
        for (int32_t v = 0; v < kNumVoices; ++v) {
            const int32_t k = group.first + v;
            // Titles count voices from 1, so v = 2 in the cutoff group gives Voice3Cut.
            auto* param = new ScaledParameter("Voice" + std::to_string(v + 1) + group.suffix, voicePanelID(k),
                                              row(k), group.units, kVoicePanelUnit, kHiddenReadOnly);
            param->setPrecision(0);
            if (group.first == kVoice1Detune)
                param->setDisplayDigits(2);
            privateParams->addParameter(param);
        }
    }

    // The switch is private while the spread that follows it goes to the host container, so the
    // link runs across the two.
    auto* tenTimes =
        new ScaledParameter("Oscillator Detune Randomization 10x", voicePanelID(kRandomOscDetune10x),
                            row(kRandomOscDetune10x), {}, kVoicePanelUnit, kHiddenReadOnly);
    privateParams->addParameter(tenTimes);
    hostParams->addParameter(
        new OscDetuneRandomizeParameter("Osc Detune Rnd", row(kRandomOscDetune), tenTimes));

    const char* const spreadTitles[] = {"Osc Pan Rand", "Env Rand", "Cutoff Rand"};
    for (int32_t k = kRandomOscPan; k <= kRandomFilterCutoff; ++k)
        hostParams->addParameter(new PercentParameter(spreadTitles[k - kRandomOscPan], voicePanelID(k),
                                                      row(k), kVoicePanelUnit, ParameterInfo::kCanAutomate));

    privateParams->addParameter(new TimeScalingParameter("Envelope Scaling", voicePanelID(kScalingEnvTime),
                                                         row(kScalingEnvTime), kHiddenReadOnly));
    auto* snap = new ScaledParameter("Snap LFO Scaling", voicePanelID(kScalingLfoTimeSnap),
                                     row(kScalingLfoTimeSnap), {}, kVoicePanelUnit, kHiddenReadOnly);
    privateParams->addParameter(snap);
    auto* lfoScaling = new LFOTimeScalingParameter("LFO Scaling", voicePanelID(kScalingLfoTime),
                                                   row(kScalingLfoTime), kHiddenReadOnly);
    privateParams->addParameter(lfoScaling);
    // Unlike the detune spread, this parameter gets its switch through a setter, after both
    // objects exist.
    lfoScaling->setSnapSwitch(snap);
}
