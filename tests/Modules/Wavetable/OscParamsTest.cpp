// The controller's parameters of the oscillator slots: ids, titles, kinds, defaults of the
// variant, warp-mode texts, the table position and the pitch mode.
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscParamNames.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"

#include "sdk/vst3/parameter.h"
#include "sdk/vst3/stringconvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A VST3 title is a fixed UTF-16 array of 128 units, which gives the limit passed to the
// conversion.
std::string titleOf(const vst3::Parameter* p)
{
    return vst3::utf16ToUtf8(p->getInfo().title, 128);
}

std::string unitsOf(const vst3::Parameter* p)
{
    return vst3::utf16ToUtf8(p->getInfo().units, 128);
}

// The 60 slot parameters are split between two containers: indices 0 to 32 go to the host's, 33 to
// 59 to the hidden one. Ids encode slot and index, so a shifted row would break saved automation.
TEST(OscParams, SlotParametersTakeTheirIdsTitlesAndVariantDefaults)
{
    struct Case
    {
        int32_t osc;
        bool isFX;
        const char* volumeTitle;
        double enableDefault, volumeDefault;
    };
    // Only slot A of the instrument starts enabled; as an effect it starts off. The noise volume
    // default also depends on the variant, 0.25 against 1.0.
    const Case cases[] = {
        {0, false, "A Volume", 1.0, 0.75},   {1, false, "B Volume", 0.0, 0.75},
        {0, true, "A Volume", 0.0, 0.75},    {3, false, "Noise Volume", 0.0, 0.25},
        {3, true, "Noise Volume", 0.0, 1.0}, {4, false, "Sub Volume", 0.0, 0.8660254038},
    };
    for (const Case& c : cases) {
        // New containers for each case, because createParams adds to what a container already
        // holds.
        vst3::ParameterContainer host, hidden;
        OscState::createParams(c.osc, c.isFX, &host, &hidden);
        ASSERT_EQ(host.getParameterCount(), 33) << c.osc;
        ASSERT_EQ(hidden.getParameterCount(), 27) << c.osc;
        // The id is 1000000 plus 1000 per slot plus the index, so index 2 of slot 3 is 1003002.
        // Unit ids are one above the slot number because VST3 keeps 0 for the root unit.
        for (int32_t k = 0; k < 33; ++k) {
            const auto* p = host.getParameterByIndex(k);
            ASSERT_EQ(p->getInfo().id, ParamID(1000000 + 1000 * c.osc + k)) << k;
            EXPECT_EQ(p->getInfo().unitId, c.osc + 1);
            EXPECT_TRUE(p->getInfo().flags & vst3::ParameterInfo::kCanAutomate);
        }
        // Hidden ids lie 100000000 higher and carry on the index at 33, so the first hidden one of
        // slot 4 is 101004033.
        for (int32_t k = 0; k < 27; ++k) {
            const auto* p = hidden.getParameterByIndex(k);
            ASSERT_EQ(p->getInfo().id, ParamID(101000000 + 1000 * c.osc + 33 + k)) << k;
            EXPECT_TRUE(p->getInfo().flags & vst3::ParameterInfo::kIsHidden);
        }
        const auto* volume = host.getParameter(makeParamID("Oscillator", c.osc, 1));
        EXPECT_EQ(titleOf(volume), c.volumeTitle);
        EXPECT_DOUBLE_EQ(volume->getInfo().defaultNormalizedValue, c.volumeDefault);
        EXPECT_DOUBLE_EQ(
            host.getParameter(makeParamID("Oscillator", c.osc, 0))->getInfo().defaultNormalizedValue,
            c.enableDefault);
    }
    vst3::ParameterContainer host, hidden;
    OscState::createParams(0, false, &host, &hidden);
    // The class matters as well as the id, since these parameters have displays of their own. A
    // missing id also ends as a null pointer here.
    EXPECT_NE(dynamic_cast<PanParameter*>(host.getParameter(makeParamID("Oscillator", 0, 2))), nullptr);
    EXPECT_NE(dynamic_cast<OscPitchParameter*>(host.getParameter(makeParamID("Oscillator", 0, 4))), nullptr);
    EXPECT_NE(dynamic_cast<OscPitchRatioParameter*>(host.getParameter(makeParamID("Oscillator", 0, 7))),
              nullptr);
    auto* type = dynamic_cast<ListParameter*>(hidden.getParameter(makeParamID("Oscillator", 0, 33)));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->valueText(1.0), "Spectral");
    OscState::createParams(5, false, &host, &hidden);  // no such slot: nothing added
    // The container was already filled for slot 0, so an unchanged 33 shows that the refused call
    // added nothing.
    EXPECT_EQ(host.getParameterCount(), 33);
}

// A mode number means a different source in each slot, because the lists name the other two slots
// in slot order. Number 33 is "FM (B)" in slot A but "FM (A)" in slot B.
TEST(OscParams, WarpModesNameTheOtherOscillators)
{
    EXPECT_EQ(makeOscParamName(1, "Warp 2 Var"), "B Warp 2 Var");
    struct Case
    {
        int32_t osc;
        int32_t mode;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Off"},     {0, 1, "Sync"},           {0, 33, "FM (B)"}, {0, 34, "FM (C)"},
        {1, 33, "FM (A)"}, {1, 34, "FM (C)"},        {2, 52, "PD (B)"}, {2, 57, "PD (Self)"},
        {1, 59, "AM (C)"}, {0, 69, "RM (Filter 2)"}, {2, 64, "RM (A)"}, {0, 36, "FM (Sub)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wtWarpModeTexts(c.osc)[size_t(c.mode)], c.text) << c.osc << " " << c.mode;
    // 70 texts are indices 0 to 69, so one menu step is 1/69 in normalised form.
    EXPECT_EQ(wtWarpModeTexts(0).size(), 70u);

    vst3::ParameterContainer container;
    WTOscState::createParams(1, &container);
    ASSERT_EQ(container.getParameterCount(), 14);
    // Each menu is registered ahead of the amount that reads its choice: 2 before 0, and 5 before
    // 3. The ids themselves stay in index order.
    const int32_t order[] = {2, 0, 1, 5, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int32_t i = 0; i < 14; ++i)
        EXPECT_EQ(container.getParameterByIndex(i)->getInfo().id, ParamID(200001000 + order[i])) << i;
    EXPECT_EQ(titleOf(container.getParameterByIndex(5)), "B Warp 2 Var");
    auto* menu = dynamic_cast<ListParameter*>(container.getParameter(200001002));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getItems()[33], "FM (A)");
    auto* warp = dynamic_cast<WarpParameter*>(container.getParameter(200001000));
    ASSERT_NE(warp, nullptr);
    // The menu still stands at Off, so the amount has nothing to display at any position such as
    // 0.5.
    EXPECT_EQ(warp->valueText(0.5), "No Warp Type");
    menu->setNormalized(1.0 / 69.0);  // Sync
    // Only the menu was changed; the amount parameter must see the new choice without a call of
    // its own.
    EXPECT_EQ(warp->getWarpType(), 1);
}

// The sample oscillator has a shorter list of its own, with the FM sources starting at 17 instead
// of 33. The rule for naming the other slots is the same.
TEST(OscParams, SampleWarpListsAndRegistration)
{
    struct Case
    {
        int32_t osc;
        int32_t mode;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Off"},        {0, 1, "LPF"},     {0, 16, "Soft Sat."},     {0, 17, "FM (B)"},
        {0, 18, "FM (C)"},    {2, 17, "FM (A)"}, {2, 18, "FM (B)"},        {1, 35, "PD (A)"},
        {1, 41, "PD (Self)"}, {0, 42, "AM (B)"}, {0, 53, "RM (Filter 2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleWarpModeTexts(c.osc)[size_t(c.mode)], c.text) << c.osc << " " << c.mode;
    // 54 texts are indices 0 to 53, which is why the menu below is set to mode / 53.0.
    EXPECT_EQ(sampleWarpModeTexts(0).size(), 54u);

    vst3::ParameterContainer container;
    SampleOscState::createParams(2, &container);
    ASSERT_EQ(container.getParameterCount(), 6);
    // Menus again come before the amounts that read them, here 202002005 before 202002003.
    const int32_t order[] = {2, 0, 1, 5, 3, 4};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(container.getParameterByIndex(i)->getInfo().id, ParamID(202002000 + order[i])) << i;
    EXPECT_EQ(titleOf(container.getParameterByIndex(5)), "C Warp 2 Var");
    auto* menu = dynamic_cast<ListParameter*>(container.getParameter(202002005));
    ASSERT_NE(menu, nullptr);
    // In slot C the two other oscillators are A and B, so these are the first and second FM
    // sources.
    EXPECT_EQ(menu->getItems()[17], "FM (A)");
    EXPECT_EQ(menu->getItems()[18], "FM (B)");
    auto* warp = dynamic_cast<WarpParameter*>(container.getParameter(202002003));
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->valueText(0.5), "No Warp Type");
    // Every other mode shows the one common amount display.
    for (int32_t mode : {1, 17, 41, 53}) {
        menu->setNormalized(mode / 53.0);
        EXPECT_NE(warp->getWarpType(), 0) << mode;
    }
    menu->setNormalized(1.0 / 53.0);
    // Modes 1 and 41 come from different groups of the list and must give the same text for 0.25.
    // The last check rules out that both merely show the text for Off.
    const std::string lpf = warp->valueText(0.25);
    menu->setNormalized(41.0 / 53.0);
    EXPECT_EQ(warp->valueText(0.25), lpf);
    EXPECT_NE(lpf, "No Warp Type");
}

// The parameter shows frames from 1 while the engine counts from 0, and both must change frame at
// the same positions.
TEST(OscParams, TablePositionCountsFramesFromOne)
{
    vst3::ParameterContainer container;
    WTOscState::createParams(0, &container);
    auto* position = dynamic_cast<WTPosParam*>(container.getParameter(makeParamID("WTOsc", 0, 6)));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->isA("ScaledParameter"), true);
    struct Case
    {
        int32_t frames;
        double x;
        double plain;
    };
    // The values follow 1 + floor(x * (frames - 1)). With 256 frames, 0.5 gives 127.5, rounded
    // down to 127 and shown as 128. A count of 300 is held to 256.
    const Case cases[] = {{1, 0.0, 1}, {1, 1.0, 1},     {7, 0.0, 1},     {7, 0.5, 4},
                          {7, 1.0, 7}, {256, 0.5, 128}, {256, 1.0, 256}, {300, 1.0, 256}};
    for (const Case& c : cases) {
        position->setFrameCount(c.frames);
        EXPECT_EQ(position->toPlain(c.x), c.plain) << c.frames << " at " << c.x;
        // Plain values are rounded down, so a normalised value that came back slightly low would
        // show the frame before.
        EXPECT_EQ(position->toPlain(position->toNormalized(c.plain)), c.plain) << c.frames;
        // The same frame as the oscillator plays.
        EXPECT_EQ(position->toPlain(c.x) - 1, WavetableFrames::currentFrame(c.x, std::min(c.frames, 256)));
    }
    position->setFrameCount(7);
    EXPECT_EQ(position->valueText(0.5), "4");
    EXPECT_EQ(position->getMax(), 7.0);
}

// One container goes through all modes, so each call has to replace the units left by the one
// before.
TEST(OscParams, PitchModeSetsThePitchParameters)
{
    vst3::ParameterContainer host, hidden;
    OscState::createParams(2, false, &host, &hidden);
    auto* pitch = dynamic_cast<OscPitchParameter*>(host.getParameter(makeParamID("Oscillator", 2, 4)));
    auto* octave = host.getParameter(makeParamID("Oscillator", 2, 3));
    struct Case
    {
        double normalized;
        int32_t mode;
        const char* pitchUnits;
    };
    // Four modes share the range in equal parts: 0.3 * 4 is 1.2, mode 1, and 0.74 * 4 is 2.96,
    // still mode 2. At 1.0 the product 4 is held to mode 3. The 19 in "/19" is the last argument
    // of applyPitchMode.
    const Case cases[] = {
        {0.0, 0, "st"}, {0.3, 1, "/19"}, {0.5, 2, "harm"}, {0.74, 2, "harm"}, {1.0, 3, "x"}};
    for (const Case& c : cases) {
        OscState::applyPitchMode(host, 2, c.normalized, 19);
        EXPECT_EQ(pitch->getPitchMode(), c.mode) << c.normalized;
        EXPECT_EQ(unitsOf(pitch), c.pitchUnits) << c.normalized;
        // The octave parameter keeps its unit in every mode.
        EXPECT_EQ(unitsOf(octave), "oct");
    }
}

// These blocks follow the same id scheme, with the slot number in the thousands: 3 for noise, 4
// for sub.
TEST(OscParams, NoiseAndSubBlocks)
{
    vst3::ParameterContainer noise, sub;
    NoiseOscState::createParams(3, &noise);
    SubOscState::createParams(4, &sub);
    ASSERT_EQ(noise.getParameterCount(), 6);
    ASSERT_EQ(sub.getParameterCount(), 4);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_NE(noise.getParameter(ParamID(205003000 + k)), nullptr) << k;
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_NE(sub.getParameter(ParamID(206004000 + k)), nullptr) << k;
    EXPECT_NE(dynamic_cast<NoiseColorParameter*>(noise.getParameter(205003000)), nullptr);
    auto* type = dynamic_cast<ListParameter*>(noise.getParameter(205003005));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->valueText(0.25), "White");
    auto* phase = dynamic_cast<SubPhaseParameter*>(sub.getParameter(206004001));
    ASSERT_NE(phase, nullptr);
    // The phase text depends on another parameter of the block: with parameter 2 at 1.0, the phase
    // shows "CONT." instead of its own value.
    sub.getParameter(206004002)->setNormalized(1.0);
    EXPECT_EQ(phase->valueText(0.5), "CONT.");
    EXPECT_EQ(titleOf(sub.getParameter(206004000)), "Sub Shape");
}

}  // namespace
