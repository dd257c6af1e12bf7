/*
 * Checks the tables that describe the interface templates' parameters, the arithmetic of their
 * ids, and the parameters created from them. An id is 400000000 plus 1000000 times the template,
 * plus 1000 times the instance for module templates, plus the parameter's index. The tests go both
 * ways: from template and index to id, and from id back to template, index and instance. Expected
 * range records are looked up by template and parameter name, while the later tests create real
 * parameters in containers and read their titles, flags, types and texts.
 */
#include "tests/Parameters/ParamTestSupport.h"

#include "source/Core/State/ReflectiveEnum.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "tests/support/TemplateRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Returning a reference is fine because a template's object stays the same from call to call. An
// unknown name throws, since a reference cannot stand for "not found"; GoogleTest reports the
// exception as a failure of the running test.
const UITemplateParams& templateNamed(const std::string& name)
{
    for (int32_t t = 0; t < kNumUITemplates; ++t)
        if (name == getUITemplateParams(t)->name)
            return *getUITemplateParams(t);
    throw std::runtime_error("no template " + name);
}

// Gives -1 for an unknown name, so a caller has to check the result before using it as an index.
int32_t indexOfParam(const UITemplateParams& templ, const std::string& name)
{
    for (int32_t k = 0; k < templ.paramCount(); ++k)
        if (name == templ.paramName(k))
            return k;
    return -1;
}

}  // namespace

TEST(UITemplateParamsTest, TemplatesNumbersNamesAndModuleKinds)
{
    int32_t moduleTemplates = 0;
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        const UITemplateParams* templ = getUITemplateParams(t);
        ASSERT_NE(templ, nullptr);
        // The index in the table fixes the id range: template 38 starts at 438000000. Moving a
        // template in the order would therefore change the ids of its parameters.
        EXPECT_EQ(templ->idBase, 400000000u + static_cast<ParamID>(t) * 1000000u);
        EXPECT_STREQ(templ->name, uiTemplateNames()[t]);
        EXPECT_EQ(templ->paramCount(), templ->paramNames->paramCount());
        moduleTemplates += templ->isModuleTemplate() ? 1 : 0;
    }
    EXPECT_EQ(moduleTemplates, 25);
    EXPECT_EQ(getUITemplateParams(-1), nullptr);
    // Valid indices end at 70. Outside the range the result is null and not the nearest template.
    EXPECT_EQ(getUITemplateParams(71), nullptr);
    EXPECT_STREQ(getUITemplateParams(59)->name, "NorvaGUI");
    EXPECT_TRUE(templateNamed("ModSlot").isModuleTemplate());
    EXPECT_FALSE(templateNamed("ClipPlayer").isModuleTemplate());
    // Compares addresses, so a template built anew for each call would fail even with equal
    // contents.
    EXPECT_EQ(getUITemplateParams(0), getUITemplateParams(0));  // one object per template
}

TEST(UITemplateParamsTest, FXTemplatesFollowTheRackTypeOrder)
{
    const char* const order[] = {"FXDistortion", "FXFlanger",    "FXPhaser", "FXChorus",
                                 "FXDelay",      "FXCompressor", "FXReverb", "FXEQ",
                                 "FXFilter",     "FXHyper",      "FXBode",   "FXConv",
                                 "FXUtils",      "FXSplit",      "FXSplit3", "FXSplitMS"};
    // The position in this list is the rack's type number, so a template moved in the order would
    // be handed out for the wrong effect.
    for (int32_t type = 0; type < 16; ++type) {
        ASSERT_NE(getFXTemplateParams(type), nullptr);
        EXPECT_STREQ(getFXTemplateParams(type)->name, order[type]);
        EXPECT_TRUE(getFXTemplateParams(type)->isModuleTemplate());
    }
    EXPECT_EQ(getFXTemplateParams(0)->idBase, 416000000u);
    EXPECT_EQ(getFXTemplateParams(16), nullptr);
    EXPECT_EQ(getFXTemplateParams(-1), nullptr);
}

TEST(UITemplateParamsTest, IdsIndicesAndInstances)
{
    // The id splits into template 38 and index 36. MainUI has 37 parameters, so index 37 on the
    // next line already belongs to no one, although it lies inside the template's range of a
    // million.
    EXPECT_EQ(uiTemplateIndexFromParamID(438000036), 38);  // MainUI's last parameter
    EXPECT_EQ(uiTemplateIndexFromParamID(438000037), -1);
    // A template without parameters owns no valid id, not even its own base.
    EXPECT_EQ(uiTemplateIndexFromParamID(401000000), -1);  // ArpBrowser has none
    EXPECT_EQ(uiTemplateIndexFromParamID(471000000), -1);
    EXPECT_EQ(uiTemplateIndexFromParamID(399999999), -1);
    // The id reads as template 44, instance 63, index 5. One more gives index 6, which ModSlot
    // with its six parameters does not have.
    EXPECT_EQ(uiTemplateIndexFromParamID(444063005), 44);
    EXPECT_EQ(uiTemplateIndexFromParamID(444063006), -1);

    const UITemplateParams& modSlot = templateNamed("ModSlot");
    EXPECT_EQ(modSlot.paramIDOfIndex(5, 63), 444063005u);
    // An index past the last parameter gives kNoParamID, where letting it through would produce an
    // id that belongs to no parameter.
    EXPECT_EQ(modSlot.paramIDOfIndex(6, 0), kNoParamID);
    EXPECT_EQ(modSlot.indexOfParamID(444063005), 5);
    EXPECT_EQ(modSlot.offsetIndexOfParamID(444063005), 1005);
    EXPECT_EQ(modSlot.offsetIndexOfParamID(444063006), -1);
    EXPECT_EQ(modSlot.instanceOfParamID(444063005), 63);
    // The id lies below this template's base, so it is turned down and not reduced to some index
    // of ModSlot.
    EXPECT_EQ(modSlot.indexOfParamID(443000000), -1);

    const UITemplateParams& mainUI = templateNamed("MainUI");
    EXPECT_EQ(mainUI.paramIDOfIndex(36, 7), 438000036u);  // the instance means nothing here
    EXPECT_EQ(mainUI.paramIDOfIndex(37, 0), kNoParamID);
    EXPECT_EQ(mainUI.indexOfParamID(438000036), 36);
    // One below the base is the nearest foreign id, which checks the lower edge of MainUI's range.
    EXPECT_EQ(mainUI.indexOfParamID(437999999), -1);
    EXPECT_EQ(mainUI.instanceOfParamID(438000036), 0);
}

// Names a parameter by template and enum name, so reordering parameters inside a template does not
// break a case.
struct RecordCase
{
    const char* templ;
    const char* param;
    // The braces give the normalized default, minimum, maximum, curve, steps, mapping and flags,
    // in that order. Arp's grid division has the default 0.09375 on 0 to 32, which is 3; zero
    // steps mean a continuous parameter.
    TemplateParamSpec record;
};

// One parameter of every kind of range record, and of every list of continuous parameters.
const RecordCase kRecordCases[] = {
    {"Arp", "kUIParamShowArp", {0, 0, 1, 1, 1, 0, 0}},
    {"Arp", "kUIParamClipLength", {0, 0, 1, 1, 0, 0, 0}},
    {"ClipPlayer", "kUIParamBankMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"Arp", "kUIParamGridDivision", {0.09375, 0, 32, 1, 32, 1, 0}},
    {"ClipPlayer", "kUIParamPianoRollNoteFold", {0, 0, 2, 1, 2, 1, 0}},
    {"Arp", "kUIParamAutomationLaneHeight", {0.338762, 0, 1, 1, 0, 0, 0}},
    {"ClipPlayer", "kUIParamAutomationLaneHeight", {0.213992, 0, 1, 1, 0, 0, 0}},
    {"Arp", "kUIParamTransposeShapeRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"ClipPlayer", "kUIParamBankRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"ClipPlayer", "kUIParamSelectedClip", {0, 0, 11, 1, 11, 1, 1}},
    {"ClipPlayer", "kUIParamPianoRollNotePreview", {1, 0, 1, 1, 1, 0, 3}},
    {"ClipPlayer", "kUIParamPreviewClip", {0, -1, 11, 1, 12, 1, 1}},
    {"ClipPlayer", "kUIParamFocusMacro", {0, 0, 8, 1, 9, 1, 0}},
    {"CurveEditor", "kUIParamGrid", {0.5, 0, 16, 1, 16, 1, 0}},
    {"CurveEditor", "kUIParamContextMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"Filter", "kUIParamSelectedFilter", {0, 0, 1, 1, 1, 1, 0}},
    {"FXFilter", "kUIParamRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"Filter", "kUIParamFilterViewMode", {0, 0, 2, 1, 2, 1, 0}},
    {"Filter", "kUIParamMixOrGain", {0, 0, 1, 1, 1, 0, 1}},
    {"FXUtils", "kUIParamMixOrGain", {0, 0, 1, 1, 1, 0, 1}},
    {"FXHyper", "kUIParamMixOrGainDimE", {0, 0, 1, 1, 1, 0, 1}},
    {"FXEQ", "kUIParamFXPresetMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"FXEQ", "kUIParamShowFFT", {0, 0, 1, 1, 1, 0, 0}},
    {"FXConv", "kUIParamImpulseMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"FXConv", "kUIParamImpulseRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"FXDistortion", "kUIParamFilterGraph", {0, 0, 1, 1, 0, 0, 0}},
    {"FXReverb", "kUIParamRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"FXPage", "kUIParamSelectedBus", {0, 0, 2, 1, 2, 1, 0}},
    {"FXSplitMS", "kUIParamSelectedBand", {0, 0, 1, 1, 1, 1, 0}},
    {"FXSplit3", "kUIParamSelectedBand", {0, 0, 2, 1, 2, 1, 0}},
    {"GlobalPage", "kUIParamUnisonDualDrag3", {0, 0, 1, 1, 0, 0, 0}},
    {"GlobalPage", "kUIParamLockPoly", {0, 0, 1, 1, 0, 0, 0}},
    {"GlobalPage", "kUIParamLockTuning", {0, 0, 1, 1, 1, 0, 0}},
    {"GranularOsc", "kUIParamTableMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"SpectralOsc", "kUIParamFilterTableMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"SampleOsc", "kUIParamTableRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"GranularOsc", "kUIParamWindowShapeRocker", {0.5, -1, 1, 1, 2, 1, 0}},
    {"SpectralOsc", "kUIParamDisplayXYInput", {0, 0, 1, 1, 1, 0, 1}},
    {"Keyboard", "kUIParamScaleMenuMouseWheel", {0.5, -1, 1, 1, 2, 1, 0}},
    {"OscPage", "kUIParamNoiseMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"OscPage", "kUIParamNoiseRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"VoicePanel", "kUIParamStyleMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"VoicePanel", "kUIParamSelectedModulator", {0, 0, 5, 1, 5, 1, 0}},
    {"MatrixPage", "kUIParamMatrixOptionsMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"MainUI", "kUIParamWindowZoomSizeMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"MainUI", "kUIParamsVULeft", {0, 0, 1, 1, 0, 0, 0}},
    {"MainUI", "kUIParamsVUDirectRight", {0, 0, 1, 1, 0, 0, 0}},
    {"MainUI", "kUIParamMainArea", {0, 0, 3, 1, 3, 1, 0}},
    {"MainUI", "kUIParamExpandedTopPanel", {0, 0, 1, 1, 1, 0, 0}},
    {"MainUI", "kUIParamRoutingPopover", {0, 0, 7, 1, 7, 1, 0}},
    {"MainUI", "kUIParamPresetRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"ModSlot", "kUIParamMainSourceMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"ModSlot", "kUIParamReset", {0, 0, 1, 1, 0, 0, 0}},
    {"ModSources", "kUIParamSelectedEnv", {0, 0, 3, 1, 3, 1, 0}},
    {"ModSources", "kUIParamSelectedLFO", {0, 0, 9, 1, 9, 1, 0}},
    {"ModSources", "kUIParamSelectedScalarCurve", {0, 0, 1, 1, 1, 1, 0}},
    {"ModSources", "kUIParamSelectedModSource", {0, 0, 59, 1, 59, 1, 0}},
    {"ModSources", "kUIParamEnvZoom", {0.689, 0, 1, 1, 0, 0, 0}},
    {"ModSources", "kUIParamLFOContextMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"ModSources", "kUIParamSNHZoom", {0, 0, 3, 1, 3, 1, 0}},
    {"ModSources", "kUIParamSelectedLFOType", {0, 0, 4, 1, 4, 1, 0}},
    {"ModSources", "kUIParamLFOShapeRockerSwitch", {0.5, -1, 1, 1, 2, 1, 0}},
    {"ModSources", "kUIParamWheelDrag", {0, 0, 1, 1, 1, 0, 0}},
    {"MultiSampleOsc", "kUIParamMultiSampleOverviewMouseTag", {0, 0, 1, 1, 1, 0, 1}},
    {"Osc", "kUIParamAutoSyncSlicing", {0, 0, 1, 1, 1, 0, 1}},
    {"Osc", "kUIParamIndicatorSnap", {0, 0, 4, 1, 4, 1, 0}},
    {"PresetBrowser", "kUIParamPresetBrowserMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"PresetBrowser", "kUIParamCategoryMenu", {0, 0, 1, 1, 0, 0, 0}},
    {"PresetBrowser", "kUIParamInspectorDate", {0, 0, 1, 1, 0, 0, 0}},
    {"PresetBrowser", "kUIParamRebuildText", {0, 0, 1, 1, 1, 0, 0}},
    {"PresetBrowser", "kUIParamRatingFilterMenu", {0, 0, 6, 1, 6, 1, 0}},
    {"PZEditor", "kUIParamABCD", {0, 0, 3, 1, 3, 1, 0}},
    {"PZEditor", "kUIParamGain", {0.5, 0, 1, 1, 0, 1, 0}},
    {"NorvaGUI", "kUIParamPage", {0, 0, 3, 1, 3, 1, 0}},
    {"NorvaGUI", "kUIParamResize", {1, 0.5, 4, 1, 0, 1, 0}},
    {"NorvaGUI", "kUIParamDialogNotifier", {0, 0, 1, 1, 0, 0, 0}},
    {"NorvaGUI", "kUIParamShowKeyboard", {1, 0, 1, 1, 1, 0, 1}},
    {"NorvaGUI", "kUIParamShowMidiOut", {0, 0, 1, 1, 1, 0, 1}},
    {"NorvaGUI", "kUIParamMidiOutputDisplayScrollSpeed", {0.5, 0, 2, 1, 2, 1, 0}},
    {"SpectralOsc", "kUIParamShowWaveformDisplay", {0, 0, 1, 1, 1, 0, 1}},
    {"Splash", "kUIParamSplashButton2", {0, 0, 128, 1, 128, 1, 0}},
    {"Splash", "kUIParamSplashKicker", {0, 0, 1, 1, 1, 0, 0}},
    {"SynthUI", "kUIParamSynthUIUpperPage", {0, 0, 6, 1, 6, 1, 0}},
    {"SynthUI", "kUIParamSynthUILowerPage", {0, 0, 1, 1, 1, 1, 0}},
    {"WTEditor", "kUIParamFFTZoomWidth", {0.375, 1, 8, 1, 7, 1, 0}},
    {"WTEditor", "kUIParamTableSelect", {0, 0, 1, 1, 0, 0, 0}},
    {"WTEditor", "kUIParamShapeDrawSel", {0, 0, 11, 1, 11, 1, 0}},
    {"WTEditor", "kUIParamGridSizeY", {0.125, 0, 64, 1, 64, 1, 0}},
    {"WTEditor", "kUIParamIncOrDecTables", {0.5, -1, 1, 1, 2, 1, 0}},
    {"WTEditor", "kUIParamRecalcWTThumbs", {0, 0, 10004, 1, 0, 1, 0}},
    {"WTEditor", "kUIParamWaveToFFT", {1, 0, 1, 1, 1, 0, 0}},
    {"WTEditor", "kUIParamFocusOsc", {0, 0, 2, 1, 2, 1, 0}},
    {"WTEditor", "kUIParamActionMenuD", {0, 0, 1, 1, 0, 0, 0}},
    {"WTEditor", "kUIParamFormulaMenu", {0, 0, 1, 1, 1, 0, 0}},
    {"WTOsc", "kUIParamWTOverviewMouseTag", {0, 0, 1, 1, 1, 0, 1}},
    {"WTOsc", "kUIParamTablePos", {0, 1, 256, 1, 0, 1, 0}},
    {"ZoneEditor", "kUIParamSelectedZone", {0, 0, 1, 1, 1, 0, 0}},
};

TEST(UITemplateParamsTest, RangeRecords)
{
    for (const RecordCase& c : kRecordCases) {
        // Parameter names such as kUIParamRockerSwitch occur in several templates, so the message
        // needs the template as well to point at one record.
        SCOPED_TRACE(std::string(c.templ) + " " + c.param);
        const UITemplateParams& templ = templateNamed(c.templ);
        const int32_t k = indexOfParam(templ, c.param);
        // Must come before spec(k), because the lookup gives -1 for a missing name. Being fatal,
        // it also ends the loop, so later records are not compared.
        ASSERT_GE(k, 0);
        const TemplateParamSpec& r = templ.spec(k);
        EXPECT_DOUBLE_EQ(r.defaultNormalized, c.record.defaultNormalized);
        EXPECT_EQ(r.minValue, c.record.minValue);
        EXPECT_EQ(r.maxValue, c.record.maxValue);
        // The curve is compared with the constant 1, which the listed records share; the fourth
        // number in the braces is not read. A record with another curve would need this line
        // changed.
        EXPECT_EQ(r.curve, 1.0);
        EXPECT_EQ(r.steps, c.record.steps);
        EXPECT_EQ(r.mapping, c.record.mapping);
        EXPECT_EQ(r.flags, c.record.flags);
    }
}

TEST(UITemplateParamsTest, ParametersOfAModuleTemplateInstance)
{
    vst3::ParameterContainer container;
    createTemplateParameters(&container, &templateNamed("ModSlot"), 63);
    // The call creates one instance only: ModSlot's six parameters for instance 63, with ids
    // 444063000 to 444063005.
    ASSERT_EQ(container.getParameterCount(), 6);
    vst3::Parameter* reset = container.getParameter(444063005);
    ASSERT_NE(reset, nullptr);
    // Instances of a module template would all have the same titles, so the instance number is
    // appended to the name.
    EXPECT_EQ(vst3::utf16ToUtf8(reset->getInfo().title, 128), "kUIParamReset63");
    EXPECT_EQ(vst3::utf16ToUtf8(reset->getInfo().shortTitle, 128), "kUIParamReset63");
    // This is read-only (2) plus hidden (16): the host is told about the parameter but should
    // neither show nor automate it.
    EXPECT_EQ(reset->getInfo().flags, 18);
    EXPECT_EQ(reset->getInfo().unitId, 0);

    vst3::ParameterContainer page;
    createTemplateParameters(&page, &templateNamed("ClipPlayer"), 0);
    ASSERT_EQ(page.getParameterCount(), 30);
    vst3::Parameter* selected = page.getParameter(408000000);
    EXPECT_EQ(vst3::utf16ToUtf8(selected->getInfo().title, 128), "kUIParamSelectedClip");  // no number
    // With false the base classes are left out of the comparison, so the parameter must be a
    // ScaledParameter itself and not something derived from it.
    EXPECT_TRUE(selected->isTypeOf(ScaledParameter::getFClassID(), false));
    // Eleven steps make twelve values, 0 to 11, so the top of the normalized range gives 11.
    EXPECT_EQ(selected->getInfo().stepCount, 11);
    EXPECT_EQ(selected->toPlain(1.0), 11.0);
    vst3::Parameter* rocker = page.getParameter(408000024);  // kUIParamClipRockerSwitch
    // A rocker rests at 0.5 so that it can go either way: -1 + 0.5 * 2 = 0, with -1 and +1 at the
    // ends.
    EXPECT_EQ(rocker->getNormalized(), 0.5);
    EXPECT_EQ(rocker->toPlain(rocker->getNormalized()), 0.0);  // the middle of -1, 0, +1
    EXPECT_EQ(rocker->toPlain(0.0), -1.0);
    EXPECT_EQ(rocker->toPlain(1.0), 1.0);
    vst3::Parameter* record = page.getParameter(408000015);  // kUIParamRecord: a plain switch
    EXPECT_TRUE(record->isA(NorvaParameter::getFClassID()));
    EXPECT_EQ(textOf(*record, 1.0), "On");

    createTemplateParameters(nullptr, &templateNamed("ClipPlayer"), 0);  // nothing happens
    createTemplateParameters(&page, nullptr, 0);
    // Still 30 after a call without a template, so that call added nothing to a container that was
    // already filled.
    EXPECT_EQ(page.getParameterCount(), 30);
}

TEST(UITemplateParamsTest, PoleZeroEditorGainIsAHiddenGain)
{
    vst3::ParameterContainer container;
    createTemplateParameters(&container, &templateNamed("PZEditor"), 0);
    vst3::Parameter* gain = container.getParameter(455000002);
    ASSERT_NE(gain, nullptr);
    // The gain's range record looks like that of an ordinary scaled value from 0 to 1. Its class
    // and its decibel texts show that creation treats it separately.
    EXPECT_TRUE(gain->isA(GainParameter::getFClassID()));
    EXPECT_EQ(gain->getInfo().flags, 18);
    EXPECT_EQ(gain->getNormalized(), 0.5);
    // Gain 0 has no finite level in decibels, so the text must be the infinity sign and not the
    // result of a logarithm of zero.
    EXPECT_EQ(textOf(*gain, 0.0), "-\u221E dB");
    EXPECT_EQ(textOf(*gain, 1.0), "6.0 dB");
}

TEST(UITemplateParamsTest, ControllerRegistrationCounts)
{
    vst3::ParameterContainer container;
    const int32_t expected = testsupport::registerAllTemplateParameters(container);
    EXPECT_EQ(container.getParameterCount(), expected);
    // The last term is ModSlot, 64 instances of six parameters, or 384. The whole sum is 674, so a
    // parameter added to ModSlot raises it by 64.
    EXPECT_EQ(expected, 266 + 12 + 12 + 64 * 6);
    // Every id resolves to its template again.
    for (vst3::Parameter* p : container.parameters())
        ASSERT_NE(uiTemplateIndexFromParamID(p->getInfo().id), -1) << p->getInfo().id;
}
