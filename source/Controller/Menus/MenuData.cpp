/*
 * Keeps the file lists behind option menus and turns a chosen entry into a path. Menus of one kind
 * share a record with the lists, lock and rescan mark, while the selection and the built submenus
 * belong to each menu. The watcher's thread sets rescan marks; a later refresh() scans the folder
 * under the exclusive lock and reselects the earlier file by its path. populateMenu() builds
 * nested menus whose tags carry list id and entry index, and the selection methods map tags, steps
 * or paths back to entries, drop the lock and notify dependents.
 */
#include "source/Controller/Menus/MenuData.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/vst3/moduleinit.h"
#include "sdk/vst3/updatehandler.h"
#include "source/Controller/Menus/DirectoryTreeWatcher.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Prefs.h"
#include "source/Modules/Wavetable/ContentPath.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

// Deeper folders are not listed (a guard against links that loop).
constexpr size_t kMaxScanDepth = 64;
// A menu tag holds the entry index in its low 24 bits and the kind's list id in the 7 bits above,
// which leaves the sign bit clear. Entry 5 of list 2 has the tag 0x02000005.
constexpr int32_t kEntryMask = 0xFFFFFF;
constexpr int32_t kListIdMask = 0x7F000000;

// The kinds' records, keyed by the address of their folder constant.
struct Registry
{
    std::mutex mutex;
    std::unordered_map<const char*, std::unique_ptr<MenuData::Statics>> records;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The live menus, in construction order, and the process's watcher of the content folder.
struct LiveMenus
{
    std::mutex mutex;
    std::vector<MenuData*> menus;
    std::unique_ptr<DirectoryTreeWatcher> watcher;
};

LiveMenus& liveMenus()
{
    static LiveMenus instance;
    return instance;
}

// The records go with the module, unless menus still use them.
const vst3::ModuleTerminator clearRecords(
    [] {
        // Both mutexes are taken in one step, which cannot deadlock, and no menu can join the list
        // between the test and the clearing.
        std::scoped_lock lock(liveMenus().mutex, registry().mutex);
        if (liveMenus().menus.empty())
            registry().records.clear();
    },
    static_cast<vst3::uint32>(INT32_MAX));

// Gives '/' separators and one closing '/', so paths can be joined by plain appending: "Effect
// Chains/Delay" becomes "Effect Chains/Delay/". A null folder gives "/".
std::string normalizedFolder(const char* folder)
{
    std::string text = folder ? folder : "";
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// Closing slashes are dropped first, so "Clips/User/" gives "User".
std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Checks the entry with the tag, in submenus too, and unchecks every other.
void checkEntryWithTag(vgui::COptionMenu* menu, int32_t tag)
{
    for (const auto& item : menu->getItems()) {
        // Tag -1 stands for no selection and clears every check, even on items whose own tag is
        // -1.
        if (vgui::COptionMenu* submenu = item->getSubmenu())
            checkEntryWithTag(submenu, tag);
        else
            item->setChecked(item->getTag() == tag && tag >= 0);
    }
}

}  // namespace

// Device and inode together name a folder whatever path led to it. stat() follows links, so a link
// has the identity of its target.
bool MenuData::folderIdentity(const std::string& path, FolderIdentity& id)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    id = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

MenuData::Statics& MenuData::Statics::get(const char* folder)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The key is the pointer, not the text, so menus share a record by passing the same constant.
    // The record sits behind a unique_ptr and keeps its address when the map grows, which lets
    // menus hold on to it.
    auto& record = reg.records[folder];
    if (!record) {
        record = std::make_unique<Statics>();
        // The lookup above has already inserted the slot, hence the - 1: the first kind gets id 0.
        record->listId = static_cast<int32_t>(reg.records.size() - 1);
    }
    return *record;
}

MenuData::MenuData(const char* folder, std::vector<std::string> extensions)
    : shared_(&Statics::get(folder)), folder_(normalizedFolder(folder)), extensions_(std::move(extensions))
{
    LiveMenus& live = liveMenus();
    std::lock_guard lock(live.mutex);
    // The first live menu starts the one watcher for all kinds. Its first walk of the tree reports
    // nothing on this thread, so no listener asks for the mutex held here; calls from the
    // watcher's thread wait until it is free.
    if (live.menus.empty() && !live.watcher)
        live.watcher =
            DirectoryTreeWatcher::start(contentFolder(), &MenuData::markChanged, &MenuData::markAllChanged);
    live.menus.push_back(this);
}

MenuData::~MenuData()
{
    // Declared outside the block so that the watcher taken from the list outlives the lock.
    std::unique_ptr<DirectoryTreeWatcher> watcher;
    {
        LiveMenus& live = liveMenus();
        std::lock_guard lock(live.mutex);
        live.menus.erase(std::remove(live.menus.begin(), live.menus.end(), this), live.menus.end());
        if (live.menus.empty())
            watcher = std::move(live.watcher);
    }
    // Joined outside the mutex: the watcher's thread takes it to mark the kinds.
    watcher.reset();
}

std::string MenuData::contentFolder()
{
    std::string root = getContentRoot();
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root;
}

// Empty when no watcher is running.
std::string MenuData::watchedFolder()
{
    LiveMenus& live = liveMenus();
    std::lock_guard lock(live.mutex);
    return live.watcher ? live.watcher->root() : std::string();
}

// Sets marks and leaves the scanning to the next refresh(), which keeps the watcher's thread short
// of work. Kinds can overlap: "Samples/Factory Non-Tonal/Noises/Hiss.wav" marks both the "Samples"
// kind and the kind of its Noises folder.
void MenuData::markChanged(std::string_view relativeName)
{
    LiveMenus& live = liveMenus();
    std::lock_guard lock(live.mutex);
    for (MenuData* menu : live.menus) {
        // A change of the kind's folder itself ("Tables") matches nothing; one inside it does.
        if (relativeName.size() >= menu->folder_.size() &&
            relativeName.compare(0, menu->folder_.size(), menu->folder_) == 0)
            menu->shared_->needsRescan.exchange(true);
    }
}

void MenuData::markAllChanged()
{
    LiveMenus& live = liveMenus();
    std::lock_guard lock(live.mutex);
    for (MenuData* menu : live.menus)
        menu->shared_->needsRescan.exchange(true);
}

std::string MenuData::getRootPath() const
{
    return contentFolder() + folder_;
}

// Reads the shared folder list, so the caller must hold the lock.
std::string MenuData::fullPathOf(const Entry& entry) const
{
    return getRootPath() + shared_->folders[static_cast<size_t>(entry.folderIndex)].relativePath +
           entry.fileName;
}

int64_t MenuData::getRevision() const
{
    std::shared_lock lock(shared_->lock);
    return shared_->revision;
}

bool MenuData::matchesExtension(const char* name) const
{
    // The text after the last dot decides, in either case: "Pad.WAV" matches "wav", "Pad.wav.bak"
    // does not.
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    return std::any_of(extensions_.begin(), extensions_.end(), [&](const std::string& extension) {
        return ::strcasecmp(dot + 1, extension.c_str()) == 0;
    });
}

// Appends the matching files below `directory`, which must end in '/', to `files`: first those of
// each subfolder in sorted order, then its own. False means this folder itself could not be
// listed.
bool MenuData::listRecursive(const std::string& directory, std::vector<std::string>& files,
                             std::vector<FolderIdentity>& ancestors) const
{
    // A link that leads back to a folder being listed is not followed again.
    FolderIdentity self{};
    // Only the chain from the root down to here is compared, so a folder reached through two
    // sibling links is listed under both, while a link to a parent ends here.
    if (!folderIdentity(directory, self) || ancestors.size() >= kMaxScanDepth ||
        std::find(ancestors.begin(), ancestors.end(), self) != ancestors.end())
        return false;
    DirListing* listing = opendirUtf8(directory.c_str());
    if (!listing)
        return false;
    std::vector<std::string> subfolders;
    std::vector<std::string> found;
    while (const char* name = nextDirEntryUtf8(listing)) {
        // Skips "." and ".." along with hidden names.
        if (name[0] == '.')
            continue;
        if (currentEntryIsDirectory(listing)) {
            if (std::strncmp(name, "__MACOSX", 8) != 0)
                subfolders.push_back(directory + name + '/');
        } else if (matchesExtension(name)) {
            found.push_back(directory + name);
        }
    }
    closedirUtf8(listing);
    const auto natural = [](const std::string& a, const std::string& b) {
        return naturalCompareNoCase(a.c_str(), b.c_str()) < 0;
    };
    std::sort(subfolders.begin(), subfolders.end(), natural);
    std::sort(found.begin(), found.end(), natural);
    ancestors.push_back(self);
    // The result is ignored on purpose of the contract: a subfolder that cannot be listed is left
    // out, and the rest of the scan still counts.
    for (const std::string& subfolder : subfolders)
        listRecursive(subfolder, files, ancestors);
    ancestors.pop_back();
    files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

// Builds new lists in local variables and puts them in place at the end, so a failed scan leaves
// the old ones untouched. The caller holds the exclusive lock.
bool MenuData::deepScanDirectory(const std::string& fullPath)
{
    std::string root = fullPath;
    if (root.empty() || root.back() != '/')
        root += '/';
    std::vector<std::string> files;
    std::vector<FolderIdentity> ancestors;
    if (!listRecursive(root, files, ancestors))
        return false;

    // Index 0 is the kind's own folder, with an empty relative path. Other folders get a record
    // when a matching file turns up in or below them, so folders without matches do not appear in
    // the menu.
    std::vector<Folder> folders{Folder{}};
    std::vector<Entry> nested, direct;
    std::unordered_map<std::string, int32_t> folderIndexByPath{{std::string(), 0}};
    // Finds or makes the record of a folder path (ending in '/'), its parents first.
    const auto folderFor = [&](auto& self, const std::string& path) -> int32_t {
        if (auto it = folderIndexByPath.find(path); it != folderIndexByPath.end())
            return it->second;
        // For "A/B/" the parent path is "A/", whose own parent is the empty path at index 0. With
        // nothing recorded yet, A gets index 1 and B index 2, so a parent's index is below its
        // children's.
        const std::string withoutSlash = path.substr(0, path.size() - 1);
        const size_t slash = withoutSlash.rfind('/');
        const std::string parentPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const int32_t parent = self(self, parentPath);
        folders.push_back({parent, 0, lastComponent(path), path});
        const auto index = static_cast<int32_t>(folders.size() - 1);
        folderIndexByPath.emplace(path, index);
        return index;
    };
    for (const std::string& file : files) {
        const std::string relative = file.substr(root.size());
        const size_t slash = relative.rfind('/');
        const std::string folderPart =
            slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
        std::string fileName = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const int32_t folderIndex = folderFor(folderFor, folderPart);
        // Taken after folderFor(), which may grow the vector and move its elements.
        Folder& folder = folders[static_cast<size_t>(folderIndex)];
        const size_t dot = fileName.rfind('.');
        // Braces evaluate their values from left to right, so the display name is cut out before
        // fileName is moved away. The last dot ends it: "Take.01.wav" shows as "Take.01".
        Entry entry{folderIndex, folder.fileCount++, fileName.substr(0, dot), std::move(fileName)};
        (folderIndex == 0 ? direct : nested).push_back(std::move(entry));
    }
    // The kind's own files follow everything below it.
    nested.insert(nested.end(), std::make_move_iterator(direct.begin()),
                  std::make_move_iterator(direct.end()));
    // Without a single match even the record of the kind's own folder goes, and getFolderNames()
    // is empty too.
    if (nested.empty())
        folders.clear();
    shared_->entries = std::move(nested);
    shared_->folders = std::move(folders);
    return true;
}

// Scans when the kind is marked, then restores the selection by path, because the old indices mean
// nothing in the new lists. While the presets folder is not valid, the mark stays for a later
// call.
void MenuData::refresh(vgui::COptionMenu* menu, bool deferNotify)
{
    if (!Prefs::instance().isPresetsFolderValid() || !shared_->needsRescan.load())
        return;
    const std::string fullPath = getRootPath();
    // Read before locking: this call takes the same lock, which must not be taken twice by one
    // thread.
    const std::string previous = getSelectedRelativePath();
    std::unique_lock lock(shared_->lock);
    // Another menu of the kind may have done the scan while this one waited for the lock.
    if (!shared_->needsRescan.load())
        return;
    if (!isDirectory(fullPath)) {
        // Marked still, so that the next refresh looks again.
        folderMissing_ = true;
        shared_->entries.clear();
        shared_->folders.clear();
        return;
    }
    folderMissing_ = false;
    // A folder that cannot be listed keeps its list and its mark.
    if (!deepScanDirectory(fullPath))
        return;
    ++shared_->revision;
    // Cleared before selectPath(), which calls refresh() again for a marked kind.
    shared_->needsRescan.exchange(false);
    // selectPath() takes the lock itself, so it has to be free by then.
    lock.unlock();
    selectPath(menu, previous.c_str(), true, deferNotify);
}

// The selection in the form the menu items carry, or -1 for none, which checkEntryWithTag() takes
// as "uncheck all".
int32_t MenuData::selectionTag() const
{
    const int32_t entry = selectedEntry_.load();
    return entry < 0 ? -1 : (entry | (shared_->listId << 24));
}

void MenuData::applyCheckStyle(vgui::COptionMenu* menu)
{
    const int32_t style = menu->getStyle();
    if (!(style & vgui::kMultipleCheckStyle))
        menu->setStyle((style | vgui::kMultipleCheckStyle) & ~vgui::kCheckStyle);
}

int64_t MenuData::populateMenu(vgui::COptionMenu* menu)
{
    // Comes before the shared lock because a scan needs the same lock exclusively.
    refresh(menu, false);
    std::shared_lock lock(shared_->lock);
    if (menu) {
        menu->removeAllEntry();
        buildMenu(menu);
        applyCheckStyle(menu);
        checkEntryWithTag(menu, selectionTag());
    }
    // Read under the lock that covered the build, so the number belongs to the lists the menu
    // shows. With a null menu the call just refreshes and returns it.
    return shared_->revision;
}

// Keeps menus_ parallel to the shared folders: menus_[k] shows folder k, and the passed menu is
// number 0. getPathForMenuItem() relies on this. The caller holds the lock.
void MenuData::buildMenu(vgui::COptionMenu* menu)
{
    menus_.clear();
    menus_.push_back(vgui::shared(menu));
    if (folderMissing_) {
        // For "Effect Chains/Delay/" the single disabled entry reads "Delay Folder Missing!".
        auto* item =
            menu->addEntry(lastComponent(folder_) + " Folder Missing!", -1, vgui::CMenuItem::kDisabled);
        if (item)
            item->setTag(kFolderMissingTag);
        return;
    }
    const auto& folders = shared_->folders;
    for (size_t k = 1; k < folders.size(); ++k) {
        // The listener comes after the tag: a page told of a control's tag keeps it as a control of
        // that parameter, and a submenu is freed by the next build without the page knowing.
        auto submenu = vgui::makeOwned<vgui::COptionMenu>(vgui::CRect(), nullptr, menu->getTag(), nullptr,
                                                          nullptr, vgui::kMultipleCheckStyle);
        submenu->setListener(menu->getListener());
        submenu->setWantsFocus(false);
        submenu->setNbItemsPerColumn(kItemsPerColumn);
        menus_.push_back(submenu);
    }
    // Submenus are attached before the files are added, so in each menu the folders stand above
    // the files.
    for (size_t k = 1; k < folders.size(); ++k)
        menus_[static_cast<size_t>(folders[k].parentIndex)]->addEntry(menus_[k], folders[k].name);
    const auto& entries = shared_->entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* item = menus_[static_cast<size_t>(entries[i].folderIndex)]->addEntry(entries[i].displayName);
        if (item)
            item->setTag(static_cast<int32_t>(i) | (shared_->listId << 24));
    }
}

// Turns a picked item into a path and makes it the selection. Nothing changes when the item does
// not belong to the current lists.
bool MenuData::getPathForMenuItem(vgui::COptionMenu* rootMenu, vgui::COptionMenu* itemMenu, int32_t itemIndex,
                                  std::string& path)
{
    if (!rootMenu || !itemMenu || folderMissing_)
        return false;
    std::shared_lock lock(shared_->lock);
    const vgui::CMenuItem* item = itemMenu->getEntry(itemIndex);
    if (!item)
        return false;
    const int32_t tag = item->getTag();
    const int32_t entry = tag & kEntryMask;
    // The lists may have been replaced since the menu was built, so the tag must carry this kind's
    // list id and an index inside the list.
    if (tag < 0 || (tag & kListIdMask) != (shared_->listId << 24) ||
        entry >= static_cast<int32_t>(shared_->entries.size()))
        return false;
    const Entry& chosen = shared_->entries[static_cast<size_t>(entry)];
    // The item must also sit in the menu built for the entry's folder.
    if (static_cast<size_t>(chosen.folderIndex) >= menus_.size() ||
        menus_[static_cast<size_t>(chosen.folderIndex)] != itemMenu)
        return false;
    path = fullPathOf(chosen);
    if (path.empty())
        return false;
    selectedEntry_ = entry;
    selectedFolder_ = chosen.folderIndex;
    applyCheckStyle(rootMenu);
    checkEntryWithTag(rootMenu, selectionTag());
    // Unlocked before dependents are told, so that they can call methods such as
    // getSelectedPath(), which lock again.
    lock.unlock();
    changed(kChanged);
    return true;
}

// Steps through the whole list across folder borders, in scan order, and wraps at both ends. Lists
// with fewer than two entries are refused.
bool MenuData::selectAdjacent(vgui::COptionMenu* menu, int32_t step, std::string& path)
{
    if (step != 1 && step != -1)
        return false;
    if (shared_->needsRescan.load())
        refresh(menu, false);
    std::shared_lock lock(shared_->lock);
    const auto count = static_cast<int32_t>(shared_->entries.size());
    if (count < 2)
        return false;
    // With three entries, a step of 1 from index 2 gives 3 and wraps to 0. With no selection the
    // index is -1: a step of 1 gives 0, a step of -1 gives -2 and wraps to 2.
    int32_t index = selectedEntry_ + step;
    if (index >= count)
        index = 0;
    if (index < 0)
        index = count - 1;
    const Entry& entry = shared_->entries[static_cast<size_t>(index)];
    path = fullPathOf(entry);
    if (path.empty())
        return false;
    selectedFolder_ = entry.folderIndex;
    selectedEntry_ = index;
    if (menu) {
        applyCheckStyle(menu);
        checkEntryWithTag(menu, selectionTag());
    }
    lock.unlock();
    changed(kChanged);
    return true;
}

// Selects by folder number and position inside that folder, where folder 0 is the kind's own. It
// works on the lists as they stand, without a refresh, and leaves the menu's checks alone.
bool MenuData::getPathForEntry(int8_t folderIndex, int8_t indexInFolder, std::string& path)
{
    if (folderIndex < 0 || indexInFolder < 0)
        return false;
    std::shared_lock lock(shared_->lock);
    const auto& folders = shared_->folders;
    if (static_cast<size_t>(folderIndex) >= folders.size() ||
        indexInFolder >= folders[static_cast<size_t>(folderIndex)].fileCount)
        return false;
    const auto& entries = shared_->entries;
    // Folder records do not store where their files start in the list, so the pair is searched
    // for.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.folderIndex == folderIndex && entry.indexInFolder == indexInFolder;
    });
    if (it == entries.end())
        return false;
    path = fullPathOf(*it);
    if (path.empty())
        return false;
    selectedFolder_ = it->folderIndex;
    selectedEntry_ = static_cast<int32_t>(it - entries.begin());
    lock.unlock();
    changed(kChanged);
    return true;
}

// Selects the file at a path, relative to the kind's folder or absolute. A path that is not found
// still clears the selection, unchecks the menu and notifies; a null path changes nothing.
bool MenuData::selectPath(vgui::COptionMenu* menu, const char* path, bool isRelative, bool deferNotify)
{
    if (!path)
        return false;
    // Done before locking, as a scan takes the lock exclusively. The refresh restores the old
    // selection first, and the steps below then replace it.
    if (shared_->needsRescan.load())
        refresh(menu, false);
    std::shared_lock lock(shared_->lock);
    selectedEntry_ = -1;
    selectedFolder_ = -1;
    std::string rest = path;
    if (isRelative) {
        std::replace(rest.begin(), rest.end(), '\\', '/');
    } else {
        const std::string prefix = getRootPath();
        if (rest.compare(0, prefix.size(), prefix) == 0)
            rest.erase(0, prefix.size());
        else
            rest.clear();  // outside the kind's folder
    }
    if (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    // "User/Pad.wav" splits into the folder "User/" and the name "Pad.wav", the forms the records
    // hold. A path ending in '/' leaves an empty name and finds nothing.
    const size_t slash = rest.rfind('/');
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
    bool found = false;
    const auto& entries = shared_->entries;
    for (size_t i = 0; i < entries.size() && !name.empty(); ++i) {
        const Entry& entry = entries[i];
        // Both parts must match exactly, upper and lower case included.
        if (entry.fileName == name &&
            shared_->folders[static_cast<size_t>(entry.folderIndex)].relativePath == dir) {
            selectedFolder_ = entry.folderIndex;
            selectedEntry_ = static_cast<int32_t>(i);
            found = true;
            break;
        }
    }
    if (menu) {
        applyCheckStyle(menu);
        checkEntryWithTag(menu, selectionTag());
    }
    lock.unlock();
    notifyChanged(deferNotify);
    return found;
}

void MenuData::notifyChanged(bool deferred)
{
    // Dependents live on the main thread: a refresh made by a worker tells them from there.
    if (deferred || !vst3::UpdateHandler::instance().isMainThread())
        deferUpdate(kChanged);
    else
        changed(kChanged);
}

void MenuData::clearSelection(bool notify)
{
    // Clearing the entry is enough: getSelectedRelativePath() gives an empty path as soon as
    // either index is negative.
    selectedEntry_ = -1;
    if (notify)
        changed(kChanged);
}

std::string MenuData::getSelectedRelativePath() const
{
    std::shared_lock lock(shared_->lock);
    const int32_t entry = selectedEntry_;
    const int32_t folder = selectedFolder_;
    // The indices belong to this menu but the lists to the whole kind, and a scan by another menu
    // may have shortened them.
    if (entry < 0 || folder < 0 || static_cast<size_t>(entry) >= shared_->entries.size() ||
        static_cast<size_t>(folder) >= shared_->folders.size())
        return {};
    return shared_->folders[static_cast<size_t>(folder)].relativePath +
           shared_->entries[static_cast<size_t>(entry)].fileName;
}

std::string MenuData::getSelectedPath() const
{
    const std::string relative = getSelectedRelativePath();
    // No selection stays an empty string instead of turning into the path of the kind's folder.
    return relative.empty() ? relative : getRootPath() + relative;
}

// The position in the result is the folder number getPathForEntry() takes; the first name is empty
// and stands for the kind's own folder.
std::vector<std::string> MenuData::getFolderNames() const
{
    std::shared_lock lock(shared_->lock);
    std::vector<std::string> names;
    names.reserve(shared_->folders.size());
    for (const Folder& folder : shared_->folders)
        names.push_back(folder.relativePath);
    return names;
}

// Each kind's folder constant: its address keys the kind's shared record.
#define NORVA_FILE_KIND(ClassName, folderText, ...)                                                          \
    namespace {                                                                                              \
    constexpr char k##ClassName##Folder[] = folderText;                                                      \
    }                                                                                                        \
    ClassName::ClassName() : MenuData(k##ClassName##Folder, {__VA_ARGS__}) {}

// Each line defines one kind's constructor from its folder below the content root and its
// extensions, written without the dot. List ids have 7 bits in the menu tags, which leaves room
// for 128 kinds.
NORVA_FILE_KIND(PresetMenuData, "Presets", "NorvaPreset", "fxp")
NORVA_FILE_KIND(ClipBankMenuData, "Clip Banks", "VellClipBank")
NORVA_FILE_KIND(ArpBankMenuData, "Arp Banks", "VellArpBank")
NORVA_FILE_KIND(ClipMenuData, "Clips", "VellClip", "mid")
NORVA_FILE_KIND(ArpMenuData, "Arp Patterns", "VellArp")
NORVA_FILE_KIND(WaveTableMenuData, "Tables", "wav", "aif", "aiff", "flac", "ogg")
NORVA_FILE_KIND(MultiSampleMenuData, "Multisamples", "sfz")
NORVA_FILE_KIND(SampleMenuData, "Samples", "wav", "aif", "aiff", "flac", "ogg")
NORVA_FILE_KIND(NoiseMenuData, "Samples/Factory Non-Tonal/Noises", "wav", "aif", "aiff", "ogg", "flac")
NORVA_FILE_KIND(ShapeMenuData, "LFO Shapes", "VellShape", "shp")
NORVA_FILE_KIND(LFOPathMenuData, "LFO Paths", "VellPath")
NORVA_FILE_KIND(ImpulseMenuData, "Impulses", "wav", "aif", "aiff", "flac", "ogg")
NORVA_FILE_KIND(CurveMenuData, "Curves", "VellShape", "shp")
NORVA_FILE_KIND(PZFilterSingleMenuData, "PZ Filter/Single", "VellFilterPZSingle")
NORVA_FILE_KIND(PZFilterMultiMenuData, "PZ Filter/Multi", "VellFilterPZMulti")
NORVA_FILE_KIND(FXRackMenuData, "Effect Chains/FX Rack", "NorvaFXRack", "fxr")
NORVA_FILE_KIND(FXDistortionMenuData, "Effect Chains/Distortion", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXFlangerMenuData, "Effect Chains/Flanger", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXPhaserMenuData, "Effect Chains/Phaser", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXChorusMenuData, "Effect Chains/Chorus", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXDelayMenuData, "Effect Chains/Delay", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXCompressorMenuData, "Effect Chains/Compressor", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXReverbMenuData, "Effect Chains/Reverb", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXEQMenuData, "Effect Chains/Equalizer", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXFilterMenuData, "Effect Chains/Filter", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXHyperMenuData, "Effect Chains/Hyper", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXBodeMenuData, "Effect Chains/Bode", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXConvMenuData, "Effect Chains/Convolve", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXUtilsMenuData, "Effect Chains/Utility", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXSplitMenuData, "Effect Chains/Splitter LH", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXSplit3MenuData, "Effect Chains/Splitter LMH", "NorvaFX", "fxs")
NORVA_FILE_KIND(FXSplitMSMenuData, "Effect Chains/Splitter MS", "NorvaFX", "fxs")
NORVA_FILE_KIND(StyleMenuData, "Styles", "NorvaStyle")

#undef NORVA_FILE_KIND
