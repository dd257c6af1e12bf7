// Effects in saved sounds: a preset file and the undo step of a preset load keep every effect of
// every rack with its type and settings, and files saved without their effect modules still load.
#include "tests/Controller/ControllerPair.h"
#include "tests/support/BinaryTempHome.h"

#include "source/Controller/NorvaController.h"
#include "source/Core/State/VellJson.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/ControllerFXRack.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;

namespace preset_effects_test {

// Every rack holds an effect of every type, each with one setting moved off its default.
void fillRacksWithEveryEffect(Pair& p)
{
    json sound = payloadOf(p.processorState());
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r) {
        json& fx = sound["FXRack" + std::to_string(r)]["FX"] = json::array();
        for (int32_t type = 0; type < kNumFXModuleTypes; ++type)
            fx.push_back({{"type", type}});
    }
    ASSERT_EQ(p.setProcessorState(containerOf(sound)), vst3::kResultOk);
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
        for (int32_t type = 0; type < kNumFXModuleTypes; ++type) {
            VellFX* effect = p.dsp->fxRack(r).module(type);
            ASSERT_NE(effect, nullptr);
            // The mid/side splitter's second parameter is a switch (its mid band's bypass).
            effect->setParamNormalized(effect->numParams() > 1 ? 1 : 0, type == 15 ? 1. : 0.375, 0);
        }
    ASSERT_EQ(p.setComponentState(p.processorState()), vst3::kResultOk);
}

// The processor's three racks as its state holds them.
json racksOf(Pair& p)
{
    json racks = json::array();
    const json state = payloadOf(p.processorState());
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
        racks.push_back(state["FXRack" + std::to_string(r)]);
    return racks;
}

// Each effect of the racks has its type, and every setting that the original's module object
// holds, in the same place.
void expectSameEffects(const json& racks, const json& original)
{
    ASSERT_EQ(racks.size(), original.size());
    for (size_t r = 0; r < racks.size(); ++r) {
        const json& fx = racks[r]["FX"];
        ASSERT_EQ(fx.size(), original[r]["FX"].size()) << "rack " << r;
        for (size_t e = 0; e < fx.size(); ++e) {
            const json& expected = original[r]["FX"][e];
            const int32_t type = expected["type"].get<int32_t>();
            EXPECT_EQ(fx[e]["type"], type) << "rack " << r << " entry " << e;
            const char* module = fxModuleTypeName(type);
            const json& settings = expected[module]["plainParams"];
            if (!settings.is_object())
                continue;
            for (const auto& [name, value] : settings.items()) {
                EXPECT_EQ(fx[e][module]["plainParams"][name], value) << module << " " << name;
            }
            EXPECT_EQ(fx[e][module], expected[module]) << "rack " << r << " entry " << e;
        }
    }
}

TEST(PresetEffects, SavedPresetsAndUndoStepsKeepEveryEffectWithItsSettings)
{
    PresetsFolder folder;
    Pair p;
    fillRacksWithEveryEffect(p);
    const json original = racksOf(p);
    for (const json& rack : original) {
        ASSERT_EQ(rack["FX"].size(), static_cast<size_t>(kNumFXModuleTypes));
        for (int32_t type = 0; type < kNumFXModuleTypes; ++type)
            ASSERT_TRUE(rack["FX"][type].contains(fxModuleTypeName(type))) << type;
    }
    const std::string path = (folder.root / "Presets/Every Effect.NorvaPreset").string();
    p.controller->savePresetFile(path.c_str());

    // The file keeps each entry's type and module beside the controller's own values.
    const Bytes bytes = fileBytes(path);
    json body;
    ASSERT_TRUE(VellJson::decompress(body, bytes.data(), bytes.size()));
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r) {
        const json& saved = body["FXRack" + std::to_string(r)];
        ASSERT_EQ(saved["FX"].size(), original[r]["FX"].size());
        for (int32_t type = 0; type < kNumFXModuleTypes; ++type) {
            const char* module = fxModuleTypeName(type);
            EXPECT_EQ(saved["FX"][type]["type"], type);
            EXPECT_EQ(saved["FX"][type][module], original[r]["FX"][type][module]) << module;
        }
        EXPECT_TRUE(saved.contains("proxyParams"));
    }

    Pair q;
    ASSERT_TRUE(q.controller->loadPreset(path.c_str(), false, false, false, false));
    expectSameEffects(racksOf(q), original);

    // Loading another sound over this one and undoing the load brings every effect back.
    const std::string empty = folder.writePreset("Presets/Empty.NorvaPreset", 0.5);
    ASSERT_TRUE(p.controller->loadPreset(empty.c_str(), true, true, true, false));
    ASSERT_EQ(p.dsp->fxRack(0).entryCount(), 0);
    p.controller->getUndoManager().undo();
    expectSameEffects(racksOf(p), original);
}

// One effect alone in the first rack, one setting at a value of its own (none: all at their
// defaults); saved as a preset and loaded into another instance, the module comes back exactly as
// it was: no setting lost, none that was left at its default written back as a changed one.
struct KeptSetting
{
    int32_t type;
    int32_t param;  // -1: every setting at its default
    double normalized;
};

class AnEffectsSettingsSurviveTheFile : public ::testing::TestWithParam<KeptSetting>
{};

TEST_P(AnEffectsSettingsSurviveTheFile, AndNoDefaultTurnsIntoASetting)
{
    const KeptSetting row = GetParam();
    PresetsFolder folder;
    Pair p;
    json sound = payloadOf(p.processorState());
    sound["FXRack0"]["FX"] = json::array({{{"type", row.type}}});
    ASSERT_EQ(p.setProcessorState(containerOf(sound)), vst3::kResultOk);
    VellFX* effect = p.dsp->fxRack(0).module(0);
    ASSERT_NE(effect, nullptr);
    if (row.param >= 0)
        effect->setParamNormalized(row.param, row.normalized, 0);
    ASSERT_EQ(p.setComponentState(p.processorState()), vst3::kResultOk);
    const json original = racksOf(p)[0]["FX"][0];

    const std::string path = (folder.root / "Presets/One Effect.NorvaPreset").string();
    p.controller->savePresetFile(path.c_str());
    Pair q;
    ASSERT_TRUE(q.controller->loadPreset(path.c_str(), false, false, false, false));
    const json reloaded = racksOf(q)[0]["FX"][0];
    const char* module = fxModuleTypeName(row.type);
    EXPECT_EQ(reloaded["type"], row.type);
    EXPECT_EQ(reloaded[module], original[module]) << module;
    if (row.param >= 0) {
        VellFX* loaded = q.dsp->fxRack(0).module(0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_NEAR(loaded->param(row.param).normalized, row.normalized, 1e-9) << module;
    }
}

INSTANTIATE_TEST_SUITE_P(PresetEffects, AnEffectsSettingsSurviveTheFile,
                         ::testing::Values(KeptSetting{2, -1, 0.},        // phaser at its defaults
                                           KeptSetting{2, 1, 0.375},      // phaser wet
                                           KeptSetting{2, 10, 5. / 17.},  // phaser poles
                                           KeptSetting{13, 2, 1.},        // two-band: first band bypassed
                                           KeptSetting{14, 3, 1.},        // three-band: first band bypassed
                                           KeptSetting{15, 1, 1.},        // mid/side: mid bypassed
                                           KeptSetting{15, 2, 1.},        // mid/side: side bypassed
                                           KeptSetting{5, 2, 0.25}));     // compressor threshold

TEST(PresetEffects, PresetsSavedWithoutTheirEffectModulesStillLoad)
{
    // Entries without "type" or module, as files were written while the controller's rack
    // objects replaced the processor's: they load as empty racks.
    PresetsFolder folder;
    const std::string path = folder.writePreset("Presets/Stripped.NorvaPreset", 0.4, {}, [](json& body) {
        for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
            body["FXRack" + std::to_string(r)] = {{"FX", {{{"kUIParamMixOrGain", 0.0}}}},
                                                  {"proxyParams", json::object()}};
    });
    Pair p;
    fillRacksWithEveryEffect(p);
    ASSERT_TRUE(p.controller->loadPreset(path.c_str(), false, false, false, false));
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
        EXPECT_EQ(p.dsp->fxRack(r).entryCount(), 0) << r;
}

}  // namespace preset_effects_test
