// The save-preset dialog: a modal panel in the editor's frame with a folder list, the file name,
// the two content boxes and the preview menu, and the handler that keeps the panel's choices,
// checks the typed name and stops a running preview when the editor goes away.
#pragma once

#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/gui/views/GenericStringListDataBrowserSource.h"
#include "sdk/gui/views/IViewListener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vgui {
class CCheckBox;
class CFrame;
class COptionMenu;
class CTextEdit;
class CTextLabel;
}  // namespace vgui

// What a preset save does with the audio the sound refers to.
enum class PresetContentDisposition : int32_t
{
    kLeave = 0,
    kEmbed = 1,
    kCopyToContentFolders = 2,
};

// How the save dialog offers embedding: not at all (no embeddable audio), freely, or shown but
// disabled (an item is too large to embed).
enum class EmbedCheckbox : int32_t
{
    kNone = 0,
    kOffered = 1,
    kDisabled = 2,
};

using PresetPreviewFunction = std::function<void(int32_t index)>;
using PresetSaveFunction =
    std::function<void(const char* path, PresetContentDisposition disposition, int32_t previewIndex)>;

class IDialogNotifier;
class PresetSaveDialog;

// The events of one save dialog: the choices of the two boxes and the preview menu, the check of
// the typed name, the automatic embed choice when the folder changes, and the editor closing.
class DialogHandler : public vgui::ViewListenerAdapter
{
public:
    static constexpr int32_t kEmbedBoxId = 100;
    static constexpr int32_t kCopyBoxId = 101;
    static constexpr int32_t kPreviewLabelId = 0;
    static constexpr int32_t kPreviewMenuId = 202;
    // The close code of a dialog cancelled by the program.
    static constexpr int32_t kCancelledCode = 1223;
    static constexpr const char* kTitle = "Save Preset As...";
    static constexpr const char* kSpacesMessage =
        "The file name is not valid.\nPlease remove leading or trailing spaces from the file name.";
    static constexpr const char* kCharactersMessage = "The file name is not valid.\nPlease enter a name that "
                                                      "contains none of the following characters: \" * "
                                                      ": < > ? / \\ |";

    // Watches the frame (it may be null) for its deletion.
    DialogHandler(PresetSaveDialog* dialog, vgui::CFrame* frame);
    ~DialogHandler() override;
    DialogHandler(const DialogHandler&) = delete;
    DialogHandler& operator=(const DialogHandler&) = delete;

    // The message that refuses a file name (without folder and extension), or empty when it is
    // acceptable.
    static std::string fileNameError(const std::string& name);

    // The typed path's check: true accepts it; a refusal is shown as an alert and keeps the
    // dialog open.
    bool OnFileOk(const std::string& path);
    // The dialog moves to another folder: out of the presets folder ticks the embed box while
    // embedding is offered freely and the copy box is not ticked, back into it unticks it.
    void OnFolderChanging(const std::string& folder);
    // The preview menu's item: the preview plays default clip item - 1 (-1 the user's own).
    void OnItemSelected(int32_t controlId, int32_t item);
    // A box ticked or unticked; ticking one unticks the other.
    void OnCheckButtonToggled(int32_t controlId, bool ticked);
    // The editor's frame goes: the preview stops and the dialog closes without a file.
    void viewWillDelete(vgui::CView* view) override;

    void setAutomaticEmbed(bool state) { automaticEmbed_ = state; }
    void setPreviewFunction(PresetPreviewFunction preview) { preview_ = std::move(preview); }
    const PresetPreviewFunction& getPreviewFunction() const { return preview_; }
    // Stops the preview and forgets the function.
    void stopPreview();

    bool isEmbedTicked() const { return embedTicked_; }
    bool isCopyTicked() const { return copyTicked_; }
    bool isInPresetsFolder() const { return inPresetsFolder_; }
    int32_t getPreviewSelection() const { return previewSelection_; }
    vgui::CFrame* getFrame() const { return frame_; }
    PresetContentDisposition disposition() const;
    // The preference's presets folder followed by "Presets".
    const std::string& getPresetsFolder() const { return presetsFolder_; }

private:
    void forgetFrame();

    PresetSaveDialog* dialog_;
    vgui::CFrame* frame_;
    bool embedTicked_ = false;
    bool copyTicked_ = false;
    bool automaticEmbed_ = false;
    bool inPresetsFolder_ = true;
    int32_t previewSelection_ = -1;
    PresetPreviewFunction preview_;
    std::string presetsFolder_;
};

// The panel: a title, the folder shown with its subfolders (".." first; a double click enters
// one) and then its presets (a click takes a preset's name into the file name, a double click
// saves over it), the file name, the content boxes and the preview menu, Save and Cancel. It
// runs as the frame's modal view; Save with an accepted name ends it with the folder's path of
// that name.
class PresetSaveDialog : public vgui::CViewContainer,
                         public vgui::IControlListener,
                         public vgui::GenericStringListDataBrowserSourceSelectionChanged
{
public:
    static constexpr int32_t kSaveButtonTag = 1;
    static constexpr int32_t kCancelButtonTag = 2;
    static constexpr int32_t kNameFieldTag = 3;
    static constexpr const char* kParentFolderEntry = "..";
    // The extension of the files the list shows (any letter also in upper case).
    static constexpr const char* kPresetExtension = "NorvaPreset";
    static constexpr const char* kPreviewItems[] = {"User's default", "default1.mid", "default2.mid",
                                                    "default3.mid"};

    // Refusals of a name are shown through the notifier (none: through the frame's editor).
    PresetSaveDialog(vgui::CFrame* frame, const std::string& name, const std::string& folder,
                     EmbedCheckbox embed, PresetPreviewFunction preview, PresetSaveFunction save,
                     IDialogNotifier* notifier = nullptr);
    ~PresetSaveDialog() override;

    // Begins the frame's modal session (false when the frame is gone or refuses it).
    bool show();
    // Ends the dialog: without a file (cancelled) or with the path the name check accepted.
    void close(int32_t code);
    // Save: the folder's path of the typed name, when the name check accepts it.
    void confirm();
    // Moves to a folder (the handler hears of it first).
    void enterFolder(const std::string& folder);

    void setCheckButtonState(int32_t controlId, bool ticked);
    // An alert titled "Save Preset As..." over the panel.
    void showError(const std::string& message);

    DialogHandler& getHandler() { return *handler_; }
    const std::string& getFolder() const { return folder_; }
    const std::vector<std::string>& getFolderEntries() const { return entries_; }
    vgui::CTextEdit* getNameField() const { return nameField_; }
    vgui::CCheckBox* getCheckBox(int32_t controlId) const;
    vgui::COptionMenu* getPreviewMenu() const { return previewMenu_; }
    vgui::CDataBrowser* getFolderList() const;
    bool isOpen() const { return open_; }

    // IControlListener: the buttons act on release, the boxes and the menu at once.
    void valueChanged(vgui::CControl* control) override;
    // GenericStringListDataBrowserSourceSelectionChanged.
    void dbSelectionChanged(int32_t row, vgui::GenericStringListDataBrowserSource* source) override;
    void dbRowDoubleClick(int32_t row, vgui::GenericStringListDataBrowserSource* source) override;

    // Taken out of the frame while open (the editor closes): ends as cancelled.
    bool removed(vgui::CView* parent) override;

    // The row of the first preset in the folder's entries (the number of entries without one).
    int32_t getFirstPresetRow() const { return firstPresetRow_; }

private:
    void listFolder();
    static bool isPresetFileName(const std::string& name);
    // The preset's name of a preset row into the file name; false for another row.
    bool takePresetName(int32_t row);
    void finish(const std::string* path);

    std::unique_ptr<DialogHandler> handler_;
    PresetSaveFunction save_;
    IDialogNotifier* notifier_;
    std::string folder_;
    std::vector<std::string> entries_;
    vgui::SharedPointer<vgui::GenericStringListDataBrowserSource> folderSource_;
    vgui::CTextLabel* folderLabel_ = nullptr;
    vgui::CTextEdit* nameField_ = nullptr;
    vgui::CCheckBox* embedBox_ = nullptr;
    vgui::CCheckBox* copyBox_ = nullptr;
    vgui::COptionMenu* previewMenu_ = nullptr;
    int32_t firstPresetRow_ = 0;
    bool open_ = false;
    bool finished_ = false;
    uint32_t modalId_ = 0;
};

// Builds the save dialog over the editor's frame and shows it 10 ms later, after the pressed
// button's mouse handling; the save function runs when it closes with a file, the preview
// function (may be empty) with -1 whenever it closes. Without a frame nothing happens. Refused
// names are shown through the notifier when one is given.
void ShowPresetSaveDialog(vgui::CFrame* frame, const char* name, const char* folder, EmbedCheckbox embed,
                          PresetPreviewFunction preview, PresetSaveFunction save,
                          IDialogNotifier* notifier = nullptr);
