// A small engine around a modulation matrix: oscillator, voice filter, envelopes, LFOs, macros, the
// voice panel and a shared effect, with every voice's modulation objects bound.
#pragma once

#include "source/Core/Math/TransportState.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/ModuleLookup.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Voices/VoicePanel.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/Definitions/RoutingParams.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

// Builds a complete set of modules, binds every voice's sources to them and lets a test connect
// slots and step the matrix. The constructor fills the module list, marks the voice modules,
// registers the voices and only then rebuilds the matrix. After that a test calls connect for its
// slots and run for its samples, while the matrix can look modules up through findModule. The list
// and the bindings hold plain pointers to the rig's own members, so a rig has to stay where it was
// built.
struct ModMatrixRig : ModuleLookup
{
    ModMatrixRig()
        : oscillator(oscillatorParamSpecs().data(), &OscillatorParamNames,
                     static_cast<int32_t>(oscillatorParamSpecs().size()), "Oscillator", 0),
          filter(filterParamSpecs().data(), &FilterParamNames,
                 static_cast<int32_t>(filterParamSpecs().size()), "VoiceFilter", 0),
          effect(filterParamSpecs().data(), &FilterParamNames,
                 static_cast<int32_t>(filterParamSpecs().size()), "FXFilter", 0),
          voices(std::make_unique<VoiceModSources[]>(ModMatrix::kNumVoices))
    {
        // The index given to each module becomes its instance number, which is how findModule
        // tells modules of one type apart.
        for (int32_t i = 0; i < 4; ++i)
            envelopes[static_cast<size_t>(i)] = std::make_unique<EnvState>(i);
        for (int32_t i = 0; i < 10; ++i)
            lfos[static_cast<size_t>(i)] = std::make_unique<LFOState>(i);
        for (int32_t i = 0; i < 8; ++i)
            macros[static_cast<size_t>(i)] =
                std::make_unique<VellModule>(macroParamSpecs().data(), &MacroParamNames,
                                             static_cast<int32_t>(macroParamSpecs().size()), "Macro", i);
        transport.sampleRate = 48000.0;

        modules.push_back(&oscillator);
        modules.push_back(&filter);
        for (auto& e : envelopes)
            modules.push_back(e.get());
        for (auto& l : lfos)
            modules.push_back(l.get());
        for (int32_t i = 0; i < ModMatrix::kNumSlots; ++i)
            modules.push_back(&matrix.slot(i));
        for (auto& m : macros)
            modules.push_back(m.get());
        // Covers everything listed so far. The panel is marked on its own below, and the effect is
        // added after the loop so that it isn't marked, as it is shared by all voices.
        for (VellModule* m : modules)
            m->voiceModule = 1;
        modules.push_back(&panel);
        panel.voiceModule = 1;
        modules.push_back(&effect);

        // The modules are owned through unique_ptr, but the bindings take tables of plain
        // pointers. These tables are locals that last until the constructor returns.
        std::array<EnvState*, 4> envPtrs{};
        std::array<LFOState*, 10> lfoPtrs{};
        std::array<VellModule*, 8> macroPtrs{};
        for (size_t i = 0; i < 4; ++i)
            envPtrs[i] = envelopes[i].get();
        for (size_t i = 0; i < 10; ++i)
            lfoPtrs[i] = lfos[i].get();
        for (size_t i = 0; i < 8; ++i)
            macroPtrs[i] = macros[i].get();
        VoiceModSources::Modules bound;
        bound.envelopes = envPtrs.data();
        bound.lfos = lfoPtrs.data();
        bound.macros = macroPtrs.data();
        matrix.setVoicePanel(&panel);
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
            voices[static_cast<size_t>(v)].bind(bound, nullptr);
            voices[static_cast<size_t>(v)].registerWith(matrix, v);
        }
        // Comes last because it takes the finished list; a module added later would need another
        // rebuild.
        matrix.rebuild(modules);
    }

    VellModule* findModule(const char* typeName, int32_t instance) override
    {
        // A null name becomes an empty one, since a string_view can't be made from null. Both name
        // and instance must match, so "VoiceFilter" and "FXFilter" stay distinct although they
        // share one parameter table.
        const std::string_view type = typeName ? typeName : "";
        for (VellModule* m : modules)
            if (type == m->typeName && m->instanceIndex == instance)
                return m;
        return nullptr;
    }

    int32_t flat(const VellModule& module, int32_t param) const
    {
        return matrix.flatDestination(&module, param);
    }

    // One sample of every voice.
    void run(int32_t samples = 1)
    {
        for (int32_t i = 0; i < samples; ++i) {
            // The counter moves first, then the slot timings are updated once for all voices, and
            // then each voice is evaluated against the same transport.
            transport.sampleCounter += 1.0;
            matrix.updateSlotTimings(transport);
            for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v)
                matrix.evaluateVoiceSample(v, transport);
        }
    }

    // Slot s: `source` to `module` parameter `param` with the display amount `amount` (-1..1).
    void connect(int32_t s, int32_t source, VellModule& module, int32_t param, double amount)
    {
        ModSlot& slot = matrix.slot(s);
        slot.setSource(source);
        // Maps the display range -1..1 to the normalised 0..1: -1 gives 0, 0 gives 0.5 and 0.25
        // gives 0.625.
        slot.setParamNormalized(ModSlot::kParamAmount, (amount + 1.0) * 0.5, 1);
        slot.setDestination(&module, param);
    }

    // Declared first, so it is built before the modules and destroyed after the voices registered
    // with it. It receives the rig while the module list doesn't exist yet, so findModule can only
    // be used once the members are built.
    ModMatrix matrix{this};
    VellModule oscillator;
    VellModule filter;
    VellModule effect;
    std::array<std::unique_ptr<EnvState>, 4> envelopes;
    std::array<std::unique_ptr<LFOState>, 10> lfos;
    std::array<std::unique_ptr<VellModule>, 8> macros;
    VoicePanel panel;
    // Doesn't own its entries; they belong to the members above and to the matrix's slots.
    std::vector<VellModule*> modules;
    // Declared after the modules it is bound to, so the voices are destroyed before them.
    std::unique_ptr<VoiceModSources[]> voices;
    TransportState transport;
};
