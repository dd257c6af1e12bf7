#pragma once

#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"

#include <vector>

class FXModuleSubController;
namespace vgui {
class CScrollView;
}

// The mixer's compact list of one FX bus: a row per module with its name, its on/off switch and
// whatever else the row template binds. A double click on a module's name opens the FX rack page
// on that module.
class FXListController : public NorvaModuleSubController, public vgui::IViewEventListener
{
public:
    static constexpr const char* kRowTemplate = "MixerFXRow";
    static constexpr vst3::ParamID kUpperPageID = 462000000;
    static constexpr int32_t kRackPage = 2;

    FXListController(vgui::IController* parent, INorvaController* controller, int32_t bus,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~FXListController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    void rebuild();
    int32_t getBus() const { return getModuleIndex(); }
    vgui::CScrollView* getListView() const { return listView_; }
    const std::vector<vst3::IPtr<FXModuleSubController>>& getModulePages() const { return modulePages_; }

private:
    void openRackPage(int32_t moduleId);

    std::vector<vst3::IPtr<FXModuleSubController>> modulePages_;
    vgui::CScrollView* listView_ = nullptr;
    vgui::IRunLoopService* runLoop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
