/*
 * Keeps the preset bar's controls in step with the shared name, author and description texts, and
 * turns clicks and keys into preset loads and saves. It listens to those texts from construction
 * to destruction, while the views come and go: verifyView() picks them up by tag, and their
 * pointers are checked for null before use. The menu, the rocker and the shortcuts all end in the
 * controller's loadPreset(). A save runs from savePreset() through the dialog to onSaveChosen(),
 * perhaps through a question, and then to writePresetFile(); a quick save goes straight to that
 * last step.
 */
#include "source/GUI/PresetBrowser/PresetController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellSwitches.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

using namespace vgui;

namespace {

constexpr const char* kPresetExtension = "NorvaPreset";
constexpr double kBytesPerMegabyte = 1048576.;
// Folders of the presets root whose presets are not the user's to overwrite: a save from one of
// them starts in "User".
constexpr const char* kReadOnlyPresetFolders[] = {"Factory/", "Packs/", "N1 Presets/"};

bool startsWithBytes(const std::string& text, const std::string& prefix)
{
    // An empty prefix counts as no match; otherwise an unset folder would seem to contain every
    // path.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

PresetController::PresetController(IController* parent, INorvaController* controller,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    // norva_ may be null, the context may not. Each registration made here has its counterpart in
    // the destructor, and the two lists must stay alike, or a destroyed controller would still be
    // notified.
    if (norva_)
        norva_->addDependent(this);
    context_->presetName->addDependent(this);
    context_->presetAuthor->addDependent(this);
    context_->presetDescription->addDependent(this);
}

PresetController::~PresetController()
{
    if (norva_)
        norva_->removeDependent(this);
    context_->presetName->removeDependent(this);
    context_->presetAuthor->removeDependent(this);
    context_->presetDescription->removeDependent(this);
    if (authorField_)
        authorField_->unregisterViewEventListener(this);
}

CView* PresetController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    if (auto* control = dynamic_cast<CControl*>(view)) {
        switch (control->getTag()) {
        case kPresetMenuTag:
            // Filled at once, because a change that came before the view existed was dropped by
            // the null check in updatePresetNameDisplay().
            if (registerView(view, presetMenu_))
                updatePresetNameDisplay();
            break;
        case kPatchAuthorTag:
            if (registerView(view, authorField_)) {
                updateAuthorField();
                authorField_->registerViewEventListener(this);
            }
            break;
        case kPatchDescriptionTag:
            if (registerView(view, descriptionField_))
                descriptionField_->setText(context_->presetDescription->getText());
            break;
        default:
            break;
        }
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void PresetController::onViewWillDelete(CView* view)
{
    // Comes before the base class handles the deletion, while authorField_ still points at the
    // view.
    if (authorField_ && view == authorField_)
        authorField_->unregisterViewEventListener(this);
    NorvaSubController::onViewWillDelete(view);
}

// --- Texts ---------------------------------------------------------------------------------------

void PresetController::showMenuTitle(const std::string& text)
{
    if (!presetMenu_)
        return;
    presetMenu_->setDisplayText(text);
    presetMenu_->invalid();
}

void PresetController::updatePresetNameDisplay()
{
    if (!presetMenu_)
        return;
    std::string text = context_->presetName->getText();
    if (controller_->isPresetEdited())
        text += " *";
    showMenuTitle(text);
}

void PresetController::updateAuthorField()
{
    if (!authorField_)
        return;
    authorField_->setText(context_->presetAuthor->getText());
    // A locked author stays visible, but the field takes no mouse input.
    authorField_->setMouseEnabled(!context_->presetAuthorLocked);
}

void PresetController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // The sender is recognised by its address. An object can contain several FUnknown bases, so
    // the cast spells out the path through IEditController to compare the intended one.
    if (norva_ && message == NorvaController::kPresetEditedChanged &&
        changedUnknown == static_cast<vst3::FUnknown*>(static_cast<vst3::IEditController*>(norva_))) {
        updatePresetNameDisplay();
        return;
    }
    if (message == kChanged) {
        if (changedUnknown == context_->presetName->unknownCast()) {
            updatePresetNameDisplay();
            return;
        }
        if (changedUnknown == context_->presetAuthor->unknownCast()) {
            updateAuthorField();
            return;
        }
        if (changedUnknown == context_->presetDescription->unknownCast()) {
            if (descriptionField_)
                descriptionField_->setText(context_->presetDescription->getText());
            return;
        }
    }
    NorvaSubController::update(changedUnknown, message);
}

void PresetController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The fields show texts, not the values of their parameters.
    if (tag == kPatchAuthorTag || tag == kPatchDescriptionTag)
        return;
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Controls ------------------------------------------------------------------------------------

void PresetController::valueChanged(CControl* control)
{
    if (control == authorField_ && authorField_) {
        context_->presetAuthor->setText(authorField_->getText());
    } else if (control == descriptionField_ && descriptionField_) {
        context_->presetDescription->setText(descriptionField_->getText());
    } else if (control->getTag() == kPresetRockerTag) {
        // The parameter maps the control's 0 to 1 onto its own range: with a range of -1 to 1, a
        // value of 1 gives step 1 and 0.5 gives 0. Rounding makes the exact comparisons below
        // reliable, and a step of 0, the rocker at rest, does nothing.
        vst3::Parameter* rocker = parameterForTag(kPresetRockerTag);
        const double step = rocker ? std::round(rocker->toPlain(control->getValueNormalized()))
                                   : std::round(control->getValue());
        // While the preset browser is showing, the rocker does not step from here.
        if ((step == 1. || step == -1.) && !presetBrowserShowing())
            selectNextPreset(static_cast<int>(step));
    } else if (control->getTag() == kSavePresetButtonTag) {
        // A value of zero, as on a button's release, opens nothing. The frame is needed for the
        // modifier keys and as the dialog's parent.
        if (control->getValue() != 0.f && control->getFrame())
            savePreset(control->getFrame());
    }
    // The base class gets the controls handled above as well.
    NorvaSubController::valueChanged(control);
}

bool PresetController::presetBrowserShowing()
{
    // Without a page parameter the browser counts as not showing, and the values are not asked
    // for.
    return parameterForTag(kPageTag) && getParamPlainValue(kPageTag) == 0. &&
           getParamPlainValue(kMainAreaTag) == 3.;
}

void PresetController::viewOnEvent(CView* view, Event& event)
{
    // The type has to be checked before the cast below, since only a key event is a KeyboardEvent.
    if (view != authorField_ || event.type != EventType::KeyDown)
        return;
    auto& key = static_cast<KeyboardEvent&>(event);
    if (key.virt != VirtualKey::Tab || !descriptionField_)
        return;
    if (CFrame* frame = view->getFrame())
        frame->setFocusView(descriptionField_);
    // Consumed so that the Tab isn't handled a second time after the focus has moved.
    event.consumed = true;
}

void PresetController::onKeyboardEvent(KeyboardEvent& event, CFrame*)
{
    if (event.type != EventType::KeyDown ||
        !Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts) ||
        !event.modifiers.is({ModifierKey::Alt, ModifierKey::Control}))
        return;
    if (event.virt == VirtualKey::Left)
        selectNextPreset(-1);
    else if (event.virt == VirtualKey::Right)
        selectNextPreset(1);
    else
        return;
    // Reached for the two arrows only; other keys have returned above and remain available. The
    // event is consumed even if there was no preset to step to.
    event.consumed = true;
}

// --- The preset menu -----------------------------------------------------------------------------

void PresetController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (presetMenu_ && menu == presetMenu_) {
        // Filled just before it opens, so the entries come from the current menu data, and then
        // the loaded preset is marked.
        MenuData& presets = *context_->fileMenus.presets;
        presets.populateMenu(menu);
        presets.selectPath(menu, controller_->getPresetPath().c_str(), false, false);
    }
    NorvaSubController::onOptionMenuPrePopup(menu);
}

bool PresetController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    if (!presetMenu_ || menu != presetMenu_ || menu->getTag() != kPresetMenuTag)
        return false;
    MenuData& presets = *context_->fileMenus.presets;
    std::string path;
    // Without a submenu the choice lies in the menu itself, and a negative index is taken as the
    // first entry.
    presets.getPathForMenuItem(menu, chosenIn ? chosenIn : menu, std::max(index, 0), path);
    if (!path.empty()) {
        // When loadPreset() returns true, the new name reaches the menu through update(), and
        // false is returned. Otherwise the selection goes back to the controller's current path
        // and true is returned.
        if (controller_->loadPreset(path.c_str(), false, false, true, false))
            return false;
        presets.selectPath(menu, controller_->getPresetPath().c_str(), false, false);
        return true;
    }
    showMenuTitle(kNoPathTitle);
    return true;
}

// --- Stepping ------------------------------------------------------------------------------------

bool PresetController::isPresetsListFile(const std::string& path) const
{
    const std::string extension = getFileExtension(path);
    const auto& extensions = context_->fileMenus.presets->getExtensions();
    // The case of the extension doesn't matter, so a file ending in "norvapreset" matches a known
    // "NorvaPreset".
    return std::any_of(extensions.begin(), extensions.end(), [&extension](const std::string& known) {
        return naturalCompareNoCase(known.c_str(), extension.c_str()) == 0;
    });
}

void PresetController::selectNextPreset(int direction)
{
    if (direction != 1 && direction != -1)
        return;
    MenuData& presets = *context_->fileMenus.presets;
    std::string path = controller_->getPresetPath();
    // An empty path, or one below the presets root, is stepped through the menu's own order in the
    // other branch. There path goes in as the current preset and comes out as the one to load.
    if (!path.empty() && !startsWithBytes(path, presets.getRootPath())) {
        // Outside the presets folder: the neighbour in its own folder (itself when alone).
        getAdjacentFileInFolder(path, direction,
                                [this](const std::string& file) { return isPresetsListFile(file); });
    } else if (!presets.selectAdjacent(presetMenu_, direction, path)) {
        return;
    }
    if (!path.empty())
        controller_->loadPreset(path.c_str(), false, false, true, false);
}

// --- Saving --------------------------------------------------------------------------------------

EmbedCheckbox PresetController::embedCheckboxFor(const std::vector<std::pair<int64_t, bool>>& items)
{
    // The limit applies to each item, not to the sum: two new items of 40 MB are offered, one of
    // 70 MB disables the box, and the same 70 MB already embedded is offered again. Exactly 64 MB
    // still passes. No items, or only empty ones, give no checkbox.
    int64_t total = 0;
    bool tooLarge = false;
    for (const auto& [bytes, embedded] : items) {
        total += bytes;
        tooLarge = tooLarge || (bytes > kMaxEmbedItemBytes && !embedded);
    }
    if (total == 0)
        return EmbedCheckbox::kNone;
    return tooLarge ? EmbedCheckbox::kDisabled : EmbedCheckbox::kOffered;
}

std::string PresetController::withPresetExtension(const std::string& path)
{
    const auto nameStart = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    // A dot counts only after the last slash of either kind: "My.Sounds/Lead" has no extension and
    // becomes "My.Sounds/Lead.NorvaPreset", while "Lead.old" becomes "Lead.NorvaPreset".
    const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    // This comparison is case-sensitive, so "Lead.norvapreset" is rewritten with the exact
    // spelling.
    if (hasExtension && path.compare(dot + 1, std::string::npos, kPresetExtension) == 0)
        return path;
    return (hasExtension ? path.substr(0, dot) : path) + "." + kPresetExtension;
}

std::string PresetController::saveStartFolder() const
{
    // The folder names are appended directly, so the root path has to end with a slash.
    const std::string root = context_->fileMenus.presets->getRootPath();
    std::string folder = getParentDirectory(controller_->getPresetPath());
    bool useUser = folder.empty();
    // With the slash added, the folder "Factory" itself matches "Factory/", but a sibling such as
    // "Factory Extras" does not.
    const std::string folderWithSlash = folder + "/";
    for (const char* readOnly : kReadOnlyPresetFolders)
        useUser = useUser || startsWithBytes(folderWithSlash, root + readOnly);
    useUser = useUser || startsWithBytes(folderWithSlash, Prefs::instance().getLegacyPresetsPath());
    if (useUser)
        folder = root + "User";
    std::error_code error;
    // The overload with an error code is used so that a folder that can't be made doesn't throw;
    // its path is returned all the same.
    std::filesystem::create_directories(folder, error);
    return folder;
}

void PresetController::savePreset(CFrame* frame)
{
    // Compared for equality, so Alt together with another modifier opens the dialog instead.
    const int32_t modifiers = frame->getCurrentMouseButtons().getModifierState();
    if (modifiers == kAlt) {
        // Quick save over the current preset file.
        std::string path = controller_->getPresetPath();
        if (path.empty())
            path = context_->fileMenus.presets->getSelectedPath();
        // Opening the file shows that it exists and can be read. If it can't, the save goes on to
        // the dialog below.
        if (!path.empty() && std::ifstream(path, std::ios::binary).is_open()) {
            writePresetFile(path, PresetContentDisposition::kLeave, context_->defaultPreviewClip);
            return;
        }
    }
    const std::string folder = saveStartFolder();

    // Stays empty, so the dialog gets no preview function, unless the preview clip is -1 and a
    // browser controller could be made.
    PresetPreviewFunction preview;
    if (parameterForTag(kPreviewClipTag) && getParamPlainValue(kPreviewClipTag) == -1.) {
        vst3::IPtr<PresetBrowserController> browser;
        // The new controller arrives with one reference, which adopt() takes over without adding
        // another. The preview function then holds the browser controller, so it lives as long as
        // the dialog keeps that function.
        if (auto* made = dynamic_cast<PresetBrowserController*>(
                createSubController("PresetBrowserController", getDescription())))
            browser = vst3::IPtr<PresetBrowserController>::adopt(made);
        if (browser)
            preview = [browser](int32_t index) {
                // A negative index is the request to stop.
                if (index < 0)
                    browser->stopPreview();
                else
                    browser->startPreview(index);
            };
    }

    // Without a sender the list stays empty, the total is 0 and no embed checkbox is shown.
    EmbedInfoList items;
    if (sender_)
        sender_->sendGetEmbedInfo(items);
    int64_t total = 0;
    for (const auto& item : items)
        total += item.first;
    const EmbedCheckbox embed = embedCheckboxFor(items);

    // Holds a reference to this controller for as long as the dialog keeps the callback, even if
    // the editor lets go of it earlier.
    auto self = vst3::IPtr<PresetController>::share(this);
    PresetSaveFunction save = [self, total](const char* path, PresetContentDisposition disposition,
                                            int32_t previewIndex) {
        // A null path becomes an empty one, which onSaveChosen() takes as no save at all.
        self->onSaveChosen(path ? path : "", disposition, previewIndex, total);
    };
    ShowPresetSaveDialog(frame, context_->presetName->getText().c_str(), folder.c_str(), embed,
                         std::move(preview), std::move(save), controller_);
}

void PresetController::onSaveChosen(const std::string& path, PresetContentDisposition disposition,
                                    int32_t previewIndex, int64_t embeddedBytes)
{
    if (path.empty())
        return;
    // Rounded to the nearest megabyte before the comparison, so 63.5 MB counts as 64 and asks,
    // while 63.4 MB counts as 63 and doesn't.
    const auto megabytes =
        static_cast<int64_t>(std::lround(static_cast<double>(embeddedBytes) / kBytesPerMegabyte));
    if (disposition != PresetContentDisposition::kEmbed || megabytes < kLargeEmbedMegabytes) {
        writePresetFile(path, disposition, previewIndex);
        return;
    }
    auto self = vst3::IPtr<PresetController>::share(this);
    const std::string message = "Your preset will be large because it contains " + std::to_string(megabytes) +
                                " MB of embedded audio.\nDo you wish to continue?";
    // The file is written from the answer's callback, so path and index are captured by value.
    // With a button other than OK nothing is written.
    controller_->showDialogRequest(DialogRequest::kQuestion, "Warning", message.c_str(), nullptr,
                                   [self, path, previewIndex](DialogButton button, const std::string&) {
                                       if (button == DialogButton::kOK)
                                           self->writePresetFile(path, PresetContentDisposition::kEmbed,
                                                                 previewIndex);
                                   });
}

void PresetController::writePresetFile(const std::string& chosen, PresetContentDisposition disposition,
                                       int32_t previewIndex)
{
    // The extension is settled here because quick saves, dialog saves and confirmed saves all pass
    // through this method.
    const std::string path = withPresetExtension(chosen);
    // These steps come before savePresetFile(), so that the preview clip and the content's state
    // are already set when the preset is written.
    switch (disposition) {
    case PresetContentDisposition::kCopyToContentFolders:
        if (sender_)
            sender_->sendConsolidateContent();
        // Copying can add files to the content folders, so menus built from them earlier may be
        // out of date.
        context_->invalidateFileMenus();
        context_->defaultPreviewClip = previewIndex;
        break;
    case PresetContentDisposition::kEmbed:
        context_->defaultPreviewClip = previewIndex;
        if (sender_)
            sender_->sendSetEmbedContent("Global", 0, true);
        break;
    case PresetContentDisposition::kLeave:
        context_->defaultPreviewClip = previewIndex;
        break;
    }
    controller_->savePresetFile(path.c_str());
}
