/*
 * Tests the file helpers on the real file system, inside a temporary home folder that each test
 * makes for itself. Files, links, FIFOs and old timestamps are set up there, partly through POSIX
 * calls, and the results are read back through the helpers or std::filesystem. The known folders
 * and the trash are found through the environment, which points into that home, so the tests can
 * look up both by fixed relative paths. Much of the checking is about what must not happen:
 * blocking on a FIFO, following a link loop, or touching files that don't belong to the operation.
 */
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"

#include "Core/HomeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

// Cuts the root and the slash after it, so each path must start with both: with the root "/h/lib",
// "/h/lib/Pad.wav" becomes "Pad.wav". The result is sorted because a folder's entries come in no
// fixed order.
std::vector<std::string> relativeTo(const std::string& root, std::vector<std::string> paths)
{
    for (std::string& path : paths) {
        path = path.substr(root.size() + 1);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every reader opens through the one regular-file check: a FIFO without a writer, devices, a folder
// and a link loop fail as a missing file does (the loop with its own reason), without blocking or
// reading without end; a regular file is read up to its size and a limit.
TEST(Files, OnlyRegularFilesAreOpenedForReading)
{
    HomeFiles home;
    const std::string regular = home.write("dir/file.bin", "abcd");
    const std::string fifo = home.path("fifo");
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = home.path("loop");
    // The link names itself, so resolving it ends with ELOOP.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const struct
    {
        std::string path;
        int error;  // 0: opens
    } cases[] = {
        {regular, 0},
        {fifo, ENOENT},
        {"/dev/zero", ENOENT},
        {"/dev/urandom", ENOENT},
        {home.path("dir"), ENOENT},
        {loop, ELOOP},
        {home.path("missing"), ENOENT},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        uint64_t size = 99;
        // Cleared for each case, so that an error left over from the one before can't pass as this
        // one's.
        errno = 0;
        const int fd = openRegularFile(c.path.c_str(), &size);
        EXPECT_EQ(fd >= 0, c.error == 0);
        if (fd >= 0) {
            EXPECT_EQ(size, 4u);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block as usual
            close(fd);
            continue;
        }
        // Checked before the other readers run, since their calls may change errno.
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(fopenUtf8(c.path.c_str(), "rb"), nullptr);
        std::ifstream stream;
        openFileStreamUtf8(stream, c.path, std::ios::binary);
        EXPECT_FALSE(stream.is_open());
        EXPECT_TRUE(readFileBytes(c.path).empty());
        // The string starts with contents to show that a failed read empties it instead of leaving
        // old text behind.
        std::string text = "kept?";
        EXPECT_EQ(readRegularFile(c.path, 100, text), FileRead::kCannotOpen);
        EXPECT_TRUE(text.empty());
    }
    std::string text;
    // The limit is inclusive: four bytes pass a limit of 4 and fail a limit of 3. A file that is
    // too large gives no partial text.
    EXPECT_EQ(readRegularFile(regular, 4, text), FileRead::kRead);
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(readRegularFile(regular, 3, text), FileRead::kTooLarge);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(readFileBytes(regular, 3).empty());
    std::ifstream stream;
    openFileStreamUtf8(stream, regular, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "abcd");
    if (std::FILE* file = fopenUtf8(regular.c_str(), "rb")) {
        // The buffer is larger than the file, so a count of 4 shows that the read stopped at the
        // file's end.
        char read[8] = {};
        EXPECT_EQ(std::fread(read, 1, sizeof read, file), 4u);
        std::fclose(file);
    } else {
        ADD_FAILURE() << "the regular file did not open";
    }
}

TEST(Files, WholeFileReadsAndFolderTests)
{
    HomeFiles home;
    // The length is given because the text has a zero byte in the middle, where a plain C string
    // would end. The last byte, 0xff, is never valid in UTF-8, so the reads must not treat the
    // contents as text.
    std::string bytes("a\0b\xff", 4);
    std::string file = home.write("dir/file.bin", bytes);
    EXPECT_EQ(readFileToString(file), bytes);
    EXPECT_EQ(readFileBytes(file).size(), 4u);
    EXPECT_TRUE(readFileBytes(home.path("missing")).empty());
    EXPECT_TRUE(readFileBytes(home.path("dir")).empty());

    EXPECT_TRUE(isDirectory(home.path("dir")));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_TRUE(isRegularFile(file));
    EXPECT_FALSE(isRegularFile(home.path("dir")));
    EXPECT_TRUE(canListDirectory(home.path("dir")));
    EXPECT_FALSE(canListDirectory(home.path("missing")));
    EXPECT_EQ(accessUtf8(file.c_str()), 0);
    EXPECT_EQ(accessUtf8(home.path("missing").c_str()), -1);

    std::time_t modified = 0;
    uint64_t size = 0;
    EXPECT_TRUE(getFileSizeAndTime(file, modified, size));
    EXPECT_EQ(size, 4u);
    EXPECT_GT(modified, 0);

    // Created with parents; an existing folder reports false.
    EXPECT_TRUE(createDirectories(home.path("a/b/c")));
    EXPECT_TRUE(isDirectory(home.path("a/b/c")));
    EXPECT_FALSE(createDirectories(home.path("a/b/c")));

    std::string copy = home.path("a/copy.bin");
    EXPECT_TRUE(copyFileContents(file, copy));
    EXPECT_EQ(readFileToString(copy), bytes);
    // Copying a file onto itself is refused, and so is a missing source.
    EXPECT_FALSE(copyFileContents(file, file));
    EXPECT_FALSE(copyFileContents(home.path("missing"), copy));
    // Zero means removed. The second call fails because the file is already gone.
    EXPECT_EQ(removeFileUtf8(copy.c_str()), 0);
    EXPECT_NE(removeFileUtf8(copy.c_str()), 0);
}

TEST(Files, ListingDeliversEveryEntryThenEnds)
{
    HomeFiles home;
    home.write("f/one.txt", "1");
    home.mkdir("f/sub");
    DirListing* listing = opendirUtf8(home.path("f").c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::pair<std::string, bool>> entries;
    // Null ends the loop, and errno tells why: ENOENT is the normal end. It has to be read before
    // another call changes it.
    while (const char* name = nextDirEntryUtf8(listing)) {
        entries.emplace_back(name, currentEntryIsDirectory(listing));
    }
    EXPECT_EQ(errno, ENOENT);
    // Asking again after the end is an error of its own, EBADF, as is asking with a null listing
    // below. The listing still has to be closed.
    EXPECT_EQ(nextDirEntryUtf8(listing), nullptr);
    EXPECT_EQ(errno, EBADF);
    closedirUtf8(listing);
    std::sort(entries.begin(), entries.end());
    // The folder's own "." and ".." are delivered too, so a caller that walks down must skip them.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{
                           {".", true}, {"..", true}, {"one.txt", false}, {"sub", true}}));

    errno = 0;
    EXPECT_EQ(opendirUtf8(home.path("missing").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(nextDirEntryUtf8(nullptr), nullptr);
    EXPECT_EQ(errno, EBADF);
}

TEST(Files, RecursiveScanFiltersAndSurvivesLinkLoops)
{
    HomeFiles home;
    std::string root = home.mkdir("lib");
    home.write("lib/Pad.wav", "");
    home.write("lib/kick.WAV.txt", "");
    home.write("lib/.hidden.wav", "");
    home.write("lib/Drums/Snare.wav", "");
    home.write("lib/Drums/deep/Hat.wav", "");
    home.write("elsewhere/Linked.wav", "");
    // This link leads from lib/Drums back to lib, so a scan that followed it blindly would never
    // end. The next link leads out of the tree to a folder not seen yet.
    ASSERT_EQ(symlink(home.path("lib").c_str(), home.path("lib/Drums/loop").c_str()), 0);
    ASSERT_EQ(symlink(home.path("elsewhere").c_str(), home.path("lib/more").c_str()), 0);

    // The first flag asks for subfolders, the last two for files and for folders. The extension
    // matches in either case and also before a further one, as in kick.WAV.txt, while the hidden
    // file is left out. The folder behind "more" is entered, but nothing is listed a second time
    // through Drums/loop.
    EXPECT_EQ(relativeTo(root, collectFilesRecursive(root, true, "wav", true, false)),
              (std::vector<std::string>{"Drums/Snare.wav", "Drums/deep/Hat.wav", "Pad.wav", "kick.WAV.txt",
                                        "more/Linked.wav"}));
    EXPECT_EQ(relativeTo(root, collectFilesRecursive(root, false, "*", true, false)),
              (std::vector<std::string>{"Pad.wav", "kick.WAV.txt"}));
    // The loop is listed as a folder but not entered, or entries such as Drums/loop/Drums would
    // follow.
    EXPECT_EQ(relativeTo(root, collectFilesRecursive(root, true, "*", false, true)),
              (std::vector<std::string>{"Drums", "Drums/deep", "Drums/loop", "more"}));

    // A folder's entries follow it.
    std::vector<std::string> all = collectFilesRecursive(root, true, "*", true, true);
    auto drums = std::find(all.begin(), all.end(), root + "/Drums");
    auto snare = std::find(all.begin(), all.end(), root + "/Drums/Snare.wav");
    EXPECT_LT(drums, snare);
}

TEST(Files, AdjacentFileWrapsAndHonoursThePredicate)
{
    HomeFiles home;
    std::string a = home.write("f/a.wav", "");
    std::string b = home.write("f/B.txt", "");
    std::string c = home.write("f/c.wav", "");
    home.mkdir("f/zfolder");
    auto any = [](const std::string&) { return true; };
    auto wavOnly = [](const std::string& p) { return hasFileExtension(p.c_str(), "wav"); };

    // The order ignores case, so the file after a.wav is B.txt. By bytes B.txt would come first,
    // and the step would lead to c.wav.
    std::string path = a;
    EXPECT_TRUE(getAdjacentFileInFolder(path, 1, any));
    EXPECT_EQ(path, b);
    path = a;
    // Stepping back from the first file wraps to the last. That is c.wav and not zfolder, because
    // folders don't take part.
    EXPECT_TRUE(getAdjacentFileInFolder(path, -1, any));
    EXPECT_EQ(path, c);
    path = c;
    EXPECT_TRUE(getAdjacentFileInFolder(path, 1, wavOnly));
    EXPECT_EQ(path, a);
    path = a;
    // When the predicate accepts no file, the call fails and the path stays as it was.
    EXPECT_FALSE(getAdjacentFileInFolder(path, 1, [](const std::string&) { return false; }));
    EXPECT_EQ(path, a);
    // A step of 2 is refused, and below so is a start file that isn't in the folder.
    EXPECT_FALSE(getAdjacentFileInFolder(path, 2, any));
    path = home.path("f/missing.wav");
    EXPECT_FALSE(getAdjacentFileInFolder(path, 1, any));
}

TEST(Files, UniqueNamesNumberTheExistingFile)
{
    HomeFiles home;
    std::string path = home.path("f/Bass.wav");
    // Nothing has this name yet, so the path is left alone.
    makeUniqueFilePath(path);
    EXPECT_EQ(path, home.path("f/Bass.wav"));

    home.write("f/Bass.wav", "");
    home.write("f/Bass 1.wav", "");
    home.write("f/Take 9.wav", "");
    home.write("f/99", "");
    // Bass.wav and Bass 1.wav are both taken, so the count goes on to 2.
    makeUniqueFilePath(path);
    EXPECT_EQ(path, home.path("f/Bass 2.wav"));
    // A number at the end of the name is counted on, so Take 9 becomes Take 10 and not "Take 9 1".
    path = home.path("f/Take 9.wav");
    makeUniqueFilePath(path);
    EXPECT_EQ(path, home.path("f/Take 10.wav"));
    // A name that is nothing but digits isn't taken as a counter: it gets a number of its own
    // after a space.
    path = home.path("f/99");
    makeUniqueFilePath(path);
    EXPECT_EQ(path, home.path("f/99 1"));
    // Numbers of any length count on; leading zeros are dropped.
    path = home.write("f/Take 9999999999999999999999999.wav", "");
    // This number doesn't fit into 64 bits, so it can't be counted on as a built-in integer.
    makeUniqueFilePath(path);
    EXPECT_EQ(path, home.path("f/Take 10000000000000000000000000.wav"));
    path = home.write("f/Take 0041.wav", "");
    makeUniqueFilePath(path);
    EXPECT_EQ(path, home.path("f/Take 42.wav"));
}

TEST(Files, PurgeRemovesOnlyOldFilesTheProductNamed)
{
    HomeFiles home;
    // Thirty-one days back, at 86,400 seconds a day.
    const std::time_t longAgo = std::time(nullptr) - 31 * 86400;
    // Sets both times of the entry and returns the path, so that it can wrap the call that makes
    // the file. Without AT_SYMLINK_NOFOLLOW, ageing the link would change its target and leave the
    // link itself new.
    auto age = [&](const std::string& path) {
        timespec times[2] = {{longAgo, 0}, {longAgo, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return path;
    };
    // The folder a user picked for renders may be their documents folder.
    std::string old = age(home.write("docs/Norva2 Render 1.wav", ""));
    std::string fresh = home.write("docs/Norva2 Render 2.wav", "");
    std::string letter = age(home.write("docs/letter.txt", "mine"));
    // Matches by name and age, but it is a folder, so it must stay.
    std::string oldFolder = age(home.mkdir("docs/Norva2 Render old.wav"));
    // An old link whose name matches, to an old file outside: neither is removed.
    std::string outside = age(home.write("elsewhere/keep.wav", "keep"));
    std::string link = home.path("docs/Norva2 Render link.wav");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    age(link);

    // A file has to match the pattern, be old enough and be a regular file to be removed. Each of
    // the others here fails at least one of these conditions.
    purgeOldFiles(home.path("docs"), "Norva2 Render *.wav");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(letter));
    EXPECT_TRUE(fs::exists(oldFolder));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFileToString(outside), "keep");

    // No pattern purges nothing.
    purgeOldFiles(home.path("docs"), "");
    EXPECT_TRUE(fs::exists(letter));
}

TEST(Files, CopyRefusesTwoNamesOfOneFile)
{
    HomeFiles home;
    // Opening the destination for writing would empty the source, as both are the same file. The
    // contents are compared after each attempt to show that this didn't happen.
    const std::string contents(100000, 'x');
    std::string source = home.write("d/a.wav", contents);
    std::string hardLink = home.path("d/hard.wav");
    std::string softLink = home.path("d/soft.wav");
    ASSERT_EQ(link(source.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), softLink.c_str()), 0);
    // The three destinations are another spelling of the path, a hard link and a symbolic link, so
    // comparing the path texts wouldn't be enough to tell that they are the source.
    for (const std::string& destination : {home.path("d/./a.wav"), hardLink, softLink}) {
        SCOPED_TRACE(destination);
        EXPECT_FALSE(copyFileContents(source, destination));
        EXPECT_EQ(readFileToString(source), contents);
    }
}

TEST(Files, CopyReplacesTheDestinationWhole)
{
    HomeFiles home;
    std::string source = home.write("d/a.wav", "new contents");
    // Longer than the source, so that a tail of the old contents would show if the file were
    // merely written over.
    std::string destination = home.write("d/b.wav", "old contents that are longer");
    // The replaced file must keep the permissions that the destination had, which are checked
    // below.
    chmod(destination.c_str(), 0600);
    EXPECT_TRUE(copyFileContents(source, destination));
    EXPECT_EQ(readFileToString(destination), "new contents");
    struct stat st
    {};
    ASSERT_EQ(stat(destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A source folder is not copied, and no temporary file is left behind.
    EXPECT_FALSE(copyFileContents(home.path("d"), home.path("e.wav")));
    EXPECT_FALSE(fs::exists(home.path("e.wav")));
    // The folder is listed in full because a leftover temporary file could have any name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.path("d"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST(Files, KnownFoldersFollowTheEnvironment)
{
    HomeFiles home;
    std::string folder;
    ASSERT_TRUE(getKnownFolderPath(platform::KnownFolder::RoamingAppData, folder));
    EXPECT_EQ(folder, home.path(".config"));
    // The slash at the end of the variable is dropped from the result.
    setenv("XDG_DOCUMENTS_DIR", home.path("My Documents/").c_str(), 1);
    ASSERT_TRUE(getKnownFolderPath(platform::KnownFolder::Documents, folder));
    EXPECT_EQ(folder, home.path("My Documents"));
    // A relative or missing variable falls back to the home folder.
    setenv("XDG_DOCUMENTS_DIR", "relative", 1);
    ASSERT_TRUE(getKnownFolderPath(platform::KnownFolder::Documents, folder));
    EXPECT_EQ(folder, home.path("Documents"));
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(getKnownFolderPath(platform::KnownFolder::CommonFiles, folder));
    EXPECT_EQ(folder, home.path(".local/share"));
    unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(getKnownFolderPath(platform::KnownFolder::Cache, folder));
    EXPECT_EQ(folder, home.path(".cache"));
    // These two go last, because the fallbacks tested above are built from HOME.
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(getKnownFolderPath(platform::KnownFolder::RoamingAppData, folder));  // from passwd
    EXPECT_NE(folder, home.path(".config"));

    // A failed lookup must leave the caller's string untouched.
    std::string installer = "unchanged";
    EXPECT_FALSE(readInstallerPresetsDir(installer));
    EXPECT_EQ(installer, "unchanged");
    // The path ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(getTempDirectory().back(), '/');
}

TEST(Files, RecycledItemsLandInTheTrashWithTheirOrigin)
{
    HomeFiles home;
    std::string first = home.write("work/Patch.json", "one");
    EXPECT_TRUE(moveToRecycleBin(first));
    EXPECT_FALSE(fs::exists(first));
    // The trash keeps the item under files and a record of its origin under info, in a file with
    // the same name plus .trashinfo.
    EXPECT_EQ(readFileToString(home.path(".local/share/Trash/files/Patch.json")), "one");
    std::string info = readFileToString(home.path(".local/share/Trash/info/Patch.json.trashinfo"));
    EXPECT_NE(info.find("[Trash Info]\nPath=" + home.path("work/Patch.json") + "\n"), std::string::npos);
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);

    // A second item of the same name is renamed in the trash, not overwritten.
    std::string second = home.write("work/Patch.json", "two");
    EXPECT_TRUE(moveToRecycleBin(second));
    EXPECT_EQ(readFileToString(home.path(".local/share/Trash/files/Patch.json")), "one");
    // The number goes after the whole name, extension included.
    EXPECT_EQ(readFileToString(home.path(".local/share/Trash/files/Patch.json.1")), "two");

    std::string folder = home.write("work/My Folder/x.txt", "x");
    EXPECT_TRUE(moveToRecycleBin(home.path("work/My Folder")));
    EXPECT_TRUE(fs::exists(home.path(".local/share/Trash/files/My Folder/x.txt")));
    // The path in the record is percent-encoded, so the space in the folder's name is written as
    // %20.
    EXPECT_NE(readFileToString(home.path(".local/share/Trash/info/My Folder.trashinfo")).find("My%20Folder"),
              std::string::npos);

    EXPECT_FALSE(moveToRecycleBin(""));
    EXPECT_FALSE(moveToRecycleBin(home.path("work/missing")));
}

TEST(Files, JunctionsAreLinksToTheTarget)
{
    HomeFiles home;
    std::string target = home.mkdir("old/Presets");
    home.write("old/Presets/a.json", "");
    // Neither "new" nor "new/Presets" exists yet, so making the link has to create its parent
    // folders as well.
    std::string link = home.path("new/Presets/Older");
    EXPECT_TRUE(createJunction(link, target));
    EXPECT_TRUE(isDirectory(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(link + "/a.json"));
    EXPECT_FALSE(createJunction(link, target));  // something already stands there
}

}  // namespace
