// The engine modules' parameter tables against their enums and the values the engine relies on.
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Each count is written out as a number rather than taken from the table or the enum. A parameter
// added to both of those still fails here until its number changes too, for example Env from 13 to
// 14.
TEST(EngineModuleParams, EveryTableHasOneRowPerEnumeratedParameter)
{
    struct Case
    {
        const char* type;
        const std::vector<ModuleParamSpec>& rows;
        const ReflectiveEnum& names;
        size_t count;
    };
    for (const Case& c :
         {Case{"Env", envParamSpecs(), EnvParamNames, 13}, Case{"LFO", lfoParamSpecs(), LFOParamNames, 21},
          Case{"ModSlot", modSlotParamSpecs(), ModSlotParamNames, 14},
          Case{"VoiceFilter", filterParamSpecs(), FilterParamNames, 13},
          Case{"Oscillator", oscillatorParamSpecs(), OscillatorParamNames, 60},
          Case{"WTOsc", wtOscParamSpecs(), WTOscParamNames, 14},
          Case{"NoiseOsc", noiseOscParamSpecs(), NoiseOscParamNames, 6},
          Case{"SubOsc", subOscParamSpecs(), SubOscParamNames, 4},
          Case{"Arp", arpParamSpecs(), ArpParamNames, 23},
          Case{"ArpClip", arpClipParamSpecs(), ArpClipParamNames, 41},
          Case{"ClipPlayer", clipPlayerParamSpecs(), ClipPlayerParamNames, 10},
          Case{"MidiClip", midiClipParamSpecs(), MidiClipParamNames, 13},
          Case{"PitchQuantizer", pitchQuantizerParamSpecs(), PitchQuantizerParamNames, 2},
          Case{"FXRack", fxRackParamSpecs(), FXRackParamNames, 1}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.rows.size(), c.count);
        EXPECT_EQ(static_cast<size_t>(c.names.paramCount()), c.count);
        for (const ModuleParamSpec& row : c.rows) {
            // A normalized default outside 0 to 1 would have no place on the parameter's range, so
            // both ends are checked, with the ends themselves allowed.
            EXPECT_GE(row.defaultNormalized, 0.0);
            EXPECT_LE(row.defaultNormalized, 1.0);
            // A row stores its default twice, normalized and plain. Changing one without the other
            // fails here, because the plain one must be what the row's own mapping makes of the
            // normalized one, within a few units in the last place.
            EXPECT_DOUBLE_EQ(row.defaultPlain, mapNormalizedToPlain(row.defaultNormalized, row));
        }
    }
}

TEST(EngineModuleParams, DefaultsTheEngineReadsAsPlainValues)
{
    struct Case
    {
        const char* what;
        const ModuleParamSpec& row;
        double plain;
    };
    // Rows are picked by position, so inserting or reordering rows in a table makes a case here
    // read a different parameter. The label only names the case in a failure message; nothing
    // checks it against the row.
    for (const Case& c : {
             Case{"Env attack", envParamSpecs()[0], 0.0005153632},
             Case{"Env release", envParamSpecs()[4], 0.0147008443},
             Case{"Env timing scale", envParamSpecs()[10], 100.0},
             Case{"LFO rate", lfoParamSpecs()[0], 6.25},
             Case{"LFO mode", lfoParamSpecs()[5], 1.0},
             Case{"LFO grid", lfoParamSpecs()[10], 8.0},
             Case{"Arp launch quantize", arpParamSpecs()[16], 11.0},
             Case{"Arp trigger octave", arpParamSpecs()[17], -1.0},
             Case{"Arp velocity zone start", arpParamSpecs()[21], 1.0},
             Case{"Arp clip shape", arpClipParamSpecs()[0], 1.0},
             Case{"Arp clip retrigger rate", arpClipParamSpecs()[8], 8.0},
             Case{"Arp clip phantom note", arpClipParamSpecs()[23], 60.0},
             Case{"Clip player trigger octave", clipPlayerParamSpecs()[5], -2.0},
             Case{"Clip player offset quantize", clipPlayerParamSpecs()[9], 7.0},
             Case{"Clip launch quantize", midiClipParamSpecs()[2], 11.0},
             Case{"Mod slot out", modSlotParamSpecs()[1], 100.0},
             Case{"Oscillator unison range", oscillatorParamSpecs()[44], 2.0},
         }) {
        SCOPED_TRACE(c.what);
        // The envelope times are written with ten decimals, which leaves a rounding error of at
        // most 5e-11. The tolerance of 1e-9 covers that and still catches a real change of the
        // default.
        EXPECT_NEAR(c.row.defaultPlain, c.plain, 1e-9);
    }
    EXPECT_EQ(envParamSpecs()[0].deferNotify, 1);
    // This compares addresses: the row has to point at the shared ArpShapeNames object itself, and
    // an equal copy of it would fail.
    EXPECT_EQ(arpClipParamSpecs()[0].valueNames, &ArpShapeNames);
}
