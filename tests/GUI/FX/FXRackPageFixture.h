// The FX rack page on a controller connected to a processor, built from a small description:
// the bus selector, the preset name, the Sidebar and the Rack; module pages of every effect type
// (a splitter's with its band switch and input spectrum).
#pragma once

#include "tests/GUI/PageFixture.h"

#include "sdk/gui/draw/CBitmap.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/TextControls.h"

#include <nlohmann/json.hpp>

#include <array>
#include <initializer_list>
#include <vector>

namespace fx_rack_page_test {

using namespace vgui;
using page_test::PageFixture;

constexpr vst3::ParamID kFXBase = 300000000;

inline vst3::ParamID fxParam(int32_t bus, int32_t position, int32_t index)
{
    return kFXBase + static_cast<vst3::ParamID>(bus * 100000 + position * 1000 + index);
}

// A sidebar row: colour strip, name, on/off and kick button.
inline UIViewNode sidebarRow(double height)
{
    return view("FXSidebarRow")
        .size(150, height)
        .add(view("ColorView").at(0, 0).size(4, height))
        .add(view("VellTextLabel").at(6, 0).size(90, height))
        .add(view("VellOnOffButton").at(100, 0).size(16, height))
        .add(view("VellKickButton").at(120, 0).size(16, height));
}

// A module page: its enable switch first (the row's first control names the page), a knob on the
// wet mix, the mix-or-gain switch, the preset menu and two meters.
inline UIViewNode modulePage(double height)
{
    return view("CViewContainer")
        .size(240, height)
        .add(view("VellOnOffButton").at(0, 0).size(16, 16).attr("control-tag", "Enable"))
        .add(view("VellKnob").at(20, 0).size(30, 30).attr("control-tag", "Wet"))
        .add(view("VellOnOffButton").at(60, 0).size(16, 16).attr("control-tag", "MixOrGain"))
        .add(view("VellKnob").at(20, 32).size(20, 20).attr("control-tag", "Rate"))
        .add(view("VellAdvancedOptionMenu").at(80, 0).size(80, 16).attr("control-tag", "FXPreset"))
        .add(view("VellVuMeter").at(170, 0).size(6, 30))
        .add(view("VellVuMeter").at(180, 0).size(6, 30));
}

// A splitter's page: its enable switch, preset menu, the band switch with a column per band at
// (100, 10) and 30 pixels a band, and the input spectrum.
inline UIViewNode splitterPage(int32_t bands)
{
    return view("CViewContainer")
        .size(240, 40)
        .add(view("VellOnOffButton").at(0, 0).size(16, 16).attr("control-tag", "Enable"))
        .add(view("VellAdvancedOptionMenu").at(20, 0).size(60, 16).attr("control-tag", "FXPreset"))
        .add(view("GridSwitch")
                 .at(100, 10)
                 .size(30 * bands, 16)
                 .attr("control-tag", "Band")
                 .attr("grid-size", std::to_string(bands) + ", 1"))
        .add(view("FFTDisplay").at(200, 0).size(40, 40));
}

// Plain bitmaps of the rack's dividers, the splitter's end and the shadow.
inline SharedPointer<CBitmap> rackPageBitmap(const std::string& name, const UIAttributes&)
{
    return makeOwned<CBitmap>(150., name == "panel_fx_splitter_end" ? 6. : 4.);
}

// The module page template of an effect type.
inline const char* rackPageTemplateOf(int32_t type)
{
    static const char* const kTemplates[] = {"FXDistortion", "FXFlanger",    "FXPhaser", "FXChorus",
                                             "FXDelay",      "FXCompressor", "FXReverb", "FXEQ",
                                             "FXFilter",     "FXHyper",      "FXBode",   "FXConv",
                                             "FXUtils",      "FXSplit",      "FXSplit3", "FXSplitMS"};
    return kTemplates[type];
}

// The tags, art names, row templates, a page per effect type and the "Page" of the rack.
inline void addRackPageTemplates(UIDescriptionBuilder& builder)
{
    builder.tag("Bus", FXRackController::kUIParamSelectedBus)
        .tag("RackPreset", FXRackController::kUIParamPresetMenu)
        .tag("Enable", 0)
        .tag("Wet", 1)
        .tag("FXPreset", 1000)
        .tag("MixOrGain", 1001)
        .tag("Band", 1001)
        .tag("Rate", 3)
        .bitmap("panel_fx_module_divider", "divider.png")
        .bitmap("panel_fx_splitter_end", "end.png")
        .bitmap("panel_fx_shadow", "shadow.png")
        .color("_FXFlanger", CColor(10, 20, 30))
        .tpl("FXSidebarRow_Normal", sidebarRow(20))
        .tpl("FXSidebarRow_Nested", sidebarRow(18))
        .tpl("FXSidebarRow_SplitterBand", sidebarRow(16));
    for (int32_t type = 0; type < kNumFXTypes; ++type)
        builder.tpl(rackPageTemplateOf(type),
                    isFXSplitter(type) ? splitterPage(type == kFXSplit3 ? 3 : 2) : modulePage(60));
    builder.tpl(
        "Page",
        view("CViewContainer")
            .size(400, 300)
            .sub("FXRackController")
            .add(
                view("GridSwitch").at(0, 0).size(90, 20).attr("control-tag", "Bus").attr("grid-size", "3, 1"))
            .add(view("VellAdvancedOptionMenu").at(0, 22).size(90, 16).attr("control-tag", "RackPreset"))
            .add(view("FXRackScrollView").at(0, 40).size(150, 260).attr("uidesc-label", "Sidebar"))
            .add(view("FXRackScrollView").at(150, 0).size(250, 300).attr("uidesc-label", "Rack")));
}

struct FXRackPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    FXRackPageTest()
    {
        clearRacks();
        context().fxRackNames = {};
        context().fxBusClipboard = nullptr;
        processor.edit(FXRackController::kUIParamSelectedBus, 0.);
        description.setBitmapCreator(rackPageBitmap);
        UIDescriptionBuilder builder;
        addRackPageTemplates(builder);
        build(builder, [this](std::string_view, IController* parent) {
            rack = new FXRackController(parent, &processor.controller(), &description, &harness.runLoop());
            page = rack;
            return rack;
        });
        undo().clear();
        clearCalls();
    }
    ~FXRackPageTest() override
    {
        undo().clear();
        clearRacks();
    }

    static const char* templateOf(int32_t type) { return rackPageTemplateOf(type); }

    // The processor's report of a changed rack.
    auto updateMessage(int64_t bus)
    {
        auto message = processor.fixture.message("UpdateFXRack");
        message->getAttributes()->setInt("ModuleID", bus);
        return message;
    }
    ControllerContext& context() { return processor.controller().getControllerContext(); }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    void clearRacks()
    {
        for (int32_t bus = 0; bus < 3; ++bus)
            while (processor.controller().getNumFXModules(bus) > 0)
                processor.controller().removeFXModule(bus, 0, true);
    }
    // Fills a bus with modules of these types.
    void fill(int32_t bus, std::initializer_list<int32_t> types)
    {
        for (const int32_t type : types)
            ASSERT_TRUE(processor.controller().insertFXModule(
                bus, processor.controller().getNumFXModules(bus), type, true, nullptr));
    }
    void setBandCount(int32_t bus, int32_t position, int32_t index, int32_t count)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(fxParam(bus, position, index));
        ASSERT_NE(parameter, nullptr);
        processor.edit(fxParam(bus, position, index),
                       FXSplitControllerBase::normalizedModuleCount(parameter, count));
    }
    // What the processor holds in a bus: its effects' JSON.
    nlohmann::json rackJson(int32_t bus)
    {
        return nlohmann::json::from_cbor(
            processor.controller().messageSender().sendAddToJsonAsCbor("FXRack", bus, true), true, false);
    }
    std::array<nlohmann::json, 3> allRacks() { return {rackJson(0), rackJson(1), rackJson(2)}; }
    // The mod slots whose destination is the parameter, in slot order.
    std::vector<int32_t> slotsRoutedTo(vst3::ParamID id)
    {
        std::vector<int32_t> slots;
        const auto& ids = processor.controller().getModDestinationIDs();
        for (int32_t slot = 0; slot < 64; ++slot) {
            const int32_t d = modSlotRouting(processor.controller().getDSPSharedData(), slot).destination;
            if (d >= 0 && static_cast<size_t>(d) < ids.size() && ids[static_cast<size_t>(d)] == id)
                slots.push_back(slot);
        }
        return slots;
    }
    // Bus 0 holds a flanger and a utility, bus 1 a reverb; bus 0 is shown; no undo steps.
    void showTwoFilledBuses()
    {
        clearRacks();
        fill(0, {kFXFlanger, kFXUtils});
        fill(1, {kFXReverb});
        processor.edit(FXRackController::kUIParamSelectedBus, 0.);
        rack->rebuildFXRack();
        undo().clear();
    }
    // The change was that many undo steps, and undoing the last gives back the racks as they were.
    void expectUndoneTo(const std::array<nlohmann::json, 3>& before, size_t steps = 1)
    {
        EXPECT_EQ(undo().size(), steps);
        undo().undo();
        EXPECT_EQ(allRacks(), before);
        undo().clear();
    }
    std::vector<int32_t> typesOf(int32_t bus)
    {
        std::vector<int32_t> types;
        for (int32_t p = 0; p < processor.controller().getNumFXModules(bus); ++p)
            types.push_back(processor.controller().getFXModuleType(bus, p));
        return types;
    }
    // Each list row's FXRI attribute.
    static std::vector<std::pair<int32_t, int32_t>> attributesOf(FXRackScrollView* list)
    {
        std::vector<std::pair<int32_t, int32_t>> rows;
        for (int32_t i = 0; i < list->getNumRows(); ++i) {
            FXRackRowAttribute attribute{99, 99};
            FXRackRowAttribute::read(list->getRow(i), attribute);
            rows.emplace_back(attribute.position, attribute.bandId);
        }
        return rows;
    }
    // The module types the sidebar's module rows name, in order.
    std::vector<int32_t> sidebarTypes()
    {
        std::vector<int32_t> types;
        for (int32_t i = 0; i < rack->getSidebar()->getNumRows(); ++i) {
            auto* row = dynamic_cast<FXSidebarRow*>(rack->getSidebar()->getRow(i));
            if (row && row->getModuleId() >= 0)
                types.push_back(FXRackController::findModulePage(row)
                                    ? FXRackController::findModulePage(row)->getFXType()
                                    : -1);
        }
        return types;
    }
    std::string rowName(int32_t index)
    {
        auto* row = dynamic_cast<FXSidebarRow*>(rack->getSidebar()->getRow(index));
        return row && row->getNameLabel() ? row->getNameLabel()->getText() : "";
    }

    FXRackController* rack = nullptr;
};

}  // namespace fx_rack_page_test
