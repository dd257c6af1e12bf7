#pragma once

#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <vector>

class DraggableParamDisplay;
class EnvelopeDisplay;

// The page of the envelope panel: one of the four "Env" modules at a time (the one the
// modulation-source tabs select) through its controls and the envelope graph. Handle drags edit
// the times, levels and curves; the timer keeps the graph's play positions, lengths and
// modulation ranges current; beat sync converts the four times between seconds and divisions.
class EnvController : public NorvaModuleSubController
{
public:
    static constexpr const char* kModuleType = "Env";
    static constexpr int32_t kNumEnvelopes = 4;
    // Editor parameters of the envelope tabs and graph.
    static constexpr vst3::ParamID kEnvZoomID = 445000029;
    static constexpr vst3::ParamID kEnvZoomNormalizingID = 445000030;
    static constexpr vst3::ParamID kEnvGridShowsBeatsID = 445000047;
    // The voice panel's envelope time scaling (percent).
    static constexpr vst3::ParamID kEnvTimeScalingID = 115000058;
    // Ticks the graph's value text stays after a time or level change.
    static constexpr int32_t kInfoTicks = 50;

    EnvController(vgui::IController* parent, INorvaController* controller,
                  const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~EnvController() override;

    // The tags a handle of the graph edits: 0 start, 1 attack, 2 hold, 3 decay and sustain, 4
    // release and end, 6/8/9 the three curves; none for anything else.
    static std::vector<int32_t> tagsForEnvelopeHandle(int32_t handle);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    std::string getParamHintText(vgui::CControl* control) override;
    void animate() override;
    void modulationDisplayRebuilt() override { updateEnvelopeUseMarks(); }
    void viewAttached(vgui::CView* view) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    bool showTooltip(vgui::CControl* control) override;

    // Shows envelope e (0..3): the controls follow its parameters and the graph selects it.
    void selectEnvelope(int32_t envelope);
    // Lays the graph out from the four envelopes' parameters.
    void updateEnvelopeDisplay();
    // Marks the envelopes that a mod slot uses as its source (envelope 1 always).
    void updateEnvelopeUseMarks();

    EnvelopeDisplay* getEnvelopeDisplay() const { return display_; }
    int32_t getTimeScaling() const { return timeScaling_; }

private:
    vst3::ParamID envelopeParamID(int32_t envelope, int32_t tag);
    double envelopeValue(int32_t envelope, int32_t tag);
    double tempo() const;
    // Seconds of a time tag of an envelope from a value, beat-synced as that envelope is.
    double stageSeconds(int32_t envelope, int32_t tag, double value);
    // Listens to the parameters of all four envelopes that the page follows.
    void listenToEnvelopes();
    void dragHandle(EnvelopeDisplay& display);
    void convertTimesForBeatSync(bool on);
    void fitZoomToEnvelope();
    void showValueText(int32_t tag);
    void updateTimeSuffixes();
    void updatePlayPositions(bool& changed);
    void updateModulationRanges(bool& changed);
    // The handle's parameter for modulation (curves, and start and end on envelopes 2 to 4), or -1.
    int32_t modulatedTagOfHandle(int32_t handle) const;

    EnvelopeDisplay* display_ = nullptr;
    std::vector<DraggableParamDisplay*> timeDisplays_;
    bool refresh_ = true;
    int32_t timeScaling_ = 100;
};
