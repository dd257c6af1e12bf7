// What the clip player page and the arpeggiator page share: the page edits one slot of a bank of
// twelve clips, shows the slot clip's name and the bank's name in two file menus (with "*" while a
// file was edited since it was loaded or saved), loads the files of the menus and their rockers,
// saves the clip and the bank through the save selector, renames the clip in a name field, and
// edits the clip's region end with a length box (the region sent at most once a second while a
// drag runs, one undo step an edit). The two pages say which clips, lists and files they are.
#pragma once

#include "sdk/gui/controls/CTextEdit.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <functional>
#include <string>

class BarBeatNumbox;
class CBitmapTextEdit;
class ControllerClipBase;
class MenuData;
class VellAdvancedOptionMenu;

class ClipPageBase : public NorvaModuleSubController, public vgui::ITextEditListener
{
public:
    // The page's file views and the texts of their menus and dialogs.
    struct FileViews
    {
        vst3::ParamID clipMenu;
        vst3::ParamID clipRocker;
        vst3::ParamID bankMenu;
        vst3::ParamID bankRocker;
        vst3::ParamID clipName;
        const char* saveClipEntry;  // "Save Clip..."
        const char* saveClipTitle;  // "Save Clip as"
        const char* clipKind;       // "Clip"
        const char* renameEntry;
        const char* reloadEntry;
        const char* saveBankEntry;
        const char* saveBankTitle;
        const char* bankKind;
    };
    static constexpr int32_t kNumSlots = 12;
    // What a bank tells its dependents.
    static constexpr vst3::int32 kBankModifiedChanged = 4;
    static constexpr vst3::int32 kBankFilePathChanged = 5;
    // A length edit sends the region at most this often while it runs.
    static constexpr uint64_t kRegionSendIntervalMs = 1000;

    ClipPageBase(vgui::IController* parent, INorvaController* controller, const char* moduleType,
                 const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                 const FileViews& views);

    void onViewWillDelete(vgui::CView* view) override;
    void onAnimationTick() override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void onTextEditPlatformControlTookFocus(vgui::CTextEdit* textEdit) override;
    void onTextEditPlatformControlLostFocus(vgui::CTextEdit* textEdit) override;

    // The rename entry: the name field shows the clip's name and takes the keyboard focus.
    void startRename();
    void refreshClipTitle();
    void refreshBankTitle();

    int32_t getSlot() const { return slot_; }
    BarBeatNumbox* getLengthBox() const { return lengthBox_; }
    VellAdvancedOptionMenu* getClipMenu() const { return clipMenu_; }
    VellAdvancedOptionMenu* getBankMenu() const { return bankMenu_; }
    CBitmapTextEdit* getNameField() const { return nameField_; }

protected:
    // What each page is.
    virtual ControllerClipBase* slotClip(int32_t slot) const = 0;
    virtual vst3::FObject* bankObject() const = 0;
    virtual std::string bankName() const = 0;
    virtual std::string bankPath() const = 0;
    virtual bool bankModified() const = 0;
    virtual void markBankModified() = 0;
    virtual MenuData* clipFiles(int32_t slot) const = 0;
    virtual MenuData* bankFiles() const = 0;
    virtual void loadClipFile(const std::string& path) = 0;
    virtual void loadBankFile(const std::string& path) = 0;
    // What writes a clip of a slot or the bank to a chosen path; the functions outlive the page
    // (a file selector keeps them), so they hold the edit controller's objects only.
    virtual std::function<void(const std::string&, int32_t)> clipWriter() const = 0;
    virtual std::function<void(const std::string&)> bankWriter() const = 0;
    // Run first by each way of the page's undo steps; none by default.
    virtual std::function<void()> stepPreamble() const { return nullptr; }
    // Entries of the clip menu between the separator and the save entry; none by default.
    virtual void addClipMenuEntries(vgui::COptionMenu* menu) {}
    // A change of a slot clip the shared handling leaves alone.
    virtual void onSlotClipChanged(int32_t slot, vst3::int32 message) {}

    // Adds or removes the page as a dependent of the bank, its clips and the file lists; the pages
    // call it from their constructor and destructor.
    void observeClipsAndFiles(bool observe);
    // Binds the file views and the length box; false for another view.
    bool verifyFileView(vgui::CView* view, int32_t tag);
    // The file views' edits (the length box, the name field, the rockers); false for another
    // control.
    bool fileViewValueChanged(vgui::CControl* control);
    bool beginLengthEdit(vgui::CControl* control);
    bool endLengthEdit(vgui::CControl* control);
    void showClipLength();

    ControllerClipBase* currentClip() const { return slotClip(slot_); }
    uint64_t now() const;
    double plainOf(vst3::ParamID id) const;
    double normalizedOf(vst3::ParamID id) const;
    // Sets a parameter inside its own host edit.
    void editParameter(vst3::ParamID id, double normalized);

    int32_t slot_ = 0;
    double storedRegionEnd_ = 0.0;
    BarBeatNumbox* lengthBox_ = nullptr;

private:
    void stepFile(bool bankList, float direction);
    void saveClip(vgui::CFrame* frame);
    void saveBank(vgui::CFrame* frame);
    void commitRename();

    FileViews views_;
    vgui::IRunLoopService* runLoop_;
    VellAdvancedOptionMenu* bankMenu_ = nullptr;
    VellAdvancedOptionMenu* clipMenu_ = nullptr;
    CBitmapTextEdit* nameField_ = nullptr;
    bool listeningToNameField_ = false;
    uint64_t lengthEditTime_ = 0;
};
