/*
 * Builds the effects page in its normal and expanded sizes, the sidebar rows, four simple effect
 * pages and three splitter pages, and supplies the parts that other effect pages share.
 * addFXTemplates registers tags and colours and turns the two page tables into templates. A simple
 * page is layered: fxModulePanel gives the enable button and preset menu, fxModulePageFrame adds
 * MIX and the GAIN switch, modulePage adds the knobs, title and meters. Splitter pages start from
 * the bare panel instead.
 */
#include "resources/uidesc/FXTemplates.h"

#include "resources/uidesc/NorvaDescription.h"
#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/base/CColor.h"

#include <array>
#include <cstdint>
#include <string>

using namespace vgui;

namespace {

constexpr int32_t kFXPageBase = 421000000;
constexpr double kRackWidth = 919.;
// Leaves 30 of the rack's 919 pixels free beside a module, so pages are 889 wide.
constexpr double kModuleWidth = kRackWidth - 30.;
constexpr double kModuleHeight = 100.;
constexpr double kSidebarRowWidth = 253.;
constexpr double kAddMenuHeight = 22.;
constexpr double kExpandedHeight = kEditorHeight - kHeaderHeight;

const CColor kFXPanel(30, 32, 38);
const CColor kFXRowText(200, 204, 210);
const CColor kDropLine(255, 200, 40);

// One knob of a module page: its parameter's tag name and index.
struct FXKnob
{
    // Null marks an unused place in the array. modulePage and the tag registration both skip such
    // entries, so the -1 that goes with them is not registered.
    const char* tag;
    int32_t index;
    // An entry with a tag needs a caption too, as modulePage passes it on without a check.
    const char* caption = nullptr;
};

// The knobs of the pages built here after the wet mix, which the mix-or-gain switch shares with
// the output level.
struct FXPageKnobs
{
    const char* name;
    const char* title;
    // The size is fixed by the longest table row, the phaser's six knobs; shorter rows are filled
    // up with null tags.
    std::array<FXKnob, 6> knobs;
};

const FXPageKnobs kFXPages[] = {
    {"FXFlanger",
     "FLANGER",
     {{{"FXFlanger::kParamRate", 3, "RATE"},
       {"FXFlanger::kParamDepth", 4, "DEPTH"},
       {"FXFlanger::kParamFeedback", 5, "FDBK"},
       {"FXFlanger::kParamWidth", 6, "WIDTH"},
       {nullptr, -1},
       {nullptr, -1}}}},
    {"FXPhaser",
     "PHASER",
     {{{"FXPhaser::kParamRate", 3, "RATE"},
       {"FXPhaser::kParamDepth", 4, "DEPTH"},
       {"FXPhaser::kParamFreq", 6, "FREQ"},
       {"FXPhaser::kParamFeedback", 7, "FDBK"},
       {"FXPhaser::kParamWidth", 8, "WIDTH"},
       {"FXPhaser::kParamNumPoles", 10, "POLES"}}}},
    {"FXChorus",
     "CHORUS",
     {{{"FXChorus::kParamRate", 3, "RATE"},
       {"FXChorus::kParamDelay", 4, "DELAY"},
       {"FXChorus::kParamDepth", 6, "DEPTH"},
       {"FXChorus::kParamFeedback", 7, "FDBK"},
       {"FXChorus::kParamFilt", 8, "FILTER"},
       {nullptr, -1}}}},
    {"FXUtils",
     "UTILITY",
     {{{"FXUtils::kParamWidth", 3, "WIDTH"},
       {"FXUtils::kParamBalance", 4, "BALANCE"},
       {"FXUtils::kParamLFXover", 6, "BASS X"},
       {"FXUtils::kParamHPF", 7, "HPF"},
       {"FXUtils::kParamLPF", 8, "LPF"},
       {nullptr, -1}}}},
};

UIViewNode modulePage(const FXPageKnobs& page)
{
    UIViewNode node = fxModulePageFrame(kModuleWidth, kModuleHeight).add(fxModuleTitle(page.title));
    double x = 140.;
    // x moves on for real knobs, so an empty entry leaves no hole. The phaser's six stand at 140,
    // 200 and so on to 440.
    for (const FXKnob& k : page.knobs)
        if (k.tag) {
            node.add(knobCaption(x, 50, k.caption)).add(knob(x, 50, k.tag));
            x += 60.;
        }
    return addFXModuleMeters(node, kModuleWidth);
}

UIViewNode sidebarRow(double height, double indent)
{
    // The buttons are centred by height: in a row of 30 the enable button is at y = 7 and the
    // remove button at 5, in a row of 22 at 3 and 1. A height below 20 would push the remove
    // button above the row. The label ends at indent + 160, so indents up to 40 keep it clear of
    // the enable button at 200. The controls carry no tags.
    return view("FXSidebarRow")
        .size(kSidebarRowWidth, height)
        .add(view("ColorView").at(indent, 0).size(4, height))
        .add(view("VellTextLabel").at(indent + 10, 0).size(150, height).attr("font-color", "_FXRowText"))
        .add(view("FXEnableButton")
                 .at(200, (height - 16) / 2)
                 .size(16, 16)
                 .attr("bitmap", "button_fx_enable_small"))
        .add(view("VellKickButton")
                 .at(225, (height - 20) / 2)
                 .size(20, 20)
                 .attr("bitmap", "button_fx_remove"));
}

// The page: the bus tabs, the preset name with its save button, the list of the bus's modules
// with the add-module menu under it, and the rack of their pages; the expanded page has taller
// lists.
UIViewNode fxPage(double sidebarHeight, double rackHeight)
{
    // What is left for the list after the add menu and a gap of 4. For a sidebar height of 254 the
    // list is 228 high, from 65 to 293, and the menu follows from 297 to 319.
    const double listHeight = sidebarHeight - kAddMenuHeight - 4.;
    // The two scroll views are of the same class and differ by their uidesc-label, "Sidebar" and
    // "Rack", so these names must stay distinct. The rack starts at 269 and ends at 1188, just
    // inside the page's 1190.
    return view("CViewContainer")
        .size(1190, rackHeight)
        .attr("background-color", "_FXPanel")
        .sub("FXRackController")
        .add(view("GridSwitch")
                 .at(2, 5)
                 .size(263, 24)
                 .attr("control-tag", "UI::FXPage::kUIParamSelectedBus")
                 .attr("grid-size", "3, 1")
                 .attr("bitmap", "button_fx_bus"))
        .add(view("VellAdvancedOptionMenu")
                 .at(2, 35)
                 .size(233, 22)
                 .attr("control-tag", "UI::FXPage::kUIParamPresetMenu"))
        .add(view("VellKickButton")
                 .at(241, 35)
                 .size(22, 22)
                 .attr("control-tag", "UI::FXPage::kUIParamSaveButton")
                 .attr("bitmap", "button_fx_save"))
        .add(view("FXRackScrollView").at(2, 65).size(263, listHeight).attr("uidesc-label", "Sidebar"))
        .add(view("VellAdvancedOptionMenu")
                 .at(2, 65 + listHeight + 4)
                 .size(263, kAddMenuHeight)
                 .attr("control-tag", "UI::FXPage::kUIParamAddModule")
                 .attr("bitmap", "button_fx_add")
                 .attr("sub-pixmaps", "2")
                 .attr("height-of-one-image", kAddMenuHeight)
                 .attr("style-no-text", true)
                 .attr("tooltip", "Add an effect at the end of the bus"))
        .add(view("FXRackScrollView").at(269, 0).size(kRackWidth, rackHeight).attr("uidesc-label", "Rack"));
}

// A splitter's page: enable switch, preset menu (it only removes the splitter), the band switch
// with one column per band, the crossover knobs, the band bypasses and the input spectrum.
struct FXSplitterPage
{
    const char* name;
    const char* title;
    const char* bandSwitchArt;
    // Must equal the number of bypass tags that are not null and cannot exceed 3, because
    // splitterPage reads that many entries without checking them.
    int32_t bands;
    // Null entries are allowed here and skipped. The mid/side splitter has none set and gets no
    // crossover knob.
    std::array<const char*, 2> crossovers;
    std::array<const char*, 3> bypasses;
};

const FXSplitterPage kFXSplitterPages[] = {
    {"FXSplit",
     "SPLIT 2 BANDS",
     "fx_split_bands",
     2,
     {{"FXSplit::kParamFreq", nullptr}},
     {{"FXSplit::kParamBand1Bypass", "FXSplit::kParamBand2Bypass", nullptr}}},
    {"FXSplit3",
     "SPLIT 3 BANDS",
     "fx_split3_bands",
     3,
     {{"FXSplit3::kParamFreq", "FXSplit3::kParamFreq2"}},
     {{"FXSplit3::kParamBand1Bypass", "FXSplit3::kParamBand2Bypass", "FXSplit3::kParamBand3Bypass"}}},
    {"FXSplitMS",
     "SPLIT MID/SIDE",
     "fx_splitms_bands",
     2,
     {{nullptr, nullptr}},
     {{"FXSplitMS::kParamBand1Bypass", "FXSplitMS::kParamBand2Bypass", nullptr}}},
};

// The splitter's name beside its preset menu; the band switch where the other pages' knob rows
// start, under each band its bypass switch with its caption right of the switch's lamp.
UIViewNode splitterPage(const FXSplitterPage& page)
{
    constexpr double kBandsLeft = 140.;
    constexpr double kBandWidth = 80.;
    // 160 pixels for two bands and 240 for three. The crossover knobs are placed from this width,
    // so they move right when a band is added.
    const double switchWidth = kBandWidth * page.bands;
    // Starts from the bare panel because the frame's MIX knob is on number 1, which is the
    // crossover frequency or a bypass in these modules. The title's usual place at the bottom left
    // is replaced by one right of the preset menu, which ends at 240. The switch's values run from
    // 0 to bands - 1, so its maximum is 2 for three bands.
    UIViewNode node =
        fxModulePanel(kModuleWidth, kModuleHeight)
            .add(fxModuleTitle(page.title).at(250, 13).size(160, 14).attr("text-alignment", "left"))
            .add(view("GridSwitch")
                     .at(kBandsLeft, 40)
                     .size(switchWidth, 22)
                     .attr("control-tag", "FX::kUIParamSelectedBand")
                     .attr("grid-size", std::to_string(page.bands) + ", 1")
                     .attr("bitmap", page.bandSwitchArt)
                     .attr("max-value", static_cast<double>(page.bands - 1)));
    for (int32_t b = 0; b < page.bands; ++b) {
        // The bypass switches line up 8 pixels inside their band's column: at 148, 228 and 308.
        const double left = kBandsLeft + kBandWidth * b + 8.;
        node.add(toggle(left, 66, page.bypasses[static_cast<size_t>(b)]))
            .add(switchCaptionRight(left, 66, 40., "BYPASS"));
    }
    // With three bands the knobs stand at 400 and 460, with two the single one at 320. The
    // spectrum starts at 529, so there is no room for a third crossover after three bands.
    double x = kBandsLeft + 20. + switchWidth;
    for (const char* crossover : page.crossovers)
        if (crossover) {
            node.add(knobCaptionBelow(x, 40, "X-OVER")).add(knob(x, 40, crossover));
            x += 60.;
        }
    node.add(view("FFTDisplay").at(kModuleWidth - 360, 10).size(320, 80));
    return addFXModuleMeters(node, kModuleWidth);
}

}  // namespace

void addFXTemplates(UIDescriptionBuilder& builder)
{
    // Enable and wet have the same numbers, 0 and 1, on the pages that show them, which is why the
    // shared parts can name them without knowing the effect. The page-wide tags count up from
    // kFXPageBase to stay apart from these small numbers.
    builder.tag("UI::FXPage::kUIParamSelectedBus", kFXPageBase + 0)
        .tag("UI::FXPage::kUIParamAddModule", kFXPageBase + 1)
        .tag("UI::FXPage::kUIParamSaveButton", kFXPageBase + 2)
        .tag("UI::FXPage::kUIParamPresetMenu", kFXPageBase + 3)
        .tag("FX::kParamEnable", 0)
        .tag("FX::kParamWet", 1)
        .tag("FX::kUIParamFXPresetMenu", 1000)
        .tag("FX::kUIParamMixOrGain", 1001)
        .color("_FXPanel", kFXPanel)
        .color("_FXRowText", kFXRowText)
        .color("_GlobalYellow", kDropLine);
    for (const auto& page : kFXPages)
        for (const FXKnob& k : page.knobs)
            if (k.tag)
                builder.tag(k.tag, k.index);
    // The expanded page fills the main area under the header, where the synth page's upper page,
    // lower page and keyboard strip stand.
    builder.tpl("FXPage", fxPage(254, 320));
    // The 66 is the list's top at 65 plus one spare pixel, the same relation as 254 to 320 above.
    // It keeps the add menu's bottom edge one pixel inside the page at either height.
    builder.tpl("FXPageExpanded", fxPage(kExpandedHeight - 66., kExpandedHeight));
    // The rows differ in height and indent alone. A nested row is pushed in by 14, so its label
    // starts at 24 instead of 10.
    builder.tpl("FXSidebarRow_Normal", sidebarRow(30, 0));
    builder.tpl("FXSidebarRow_Nested", sidebarRow(30, 14));
    builder.tpl("FXSidebarRow_SplitterBand", sidebarRow(22, 8));
    builder.tpl("MixerFXRow", sidebarRow(24, 0));
    for (const auto& page : kFXPages)
        builder.tpl(page.name, modulePage(page));

    // The splitters' pages.
    builder.tag("FX::kUIParamSelectedBand", 1001)
        .tag("FXSplit::kParamFreq", 1)
        .tag("FXSplit::kParamBand1Bypass", 2)
        .tag("FXSplit::kParamBand2Bypass", 3)
        .tag("FXSplit3::kParamFreq", 1)
        .tag("FXSplit3::kParamFreq2", 2)
        .tag("FXSplit3::kParamBand1Bypass", 3)
        .tag("FXSplit3::kParamBand2Bypass", 4)
        .tag("FXSplit3::kParamBand3Bypass", 5)
        .tag("FXSplitMS::kParamBand1Bypass", 1)
        .tag("FXSplitMS::kParamBand2Bypass", 2);
    // The selected-band tag registered above shares the number 1001 with the mix-or-gain switch.
    // They do not meet, as splitter pages are built without that switch.
    for (const auto& page : kFXSplitterPages)
        builder.tpl(page.name, splitterPage(page));
}

// The base for pages without a wet mix, which are the equaliser and the splitters, and the first
// layer of fxModulePageFrame. Whatever a page adds to the top row has to start right of the preset
// menu's end at 240.
UIViewNode fxModulePanel(double width, double height)
{
    return view("CViewContainer")
        .size(width, height)
        .attr("background-color", "_FXPanel")
        .add(view("FXEnableButton")
                 .at(10, 10)
                 .size(20, 20)
                 .attr("control-tag", "FX::kParamEnable")
                 .attr("bitmap", "button_fx_enable"))
        .add(view("VellAdvancedOptionMenu")
                 .at(40, 10)
                 .size(200, 20)
                 .attr("control-tag", "FX::kUIParamFXPresetMenu"));
}

// Gives a complete node with a default place at the bottom left; a caller may chain at and size to
// move it, as the splitter pages do.
UIViewNode fxModuleTitle(const char* title)
{
    return template_parts::caption(8, 84, 120, title, "_FXRowText").attr("font", "Barlow-Condensed-13");
}

// Takes up the knob line as far as the switch at 80, so the pages built on it begin their own
// knobs at 140.
UIViewNode fxModulePageFrame(double width, double height)
{
    UIViewNode frame =
        fxModulePanel(width, height).add(knobCaption(40, 50, "MIX")).add(knob(40, 50, "FX::kParamWet"));
    addMixOrGainSwitch(frame, 80, 50, "FX::kUIParamMixOrGain");
    return frame;
}

// Caption and switch get the same coordinates, as the helpers work out their own offsets from one
// anchor point. The returned reference is the page passed in, for chaining.
UIViewNode& addMixOrGainSwitch(UIViewNode& page, double x, double y, const char* tag)
{
    return page.add(knobCaption(x, y, "GAIN")).add(toggle(x, y, tag));
}

// Two bars 6 wide with 4 pixels between them, measured from the right edge: on a page 889 wide
// they stand at 859 and 869. It returns the page it was given, so callers with a local page must
// copy the result.
UIViewNode& addFXModuleMeters(UIViewNode& page, double width)
{
    return page.add(view("VellVuMeter").at(width - 30, 10).size(6, 80).attr("vertical", true))
        .add(view("VellVuMeter").at(width - 20, 10).size(6, 80).attr("vertical", true));
}

// Names that do not appear as attributes in the templates built here, so this list is the place
// that records their use.
std::vector<std::string> fxTemplateNamesUsedByCode()
{
    return {"_GlobalYellow", "_DarkPanelTextColorInactive"};
}
