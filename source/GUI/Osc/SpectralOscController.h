#pragma once

// The page of a main oscillator slot playing a sample through spectral resynthesis
// ("SpectralOsc"): the spectrogram with its X/Y cursor and Lo/Hi handles, the spectral filter
// (a drawn curve or a table of frames scanned by the filter cutoff) with its small picture, the
// filter-table menu behind the curve-edit button and the rocker through tables, and their loads
// as undo steps.
#include "source/GUI/Osc/SpectrogramDisplay.h"
#include "source/GUI/Osc/XYSampleBasedOscController.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <memory>
#include <string>

class MenuData;
class SpectralFilterDisplay;
class VellRockerSwitch;

class SpectralOscController : public XYSampleBasedOscController<SpectralOscState, SpectrogramDisplay,
                                                                SpectralOscState::YAxisAssignment>
{
public:
    // Tags of the type block.
    static constexpr int32_t kShiftTag = SpectralOscState::kParamSpecFltShift;
    static constexpr int32_t kWetDryTag = SpectralOscState::kParamSpecFltWetDry;
    static constexpr int32_t kFreqLoTag = SpectralOscState::kParamFreqLo;
    static constexpr int32_t kFreqHiTag = SpectralOscState::kParamFreqHi;
    static constexpr int32_t kLoHiPostTag = SpectralOscState::kParamLoHiIsPost;
    static constexpr int32_t kLoHiSmoothTag = SpectralOscState::kParamLoHiIsSmooth;
    static constexpr int32_t kYAxisTag = SpectralOscState::kParamYAxisAssignment;
    // Tags of the page's template.
    static constexpr int32_t kTableRockerTag = 1001;
    static constexpr int32_t kShowWaveformTag = 1006;
    static constexpr int32_t kOpenCurveEditTag = 1007;
    static constexpr int32_t kFilterTableMenuTag = 1008;
    static constexpr int32_t kShowXYTag = 1009;
    static constexpr int32_t kMaxEmbeddableFrames = 8192;

    SpectralOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~SpectralOscController() override;

    vgui::CView* createView(const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    // A table chosen in the filter-table menu is loaded (and closes the curve editor).
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    vst3::ParamID getYAxisParamIdForAssignment(int32_t assignment) const override;
    bool isContentEmbeddable() const override;
    bool isContentCustom() const override { return false; }
    bool isContentEmbedded() const override;
    bool checkContentFiles(bool embed) override;
    void createContentLabel() override;
    void addEmbedOptionToFileMenu() override;
    // Hidden too while the filter table failed to load.
    void updateEmbedButton(bool missing) override;
    double getLiveStartPosition() const override;
    void refreshDisplayFromSample() override;

    // Loads a filter table as one undo step (an empty path: the curve filter); nothing when the
    // path is the current one.
    void loadFilterTable(const std::string& path);
    // The filter-table menu (tag 1008) filled: "Curve Filter", the tables, and the embed or
    // locate item.
    vgui::SharedPointer<VellOptionMenu> createFilterTableMenu();
    // The filter's current table row (the cutoff's modulated value picks it), or null without a
    // table.
    const float* currentTableRow() const;
    // Pushes the filter's shift and row into the spectrogram.
    void updateFilterRow();

    const SpectralOscState* getSpectralState() const { return spectralState_; }
    const LFOCurveData& getFilterCurve() const { return filterCurve_; }
    bool isCurveNeutral() const { return curveIsNeutral_; }
    bool hasFilterTable() const { return spectralState_ && spectralState_->frameCount() > 0; }
    SpectralFilterDisplay* getFilterDisplay() const { return filterDisplay_; }
    MenuData* getFilterTableMenuData() const { return filterTableMenu_.get(); }
    // The ids of the handles' parameters (FreqLo, FreqHi).
    vst3::ParamID freqLoId() const { return freqIds_[0]; }
    vst3::ParamID freqHiId() const { return freqIds_[1]; }

private:
    double modulated(int32_t tag);
    float binsPerHz() const;
    int32_t binOf(int32_t tag, double normalized);
    bool isHandleDrag(vgui::CControl* control) const;
    std::function<void()> filterTableUndo(const std::string& path, bool embedded);
    void sendFilterTableLoad(const std::string& path, bool embed) const;
    bool tableFileMissing() const;
    void rockerStep(int32_t direction);
    bool filterTableChosen(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn, int32_t index);
    void relayoutFilterViews();

    SpectralOscState* spectralState_ = nullptr;
    LFOCurveData filterCurve_;
    bool curveIsNeutral_ = false;
    vst3::IPtr<MenuData> filterTableMenu_;
    SpectralFilterDisplay* filterDisplay_ = nullptr;
    VellRockerSwitch* filterRocker_ = nullptr;
    vgui::CControl* curveEditButton_ = nullptr;
    vgui::CView* filterHover_ = nullptr;
    std::array<vst3::ParamID, 2> freqIds_{};
    std::string rockerPath_;
    std::function<void()> rockerUndo_;
    // The filter source the curve button's tooltip was written for (-1: none yet).
    int32_t tooltipSource_ = -1;
};
