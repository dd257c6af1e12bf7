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
            if (type != 15)  // the mid/side splitter's second parameter is a switch
                effect->setParamNormalized(effect->numParams() > 1 ? 1 : 0, 0.375, 0);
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
