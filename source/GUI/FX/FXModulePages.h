#pragma once

#include "source/GUI/FX/FXModuleSubController.h"

#include <string>
#include <vector>

// The page of an effect that needs nothing beyond the module page base, made with the constants
// of its type (0..15): the three tempo-synced modulation effects (whose rate knob offers "Swing")
// and the utility.
template <int32_t FXTypeNumber>
class FXPlainModulePage : public FXModuleSubController
{
public:
    FXPlainModulePage(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
};

using FXFlangerController = FXPlainModulePage<1>;
using FXPhaserController = FXPlainModulePage<2>;
using FXChorusController = FXPlainModulePage<3>;
using FXUtilsController = FXPlainModulePage<12>;

// The page of a band splitter as far as the rack lays it out: per band the tag of its module-count
// parameter, of its bypass switch, its label and its module count when the page was made; the
// editor parameter of the band the rack shows. A change of a band's module count makes the rack
// lay the bus out again. Its preset menu only removes the splitter.
class FXSplitControllerBase : public FXModuleSubController
{
public:
    static constexpr int32_t kSelectedBandTag = 1001;

    FXSplitControllerBase(vgui::IController* parent, INorvaController* controller, const char* typeName,
                          int32_t moduleId, std::vector<int32_t> moduleCountTags,
                          std::vector<int32_t> bypassTags, std::vector<std::string> bandLabels,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;

    // A band's module count from its parameter's normalised value (through the parameter's value
    // range where it has one), and back.
    static int32_t moduleCountOf(vst3::Parameter* parameter, double normalized);
    static double normalizedModuleCount(vst3::Parameter* parameter, int32_t count);

    int32_t getNumBands() const { return static_cast<int32_t>(moduleCountTags_.size()); }
    const std::vector<int32_t>& getModuleCountTags() const { return moduleCountTags_; }
    const std::vector<int32_t>& getBypassTags() const { return bypassTags_; }
    const std::vector<std::string>& getBandLabels() const { return bandLabels_; }
    // The counts as they were when the page was made (0 for a missing parameter, never below 0).
    const std::vector<int32_t>& getModuleCounts() const { return moduleCounts_; }
    // The band the rack shows (0 without the parameter).
    int32_t getSelectedBand();
    void setSelectedBand(int32_t band);

private:
    std::vector<int32_t> moduleCountTags_;
    std::vector<int32_t> bypassTags_;
    std::vector<std::string> bandLabels_;
    std::vector<int32_t> moduleCounts_;
};

class FXSplitController : public FXSplitControllerBase
{
public:
    FXSplitController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
};

class FXSplit3Controller : public FXSplitControllerBase
{
public:
    FXSplit3Controller(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
};

class FXSplitMSController : public FXSplitControllerBase
{
public:
    FXSplitMSController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                        const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
};
