#pragma once

#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <array>
#include <cstdint>
#include <vector>

class GranularOscState;
class MultiSampleOscState;
class SampleOscState;
class SpectralOscState;
class VellRockerSwitch;
class WTOscState;

// How one oscillator kind lists its warp modes: the mode count, the first FM mode (the FM family
// takes 18 modes from there: six routings in the variants thru-zero, exponential and linear),
// the starts of the menu's groups (ending with the mode count) with their titles (a title
// beginning with '>' nests its group in the submenu of the menu's last entry) and the modes that
// use the "Warp Var" control.
struct WarpMenuTable
{
    static constexpr int32_t kFMRoutings = 6;
    static constexpr int32_t kFMModes = 3 * kFMRoutings;

    int32_t numModes = 0;
    int32_t fmBase = 0;
    std::vector<int32_t> groupStarts;
    std::vector<const char*> groupTitles;
    std::vector<bool> usesVar;

    bool modeUsesVar(int32_t mode) const
    {
        return mode >= 0 && mode < numModes && usesVar[static_cast<size_t>(mode)];
    }
    // The FM variant (0 thru-zero, 1 exponential, 2 linear) of a mode, 0 outside the family.
    int32_t variantOf(int32_t mode) const;
    // The mode the wheel steps to: through an FM routing's three variants before the next
    // routing, else to the neighbouring mode with wrap-around over stepCount + 1 modes.
    int32_t wheelStep(int32_t mode, int32_t direction, int32_t stepCount) const;
};

// The warp lists of the five kinds, made from the oscillators' own mode lists.
template <class State>
const WarpMenuTable& warpMenuTable();
template <>
const WarpMenuTable& warpMenuTable<WTOscState>();
template <>
const WarpMenuTable& warpMenuTable<MultiSampleOscState>();
template <>
const WarpMenuTable& warpMenuTable<SampleOscState>();
template <>
const WarpMenuTable& warpMenuTable<GranularOscState>();
template <>
const WarpMenuTable& warpMenuTable<SpectralOscState>();

// The warp slots shared by the type pages that warp their signal: the two mode menus built as
// grouped submenus with the FM variants and "Swap Warps", the wheel through the modes in menu
// order, the rockers, the menus' texts and the "Warp Var" controls shown only for modes that
// use them.
class WarpOscControllerBase : public OscTypeController, public VellOptionMenu::MouseWheelHandler
{
public:
    // Tags of the type block.
    static constexpr int32_t kWarpTag = 0;
    static constexpr int32_t kWarpVarTag = 1;
    static constexpr int32_t kWarpMenuTag = 2;
    static constexpr int32_t kWarp2Tag = 3;
    static constexpr int32_t kWarpVar2Tag = 4;
    static constexpr int32_t kWarpMenu2Tag = 5;
    // "Oscillator" parameters swapped with the warps.
    static constexpr int32_t kUnisonWarpIndex = 31;
    static constexpr int32_t kUnisonWarp2Index = 32;
    static constexpr uint8_t kDimmedAlpha = 76;

    WarpOscControllerBase(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                          const char* moduleType, int32_t slot, const vgui::UIDescription* description,
                          vgui::IRunLoopService* runLoop, const WarpMenuTable& table);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuWheel(VellOptionMenu* menu, int32_t direction) override;

    virtual bool warpModeUsesVar(int32_t mode) const { return table_.modeUsesVar(mode); }
    // The mode a warp menu's parameter holds now (0 for a missing one).
    int32_t currentMode(int32_t menuTag);
    // Builds the menu of Warp 1 (tag 2) or Warp 2 (tag 5).
    void buildWarpMenu(VellOptionMenu* menu, int32_t menuTag);
    // Exchanges the two warps (modes, amounts, vars and unison warps with their routings) as one
    // undo step; nothing when the two are alike.
    void swapWarps();

    const WarpMenuTable& getWarpTable() const { return table_; }
    VellAdvancedOptionMenu* getWarpMenu(int32_t k) const { return warpMenus_[static_cast<size_t>(k)]; }

private:
    void updateWarpText(int32_t k, double normalized);
    void setModeWithEdit(int32_t menuTag, int32_t mode);

    const WarpMenuTable& table_;
    std::array<VellAdvancedOptionMenu*, 2> warpMenus_{};
    std::array<VellRockerSwitch*, 2> warpRockers_{};
    // The captions of the two variation knobs, shown while their knob is.
    std::array<vgui::CView*, 2> varCaptions_{};
};

template <class State>
class WarpOscController : public WarpOscControllerBase
{
public:
    WarpOscController(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                      const char* moduleType, int32_t slot, const vgui::UIDescription* description,
                      vgui::IRunLoopService* runLoop)
        : WarpOscControllerBase(parent, controller, type, moduleType, slot, description, runLoop,
                                warpMenuTable<State>())
    {}
};
