#pragma once

#include "source/GUI/FX/FXModuleSubController.h"

#include <memory>
#include <string>
#include <vector>

class FFTDisplay;
namespace filter_response {
class SpectrumHistory;
}
namespace vgui {
class CHorizontalSwitch;
}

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

// The page of a band splitter: per band the tag of its module-count parameter, of its bypass
// switch, its label and its module count when the page was made; the editor parameter of the band
// the rack shows. A change of a band's module count makes the rack lay the bus out again. While
// something is dragged over its band switch the band under the pointer becomes the shown one; a
// right-click on the switch selects the band and offers to add an effect to it. Its preset menu
// only removes the splitter. It shows the spectrum of the splitter's input.
class FXSplitControllerBase : public FXModuleSubController
{
public:
    static constexpr int32_t kSelectedBandTag = 1001;

    FXSplitControllerBase(vgui::IController* parent, INorvaController* controller, const char* typeName,
                          int32_t moduleId, std::vector<int32_t> moduleCountTags,
                          std::vector<int32_t> bypassTags, std::vector<std::string> bandLabels,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~FXSplitControllerBase() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onViewWillDelete(vgui::CView* view) override;
    void animate() override;

    // The module-count tags of a splitter type; empty for any other type.
    static std::vector<int32_t> moduleCountTagsOf(int32_t fxType);
    // The band under an x position of the band switch (its parent's coordinates): n equal
    // columns, the last one up to and past the right edge.
    int32_t bandAt(double x) const;
    vgui::CHorizontalSwitch* getBandSwitch() const { return bandSwitch_; }
    FFTDisplay* getSpectrumDisplay() const { return spectrumDisplay_; }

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
    vgui::CHorizontalSwitch* bandSwitch_ = nullptr;
    std::unique_ptr<filter_response::SpectrumHistory> spectrumHistory_;
    FFTDisplay* spectrumDisplay_ = nullptr;
    std::vector<float> spectrumScratch_;
    // Cleared when the page goes: the band switch's drop target checks it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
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
