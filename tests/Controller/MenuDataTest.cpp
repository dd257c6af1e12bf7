// File-kind menus over a content folder made for each test: list order, folder records, menus
// and their tags, selection and stepping, the shared scan and the content folder's watcher.
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/vst3/updatehandler.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "TestContentFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names of two folders directly under the content root. The same strings are the keys of the
// shared scan records, so a menu built with one of them uses the record that the fixture marks for
// a rescan.
constexpr char kKindFolder[] = "Kind";
constexpr char kOtherKindFolder[] = "Other Kind";

// A kind of its own, so that tests control its folder; it may read the scan directly.
class TestKindMenu : public MenuData
{
public:
    // The extension is given in lower case without a dot. The first test shows how it matches:
    // x.WAV is listed, x.wav.bak is not.
    explicit TestKindMenu(const char* folder = kKindFolder) : MenuData(folder, {"wav"}) {}
    using MenuData::deepScanDirectory;
};

// Counts kChanged and ignores other messages, so the number stands for list changes alone.
class CountingDependent : public vst3::FObject
{
public:
    void update(vst3::FUnknown*, vst3::int32 message) override
    {
        if (message == kChanged)
            ++count;
    }
    int count = 0;
};

// Parent folders are made first because an ofstream does not create them. The temporary stream
// closes at the end of its statement, so the file is complete on return.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Polls on the calling thread, with the condition tested before the clock: one that already holds
// succeeds without a sleep, and one that turns true during the last sleep still counts. The
// condition may do work of its own, as the rescans in the bulk test do.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The scanned list as relative paths, in list order.
std::vector<std::string> listed(MenuData& menu)
{
    // The refresh has to come before the lock: it may replace the lists read below, and a thread
    // must not lock a std::shared_mutex it already holds.
    menu.refresh(nullptr, false);
    std::shared_lock lock(menu.shared().lock);
    std::vector<std::string> paths;
    // A folder's relative path ends in a slash and the top folder's is empty, so plain joining
    // works: "A/Z/" and "z.wav" give "A/Z/z.wav", "" and "a.wav" give "a.wav".
    for (const auto& entry : menu.shared().entries)
        paths.push_back(menu.shared().folders[static_cast<size_t>(entry.folderIndex)].relativePath +
                        entry.fileName);
    return paths;
}

class MenuDataTest : public ::testing::Test
{
protected:
    MenuDataTest()
    {
        // Records live for the process: each test starts from a fresh scan of its own folder.
        MenuData::Statics::get(kKindFolder).needsRescan = true;
        MenuData::Statics::get(kOtherKindFolder).needsRescan = true;
        // The thread that runs the test becomes the main one. A change found on another thread is
        // then held until processDeferredUpdates, which the worker test relies on.
        vst3::UpdateHandler::instance().bindMainThread();
    }
    fs::path root() const { return content.path(); }
    fs::path kind() const { return root() / kKindFolder; }

    TestContentFolder content;
};

TEST_F(MenuDataTest, ListsSubfoldersFirstInNaturalOrderAndSkipsHiddenAndForeignFiles)
{
    for (const char* file :
         {"B/b.wav", "a.wav", "A/Z/z.wav", "A/a.wav", "pad 10.wav", "Pad 2.wav", "x.WAV", "x.wav.bak",
          "__MACOSX/m.wav", "__MACOSX_old/m.wav", ".hidden.wav", ".cache/h.wav"})
        touch(kind() / file);
    auto menu = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    // Seven of the twelve files remain. At every level the subfolders come before the folder's own
    // files, so A/Z/z.wav precedes A/a.wav. Case is ignored and digits compare as numbers, which
    // puts "Pad 2" before "pad 10". The folder __MACOSX_old is skipped as well, so more than the
    // exact name __MACOSX is refused.
    EXPECT_EQ(listed(*menu), (std::vector<std::string>{"A/Z/z.wav", "A/a.wav", "B/b.wav", "a.wav",
                                                       "Pad 2.wav", "pad 10.wav", "x.WAV"}));

    const auto& shared = menu->shared();
    struct FolderCase
    {
        std::string relativePath;
        std::string name;
        int32_t parent;
        int32_t fileCount;
    };
    // The parent is an index into this same list, with -1 for the top folder: Z has 1, which is
    // "A/". The file count covers files directly in the folder, so the top one has 4 and not all
    // 7.
    const std::vector<FolderCase> folders = {
        {"", "", -1, 4}, {"A/", "A", 0, 1}, {"A/Z/", "Z", 1, 1}, {"B/", "B", 0, 1}};
    ASSERT_EQ(shared.folders.size(), folders.size());
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(folders[i].relativePath);
        EXPECT_EQ(shared.folders[i].relativePath, folders[i].relativePath);
        EXPECT_EQ(shared.folders[i].name, folders[i].name);
        EXPECT_EQ(shared.folders[i].parentIndex, folders[i].parent);
        EXPECT_EQ(shared.folders[i].fileCount, folders[i].fileCount);
    }
    EXPECT_EQ(shared.entries[4].displayName, "Pad 2");
    // Entries 0 to 2 lie in subfolders and entry 3 is a.wav, the top folder's number 0, so entry 4
    // is number 1 there.
    EXPECT_EQ(shared.entries[4].indexInFolder, 1);
    EXPECT_EQ(menu->getFolderNames(), (std::vector<std::string>{"", "A/", "A/Z/", "B/"}));
}

TEST_F(MenuDataTest, EmptyFoldersListNothingAndAFailedListingKeepsTheList)
{
    fs::create_directories(kind() / "Sub");
    auto menu = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    const int64_t revision = menu->getRevision();
    EXPECT_TRUE(listed(*menu).empty());
    EXPECT_TRUE(menu->shared().folders.empty());
    // A scan that finds nothing still counts as a new revision.
    EXPECT_EQ(menu->getRevision(), revision + 1);

    touch(kind() / "Sub/one.wav");
    // The watcher would mark the kind too, but at a time of its own. Marking it here makes the
    // next listing certain to scan.
    menu->invalidate();
    EXPECT_EQ(listed(*menu), std::vector<std::string>{"Sub/one.wav"});

    {
        // This call goes straight to the scan, past refresh, so the test takes the lock itself,
        // and exclusively because a scan writes the lists.
        std::unique_lock lock(menu->shared().lock);
        EXPECT_FALSE(menu->deepScanDirectory((kind() / "nowhere").string()));
    }
    EXPECT_EQ(listed(*menu), std::vector<std::string>{"Sub/one.wav"});

    // Every file deleted: the list empties.
    fs::remove(kind() / "Sub/one.wav");
    menu->invalidate();
    EXPECT_TRUE(listed(*menu).empty());
    EXPECT_TRUE(menu->shared().folders.empty());
}

TEST_F(MenuDataTest, MenusHoldOneSubmenuPerFolderAndTagsNameTheirKind)
{
    for (const char* file : {"A/Z/z.wav", "A/a.wav", "b.wav"})
        touch(kind() / file);
    touch(root() / kOtherKindFolder / "c.wav");
    auto menu = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    auto other = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu(kOtherKindFolder));
    // From here on this menu hides the fixture's root(), so the other kind's file had to be made
    // above. Later paths go through kind().
    auto root = vgui::makeOwned<vgui::COptionMenu>();
    auto otherRoot = vgui::makeOwned<vgui::COptionMenu>();
    EXPECT_GE(menu->populateMenu(root), 0);
    other->populateMenu(otherRoot);

    ASSERT_EQ(root->getNbEntries(), 2);
    vgui::COptionMenu* folderA = root->getEntry(0)->getSubmenu();
    ASSERT_NE(folderA, nullptr);
    EXPECT_EQ(root->getEntry(0)->getTitle(), "A");
    EXPECT_EQ(root->getEntry(1)->getTitle(), "b");
    ASSERT_EQ(folderA->getNbEntries(), 2);
    EXPECT_EQ(folderA->getEntry(0)->getTitle(), "Z");
    EXPECT_EQ(folderA->getEntry(1)->getTitle(), "a");
    EXPECT_TRUE(root->getStyle() & vgui::kMultipleCheckStyle);

    const int32_t listId = menu->shared().listId;
    EXPECT_NE(listId, other->shared().listId);
    // The low 24 bits hold the index in the scanned list, the bits above them the list's id. b.wav
    // is entry 2 after z.wav and a.wav, though it stands at position 1 in this menu. With an id of
    // 3 the tag would be 2 + 3 * 16777216 = 50331650.
    EXPECT_EQ(root->getEntry(1)->getTag(), 2 | (listId << 24));
    EXPECT_EQ(otherRoot->getEntry(0)->getTag(), 0 | (other->shared().listId << 24));

    std::string path;
    struct Case
    {
        const char* what;
        vgui::COptionMenu* itemMenu;
        int32_t index;
        bool resolves;
    };
    // The order matters: the one row that resolves comes first, so the checks after the loop also
    // show that the three refusals leave the path and the selection as they were.
    const Case cases[] = {
        {"a file in a submenu", folderA, 1, true},
        {"a submenu entry", root, 0, false},
        {"an item of another kind", otherRoot, 0, false},
        {"an index past the end", folderA, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(menu->getPathForMenuItem(root, c.itemMenu, c.index, path), c.resolves);
    }
    EXPECT_EQ(path, menu->getRootPath() + "A/a.wav");
    EXPECT_EQ(menu->getSelectedRelativePath(), "A/a.wav");
    EXPECT_TRUE(folderA->getEntry(1)->isChecked());
    EXPECT_FALSE(root->getEntry(1)->isChecked());

    // The kind's folder goes: one disabled entry says so, and nothing resolves.
    fs::remove_all(kind());
    menu->invalidate();
    // Filling the same menu again replaces its entries. folderA is a bare pointer into the old
    // ones and must not be used after this.
    menu->populateMenu(root);
    ASSERT_EQ(root->getNbEntries(), 1);
    EXPECT_EQ(root->getEntry(0)->getTitle(), "Kind Folder Missing!");
    EXPECT_FALSE(root->getEntry(0)->isEnabled());
    EXPECT_EQ(root->getEntry(0)->getTag(), MenuData::kFolderMissingTag);
    EXPECT_FALSE(menu->getPathForMenuItem(root, root, 0, path));
}

TEST_F(MenuDataTest, SteppingWrapsAndSelectingByPathOrNumbersFindsTheEntry)
{
    for (const char* file : {"A/a.wav", "B/b.wav", "c.wav"})
        touch(kind() / file);
    auto menu = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    const std::string base = menu->getRootPath();
    std::string path;

    EXPECT_TRUE(menu->selectAdjacent(nullptr, -1, path));  // no selection: the last
    EXPECT_EQ(path, base + "c.wav");
    EXPECT_TRUE(menu->selectAdjacent(nullptr, 1, path));  // past the last: the first
    EXPECT_EQ(path, base + "A/a.wav");
    EXPECT_FALSE(menu->selectAdjacent(nullptr, 2, path));

    struct PathCase
    {
        const char* path;
        bool relative;
        int32_t entry;
    };
    // Backslashes and a leading slash are accepted. The last row names a file that exists only
    // inside B, so it is not found, and the failure clears the selection of entry 2 left by the
    // row before.
    const PathCase paths[] = {
        {"B/b.wav", true, 1}, {"B\\b.wav", true, 1}, {"/B/b.wav", true, 1},
        {"c.wav", true, 2},   {"b.wav", true, -1},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(menu->selectPath(nullptr, c.path, c.relative, false), c.entry >= 0);
        EXPECT_EQ(menu->getSelectedEntry(), c.entry);
    }
    EXPECT_TRUE(menu->selectPath(nullptr, (base + "A/a.wav").c_str(), false, false));
    // The end of this path matches an entry, but it lies outside the kind's folder. It is refused,
    // and the selection made one line above is lost.
    EXPECT_FALSE(menu->selectPath(nullptr, (root() / "Tables/A/a.wav").c_str(), false, false));
    EXPECT_EQ(menu->getSelectedPath(), "");

    struct NumberCase
    {
        int8_t folder;
        int8_t index;
        const char* file;
    };
    // Folder numbers follow the scanned folder list: 0 is the top, 1 is "A/", 2 is "B/". The
    // second number counts files within that folder, so {0, 1} is already past the top folder's
    // single file.
    const NumberCase numbers[] = {{0, 0, "c.wav"}, {1, 0, "A/a.wav"}, {2, 0, "B/b.wav"},
                                  {0, 1, nullptr}, {3, 0, nullptr},   {-1, 0, nullptr}};
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(std::to_string(c.folder) + "," + std::to_string(c.index));
        // Cleared for each row, so that an empty path after a refusal shows the call wrote
        // nothing.
        path.clear();
        EXPECT_EQ(menu->getPathForEntry(c.folder, c.index, path), c.file != nullptr);
        EXPECT_EQ(path, c.file ? base + c.file : "");
    }

    // One file never steps.
    fs::remove_all(kind() / "A");
    fs::remove_all(kind() / "B");
    menu->invalidate();
    EXPECT_FALSE(menu->selectAdjacent(nullptr, 1, path));
}

TEST_F(MenuDataTest, InstancesShareOneScanAndAWorkersRefreshTellsDependentsOnTheMainThread)
{
    touch(kind() / "a.wav");
    auto first = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    auto second = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    EXPECT_EQ(listed(*first), std::vector<std::string>{"a.wav"});
    const int64_t revision = first->getRevision();
    EXPECT_EQ(listed(*second), std::vector<std::string>{"a.wav"});
    // An equal revision shows that the second menu took over the first one's scan and made none
    // itself.
    EXPECT_EQ(second->getRevision(), revision);

    touch(kind() / "b.wav");
    // Marked through one menu and scanned through the other: the mark belongs to the shared
    // record.
    second->invalidate();
    CountingDependent dependent;
    first->addDependent(&dependent);
    // Joined at once, so the scan is over when the count is read. A count of 0 therefore means the
    // message is being held, not that it is late.
    std::thread([&] { first->refresh(nullptr, false); }).join();
    EXPECT_EQ(dependent.count, 0);
    vst3::UpdateHandler::instance().processDeferredUpdates();
    EXPECT_EQ(dependent.count, 1);
    EXPECT_EQ(listed(*second), (std::vector<std::string>{"a.wav", "b.wav"}));
    // The content folder's watcher marks the kind on its own thread when b.wav's events reach it,
    // which may be after the worker's scan: one more scan then follows, so the revision moved on
    // at least once.
    EXPECT_GT(second->getRevision(), revision);
    // The dependent is a local that is destroyed before the menu, so it has to be taken off first.
    first->removeDependent(&dependent);
}

TEST_F(MenuDataTest, TheWatcherMarksKindsWhoseFilesMoveButNotForTheKindFolderItself)
{
    touch(root() / "Tables/User/Old.wav");
    touch(kind() / "a.wav");
    auto tables = vst3::IPtr<WaveTableMenuData>::adopt(new WaveTableMenuData);
    auto menu = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    ASSERT_EQ(MenuData::watchedFolder(), root().string() + "/");
    // The fixture resets the two test kinds but not this one, whose record may still hold an
    // earlier test's list.
    tables->invalidate();
    EXPECT_EQ(listed(*tables), std::vector<std::string>{"User/Old.wav"});
    // Scans to clear the mark set by the fixture. Without this the later check that the kind is
    // unmarked could not pass.
    listed(*menu);

    fs::rename(root() / "Tables/User/Old.wav", root() / "Tables/User/New.wav");
    ASSERT_TRUE(waitFor([&] { return tables->shared().needsRescan.load(); }));
    // This listing also clears the mark, so the next wait on it can end only through a new event.
    EXPECT_EQ(listed(*tables), std::vector<std::string>{"User/New.wav"});

    // The kind's folder moved away and made anew: no mark. A file in a watched folder, made
    // after it, shows when the watcher got that far.
    fs::rename(kind(), root() / "Kind.old");
    fs::create_directories(kind());
    touch(root() / "Tables/later.wav");
    ASSERT_TRUE(waitFor([&] { return tables->shared().needsRescan.load(); }));
    EXPECT_FALSE(menu->shared().needsRescan.load());

    // The new folder is watched: a file made in it marks the kind.
    touch(kind() / "Sub/b.wav");
    ASSERT_TRUE(waitFor([&] { return menu->shared().needsRescan.load(); }));
    EXPECT_EQ(listed(*menu), std::vector<std::string>{"Sub/b.wav"});
}

TEST_F(MenuDataTest, TwentyThousandFilesMadeAtOnceEndInTheList)
{
    constexpr int kFiles = 20000;
    touch(kind() / "first.wav");
    auto menu = vst3::IPtr<TestKindMenu>::adopt(new TestKindMenu);
    EXPECT_EQ(listed(*menu).size(), 1u);
    // Made in a folder that appears meanwhile, more than the kernel queues by default.
    fs::create_directories(kind() / "Bulk");
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(kind() / "Bulk" / ("f" + std::to_string(i) + ".wav"));
    // Nothing here calls invalidate, so the list can grow only when the watcher marks the kind.
    // Each poll lists again and scans if a mark has come in.
    EXPECT_TRUE(waitFor([&] { return listed(*menu).size() == kFiles + 1u; }, std::chrono::seconds(60)));
    const auto paths = listed(*menu);
    // Natural order puts f1 right after f0, where plain text order would put f10 before f2. The
    // bulk files fill indices 0 to 19999, and the top folder's own file follows its subfolder at
    // 20000.
    EXPECT_EQ(paths.front(), "Bulk/f0.wav");
    EXPECT_EQ(paths[1], "Bulk/f1.wav");
    EXPECT_EQ(paths[kFiles - 1], "Bulk/f19999.wav");
    EXPECT_EQ(paths.back(), "first.wav");
}

TEST_F(MenuDataTest, TheControllerScansItsPresetsOnAWorkerAndTheContextReachesEveryMenu)
{
    touch(root() / "Presets/User/Pad.NorvaPreset");
    touch(root() / "Presets/Old.fxp");
    // The preset record outlives the tests too. A short-lived menu marks it before the controller
    // exists, so that the startup scan reads this test's folder.
    vst3::IPtr<PresetMenuData>::adopt(new PresetMenuData)->invalidate();
    auto controller = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
    ControllerContext& context = controller->getControllerContext();
    MenuData& presets = *context.fileMenus.presets;
    // The scan runs on a worker, so the list is not read until it has ended.
    ASSERT_TRUE(waitFor([&] { return !controller->isStartupScanRunning(); }));
    EXPECT_GE(presets.getRevision(), 0);

    int menus = 0;
    context.fileMenus.forEach([&](MenuData&) { ++menus; });
    // The full number of menus the context visits; adding or removing one means changing it here.
    EXPECT_EQ(menus, 83);

    std::string path;
    // With nothing selected, a step forward takes the first entry, which is the one in the
    // subfolder and not Old.fxp.
    EXPECT_TRUE(presets.selectAdjacent(nullptr, 1, path));
    EXPECT_EQ(path, root().string() + "/Presets/User/Pad.NorvaPreset");
    context.resetMenuSelections();
    EXPECT_EQ(presets.getSelectedEntry(), -1);

    touch(root() / "Presets/New.NorvaPreset");
    // The new file appears through the context's call alone, which shows that it reaches the
    // preset menu.
    context.invalidateFileMenus();
    EXPECT_EQ(listed(presets),
              (std::vector<std::string>{"User/Pad.NorvaPreset", "New.NorvaPreset", "Old.fxp"}));
}

}  // namespace
