#pragma once

// The page of a main oscillator slot playing an SFZ instrument ("MultiSampleOsc"): the
// instrument's name in the content menu, the loading progress, the key and velocity map or the
// waveform of the zone that sounded last, the two warp slots, and the envelope that overrides the
// instrument's own (a graph with draggable handles and a tempo-synced delay), with the size and
// file checks before the samples are embedded or given up.
#include "source/GUI/Osc/WarpOscController.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"

#include <array>
#include <cstdint>
#include <vector>

class EnvelopeDisplay;
class MultiSampleMappingDisplay;
class ProgressBar;
class SampleDisplay;

class MultiSampleOscController : public WarpOscController<MultiSampleOscState>
{
public:
    // Tags of the type block.
    static constexpr int32_t kEnvOverrideTag = MultiSampleOscState::kParamEnvOverride;
    static constexpr int32_t kEnvDelayTag = MultiSampleOscState::kParamEnvDelay;
    static constexpr int32_t kEnvAttackTag = MultiSampleOscState::kParamEnvAttack;
    static constexpr int32_t kEnvHoldTag = MultiSampleOscState::kParamEnvHold;
    static constexpr int32_t kEnvDecayTag = MultiSampleOscState::kParamEnvDecay;
    static constexpr int32_t kEnvSustainTag = MultiSampleOscState::kParamEnvSustain;
    static constexpr int32_t kEnvReleaseTag = MultiSampleOscState::kParamEnvRelease;
    static constexpr int32_t kDelayBeatSyncTag = MultiSampleOscState::kParamEnvDelayBeatSync;
    // Tags of the page's template.
    static constexpr int32_t kTableRockerTag = 1001;
    static constexpr int32_t kOverviewTag = 1002;
    static constexpr int32_t kOpenEnvEditTag = 1003;
    // Entries of the synced delay's note grid after 0: 1/256 of a beat to 128 beats, each straight,
    // triplet and dotted.
    static constexpr int32_t kDelayGridSteps = 46;
    // The envelope's text after a drag stays this many ticks.
    static constexpr int32_t kInfoTicks = 50;
    static constexpr size_t kInfoTextBytes = 49;

    MultiSampleOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                             const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~MultiSampleOscController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;

    bool isContentEmbeddable() const override;
    bool isContentCustom() const override { return false; }
    bool isContentEmbedded() const override;
    // Before embedding: at most 64 MiB of sample data that is not factory content; before giving
    // the embedding up: every such sample file still opens.
    bool checkContentFiles(bool embed) override;
    void createContentLabel() override;

    // The tags a handle of the envelope graph edits.
    static std::vector<int32_t> envelopeNodeTags(int32_t handle);
    // The synced delay's grid entry i in seconds at the tempo (0 for entry 0).
    static double delayGridSeconds(int32_t entry, double tempo);
    // Switches the delay between seconds and the note grid as one gesture of both parameters.
    void toggleDelayBeatSync(bool wasSynced);

    const std::array<double, 11>& getEnvelopeValues() const { return envelopeValues_; }
    SampleDisplay* getSampleDisplay() const { return sampleDisplay_; }
    MultiSampleMappingDisplay* getMappingDisplay() const { return mappingDisplay_; }
    ProgressBar* getProgressBar() const { return progressBar_; }
    EnvelopeDisplay* getEnvelopeDisplay() const { return envelopeDisplay_; }
    vgui::CView* getEnvelopeBlackout() const { return envelopeBlackout_; }
    vgui::CViewContainer* getEnvSettings() const { return envSettings_; }
    MultiSampleOscState* getMultiSampleState() const { return state_; }

private:
    double tempo() const;
    void dragEnvelopeHandle(EnvelopeDisplay& display);
    void showValueText(int32_t tag);
    void refreshEnvelope();
    // The waveform of the zone that sounded last, copied when the zone or its audio changes.
    void showZone(const libsfz::Sound& sound, const libsfz::Region& zone);

    MultiSampleOscState* state_ = nullptr;
    vgui::IRunLoopService* runLoop_;
    bool regionsDirty_ = false;
    std::array<double, 11> envelopeValues_{};
    SampleDisplay* sampleDisplay_ = nullptr;
    MultiSampleMappingDisplay* mappingDisplay_ = nullptr;
    ProgressBar* progressBar_ = nullptr;
    EnvelopeDisplay* envelopeDisplay_ = nullptr;
    vgui::CView* envelopeBlackout_ = nullptr;
    vgui::CViewContainer* envSettings_ = nullptr;
    // The zone whose audio the waveform shows: the zone, its instrument's serial and audio edits.
    const libsfz::Region* shownZone_ = nullptr;
    uint64_t shownSerial_ = 0;
    uint32_t shownEdits_ = 0;
};
