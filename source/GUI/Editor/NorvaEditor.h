#pragma once

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/frame/FrameInterfaces.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/uidesc/IController.h"
#include "sdk/gui/views/IViewListener.h"
#include "sdk/vst3/funknownimpl.h"
#include "source/Controller/IDialogNotifier.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Editor/VellVST3Editor.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

class DialogController;
class HoverView;
class NorvaController;
class VellSubController;

namespace vgui {
class IRunLoopService;
}

// The plug-in's editor: the "NorvaGUI" template of the module's UI description (the "Empty"
// one while the presets folder is not valid), in the user's skin, at the zoom of the
// controller's resize parameter. It makes the page controllers the description names and keeps
// one of each name while it is open, shows hover help and the in-editor dialogs, and hands out
// one text field for typed values.
class NorvaEditor : public VellVST3Editor,
                    public PrefsListener,
                    public vgui::IKeyboardHook,
                    public vgui::ITextEditListener,
                    public vgui::ViewListenerAdapter,
                    public IControllerEditor
{
public:
    static constexpr const char* kMainTemplate = "NorvaGUI";
    static constexpr const char* kEmptyTemplate = "Empty";
    // Mouse moves closer together than this are dropped.
    static constexpr uint64_t kMouseMoveGapMs = 4;
    static constexpr int32_t kPopupTextEditTag = 459000005;

    NorvaEditor(NorvaController* controller, vgui::SharedPointer<NorvaUIDescription> description);
    ~NorvaEditor() override;

    // The view's frame: opens the template, the overlays whose pages exist and the dialog page;
    // reports skin bitmaps that were not found. False when the frame cannot be built.
    bool open(void* parent, vgui::PlatformType type, vgui::IPlatformFrameConfig* config) override;
    void close() override;

    // IControllerEditor. The frame is built again on the last parent; during an event, after it.
    void reopen() override;
    bool notifyOscController(const std::string& path, int32_t osc, int32_t type) override;
    void notifyWTEditorController() override;
    void notifyPages(const VstMessage& message) override;

    // Skins.
    std::vector<std::string> getSkinNames() const;
    // Switches to the skin (a listed skin folder, else "Default") and builds the frame again.
    void loadSkinColors(const std::string& skin);
    const std::string& getSkinName() const { return skinName_; }
    const nlohmann::json& getSkinColors() const { return skinColors_; }

    // The open editor whose frame it is, or null.
    static NorvaEditor* ofFrame(const vgui::CFrame* frame);

    // The shared text field for typed values (tag kPopupTextEditTag); made on first use.
    vgui::CTextEdit* getPopupTextEdit();

    // IController
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    // The page made for a name while the editor is open (made now when missing), or null; no
    // reference is given.
    VellSubController* findOrMakeSubController(std::string_view name);
    DialogController* getDialogController() const;
    size_t numSubControllers() const { return registry_.size(); }

    // IMouseObserver (replacing the context-menu watch of the base).
    void onMouseExited(vgui::CView*, vgui::CFrame*) override;
    void onMouseEvent(vgui::MouseEvent& event, vgui::CFrame* frame) override;
    HoverView* getHoverView() const { return hoverView_.get(); }
    // The help view under a point of the frame becomes the hover view (also while a drag passes).
    void updateHoverView(const vgui::CPoint& where);
    // The view that a press at a point of the frame reaches, or null.
    vgui::CView* viewUnderMouse(const vgui::CPoint& where) const;

    // PrefsListener
    void prefsChanged(Prefs& prefs) override;
    // IKeyboardHook: every key the frame sees counts as user input.
    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;
    // ITextEditListener and IViewListener for the popup text field.
    void onTextEditPlatformControlLostFocus(vgui::CTextEdit* textEdit) override;
    void viewWillDelete(vgui::CView* view) override;

    NorvaController* getNorvaController() const { return controller_; }

protected:
    void attachedToParent() override;
    void removedFromParent() override;
    // The loop the pages animate on (the host's while attached).
    virtual vgui::IRunLoopService* pageRunLoop();

private:
    class ZoomFollower;

    VellSubController* makeSubController(std::string_view name);
    void reportMissingBitmaps();
    // Without a valid presets folder: says what is wrong with it and offers to locate one.
    void showLocateFolderDialog();
    // Whether the frame's platform has a folder selector program to show.
    bool canShowFolderSelector();
    void setHoverView(HoverView* view);
    bool presetsFolderValid() const;
    std::string presetsFolder() const;
    void leaveOpenViews();

    NorvaController* controller_;
    NorvaUIDescription* description_;
    std::string skinName_;
    nlohmann::json skinColors_;
    vgui::SharedPointer<vgui::CTextEdit> popupTextEdit_;
    std::map<std::string, vst3::IPtr<VellSubController>, std::less<>> registry_;
    uint64_t lastMouseMove_ = 0;
    vgui::SharedPointer<HoverView> hoverView_;
    const vgui::CView* lastHovered_ = nullptr;
    void* savedParent_ = nullptr;
    vgui::PlatformType savedPlatformType_ = vgui::PlatformType::kX11EmbedWindowID;
    bool hasSavedPlatformType_ = false;
    vst3::IPtr<ZoomFollower> zoomFollower_;
    // Decodes the skin files not drawn yet while the editor idles (the other scale's, for a zoom).
    vgui::SharedPointer<vgui::CVSTGUITimer> bitmapDecoding_;
};

// The editor view of a controller over the module's compressed UI description, or null (with a
// message on stderr) when the frame does not hold a readable description. The caller owns the
// returned reference.
vst3::IPlugView* createNorvaEditor(NorvaController& controller, std::span<const uint8_t> descriptionFrame);
