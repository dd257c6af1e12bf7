#pragma once

#include "sdk/gui/controls/COptionMenu.h"
#include "source/GUI/NorvaSubController.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MenuData;
class VellAdvancedOptionMenu;
class VellOptionMenu;

// The base of the oscillator type pages of one slot: the content menu (the files of the type's
// kind and the actions on the content), its label and colours, the embed button, loads into the
// oscillator with undo, drops, stepping to the next or previous file and the status texts.
class OscTypeController : public NorvaModuleSubController
{
public:
    // The UI parameter the pages give their content menu.
    static constexpr int32_t kContentMenuTag = 1000;
    static constexpr int32_t kOpenUnisonSettingsTag = 1003;
    static constexpr vst3::ParamID kShowMissingFileDialogID = 459000011;
    // What a title holds (the terminator aside).
    static constexpr size_t kMaxTitleBytes = 47;
    // A load started by a drop or a selector waits this long after "Loading..." is shown.
    static constexpr uint32_t kDeferredLoadMs = 10;

    OscTypeController(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                      const char* moduleType, int32_t slot, const vgui::UIDescription* description,
                      vgui::IRunLoopService* runLoop);
    ~OscTypeController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    // Loads a file into the oscillator as one undo step that also switches the oscillator on.
    virtual void loadTable(const std::string& path, const std::string& previousPath);
    // Fills the content menu: the files of the kind, then the actions behind one separator.
    virtual void onFileMenuPrePopup(const std::string& currentPath);
    virtual void onFileDragEnter(vgui::IDataPackage*) {}
    virtual void onFileDragLeave() {}
    virtual bool isContentEmbeddable() const = 0;
    virtual bool isContentCustom() const = 0;
    virtual bool isContentEmbedded() const = 0;
    // Whether the content may change its embedding; a refusal is shown by the page.
    virtual bool checkContentFiles(bool embed) = 0;
    virtual void createContentLabel() = 0;
    virtual void setDisplayValue(double) {}
    virtual int32_t populateFileMenu();
    virtual bool getPathForMenuItem(vgui::COptionMenu* itemMenu, int32_t index, std::string& path);
    virtual bool selectAdjacentFile(int32_t direction, std::string& path);
    virtual void toggleEmbedContent();
    virtual void updateEmbedButton(bool missing);
    virtual void addEmbedOptionToFileMenu();
    // Restores the page's content as it is now: the whole oscillator, or the file of a path.
    virtual std::function<void()> makeUndoLambda();
    virtual std::function<void()> makeUndoLambdaFromPath(const std::string& path, bool embed);

    // The file list of the page's kind and slot (null for the sub oscillator).
    MenuData* getMenuData() const;
    // The slot's content path as the processor published it ("" for none).
    std::string getCurrentContentPath() const;
    // The label of the content menu, coloured by the content's state.
    void setContentLabel(const char* text, bool missing);
    void showLoading();
    void showContentError(const std::string& text);
    // A file of the list chosen: false when it was loaded (the menu keeps its value).
    bool onContentMenuPick(vgui::COptionMenu* itemMenu, int32_t index);
    vgui::SharedPointer<VellOptionMenu> createSampleToWavetableMenu();
    // Runs a type conversion as one undo step restoring the oscillator and the mod matrix.
    void convertWithUndo(std::function<void()> convert);
    // The next or previous loadable file of the path's own folder; false when there is none.
    bool getPathToNextExternalFile(std::string& path, int32_t direction) const;
    // Shows "Loading..." and runs the work shortly after, on this thread.
    void showLoadingThenRun(std::function<void()> work);

    OscTypeId getOscType() const { return oscType_; }
    int32_t getSlot() const { return getModuleIndex(); }
    VellAdvancedOptionMenu* getContentMenu() const { return contentMenu_; }
    vgui::CControl* getEmbedButton() const { return embedButton_; }
    bool hasMissingFiles() const { return missingFiles_; }
    vst3::ParamID getEnableId() const { return enableId_; }
    vst3::ParamID getUnisonSettingsParamId() const { return unisonSettingsParamId_; }

protected:
    // Binds the content menu (its tag becomes the content tag) and keeps its font colour.
    void bindContentMenu(VellAdvancedOptionMenu* menu);
    void sendLoad(const std::string& path, bool selectFromPath, bool embed) const;
    bool isOscillatorOn() const;

    OscTypeId oscType_;
    bool missingFiles_ = false;
    int32_t contentMenuTag_ = -1;
    vst3::ParamID unisonSettingsParamId_;
    vst3::ParamID enableId_;
    VellAdvancedOptionMenu* contentMenu_ = nullptr;
    vgui::CColor contentFontColour_{255, 255, 255, 255};
    std::string pathAtBeginEdit_;
    std::function<void()> undoBeforeEdit_;
    vgui::CControl* embedButton_ = nullptr;

private:
    class DeferredLoad;
    vgui::SharedPointer<DeferredLoad> deferredLoad_;
};
