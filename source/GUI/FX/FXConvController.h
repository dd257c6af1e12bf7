#pragma once

#include "sdk/gui/views/IViewListener.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/Views/SampleDisplay.h"

#include <array>
#include <string>

class IRDisplay;
class VellAdvancedOptionMenu;

// The convolution page: it chooses the impulse from the "Impulses" menu, a file selector, a
// dropped sound file or the next or previous file with a rocker, switches whether the impulse is
// stored inside the preset (up to 64 MiB, and only back out while its file still exists), colours
// the menu by the impulse's state and shows its envelope. Loads and embedding changes are undo
// steps that reach the processor as messages.
class FXConvController : public FXModuleSubController,
                         public vgui::IViewEventListener,
                         public SampleDisplayDragListener
{
public:
    static constexpr int32_t kUIParamImpulseMenu = 1002;
    static constexpr int32_t kUIParamImpulseRockerSwitch = 1003;
    static constexpr int64_t kMaxEmbedBytes = 64 * 1024 * 1024;

    FXConvController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~FXConvController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onViewWillDelete(vgui::CView* view) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // The display's own drop target asks here: sound files are taken, modulation sources not.
    vgui::DragOperation fileDragOperation(vgui::CControl* control, vgui::DragEventData data) override;
    vgui::DragOperation modSourceDragOperation(vgui::CControl*, vgui::DragEventData) override
    {
        return vgui::DragOperation::None;
    }

    // Loads an impulse unembedded as one undo step; undo restores the path and embedding before.
    void loadIR(const std::string& path);
    // Switches embedding as one undo step, refused (with an alert) above 64 MiB or, switching it
    // off, when the impulse's file is gone.
    void toggleEmbedContent();
    void updateContentMenu();

    // The impulse's path as the processor published it (a copy taken between two writes).
    std::string irPath() const;
    const VellConv::DisplayRecord* getIRRecord() const { return irRecord_; }
    VellAdvancedOptionMenu* getImpulseMenu() const { return impulseMenu_; }
    vgui::CControl* getEmbedButton() const { return embedButton_; }
    IRDisplay* getIRDisplay() const { return irDisplay_; }

private:
    void showNoPath();
    // Performs a step once under the undo manager's busy scope, then records it.
    void performStep(std::function<void()> perform, std::function<void()> undo);
    bool isEmbedded() const { return irRecord_ && irRecord_->embedded; }
    bool isEmbeddable() const { return irRecord_ && irRecord_->embeddable; }
    bool isMissing() const { return irRecord_ && irRecord_->fileError != 0; }

    const VellConv::DisplayRecord* irRecord_ = nullptr;
    VellAdvancedOptionMenu* impulseMenu_ = nullptr;
    vgui::CControl* embedButton_ = nullptr;
    IRDisplay* irDisplay_ = nullptr;
    std::array<float, VellConv::kEnvelopePoints> overview_{};
    bool overviewShown_ = false;
};
