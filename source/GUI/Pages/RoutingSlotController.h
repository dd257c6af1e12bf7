#pragma once

#include "sdk/gui/frame/FrameInterfaces.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <vector>

namespace vgui {
class CViewContainer;
}

// The page of one routing slot ("RoutingSlot" module 0..6: the three main oscillators, noise, sub
// and the two filters) or, with slot -1, the routing pop-over: a full-window backdrop whose
// container holds the routing editor of the slot being edited. A click on a slot page's small
// routing display opens the pop-over for that slot; a click on the backdrop or Escape closes it.
class RoutingSlotController : public NorvaModuleSubController,
                              public vgui::IKeyboardHook,
                              public vgui::IMouseObserver,
                              public vgui::IViewEventListener
{
public:
    static constexpr int32_t kNumSlots = 7;
    static constexpr int32_t kFirstFilterSlot = 5;
    // Which slot the pop-over shows: 0 closed, n + 1 for slot n.
    static constexpr vst3::ParamID kRoutingPopoverID = 438000035;
    enum Tag : int32_t
    {
        kFilterBalance = 0,
        kFXBus1Level = 1,
        kFXBus2Level = 2,
        kRoutingDest = 3,
        kViaEnv1 = 4,
    };
    static constexpr int32_t kRoutingDestFilter = 0;
    static constexpr const char* kSlotLabels[kNumSlots] = {"OSC A", "OSC B",   "OSC C",  "NOISE",
                                                           "SUB",   "FILTER1", "FILTER2"};
    static constexpr double kPopoverLefts[kNumSlots] = {227., 497., 767., 867., 50., 969., 1071.};

    RoutingSlotController(vgui::IController* parent, INorvaController* controller,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                          int32_t slot);
    ~RoutingSlotController() override;

    // The slot whose pop-over the mouse-down being processed closed, or -1.
    static int32_t lastClosedRoutingSlot;

    bool showsFilterBalance();

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    std::string getParamHintText(vgui::CControl* control) override;
    void adjustTooltipValueText(std::string& text, vst3::ParamID id) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;

    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;
    void onMouseEntered(vgui::CView*, vgui::CFrame*) override {}
    void onMouseExited(vgui::CView*, vgui::CFrame*) override {}
    void onMouseEvent(vgui::MouseEvent& event, vgui::CFrame* frame) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;
    void viewRemoved(vgui::CView* view) override;

    bool isPopover() const { return popover_; }
    vgui::CViewContainer* getBackdrop() const { return backdrop_; }
    vgui::CViewContainer* getPopoverContainer() const { return popoverContainer_; }
    vgui::CView* getPopoverContent() const { return popoverContent_; }
    vgui::CControl* getViaEnv1Control() const { return viaEnv1_; }
    const std::vector<vgui::CControl*>& getBalanceControls() const { return balanceControls_; }

private:
    void showPopover(int32_t slot);
    // Whether a click at a frame point lands on the backdrop beside the pop-over's content.
    bool clickMissesPopover(vgui::CFrame& frame, const vgui::CPoint& where) const;
    void stopObservingMouse();
    // The gain text of a parameter's normalized value.
    static std::string gainText(double normalized);

    bool popover_;
    vgui::CControl* viaEnv1_ = nullptr;
    vgui::CView* miniRouting_ = nullptr;
    vgui::CViewContainer* backdrop_ = nullptr;
    vgui::CViewContainer* popoverContainer_ = nullptr;
    vgui::CView* popoverContent_ = nullptr;
    // The balance knob and its caption.
    std::vector<vgui::CControl*> balanceControls_;
    std::vector<vgui::CView*> viaEnv1Captions_;
    // The frame this page observes the mouse of, or null.
    vgui::CFrame* observedFrame_ = nullptr;
};
