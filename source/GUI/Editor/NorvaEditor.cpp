/*
 * Runs one editor window of the plug-in, from opening through skin changes to closing. open picks
 * the main or the empty template by whether the presets folder is valid, then adds the dialog page
 * and, with a valid folder, overlays and idle bitmap decoding; close takes these down in an order
 * that lets pages outlive their views. Pages are made by name on first request and kept in
 * registry_. Mouse handling tracks the hovered view and passes presses to the page under the
 * pointer. A list shared by the open editors decides whose run loop drives a controller's timer.
 */
#include "source/GUI/Editor/NorvaEditor.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/x11/X11Frame.h"
#include "sdk/vst3/fobject.h"
#include "sdk/vst3/parameter.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Clips/ArpClipSlotController.h"
#include "source/GUI/Clips/ArpPageController.h"
#include "source/GUI/Clips/ClipPlayerPageController.h"
#include "source/GUI/Clips/ClipSlotContainerController.h"
#include "source/GUI/Clips/MidiClipSlotController.h"
#include "source/Core/PresetsFolderCheck.h"
#include "source/GUI/DialogController.h"
#include "source/GUI/Editor/EditorSkins.h"
#include "source/GUI/Editor/SubControllerNames.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/ArpStepGridController.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/FX/FXListController.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/Pages/CurveEditorController.h"
#include "source/GUI/Pages/MacrosController.h"
#include "source/GUI/Pages/ModMatrixController.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Pages/DragExportController.h"
#include "source/GUI/Pages/EnvController.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Pages/GlobalController.h"
#include "source/GUI/Pages/GlobalPageController.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Pages/LFOEditorController.h"
#include "source/GUI/FX/PZEditorController.h"
#include "source/GUI/Pages/MainMenuController.h"
#include "source/GUI/Pages/MidiProcessorTabs.h"
#include "source/GUI/Pages/ScalarCurveController.h"
#include "source/GUI/Pages/SplashController.h"
#include "source/GUI/Pages/LogoMenuController.h"
#include "source/GUI/Pages/MissingFilesController.h"
#include "source/GUI/Pages/RoutingSlotController.h"
#include "source/GUI/Pages/UndoController.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Pages/VoicePanelController.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/PresetBrowser/PresetController.h"
#include "source/GUI/PresetBrowser/PresetPackAuthoringController.h"
#include "source/GUI/WTEditor/WTEditorController.h"
#include "source/GUI/Keyboards/ArpKeysController.h"
#include "source/GUI/Keyboards/ClipPlayerKeysController.h"
#include "source/GUI/Keyboards/KeyboardController.h"
#include "source/GUI/Keyboards/PitchQuantizerController.h"
#include "source/GUI/Keyboards/ZoneEditorController.h"
#include "source/GUI/Views/DeferredRemoval.h"
#include "source/GUI/Views/HoverView.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace vgui;

namespace {

// The overlays every open editor carries above the main template, bottom to top: each page
// controller with the template of its view. An overlay whose page or template does not exist
// yet is left out.
struct Overlay
{
    const char* controllerName;
    const char* templateName;
};
constexpr Overlay kOverlays[] = {
    {"CurveEditorController", "CurveEditor"},      {"LFOEditorController", "LFOEditor"},
    {"PZEditorController", "PZEditorOverlay"},     {"RoutingSlotController", "RoutingSlotOverlay"},
    {"ZoneEditorController", "ZoneEditorOverlay"}, {"MissingFilesController", "MissingFilesOverlay"},
};

constexpr const char* kPackAuthoringTemplate = "PresetPackAuthoringDialog";
// The title of the dialog shown without a presets folder, and of its folder selector.
constexpr const char* kLocatePresetsFolderTitle = "Locate Norva 2 Presets folder from install";
// Its last lines where "Locate" can show no folder selector.
constexpr const char* kNoFolderSelectorText =
    "No folder selector program (zenity or kdialog) was found:\ninstall zenity to locate the folder here.";

// Skin files not drawn yet are decoded while the editor idles, a few milliseconds at a time.
constexpr uint32_t kIdleDecodingPeriodMs = 100;
// Up to 6 ms in each 100 ms period, about 6 percent of the interface thread, plus the overrun of
// the last file decoded.
constexpr std::chrono::microseconds kIdleDecodingBudget{6000};

// The open editors of every controller (user-interface thread); the controller's timer runs on
// the run loop of one of its open editors.
std::vector<NorvaEditor*>& openEditors()
{
    static std::vector<NorvaEditor*> editors;
    return editors;
}

}  // namespace

// Follows the controller's resize parameter.
class NorvaEditor::ZoomFollower : public vst3::FObject
{
public:
    ZoomFollower(NorvaEditor& editor, vst3::Parameter* parameter) : editor_(&editor), parameter_(parameter)
    {
        // The parameter is held while it is followed, so detach can still call it; both of these
        // calls are undone there.
        parameter_->addRef();
        parameter_->addDependent(this);
    }
    ~ZoomFollower() override { detach(); }

    // Ends the following for good. editor_ is cleared first, so a late message reaches no editor,
    // and a cleared parameter_ makes a second call, such as the destructor's, do nothing.
    void detach()
    {
        editor_ = nullptr;
        if (!parameter_)
            return;
        parameter_->removeDependent(this);
        parameter_->release();
        parameter_ = nullptr;
    }
    vst3::Parameter* parameter() const { return parameter_; }

    void update(vst3::FUnknown*, vst3::int32 message) override
    {
        if (message == kWillDestroy) {
            // Leaving the dependents may drop references to this object, so one is kept until
            // detach has finished.
            auto keep = vst3::IPtr<ZoomFollower>::share(this);
            detach();
        } else if (message == kChanged && editor_ && parameter_) {
            // The parameter's value is normalized, 0 to 1; applyZoomFactor takes the plain value
            // it stands for.
            editor_->applyZoomFactor(parameter_->toPlain(parameter_->getNormalized()));
        }
    }

private:
    NorvaEditor* editor_;
    vst3::Parameter* parameter_;
};

// Starts on the empty template; open chooses the one to show. The base class is initialised first,
// so description must not be moved into it: description.get() is still read afterwards.
NorvaEditor::NorvaEditor(NorvaController* controller, SharedPointer<NorvaUIDescription> description)
    : VellVST3Editor(controller, controller, description, kEmptyTemplate), controller_(controller),
      description_(description.get())
{
    Prefs& prefs = Prefs::instance();
    prefs.addListener(this);
    if (description_) {
        description_->setSkinColors(&skinColors_);
        // The folder and skin name are read at each call, so after a skin change the same creator
        // serves the new skin.
        description_->setBitmapCreator([this](const std::string& name, const UIAttributes&) {
            return editorskins::skinBitmap(presetsFolder(), skinName_, name);
        });
    }
    std::string skin = prefs.getString(Prefs::Text::DefaultSkin);
    // There is no frame yet, so the reopen at the end of loadSkinColors returns at once.
    loadSkinColors(skin.empty() ? std::string(editorskins::kDefaultSkin) : skin);
    if (controller_) {
        controller_->addEditor(this);
        if (auto* zoom = controller_->getParameterObject(NorvaController::kZoomParamID))
            zoomFollower_ = vst3::IPtr<ZoomFollower>::adopt(new ZoomFollower(*this, zoom));
    }
}

NorvaEditor::~NorvaEditor()
{
    // An editor destroyed while still open closes first, while its pages and controller can still
    // be reached.
    if (getFrame())
        close();
    // For an editor still on the open list; one that already left it is not touched again.
    leaveOpenViews();
    Prefs::instance().removeListener(this);
    // Another holder may keep the follower alive, so it is cut off from this editor explicitly.
    if (zoomFollower_)
        zoomFollower_->detach();
    if (controller_)
        controller_->removeEditor(this);
    setHoverView(nullptr);
    registry_.clear();
    if (popupTextEdit_) {
        // Both registrations made in getPopupTextEdit are undone, as the field may outlive this
        // editor through another reference.
        popupTextEdit_->unregisterTextEditListener(this);
        popupTextEdit_->unregisterViewListener(this);
    }
}

std::string NorvaEditor::presetsFolder() const
{
    return Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
}

bool NorvaEditor::presetsFolderValid() const
{
    return Prefs::instance().isPresetsFolderValid();
}

IRunLoopService* NorvaEditor::pageRunLoop()
{
    return getRunLoop();
}

bool NorvaEditor::open(void* parent, PlatformType type, IPlatformFrameConfig* config)
{
    registerNorvaViewCreators();
    // Starts the list anew, so the alert at the end names what was found missing from here on.
    editorskins::clearMissingBitmaps();
    const bool validFolder = presetsFolderValid();
    if (validFolder) {
        setTemplateName(kMainTemplate);
        // Done before the base class opens, so that the views it builds find the fonts.
        editorskins::registerSkinFonts(presetsFolder());
    } else {
        setTemplateName(kEmptyTemplate);
    }
    if (!VellVST3Editor::open(parent, type, config))
        return false;
    CFrame* frame = getFrame();
    // A frame without a run loop gets the editor's, which the decoding timer below then uses.
    if (!frame->getRunLoop())
        frame->setRunLoop(pageRunLoop());
    // The template's pages were made before the frame existed.
    for (auto& [name, page] : registry_)
        if (auto* hook = dynamic_cast<IKeyboardHook*>(page.get()))
            frame->registerKeyboardHook(hook);
    Prefs& prefs = Prefs::instance();
    if (validFolder) {
        frame->registerKeyboardHook(this);
        frame->enableTooltips(prefs.getBool(Prefs::Bool::ShowHelpTips));
        // The follower hears only changes, so the zoom already set is applied here.
        if (controller_)
            if (auto* zoom = controller_->getParameterObject(NorvaController::kZoomParamID))
                applyZoomFactor(zoom->toPlain(zoom->getNormalized()));
        // Later views lie above earlier ones, so the order of kOverlays is the stacking order. The
        // page is the controller its view is built with, so it must exist first.
        for (const auto& overlay : kOverlays) {
            auto* page = findOrMakeSubController(overlay.controllerName);
            if (!page || !description_->getTemplate(overlay.templateName))
                continue;
            if (auto* view = description_->createView(overlay.templateName, page))
                frame->addView(view);
        }
        findOrMakeSubController("PresetBrowserController");
        // A pack being authored keeps its dialog across a re-open.
        if (controller_ && controller_->presetPackAuthoringContext())
            if (auto* dialog = description_->createView(kPackAuthoringTemplate, this))
                frame->addView(dialog);
    }
    // Needed with an invalid folder too, since the locate-folder dialog is shown through it.
    findOrMakeSubController("DialogController");
    if (auto* delegate = getDelegate())
        delegate->didOpen(this);
    if (validFolder) {
        // Comes after the template and overlays are built, when their bitmaps have been asked for.
        reportMissingBitmaps();
        bitmapDecoding_ = vgui::makeOwned<CVSTGUITimer>(
            frame->getRunLoop(),
            [](CVSTGUITimer*) { editorskins::decodeWaitingBitmaps(kIdleDecodingBudget); },
            kIdleDecodingPeriodMs);
    } else {
        showLocateFolderDialog();
    }
    // Kept for reopen, which has no host call to take them from.
    savedParent_ = parent;
    savedPlatformType_ = type;
    hasSavedPlatformType_ = true;
    return true;
}

void NorvaEditor::reportMissingBitmaps()
{
    const auto& missing = editorskins::missingBitmaps();
    if (missing.empty() || !presetsFolderValid())
        return;
    auto* dialogs = getDialogController();
    // This alert gives way to a dialog already showing rather than queueing behind it.
    if (!dialogs || dialogs->isShowingDialog())
        return;
    DialogRequest request;
    request.style = DialogRequest::kAlert;
    request.message = editorskins::missingBitmapsMessage(presetsFolder(), missing);
    dialogs->showDialog(std::move(request));
}

void NorvaEditor::showLocateFolderDialog()
{
    auto* dialogs = getDialogController();
    if (!dialogs || dialogs->isShowingDialog())
        return;
    // Three cases, checked in this order: a chosen folder that the controller refused, no folder
    // set at all, and a folder that is set but has a problem of its own.
    std::string problem;
    if (controller_ && !controller_->refusedPresetsFolder().empty())
        problem =
            "The folder chosen cannot be used:\n" + presetsFolderProblem(controller_->refusedPresetsFolder());
    else if (presetsFolder().empty() || presetsFolder() == "/")
        problem = "No Norva 2 Presets folder was found at\n" + Prefs::getDefaultPresetsPath();
    else
        problem = presetsFolderProblem(presetsFolder());
    DialogRequest request;
    request.style = DialogRequest::kLocateFolder;
    request.title = kLocatePresetsFolderTitle;
    request.message = problem + "\n\nInstall it with \"" + kContentInstallCommand +
                      "\" from the Norva 2 sources,\nor locate the Norva 2 Presets folder of an install.";
    if (!canShowFolderSelector())
        request.message += std::string("\n\n") + kNoFolderSelectorText;
    // Runs when a button is pressed, so the frame is asked for again then: without one there is no
    // window to open the selector on.
    request.callback = [this](DialogButton button, const std::string&) {
        if (button == DialogButton::kOK && controller_ && getFrame())
            controller_->runFileSelector(kLocatePresetsFolderTitle, CNewFileSelector::kSelectDirectory,
                                         NorvaController::kSelectorPresetsFolder, getFrame());
    };
    dialogs->showDialog(std::move(request));
}

bool NorvaEditor::canShowFolderSelector()
{
    // A selector is created only to be asked and is released on return.
    const auto selector = owned(CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectDirectory));
    return selector && selector->canShow();
}

void NorvaEditor::close()
{
    // Ends typing while the field is still in the frame, so the text entered is not lost with the
    // views.
    if (popupTextEdit_ && popupTextEdit_->isEditing())
        popupTextEdit_->looseFocus();
    setHoverView(nullptr);
    // Only compared by address in onMouseEvent, so it must not survive the views: a new view at
    // the same address would seem already hovered.
    lastHovered_ = nullptr;
    // Edits in progress end before their controls go.
    for (auto& [name, page] : registry_)
        for (const auto& [id, map] : page->getControlMaps())
            for (const auto& [control, own] : map->controls)
                if (control && control->isEditing())
                    control->endEdit();
    // Comes before the base class closes, as ending the modal session needs the frame. It also
    // releases the panel, whose views hold the dialog page.
    if (auto* dialogs = getDialogController())
        dialogs->editorClosing();
    // Page hooks registered by open and by findOrMakeSubController are both covered, since either
    // kind sits in registry_.
    if (CFrame* frame = getFrame()) {
        frame->unregisterKeyboardHook(this);
        for (auto& [name, page] : registry_)
            if (auto* hook = dynamic_cast<IKeyboardHook*>(page.get()))
                frame->unregisterKeyboardHook(hook);
    }
    // The timer runs on the frame's run loop, so it stops before the frame goes.
    bitmapDecoding_ = nullptr;
    VellVST3Editor::close();
    // The pages go after their views.
    auto pages = std::move(registry_);
    // The map is emptied before the pages are released, so a lookup made during their destruction
    // finds no half-destroyed page.
    registry_.clear();
    pages.clear();
    savedParent_ = nullptr;
}

// Closes and opens the editor again in the same parent window, which is how a new skin is shown.
// The views are built anew; without an open frame nothing happens.
void NorvaEditor::reopen()
{
    CFrame* frame = getFrame();
    if (!frame)
        return;
    if (frame->inEventProcessing()) {
        // The reference keeps the editor until the event is over; a closed editor does nothing.
        auto self = vst3::IPtr<NorvaEditor>::share(this);
        frame->doAfterEventProcessing([self] { self->reopen(); });
        return;
    }
    // Set by a successful open, so before the first one there is no platform type to use.
    if (!hasSavedPlatformType_)
        return;
    // Copied out because close clears savedParent_.
    void* parent = savedParent_;
    const PlatformType type = savedPlatformType_;
    // Called by hand, as this closing does not come from the host: the controller's timer moves
    // off this editor before its frame goes, and attachedToParent brings it back only if the
    // opening succeeds.
    removedFromParent();
    close();
    X11::FrameConfig config;
    config.runLoop = shared<IRunLoopService>(getRunLoop());
    const bool opened = open(parent, type, type == PlatformType::kX11EmbedWindowID ? &config : nullptr);
    if (opened)
        attachedToParent();
}

bool NorvaEditor::notifyOscController(const std::string& path, int32_t osc, int32_t type)
{
    // Only the wavetable (0) and noise (5) pages step through the files of a folder.
    if (type != 0 && type != 5)
        return false;
    // Pages are named by number, such as "OscController1" for osc 1. A page not made yet is not
    // created for this; false tells the caller that nothing took the path.
    const auto found = registry_.find("OscController" + std::to_string(osc));
    auto* page = found == registry_.end() ? nullptr : dynamic_cast<OscController*>(found->second.get());
    OscTypeController* typePage = page ? page->getTypePage(type) : nullptr;
    if (!typePage)
        return false;
    typePage->loadTable(path, "");
    return true;
}

void NorvaEditor::notifyWTEditorController()
{
    const auto found = registry_.find("WTEditorController");
    if (auto* page =
            found == registry_.end() ? nullptr : dynamic_cast<WTEditorController*>(found->second.get()))
        page->clearFormulaText();
}

std::vector<std::string> NorvaEditor::getSkinNames() const
{
    return editorskins::skinNames(presetsFolder());
}

void NorvaEditor::loadSkinColors(const std::string& requested)
{
    const std::string folder = presetsFolder();
    const std::string skin = editorskins::validSkinName(folder, requested);
    // Compared after validation, so an unknown name while "Default" is in use changes nothing and
    // causes no re-open.
    if (skin == skinName_)
        return;
    // Name and colours are set before reopen, since the views built there depend on both.
    skinName_ = skin;
    skinColors_ = editorskins::readSkinColors(folder, skinName_);
    reopen();
}

void NorvaEditor::notifyPages(const VstMessage& message)
{
    // A copy: a page's reaction may open or close pages.
    std::vector<vst3::IPtr<VellSubController>> pages;
    // The counted pointers also keep a page alive if it leaves the registry during the loop.
    for (const auto& [name, page] : registry_)
        pages.push_back(page);
    for (const auto& page : pages)
        page->notify(message);
}

NorvaEditor* NorvaEditor::ofFrame(const CFrame* frame)
{
    if (!frame)
        return nullptr;
    // Only the open list is searched, so an editor is found from attachedToParent until
    // leaveOpenViews.
    for (NorvaEditor* editor : openEditors())
        if (editor->getFrame() == frame)
            return editor;
    return nullptr;
}

CTextEdit* NorvaEditor::getPopupTextEdit()
{
    // Made on first use and reused until it loses focus in a frame or is deleted; the next call
    // then makes a new one. It starts with an empty rectangle and needs a size before it can be
    // seen.
    if (!popupTextEdit_) {
        popupTextEdit_ = makeOwned<CTextEdit>(CRect(), this, kPopupTextEditTag);
        popupTextEdit_->registerTextEditListener(this);
        popupTextEdit_->registerViewListener(this);
        popupTextEdit_->setBackColor(CColor(0, 0, 0, 255));
        popupTextEdit_->setFontColor(CColor(255, 255, 255, 255));
        popupTextEdit_->setFont(makeOwned<CFontDesc>("Arial", 10.));
    }
    return popupTextEdit_.get();
}

void NorvaEditor::onTextEditPlatformControlLostFocus(CTextEdit* textEdit)
{
    if (textEdit != popupTextEdit_.get() || !textEdit->isAttached())
        return;
    // The local pointer keeps the field alive to the end of this method, while the empty member
    // lets getPopupTextEdit make a new one. Removal waits for the current event, in which the
    // field may still be at work.
    auto edit = std::move(popupTextEdit_);
    popupTextEdit_ = nullptr;
    edit->unregisterTextEditListener(this);
    edit->unregisterViewListener(this);
    removeFromParentAfterEvent(edit.get());
}

void NorvaEditor::viewWillDelete(CView* view)
{
    if (view == popupTextEdit_.get()) {
        view->unregisterViewListener(this);
        popupTextEdit_->unregisterTextEditListener(this);
        popupTextEdit_ = nullptr;
    }
}

// --- Page controllers ----------------------------------------------------------------------------

IController* NorvaEditor::createSubController(std::string_view name, const UIDescription*)
{
    // Views that name the same page share one object.
    auto* page = findOrMakeSubController(name);
    if (page)
        page->addRef();  // the view that names the page holds it too
    return page;
}

VellSubController* NorvaEditor::findOrMakeSubController(std::string_view name)
{
    // One page per name for the whole opening, as close empties the registry.
    if (const auto found = registry_.find(name); found != registry_.end())
        return found->second.get();
    auto* page = makeSubController(name);
    if (!page)
        return nullptr;
    // Before the frame exists the hook is not registered here; open does it for the pages made
    // until then.
    if (auto* hook = dynamic_cast<IKeyboardHook*>(page))
        if (CFrame* frame = getFrame())
            frame->registerKeyboardHook(hook);
    // adopt takes over the reference from new without adding one, so the registry is the page's
    // first holder.
    registry_[std::string(name)] = vst3::IPtr<VellSubController>::adopt(page);
    return page;
}

VellSubController* NorvaEditor::makeSubController(std::string_view name)
{
    // The name resolves to a kind and an index. The index is used only by the Osc, RoutingSlot,
    // Filter, FXList and the two clip slot kinds.
    const auto resolved = subcontrollers::resolve(name);
    if (!resolved)
        return nullptr;
    switch (resolved->kind) {
    case subcontrollers::Kind::Dialog:
        // The frame is handed over as a function because this page may be made before the frame
        // exists; it is asked for when a dialog is shown.
        return new DialogController(this, controller_, description_, pageRunLoop(),
                                    [this] { return getFrame(); });
    case subcontrollers::Kind::ModSource:
        return new ModSourceController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Macros:
        return new MacrosController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ModMatrix:
        return new ModMatrixController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::CurveEditor:
        return new CurveEditorController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Undo:
        return new UndoController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::LogoMenu:
        return new LogoMenuController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::DragExport:
        return new DragExportController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::VoicePanel:
        return new VoicePanelController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::PresetBrowser:
        return new PresetBrowserController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Osc:
        return new OscController(this, controller_, description_, pageRunLoop(), resolved->index);
    case subcontrollers::Kind::Envelope:
        return new EnvController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::MissingFiles:
        return new MissingFilesController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::RoutingSlot:
        return new RoutingSlotController(this, controller_, description_, pageRunLoop(), resolved->index);
    case subcontrollers::Kind::Global:
        return new GlobalController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::MainMenu:
        return new MainMenuController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::GlobalPage:
        return new GlobalPageController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Splash:
        return new SplashController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ClipPlayerTab:
        return new ClipPlayerTabController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ArpTab:
        return new ArpTabController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ScalarCurve:
        return new ScalarCurveController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Filter:
        return new FilterController(this, controller_, resolved->index, description_, pageRunLoop());
    case subcontrollers::Kind::LFO:
        return new LFOController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::LFOEditor:
        return new LFOEditorController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::PZEditor:
        return new PZEditorController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ClipPlayerPianoRoll:
        return new ClipPlayerPianoRollController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ArpPianoRoll:
        return new ArpPianoRollController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ClipPlayerNoteGrid:
        return new ClipPlayerNoteGridController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ClipPlayerAutomationLane:
        return new ClipPlayerAutomationLaneController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ArpAutomationLane:
        return new ArpAutomationLaneController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ArpNoteGrid:
        return new ArpNoteGridController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::FXRack:
        return new FXRackController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::FXList:
        return new FXListController(this, controller_, resolved->index, description_, pageRunLoop());
    case subcontrollers::Kind::Preset:
        return new PresetController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::PresetPackAuthoring:
        return new PresetPackAuthoringController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::MidiClipSlotContainer:
        return new MidiClipSlotContainerController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ArpClipSlotContainer:
        return new ArpClipSlotContainerController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::MidiClipSlot:
        return new MidiClipSlotController(this, controller_, resolved->index, description_, pageRunLoop());
    case subcontrollers::Kind::ArpClipSlot:
        return new ArpClipSlotController(this, controller_, resolved->index, description_, pageRunLoop());
    case subcontrollers::Kind::ClipPlayer:
        return new ClipPlayerController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Arp:
        return new ArpController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::WTEditor:
        return new WTEditorController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::Keyboard:
        return new KeyboardController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ClipPlayerKeys:
        return new ClipPlayerKeysController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ArpKeys:
        return new ArpKeysController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::PitchQuantizer:
        return new PitchQuantizerController(this, controller_, description_, pageRunLoop());
    case subcontrollers::Kind::ZoneEditor:
        return new ZoneEditorController(this, controller_, description_, pageRunLoop());
    default:
        // The other pages are not built yet.
        return nullptr;
    }
}

DialogController* NorvaEditor::getDialogController() const
{
    // Looks up without making the page, so callers must expect null, as before open has made it or
    // after close.
    const auto found = registry_.find("DialogController");
    return found == registry_.end() ? nullptr : dynamic_cast<DialogController*>(found->second.get());
}

// --- Mouse and keys --------------------------------------------------------------------------------

void NorvaEditor::onMouseExited(CView*, CFrame*)
{
    setHoverView(nullptr);
}

void NorvaEditor::onMouseEvent(MouseEvent& event, CFrame* frame)
{
    if (!frame || frame != getFrame())
        return;
    // Thins out moves: one that comes less than kMouseMoveGapMs after the last accepted move is
    // consumed and handled no further here. Dropped moves leave lastMouseMove_ alone, so a steady
    // stream still gets through about once per gap. Zero means no move has been accepted yet.
    if (event.type == EventType::MouseMove) {
        if (lastMouseMove_ != 0 && event.timestamp < lastMouseMove_ + kMouseMoveGapMs) {
            event.consumed = true;
            return;
        }
        lastMouseMove_ = event.timestamp;
    }
    const CPoint where = event.mousePosition;
    // Only moves without a button count as hovering; during a drag no help view is looked for
    // until the button is released.
    if (event.type == EventType::MouseMove && event.buttonState.empty()) {
        CView* hovered = viewUnderMouse(where);
        // The page is asked for the text once on entering a control, not at every move over it.
        if (hovered != lastHovered_) {
            lastHovered_ = hovered;
            if (auto* control = dynamic_cast<CControl*>(hovered))
                if (auto* page = dynamic_cast<VellSubController*>(control->getListener()))
                    page->getHoverText(control);
        }
        updateHoverView(where);
    } else if (event.type == EventType::MouseUp) {
        updateHoverView(where);
    } else if (event.type == EventType::MouseDown) {
        if (controller_)
            controller_->notePresetEditedAtInput();
        setHoverView(nullptr);
        // A press ends typed entry before the pressed view's page sees the event.
        if (popupTextEdit_ && popupTextEdit_->isEditing())
            popupTextEdit_->looseFocus();
        // A view that holds the mouse keeps it.
        if (frame->getMouseDownView())
            return;
        // Typed value entry and context menus belong to the page of the view pressed.
        CView* pressed = viewUnderMouse(where);
        if (auto* page = dynamic_cast<NorvaSubController*>(pageControllerOf(pressed)))
            page->onMouseEvent(event, frame, pressed, where);
    }
}

CView* NorvaEditor::viewUnderMouse(const CPoint& where) const
{
    CFrame* frame = getFrame();
    ViewList views;
    // Views with the mouse disabled are left out here, unlike in updateHoverView.
    if (!frame ||
        !frame->getViewsAt(where, views, GetViewOptions().deep().includeViewContainer().mouseEnabled()))
        return nullptr;
    // Topmost first, a container's views before the container, as the frame hands a press down: a
    // transparent container that holds nothing there, or a transparent control bound to no
    // parameter (a caption over a knob), lets it through to the views below. While a modal view is
    // open only the views inside it take the mouse.
    CView* modal = frame->getModalView();
    auto* modalContainer = modal ? modal->asViewContainer() : nullptr;
    for (const auto& view : views) {
        if (modal && view.get() != modal && !(modalContainer && modalContainer->isChild(view.get(), true)))
            continue;
        auto* control = dynamic_cast<CControl*>(view.get());
        // A transparent label with tag -1 passes, a transparent knob with tag 12 does not. A
        // transparent view that is neither container nor control also stops the search.
        const bool passes =
            view->getTransparency() && (view->asViewContainer() || (control && control->getTag() == -1));
        if (!passes)
            return view.get();
    }
    return nullptr;
}

void NorvaEditor::updateHoverView(const CPoint& where)
{
    CFrame* frame = getFrame();
    HoverView* found = nullptr;
    ViewList views;
    // Counts the hits lying inside the top-level view being examined; it needs no reset, since the
    // search goes on past a top-level view only when it is 0.
    size_t insideTopView = 0;
    if (frame && frame->getViewsAt(where, views, GetViewOptions().deep().includeViewContainer()))
        for (const auto& view : views) {
            if (auto* hover = dynamic_cast<HoverView*>(view.get())) {
                found = hover;
                break;
            }
            // Children come before their container, so when a direct child of the frame is reached
            // the hits inside it are counted. An overlay with a button here gives 1 and ends the
            // search without a help view; an empty transparent overlay gives 0 and the view
            // beneath it is tried.
            if (view->getParentView() != frame) {
                ++insideTopView;
                continue;
            }
            // Help views under an overlay are not found, unless the overlay is a transparent
            // layer with nothing of it at this point.
            if (insideTopView > 0 || !view->getTransparency() || !view->asViewContainer())
                break;
        }
    setHoverView(found);
}

void NorvaEditor::setHoverView(HoverView* view)
{
    if (view == hoverView_.get())
        return;
    if (hoverView_) {
        hoverView_->setHighlighted(false);
        hoverView_->invalid();
    }
    // A counted reference, so the old view can still be unhighlighted after it has left the frame.
    hoverView_ = view ? shared(view) : nullptr;
    if (hoverView_) {
        hoverView_->setHighlighted(true);
        hoverView_->invalid();
    }
}

void NorvaEditor::onKeyboardEvent(KeyboardEvent&, CFrame*)
{
    // Keys are only noted here, not consumed, so they go on as usual.
    if (controller_)
        controller_->notePresetEditedAtInput();
}

void NorvaEditor::prefsChanged(Prefs& prefs)
{
    if (CFrame* frame = getFrame())
        frame->enableTooltips(prefs.getBool(Prefs::Bool::ShowHelpTips));
    // The Y expression's lane draws its baseline as "ExprY Acts BiDirectional" says.
    for (const char* name : {"ClipPlayerAutomationLaneController", "ArpAutomationLaneController"}) {
        const auto found = registry_.find(name);
        auto* lanes =
            found == registry_.end() ? nullptr : dynamic_cast<AutomationLaneController*>(found->second.get());
        ExpressionLane* lane = lanes ? lanes->getExpressionLane() : nullptr;
        // Only a visible lane showing expression 3, the Y one, depends on the preference; the
        // others are not redrawn.
        if (lane && lane->isVisible() && lane->expressionIndex == 3)
            lane->invalid();
    }
}

// --- The controller's timer on an open editor's run loop -------------------------------------------

void NorvaEditor::attachedToParent()
{
    // The editor attached last supplies the run loop for its controller's timer.
    openEditors().push_back(this);
    if (controller_ && getRunLoop())
        controller_->attachEditorRunLoop(getRunLoop()->getHost());
}

void NorvaEditor::removedFromParent()
{
    leaveOpenViews();
}

void NorvaEditor::leaveOpenViews()
{
    auto& editors = openEditors();
    const auto found = std::find(editors.begin(), editors.end(), this);
    // Already off the list, as when the destructor runs after removedFromParent: the controller's
    // run loop is left alone.
    if (found == editors.end())
        return;
    editors.erase(found);
    if (!controller_)
        return;
    vst3::Linux::IRunLoop* next = nullptr;
    // There is no break, so the last match wins: the most recently attached of the controller's
    // remaining editors. With A and then B open, closing B hands the timer to A, and closing A
    // then passes null.
    for (auto* editor : editors)
        if (editor->controller_ == controller_ && editor->getRunLoop())
            next = editor->getRunLoop()->getHost();
    controller_->attachEditorRunLoop(next);
}

vst3::IPlugView* createNorvaEditor(NorvaController& controller, std::span<const uint8_t> descriptionFrame)
{
    // A description that cannot be created gives no editor. Otherwise the caller owns the new
    // editor's first reference.
    auto description = NorvaUIDescription::create(descriptionFrame);
    if (!description)
        return nullptr;
    return new NorvaEditor(&controller, std::move(description));
}
