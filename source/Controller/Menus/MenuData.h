// File-kind menus: the content files of one kind (wavetables below "Tables", presets below
// "Presets" ...), scanned recursively and kept in list order, shown as an option menu with one
// submenu per folder, with a current selection that can step to the next or previous file.
//
// All menus of one kind share one scan result for the whole process (MenuData::Statics). One
// thread of the process watches the content folder and marks the kinds whose folders changed;
// a marked kind is scanned again the next time its list is needed.
#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/vst3/fobject.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vgui {
class COptionMenu;
}

class MenuData : public vst3::FObject
{
public:
    struct Entry
    {
        int32_t folderIndex = 0;
        int32_t indexInFolder = 0;  // position among its folder's entries, in list order
        std::string displayName;    // the file name without its extension
        std::string fileName;
    };

    struct Folder
    {
        int32_t parentIndex = -1;  // -1 for the kind's own folder
        int32_t fileCount = 0;
        std::string name;          // the last path component; empty for the kind's folder
        std::string relativePath;  // below the kind's folder, ending in '/'; empty for index 0
    };

    // The scan result of one kind, shared by every menu of the kind. Readers outside the menus
    // call refresh and then read entries and folders while holding `lock` shared.
    struct Statics
    {
        std::vector<Entry> entries;
        // The folders holding at least one entry; [0] is the kind's own folder.
        std::vector<Folder> folders;
        std::atomic<bool> needsRescan{true};
        mutable std::shared_mutex lock;
        int64_t revision = -1;  // counts completed scans
        int32_t listId = 0;     // 0, 1, 2 ... in the order kinds were first used; in item tags

        // The record of a kind, keyed by the address of its folder constant; made on first use.
        static Statics& get(const char* folder);
    };

    // Tag of the single entry of a menu whose folder is missing.
    static constexpr int32_t kFolderMissingTag = -2;
    static constexpr int32_t kItemsPerColumn = 32;

    // `folder` is relative to the content folder and must outlive the module (its address keys
    // the kind's record); extensions have no dot and compare ignoring case.
    MenuData(const char* folder, std::vector<std::string> extensions);
    ~MenuData() override;

    // Refreshes the list and, with a menu, fills it anew and checks the selection. Answers the
    // list's revision.
    int64_t populateMenu(vgui::COptionMenu* menu);
    // The file of an item chosen in `itemMenu` (the root menu or one of its submenus), selected
    // and checked in rootMenu; false for an item of another kind or another folder.
    bool getPathForMenuItem(vgui::COptionMenu* rootMenu, vgui::COptionMenu* itemMenu, int32_t itemIndex,
                            std::string& path);
    // Selects the next (+1) or previous (-1) file, wrapping around; false with fewer than two.
    bool selectAdjacent(vgui::COptionMenu* menu, int32_t step, std::string& path);
    // The file numbered by folder and position in it (program changes with bank selects).
    bool getPathForEntry(int8_t folderIndex, int8_t indexInFolder, std::string& path);
    // Selects the entry of the path (full, or relative to the kind's folder with '/' or '\\');
    // the selection is cleared when none matches. Dependents hear of it deferred when asked
    // (and always off the main thread).
    bool selectPath(vgui::COptionMenu* menu, const char* path, bool isRelative, bool deferNotify);
    void clearSelection(bool notify);
    std::string getSelectedPath() const;
    std::string getSelectedRelativePath() const;
    int32_t getSelectedEntry() const { return selectedEntry_; }
    // The folders' relative paths in folder order ("" first).
    std::vector<std::string> getFolderNames() const;
    // The content folder followed by the kind's folder, ending in '/'.
    std::string getRootPath() const;
    // Scans again when the kind is marked (and the content folder is valid).
    void refresh(vgui::COptionMenu* menu, bool deferNotify);
    // Marks the kind for a rescan.
    void invalidate() { shared_->needsRescan.exchange(true); }

    Statics& shared() const { return *shared_; }
    const std::string& getFolder() const { return folder_; }
    const std::vector<std::string>& getExtensions() const { return extensions_; }
    bool isFolderMissing() const { return folderMissing_; }
    int64_t getRevision() const;

    // The content folder (the presets folder of the preferences), ending in '/'; empty when unset.
    static std::string contentFolder();
    // The content folder the process watches, or empty when no watcher runs.
    static std::string watchedFolder();
    // Marks every kind with a live menu whose folder the name (relative to the content folder)
    // lies in; the watcher's work, open to tests.
    static void markChanged(std::string_view relativeName);
    static void markAllChanged();

    VST3_CLASS_ID("MenuData", vst3::FObject)

protected:
    // Fills entries and folders from the kind's folder; called with the lock held exclusive.
    // False when the folder could not be listed (the list is kept).
    bool deepScanDirectory(const std::string& fullPath);

private:
    // Device and inode of a folder.
    struct FolderIdentity
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const FolderIdentity&) const = default;
    };
    static bool folderIdentity(const std::string& path, FolderIdentity& id);

    bool matchesExtension(const char* name) const;
    // Appends the matching files below the folder (ending in '/'), each folder's own files after
    // its subfolders'; false when the folder cannot be listed.
    bool listRecursive(const std::string& directory, std::vector<std::string>& files,
                       std::vector<FolderIdentity>& ancestors) const;
    void buildMenu(vgui::COptionMenu* menu);
    int32_t selectionTag() const;
    std::string fullPathOf(const Entry& entry) const;
    static void applyCheckStyle(vgui::COptionMenu* menu);
    void notifyChanged(bool deferred);

    Statics* shared_;
    std::vector<vgui::SharedPointer<vgui::COptionMenu>>
        menus_;  // [0] the menu last filled, [k] folder k's submenu
    std::string folder_;
    std::vector<std::string> extensions_;
    std::atomic<int32_t> selectedEntry_{-1};
    std::atomic<int32_t> selectedFolder_{-1};
    std::atomic<bool> folderMissing_{false};  // written by the scan, possibly on a worker
};

// The kinds of content files, each with its own folder and extensions.
#define NORVA_FILE_KIND_MENU(ClassName)                                                                      \
    class ClassName final : public MenuData                                                                  \
    {                                                                                                        \
    public:                                                                                                  \
        ClassName();                                                                                         \
    };

NORVA_FILE_KIND_MENU(PresetMenuData)
NORVA_FILE_KIND_MENU(ClipBankMenuData)
NORVA_FILE_KIND_MENU(ArpBankMenuData)
NORVA_FILE_KIND_MENU(ClipMenuData)
NORVA_FILE_KIND_MENU(ArpMenuData)
NORVA_FILE_KIND_MENU(WaveTableMenuData)
NORVA_FILE_KIND_MENU(MultiSampleMenuData)
NORVA_FILE_KIND_MENU(SampleMenuData)
NORVA_FILE_KIND_MENU(NoiseMenuData)
NORVA_FILE_KIND_MENU(ShapeMenuData)
NORVA_FILE_KIND_MENU(LFOPathMenuData)
NORVA_FILE_KIND_MENU(ImpulseMenuData)
NORVA_FILE_KIND_MENU(CurveMenuData)
NORVA_FILE_KIND_MENU(PZFilterSingleMenuData)
NORVA_FILE_KIND_MENU(PZFilterMultiMenuData)
NORVA_FILE_KIND_MENU(FXRackMenuData)
NORVA_FILE_KIND_MENU(FXDistortionMenuData)
NORVA_FILE_KIND_MENU(FXFlangerMenuData)
NORVA_FILE_KIND_MENU(FXPhaserMenuData)
NORVA_FILE_KIND_MENU(FXChorusMenuData)
NORVA_FILE_KIND_MENU(FXDelayMenuData)
NORVA_FILE_KIND_MENU(FXCompressorMenuData)
NORVA_FILE_KIND_MENU(FXReverbMenuData)
NORVA_FILE_KIND_MENU(FXEQMenuData)
NORVA_FILE_KIND_MENU(FXFilterMenuData)
NORVA_FILE_KIND_MENU(FXHyperMenuData)
NORVA_FILE_KIND_MENU(FXBodeMenuData)
NORVA_FILE_KIND_MENU(FXConvMenuData)
NORVA_FILE_KIND_MENU(FXUtilsMenuData)
NORVA_FILE_KIND_MENU(FXSplitMenuData)
NORVA_FILE_KIND_MENU(FXSplit3MenuData)
NORVA_FILE_KIND_MENU(FXSplitMSMenuData)
NORVA_FILE_KIND_MENU(StyleMenuData)

#undef NORVA_FILE_KIND_MENU
