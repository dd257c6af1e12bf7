#pragma once

#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <memory>

class ScalarCurve;
class ScalarCurveDisplay;

// Connects the curve display of the modulation-source strip to the processor's velocity and note
// curves: the selected curve is shown, every change of a point is sent, and one press-to-release
// gesture is one undo step.
class ScalarCurveController : public NorvaSubController, public vgui::IViewEventListener
{
public:
    static constexpr vst3::ParamID kSelectedCurveID = 445000002;
    static constexpr int32_t kNumCurves = 2;

    ScalarCurveController(vgui::IController* parent, INorvaController* controller,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ScalarCurveController() override;

    void valueChanged(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    // The display's curve as a record: its points scaled back to 0..1, the curvature of points
    // past the 16th straight. Marked changed for undo snapshots, unmarked for live edits.
    std::shared_ptr<ScalarCurve> snapshot(bool changed) const;
    int32_t selectedCurve();
    ScalarCurveDisplay* getDisplay() const { return display_; }

private:
    void refreshDisplay();
    void send(int32_t curve, const ScalarCurve& record) const;

    ScalarCurveDisplay* display_ = nullptr;
    std::shared_ptr<ScalarCurve> before_;
};
