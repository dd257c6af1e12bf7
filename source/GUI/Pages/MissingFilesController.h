#pragma once

#include "sdk/gui/frame/FrameInterfaces.h"
#include "sdk/gui/views/GenericStringListDataBrowserSource.h"
#include "source/GUI/NorvaSubController.h"

#include <memory>
#include <string>

namespace vgui {
class CDataBrowser;
class CTextLabel;
class CVSTGUITimer;
class CViewContainer;
}  // namespace vgui

class MissingFilesContext;
class MissingFilesDataSource;
class TooltipHelper;
class VellAdvancedOptionMenu;

// Sets the fixed title an option menu shows (cut to 47 bytes at a character boundary); null
// clears it.
void setControlTitleText(VellAdvancedOptionMenu* menu, const char* text);

// The page of the missing-files dialog: the files the processor could not find, the folders to
// search, and the search that loads each file found in place of the missing one.
class MissingFilesController : public NorvaSubController,
                               public vgui::GenericStringListDataBrowserSourceSelectionChanged,
                               public vgui::IKeyboardHook
{
public:
    static constexpr vst3::ParamID kShowDialogID = 459000011;
    static constexpr uint32_t kCheckDelayMs = 100;
    static constexpr uint32_t kApplyDelayMs = 10;
    static constexpr const char* kStartSearch = "START SEARCH";
    static constexpr const char* kCancelSearch = "CANCEL SEARCH";

    MissingFilesController(vgui::IController* parent, INorvaController* controller,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~MissingFilesController() override;

    vgui::CView* createView(const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onViewWillDelete(vgui::CView* view) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;
    void dbSelectionChanged(int32_t, vgui::GenericStringListDataBrowserSource*) override {}
    void dbRowDoubleClick(int32_t, vgui::GenericStringListDataBrowserSource*) override {}

    void scheduleCheck();
    void checkMissingFiles();
    // Starts a search, or cancels the running one.
    void startOrCancelSearch();
    void cancelSearch();
    // Adds a folder (a status text when it is refused) and lays the folder list out again.
    void addFolder(const std::string& path);
    void removeSelectedFolder();

    MissingFilesContext& getContext() const { return *context_; }
    vgui::CViewContainer* getDialog() const { return dialog_; }
    vgui::CDataBrowser* getMissingFilesBrowser() const { return missingFilesBrowser_; }
    vgui::CDataBrowser* getSearchPathsBrowser() const { return searchPathsBrowser_; }
    TooltipHelper* getTooltipHelper() const { return tooltipHelper_.get(); }
    std::string getStatusText() const;
    std::string getActionTitle() const;

private:
    void applyReplacements();
    void setStatus(const std::string& text);
    void setActionTitle(const char* title);
    void relayout(vgui::CDataBrowser* browser);
    void showDialog(bool shown);

    std::shared_ptr<MissingFilesContext> context_;
    vgui::IRunLoopService* runLoop_;
    vgui::SharedPointer<vgui::CVSTGUITimer> checkTimer_;
    vgui::CViewContainer* dialog_ = nullptr;
    vgui::CControl* closeButton_ = nullptr;
    vgui::CDataBrowser* missingFilesBrowser_ = nullptr;
    vgui::CDataBrowser* searchPathsBrowser_ = nullptr;
    vgui::CControl* actionButton_ = nullptr;
    vgui::CControl* addPathButton_ = nullptr;
    vgui::CControl* removePathButton_ = nullptr;
    vgui::CTextLabel* statusLabel_ = nullptr;
    std::unique_ptr<TooltipHelper> tooltipHelper_;
    vgui::SharedPointer<MissingFilesDataSource> missingSource_;
    vgui::SharedPointer<vgui::GenericStringListDataBrowserSource> pathsSource_;
    // Whether a finished search's replacements are waiting for their call.
    bool applying_ = false;
    int32_t resolved_ = 0;
};
