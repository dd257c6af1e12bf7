#pragma once

#include "source/GUI/Osc/SampleBasedOscController.h"

class SampleOscState;
class SampleFollower;

// The page of a main oscillator slot playing a sample ("SampleOsc"): the published sample in the
// view with its slices, the playhead of the display voice, the content label and the file menu.
class SampleOscController : public SampleBasedOscController<SampleOscState, SampleDisplay>
{
public:
    SampleOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                        const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void animate() override;
    bool isContentCustom() const override { return false; }
    void createContentLabel() override;
    bool warpModeUsesVar(int32_t mode) const override { return mode == 1 || mode == 2; }
    double getLiveStartPosition() const override;
    void refreshDisplayFromSample() override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;

private:
    // Where the slot's display voice plays, null before the processor is connected.
    const SampleFollower* follower() const;
};
