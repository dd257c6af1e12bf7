/*
 * Runs the modal save panel from its delayed showing to at most one call of the save function.
 * Control events go through the panel to the handler, which keeps the ticked boxes and the preview
 * choice; the panel keeps the folder, its entries and the session state. An accepted Save, Cancel,
 * the frame's deletion and a removal from the frame all end in finish(), which works once, stops
 * the preview first and calls the save function last. Panel and handler point at each other, so
 * the handler is destroyed while the panel is still whole.
 */
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "source/Controller/IDialogNotifier.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Prefs.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/DialogController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

using namespace vgui;

namespace {

constexpr uint32_t kShowDelayMs = 10;
constexpr CCoord kPanelWidth = 440.;
constexpr CCoord kPanelHeight = 330.;
constexpr const char* kNameInvalidCharacters = "\"*:<>?/\\|";

const CColor kPanelBack{38, 40, 46, 255};
const CColor kPanelFrame{90, 94, 104, 255};
const CColor kPanelText{225, 228, 234, 255};

// The folder without a trailing '/' (the root stays "/").
std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Compares whole path components: the prefix "/a/Presets" takes "/a/Presets" and "/a/Presets/Bass"
// but not "/a/Presets2". An empty prefix matches nothing. Neither argument may end in a slash,
// which is why callers trim first.
bool folderStartsWith(const std::string& folder, const std::string& prefix)
{
    if (prefix.empty() || folder.compare(0, prefix.size(), prefix) != 0)
        return false;
    return folder.size() == prefix.size() || folder[prefix.size()] == '/';
}

CTextLabel* makeSaveDialogLabel(const CRect& rect, const std::string& text)
{
    auto* label = new CTextLabel(rect, text);
    label->setTransparency(true);
    label->setFontColor(kPanelText);
    label->setHoriAlign(kLeftText);
    return label;
}

}  // namespace

// --- DialogHandler -------------------------------------------------------------------------------

DialogHandler::DialogHandler(PresetSaveDialog* dialog, CFrame* frame)
    : dialog_(dialog), frame_(frame),
      presetsFolder_(withoutTrailingSlash(Prefs::instance().getString(Prefs::Text::NorvaPresetsPath)) +
                     "/Presets")
{
    if (frame_)
        frame_->registerViewListener(this);
}

DialogHandler::~DialogHandler()
{
    forgetFrame();
}

void DialogHandler::forgetFrame()
{
    // Runs from viewWillDelete() and again from the destructor; the null pointer left behind makes
    // the second call do nothing.
    if (frame_)
        frame_->unregisterViewListener(this);
    frame_ = nullptr;
}

std::string DialogHandler::fileNameError(const std::string& name)
{
    if (!name.empty() && (name.front() == ' ' || name.back() == ' '))
        return kSpacesMessage;
    // Control characters have no place in a file name either.
    const bool invalid = std::any_of(name.begin(), name.end(), [](char c) {
        // strchr also finds the terminating zero, so a NUL inside the name is refused too. The
        // unsigned cast keeps UTF-8 bytes from 0x80 up out of the control range where char is
        // signed.
        return std::strchr(kNameInvalidCharacters, c) != nullptr || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
    return invalid ? kCharactersMessage : std::string();
}

bool DialogHandler::OnFileOk(const std::string& path)
{
    // The name typed: what follows the folder, without its extension.
    std::string name = path;
    // Cutting off just the current folder keeps a slash that was typed into the name, so "a/b"
    // reaches the character check and is refused there.
    if (dialog_ && path.compare(0, dialog_->getFolder().size(), dialog_->getFolder()) == 0 &&
        path.size() > dialog_->getFolder().size() && path[dialog_->getFolder().size()] == '/')
        name = path.substr(dialog_->getFolder().size() + 1);
    else
        stripToFileName(name, false);
    // Shortens only the copy being checked: "Bass .x" is tested as "Bass " and refused for its
    // space, while an accepted path goes to the save function as typed.
    if (const auto dot = name.rfind('.');
        dot != std::string::npos && name.find('/', dot) == std::string::npos)
        name.erase(dot);
    const std::string error = fileNameError(name);
    if (error.empty())
        return true;
    if (dialog_)
        dialog_->showError(error);
    return false;
}

void DialogHandler::OnFolderChanging(const std::string& folder)
{
    const bool inPresets = folderStartsWith(withoutTrailingSlash(folder), presetsFolder_);
    // Only crossing the border of the presets folder counts, so moves on one side of it leave a
    // choice the user made alone.
    if (inPresets == inPresetsFolder_)
        return;
    // Stored before the next return, so the side stays right even while the copy box or the embed
    // mode blocks the automatic tick.
    inPresetsFolder_ = inPresets;
    if (copyTicked_ || !automaticEmbed_)
        return;
    embedTicked_ = !inPresets;
    if (dialog_)
        dialog_->setCheckButtonState(kEmbedBoxId, embedTicked_);
}

void DialogHandler::OnItemSelected(int32_t controlId, int32_t item)
{
    if (controlId != kPreviewMenuId)
        return;
    // Kept even without a preview function, because finish() hands it to the save function. The
    // last entry, 3, becomes clip 2.
    previewSelection_ = item - 1;
    if (preview_)
        preview_(previewSelection_);
}

void DialogHandler::OnCheckButtonToggled(int32_t controlId, bool ticked)
{
    if (controlId == kEmbedBoxId)
        embedTicked_ = ticked;
    else if (controlId == kCopyBoxId)
        copyTicked_ = ticked;
    else
        return;
    // An untick changes nothing else, and this return also ends the recursion below after one
    // step.
    if (!ticked)
        return;
    const int32_t other = controlId == kEmbedBoxId ? kCopyBoxId : kEmbedBoxId;
    if (dialog_)
        dialog_->setCheckButtonState(other, false);
    // Clears the other choice here as well as on its box. Ticking "copy" calls this again for
    // "embed" with false, so both are not left ticked.
    OnCheckButtonToggled(other, false);
}

void DialogHandler::stopPreview()
{
    // The member is emptied before the call, so a nested or later stop finds no function and -1 is
    // sent once. The explicit null is needed because a moved-from std::function has no defined
    // content.
    if (auto preview = std::move(preview_)) {
        preview_ = nullptr;
        preview(-1);
    }
}

void DialogHandler::viewWillDelete(CView* view)
{
    if (view != frame_)
        return;
    // The frame is still registered while the preview stops; afterwards it is forgotten, so a
    // show() that is still waiting for its delay fails instead of using a deleted frame.
    stopPreview();
    forgetFrame();
    if (dialog_)
        dialog_->close(kCancelledCode);
}

PresetContentDisposition DialogHandler::disposition() const
{
    if (embedTicked_)
        return PresetContentDisposition::kEmbed;
    return copyTicked_ ? PresetContentDisposition::kCopyToContentFolders : PresetContentDisposition::kLeave;
}

// --- PresetSaveDialog ----------------------------------------------------------------------------

PresetSaveDialog::PresetSaveDialog(CFrame* frame, const std::string& name, const std::string& folder,
                                   EmbedCheckbox embed, PresetPreviewFunction preview,
                                   PresetSaveFunction save, IDialogNotifier* notifier)
    : CViewContainer(CRect(0., 0., kPanelWidth, kPanelHeight)),
      handler_(std::make_unique<DialogHandler>(this, frame)), save_(std::move(save)), notifier_(notifier),
      folder_(withoutTrailingSlash(folder))
{
    setBackgroundColor(kPanelBack);
    if (frame) {
        const CRect& area = frame->getViewSize();
        // Centres the panel on whole pixels: a frame 1000 wide gives floor(560 / 2) = 280. In a
        // frame 400 wide the result would be -20, so 0 keeps the left edge, and likewise the top,
        // visible.
        const CCoord left = std::max(0., std::floor((area.getWidth() - kPanelWidth) / 2.));
        const CCoord top = std::max(0., std::floor((area.getHeight() - kPanelHeight) / 2.));
        setViewSize(CRect(left, top, left + kPanelWidth, top + kPanelHeight));
        setMouseableArea(getViewSize());
    }
    addView(makeSaveDialogLabel(CRect(12., 8., kPanelWidth - 12., 28.), DialogHandler::kTitle));
    folderLabel_ = makeSaveDialogLabel(CRect(12., 30., kPanelWidth - 12., 48.), folder_);
    addView(folderLabel_);
    // The source is given the address of entries_, so the vector is refilled in place and handed
    // over again by listFolder().
    folderSource_ = makeOwned<GenericStringListDataBrowserSource>(&entries_, this);
    addView(new CDataBrowser(CRect(12., 50., kPanelWidth - 12., 190.), folderSource_.get(), kDrawRowLines));

    addView(makeSaveDialogLabel(CRect(12., 198., 90., 218.), "File name:"));
    nameField_ = new CTextEdit(CRect(90., 198., kPanelWidth - 12., 218.), this, kNameFieldTag, name);
    nameField_->setFontColor(kPanelText);
    nameField_->setBackColor(CColor(24, 25, 29, 255));
    addView(nameField_);

    if (embed != EmbedCheckbox::kNone) {
        // Only a freely offered box may be ticked by a folder change. With kDisabled the embed box
        // is shown but takes no mouse, while the copy box stays usable.
        handler_->setAutomaticEmbed(embed == EmbedCheckbox::kOffered);
        embedBox_ = new CCheckBox(CRect(12., 226., 220., 244.), this, DialogHandler::kEmbedBoxId,
                                  "Embed Content in Preset");
        embedBox_->setFontColor(kPanelText);
        embedBox_->setMouseEnabled(embed != EmbedCheckbox::kDisabled);
        addView(embedBox_);
        copyBox_ = new CCheckBox(CRect(224., 226., kPanelWidth - 12., 244.), this, DialogHandler::kCopyBoxId,
                                 "Copy Content to Norva 2 Folder");
        copyBox_->setFontColor(kPanelText);
        addView(copyBox_);
    }
    if (preview) {
        handler_->setPreviewFunction(std::move(preview));
        addView(makeSaveDialogLabel(CRect(12., 252., 90., 272.), "Preview:"));
        previewMenu_ = new COptionMenu(CRect(90., 252., 250., 272.), this, DialogHandler::kPreviewMenuId);
        for (const char* item : kPreviewItems)
            previewMenu_->addEntry(item);
        // Entry 0 matches the handler's initial selection of -1, so menu and handler agree before
        // the first choice.
        previewMenu_->setValue(0.f);
        previewMenu_->setFontColor(kPanelText);
        previewMenu_->setBackColor(CColor(24, 25, 29, 255));
        addView(previewMenu_);
    }
    addView(
        new CTextButton(CRect(kPanelWidth - 184., kPanelHeight - 36., kPanelWidth - 100., kPanelHeight - 12.),
                        this, kSaveButtonTag, "Save"));
    addView(
        new CTextButton(CRect(kPanelWidth - 92., kPanelHeight - 36., kPanelWidth - 12., kPanelHeight - 12.),
                        this, kCancelButtonTag, "Cancel"));
    listFolder();
}

PresetSaveDialog::~PresetSaveDialog()
{
    // Unregisters the handler from the frame while the panel's other members still exist. As the
    // first member declared it would otherwise be destroyed after them.
    handler_.reset();
}

// Null for an unknown id, and for both boxes when embedding was not offered; callers must test it.
CCheckBox* PresetSaveDialog::getCheckBox(int32_t controlId) const
{
    return controlId == DialogHandler::kEmbedBoxId  ? embedBox_
           : controlId == DialogHandler::kCopyBoxId ? copyBox_
                                                    : nullptr;
}

CDataBrowser* PresetSaveDialog::getFolderList() const
{
    return folderSource_ ? folderSource_->getBrowser() : nullptr;
}

void PresetSaveDialog::listFolder()
{
    entries_.clear();
    std::vector<std::string> folders;
    std::vector<std::string> presets;
    std::error_code error;
    // The error code replaces exceptions: an unreadable folder lists no files, and a failure
    // halfway keeps the entries read so far.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry[0] == '.')
            continue;
        // Separate from the loop's error, so one entry whose type cannot be read is left out
        // without ending the listing.
        std::error_code typeError;
        if (it->is_directory(typeError))
            folders.push_back(entry);
        else if (isPresetFileName(entry) && it->is_regular_file(typeError))
            presets.push_back(entry);
    }
    const auto natural = [](const std::string& a, const std::string& b) {
        return naturalCompareNoCase(a.c_str(), b.c_str()) < 0;
    };
    std::sort(folders.begin(), folders.end(), natural);
    std::sort(presets.begin(), presets.end(), natural);
    if (folder_ != "/")
        entries_.emplace_back(kParentFolderEntry);
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    // Splits the rows by kind: ".." and two folders give 3, so rows 0 to 2 are entered and rows
    // from 3 on are presets. takePresetName() relies on this order.
    firstPresetRow_ = static_cast<int32_t>(entries_.size());
    entries_.insert(entries_.end(), presets.begin(), presets.end());
    if (folderLabel_)
        folderLabel_->setText(folder_);
    if (folderSource_)
        folderSource_->setStringList(&entries_);
}

bool PresetSaveDialog::isPresetFileName(const std::string& name)
{
    const std::string extension = std::string(".") + kPresetExtension;
    // Asks for at least one character before the extension. It also keeps the iterator below from
    // starting before the name, and leaves takePresetName() a name that is not empty.
    if (name.size() <= extension.size())
        return false;
    return std::equal(extension.begin(), extension.end(),
                      name.end() - static_cast<std::ptrdiff_t>(extension.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool PresetSaveDialog::takePresetName(int32_t row)
{
    if (row < firstPresetRow_ || row >= static_cast<int32_t>(entries_.size()) || !nameField_)
        return false;
    std::string name = entries_[static_cast<size_t>(row)];
    // Cuts by length, so the extension's case does not matter: "Bass.NorvaPreset" has 16
    // characters, and 16 - 11 - 1 leaves the 4 of "Bass".
    name.erase(name.size() - std::strlen(kPresetExtension) - 1);
    // An edit in progress is ended before the new text is set, so the two do not compete for the
    // field.
    if (nameField_->isEditing())
        nameField_->looseFocus();
    nameField_->setText(name);
    nameField_->invalid();
    return true;
}

void PresetSaveDialog::dbSelectionChanged(int32_t row, GenericStringListDataBrowserSource*)
{
    // The result is ignored on purpose: selecting a folder row or no row keeps the typed name.
    takePresetName(row);
}

void PresetSaveDialog::enterFolder(const std::string& folder)
{
    // The handler judges the folder passed in, not folder_, and may tick the embed box before the
    // list changes.
    handler_->OnFolderChanging(folder);
    folder_ = withoutTrailingSlash(folder);
    listFolder();
}

void PresetSaveDialog::dbRowDoubleClick(int32_t row, GenericStringListDataBrowserSource*)
{
    if (row < 0 || row >= static_cast<int32_t>(entries_.size()))
        return;
    // A preset's double click saves over it, as a file dialog's does.
    if (takePresetName(row)) {
        confirm();
        return;
    }
    const std::string entry = entries_[static_cast<size_t>(row)];
    if (entry == kParentFolderEntry) {
        const auto slash = folder_.rfind('/');
        // "/a/b" goes up to "/a"; "/a", whose only slash is at 0, goes to "/".
        enterFolder(slash == std::string::npos || slash == 0 ? std::string("/") : folder_.substr(0, slash));
    } else {
        // The root already ends in a slash, so a second one is avoided; confirm() builds its path
        // the same way.
        enterFolder(folder_ == "/" ? "/" + entry : folder_ + "/" + entry);
    }
}

void PresetSaveDialog::setCheckButtonState(int32_t controlId, bool ticked)
{
    if (CCheckBox* box = getCheckBox(controlId)) {
        box->setValue(ticked ? 1.f : 0.f);
        box->invalid();
    }
}

void PresetSaveDialog::showError(const std::string& message)
{
    // A notifier takes the alert alone. Without one the editor's dialogs show it, and if there are
    // none the refusal stays silent, though the panel remains open.
    if (notifier_) {
        notifier_->showDialogRequest(DialogRequest::kAlert, DialogHandler::kTitle, message.c_str(), nullptr,
                                     {});
        return;
    }
    CFrame* frame = handler_->getFrame();
    NorvaEditor* editor = NorvaEditor::ofFrame(frame);
    DialogController* dialogs = editor ? editor->getDialogController() : nullptr;
    if (!dialogs)
        return;
    DialogRequest request;
    request.style = DialogRequest::kAlert;
    request.title = DialogHandler::kTitle;
    request.message = message;
    dialogs->showDialog(std::move(request));
}

void PresetSaveDialog::valueChanged(CControl* control)
{
    switch (control->getTag()) {
    case kSaveButtonTag:
        // A press reports the maximum and the release the minimum, so one click acts once.
        if (control->getValue() == control->getMin())
            confirm();
        break;
    case kCancelButtonTag:
        if (control->getValue() == control->getMin())
            close(DialogHandler::kCancelledCode);
        break;
    case DialogHandler::kEmbedBoxId:
    case DialogHandler::kCopyBoxId:
        handler_->OnCheckButtonToggled(control->getTag(), control->getValueNormalized() >= 0.5f);
        break;
    case DialogHandler::kPreviewMenuId:
        handler_->OnItemSelected(DialogHandler::kPreviewMenuId, static_cast<int32_t>(control->getValue()));
        break;
    default:
        break;
    }
}

bool PresetSaveDialog::show()
{
    CFrame* frame = handler_->getFrame();
    // A panel is shown once: neither an open nor a finished one can begin another session.
    if (!frame || finished_ || open_)
        return false;
    remember();  // the frame's reference while the session runs
    const auto id = frame->beginModalViewSession(this);
    if (!id) {
        // Gives back the reference taken above, since no session exists that would release it.
        forget();
        return false;
    }
    open_ = true;
    modalId_ = *id;
    return true;
}

void PresetSaveDialog::confirm()
{
    if (!open_ || finished_ || !nameField_)
        return;
    // The edit is ended before the text is read, so the name includes what was just typed.
    if (nameField_->isEditing())
        nameField_->looseFocus();
    const std::string name = nameField_->getText();
    // An empty name leaves the panel open without an alert.
    if (name.empty())
        return;
    const std::string path = folder_ == "/" ? "/" + name : folder_ + "/" + name;
    if (handler_->OnFileOk(path))
        finish(&path);
}

void PresetSaveDialog::close(int32_t)
{
    // The code is not looked at: every close counts as cancelled.
    finish(nullptr);
}

void PresetSaveDialog::finish(const std::string* path)
{
    if (finished_)
        return;
    // Set before any outside call, so a preview function or a view removal that leads back here
    // returns at once.
    finished_ = true;
    const bool wasOpen = open_;
    // Cleared before the view is taken out, so removed() does not treat that removal as the editor
    // closing.
    open_ = false;
    // Holds the panel until the end of this method, even if the frame drops its reference on the
    // way; the removal below carries its own copy.
    auto keep = shared(this);
    handler_->stopPreview();
    if (wasOpen) {
        // Taken out of the frame once the event that ended it is over.
        if (CFrame* frame = getFrame()) {
            const uint32_t id = modalId_;
            auto removal = [frame, id, keep] {
                // If the session can no longer be ended by its id, the panel is removed as a plain
                // child, provided it still is one.
                if (!frame->endModalViewSession(id) && keep->getParentView() == frame)
                    frame->removeView(keep.get());
            };
            if (frame->inEventProcessing())
                frame->doAfterEventProcessing(removal);
            else
                removal();
        }
    }
    // The path is only lent for the call: it points into a local string of confirm().
    if (path && save_)
        save_(path->c_str(), handler_->disposition(), handler_->getPreviewSelection());
    // Releases whatever the function captured, after a cancel as well.
    save_ = nullptr;
}

bool PresetSaveDialog::removed(CView* parent)
{
    if (open_) {
        // Makes finish() see a closed panel, so it does not try to end the session or remove a
        // view that is already on its way out.
        open_ = false;
        finish(nullptr);
    }
    return CViewContainer::removed(parent);
}

void ShowPresetSaveDialog(CFrame* frame, const char* name, const char* folder, EmbedCheckbox embed,
                          PresetPreviewFunction preview, PresetSaveFunction save, IDialogNotifier* notifier)
{
    if (!frame)
        return;
    auto dialog = owned(new PresetSaveDialog(frame, name ? name : "", folder ? folder : "", embed,
                                             std::move(preview), std::move(save), notifier));
    // The captured reference keeps the panel alive until the delay is over.
    auto showing = [dialog] {
        // If the panel cannot be shown, closing it still sends the preview its -1 and drops the
        // save function.
        if (!dialog->show())
            dialog->close(DialogHandler::kCancelledCode);
    };
    // If the delayed call cannot be set up, the panel is shown right away.
    if (!callLater(frame->getRunLoop(), showing, kShowDelayMs))
        showing();
}
