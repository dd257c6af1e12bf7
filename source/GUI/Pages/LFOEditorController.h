// The large floating LFO editor: a panel over the pages that the user opens with a button, moves
// by its title and closes with its close button. A second, complete LFO page drives everything
// inside it; this page only shows and hides the panel, keeps its title ("LFO1" to "LFO10") and
// lets it be dragged.
#pragma once

#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/FloatingPanelDrag.h"
#include "source/GUI/Pages/LFOController.h"

class VellTextLabel;

namespace vgui {
class CViewContainer;
}

class LFOEditorController : public NorvaSubController, public vgui::IViewEventListener
{
public:
    static constexpr int32_t kSelectedLFOTag = LFOController::kSelectedLFOTag;
    static constexpr int32_t kEditorOpenTag = LFOController::kEditorOpenTag;
    static constexpr int32_t kEditorCloseTag = LFOController::kEditorCloseTag;
    static constexpr double kPanelInset = 25.;

    LFOEditorController(vgui::IController* parent, INorvaController* controller,
                        const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~LFOEditorController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    LFOController* getLFOController() const { return lfoController_; }
    vgui::CViewContainer* getPanel() const { return panel_; }
    VellTextLabel* getTitleLabel() const { return titleLabel_; }
    const FloatingPanelDrag& getPanelDrag() const { return panelDrag_; }

private:
    void showTitle();

    LFOController* lfoController_;
    FloatingPanelDrag panelDrag_;
    vgui::CViewContainer* panel_ = nullptr;
    VellTextLabel* titleLabel_ = nullptr;
};
