/*
 * Wraps POSIX file and folder calls in functions that take plain paths and report failure through
 * return values, stream state or errno. Plain read opens go through openRegularFile, so the check
 * and the open concern the same file. Folder scans rest on a listing object that is opened,
 * advanced entry by entry and then closed by its user. Links, trash, desktop and known-folder
 * requests are handed to the platform layer.
 */
#include "source/Core/Files/Files.h"

#include "platform/Shell.h"
#include "source/Core/Files/PathText.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// An open folder together with the entry read last. Callers receive a pointer into current, so a
// name is valid only until the next advance or the close. At the end of the folder dir becomes
// null, but the object itself lives until closedirUtf8.
struct DirListing
{
    DIR* dir = nullptr;
    std::string folder;  // with a trailing '/'
    std::string current;
    bool currentIsDirectory = false;
    // Set while the entry read at opening has not been handed out yet.
    bool firstPending = false;
};

namespace {

// Reads the next entry into the listing; false at the end.
bool readEntry(DirListing& listing)
{
    errno = 0;
    const dirent* entry = readdir(listing.dir);
    if (entry == nullptr) {
        return false;
    }
    listing.current = entry->d_name;
    // The type in the entry usually saves a stat call. A link is judged by its target, and some
    // file systems report no type, so both of these need the lookup.
    if (entry->d_type == DT_DIR) {
        listing.currentIsDirectory = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        listing.currentIsDirectory = isDirectory(listing.folder + listing.current);
    } else {
        listing.currentIsDirectory = false;
    }
    return true;
}

// The decimal text plus one, of any length: "9" -> "10", "0041" -> "42".
std::string incrementDecimal(std::string digits)
{
    // Leading zeros go first; a text of zeros becomes empty, skips the loop and yields "1". A
    // carry runs leftwards: "199" becomes "200", and "99" runs out of digits and gets a new
    // leading 1.
    const size_t first = digits.find_first_not_of('0');
    digits.erase(0, first == std::string::npos ? digits.size() : first);
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return '1' + digits;
}

using FolderId = std::pair<dev_t, ino_t>;

// Walks depth first. The set holds the device and inode of each folder on the way down to the
// current one, so a link back to a parent ends that branch instead of recursing forever. Entries
// are removed on the way out, hence a folder reachable through two separate branches is listed
// under both.
void scanFolder(std::vector<std::string>& out, const std::string& folder, bool recurse,
                const std::string& pattern, bool files, bool folders, std::set<FolderId>& ancestors)
{
    struct stat self
    {};
    // When the insert finds the folder already present, the return leaves the outer visit's mark
    // in place.
    if (stat(folder.c_str(), &self) != 0 || !ancestors.insert({self.st_dev, self.st_ino}).second) {
        return;
    }
    DirListing* listing = opendirUtf8(folder.c_str());
    if (listing != nullptr) {
        std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        while (const char* name = nextDirEntryUtf8(listing)) {
            // Drops hidden entries and also "." and "..", which readdir reports as well.
            if (name[0] == '.') {
                continue;
            }
            std::string path = prefix + name;
            if (!currentEntryIsDirectory(listing)) {
                // The pattern goes to containsNoCase and is no wildcard, apart from a lone "*". It
                // filters files only; folders are listed and entered whatever their name.
                if (files && (pattern == "*" || containsNoCase(name, pattern))) {
                    out.push_back(std::move(path));
                }
                continue;
            }
            if (folders) {
                out.push_back(path);
            }
            if (recurse) {
                scanFolder(out, path, recurse, pattern, files, folders, ancestors);
            }
        }
        closedirUtf8(listing);
    }
    ancestors.erase({self.st_dev, self.st_ino});
}

}  // namespace

FILE* fopenUtf8(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    // Only the two plain read modes take the checked route; every other mode, "r+" included, goes
    // straight to fopen.
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) {
        return std::fopen(path, mode);
    }
    const int fd = openRegularFile(path);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        // fdopen takes over the descriptor only on success.
        close(fd);
    }
    return file;
}

void openFileStreamUtf8(std::ifstream& stream, const std::string& path, std::ios::openmode mode)
{
    // The stream opens the very file that was checked, through its descriptor's name (or, without
    // /proc, by its path again).
    const int fd = openRegularFile(path.c_str());
    const bool opened = fd >= 0 && (stream.rdbuf()->open("/proc/self/fd/" + std::to_string(fd),
                                                         mode | std::ios::in) != nullptr ||
                                    stream.rdbuf()->open(path, mode | std::ios::in) != nullptr);
    // The stream holds a descriptor of its own by now, so this one is closed in either case.
    if (fd >= 0) {
        close(fd);
    }
    if (opened) {
        // Opening through the buffer bypasses the stream's own error flags, so they are set by
        // hand here.
        stream.clear();
    } else {
        stream.setstate(std::ios::failbit);
    }
}

void openOutputStreamUtf8(std::ofstream& stream, const std::string& path, std::ios::openmode mode)
{
    if (stream.rdbuf()->open(path, mode | std::ios::out) == nullptr) {
        stream.setstate(std::ios::failbit);
    } else {
        stream.clear();
    }
}

int removeFileUtf8(const char* path)
{
    return path == nullptr ? -1 : std::remove(path);
}

int accessUtf8(const char* path)
{
    return (path != nullptr && access(path, F_OK) == 0) ? 0 : -1;
}

bool isDirectory(const std::string& path)
{
    struct stat st
    {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat st
    {};
    // Anything that exists and is not a folder counts, with links followed to their target.
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool canListDirectory(const std::string& folder)
{
    DirListing* listing = opendirUtf8(folder.c_str());
    if (listing == nullptr) {
        return false;
    }
    closedirUtf8(listing);
    return true;
}

bool getFileSizeAndTime(const std::string& path, std::time_t& modified, uint64_t& size)
{
    struct stat st
    {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return false;
    }
    modified = st.st_mtime;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

// True only if the folder was missing and exists afterwards. An existing folder gives false, so
// callers that merely need it present must test isDirectory first, as createJunction does.
bool createDirectories(const std::string& folder)
{
    if (folder.empty() || isDirectory(folder)) {
        return false;
    }
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading '/': "/a/b" creates "/a" and then "/a/b".
        // Levels that exist already pass through EEXIST.
        pos = folder.find('/', pos + 1);
        std::string partial = folder.substr(0, pos);
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST is also reported when a file holds the name, so the final path is checked once more.
    return isDirectory(folder);
}

bool createJunction(const std::string& linkPath, const std::string& target)
{
    std::string link = linkPath;
    // The parent is taken from the link's name next, so that name must not end in a slash; a lone
    // "/" is kept.
    while (link.size() > 1 && link.back() == '/') {
        link.pop_back();
    }
    std::string parent = getDirectoryPart(link);
    if (!parent.empty() && !isDirectory(parent) && !createDirectories(parent)) {
        return false;
    }
    return platform::createSymlink(link, target);
}

// Tries names until one cannot be opened for reading, and creates nothing itself. "a.wav" turns
// into "a 1.wav", then "a 2.wav". An empty path is left alone.
void makeUniqueFilePath(std::string& path)
{
    for (;;) {
        if (path.empty()) {
            return;
        }
        FILE* existing = fopenUtf8(path.c_str(), "rb");
        if (existing == nullptr) {
            return;
        }
        std::fclose(existing);
        std::string extension = getFileExtension(path);
        bool hadExtension = removeFileExtension(path);
        size_t digits = path.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1]))) {
            --digits;
        }
        // Trailing digits count as a counter only after a space: "Take 9" becomes "Take 10", but
        // "kick2" becomes "kick2 1".
        if (digits < path.size() && digits > 0 && path[digits - 1] == ' ') {
            path = path.substr(0, digits) + incrementDecimal(path.substr(digits));
        } else {
            path += " 1";
        }
        if (hadExtension) {
            path += '.' + extension;
        }
    }
}

bool copyFileContents(const std::string& source, const std::string& destination)
{
    if (source == destination) {
        return false;
    }
    // The source is opened first, so that nothing done to the destination can cut it short.
    FILE* in = fopenUtf8(source.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    struct stat from
    {};
    struct stat to
    {};
    // Two names of one file (a "." in the path, a symbolic or a hard link) would copy it onto
    // itself.
    const bool sameFile =
        fstat(fileno(in), &from) != 0 ||
        (stat(destination.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino);
    // A failed fstat counts as the same file, so the copy is refused before the destination is
    // touched.
    if (sameFile || S_ISDIR(from.st_mode)) {
        std::fclose(in);
        return false;
    }
    platform::ReplacingFile out(destination);
    char block[65536];
    size_t count = 0;
    // With no open output the loop ends before anything is read.
    while (out.isOpen() && (count = std::fread(block, 1, sizeof block, in)) > 0) {
        if (!out.write(block, count)) {
            break;
        }
    }
    // fread returns 0 on an error just as at the end of the file; only ferror tells them apart,
    // and the output must be marked as failed before the commit.
    if (std::ferror(in)) {
        out.fail();
    }
    std::fclose(in);
    return out.commit();
}

bool moveToRecycleBin(const std::string& path)
{
    return platform::moveToTrash(path);
}

void shellOpen(const std::string& pathOrAddress)
{
    platform::openWithDesktop(pathOrAddress);
}

void showInFileBrowser(const std::string& path)
{
    if (accessUtf8(path.c_str()) != 0) {
        return;
    }
    std::string folder = isDirectory(path) ? path : getDirectoryPart(path);
    // A file leads to its folder, and a bare file name without a folder part to the current one.
    platform::openWithDesktop(folder.empty() ? std::string(".") : folder);
}

bool getKnownFolderPath(platform::KnownFolder folder, std::string& out)
{
    return platform::knownFolderPath(folder, out);
}

bool readInstallerPresetsDir(std::string& out)
{
    return platform::readInstallerPresetsDir(out);
}

std::string getTempDirectory()
{
    return platform::tempDirectory();
}

void purgeOldFiles(const std::string& folder, const std::string& namePattern)
{
    // 30 days in seconds (30 * 86400).
    constexpr std::time_t kMaxAge = 2592000;
    if (folder.empty() || namePattern.empty()) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) {
        return;
    }
    // Entries are examined and removed relative to the opened folder, so a folder swapped for a
    // link meanwhile cannot redirect the deletion.
    DIR* dir = fdopendir(folderDescriptor);
    if (dir == nullptr) {
        // On success the descriptor belongs to dir and closedir ends both; only this failure path
        // closes it directly.
        close(folderDescriptor);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        // FNM_PERIOD demands an explicit match for a leading dot, so "*.tmp" leaves ".x.tmp"
        // alone.
        if (fnmatch(namePattern.c_str(), entry->d_name, FNM_PERIOD) != 0) {
            continue;
        }
        struct stat st
        {};
        // Only regular files: never a folder, and never a link (nor what it points to).
        if (fstatat(folderDescriptor, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_mtime < now - kMaxAge) {
            unlinkat(folderDescriptor, entry->d_name, 0);
        }
    }
    closedir(dir);
}

namespace {}  // namespace

std::string readFileToString(const std::string& path)
{
    std::string text;
    readRegularFile(path, INT32_MAX, text);
    return text;
}

std::vector<uint8_t> readFileBytes(const std::string& path, uint64_t maxBytes)
{
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    const int fd = openRegularFile(path.c_str(), &size);
    if (fd < 0) {
        return bytes;
    }
    // Files of 2 GiB or more are not read.
    if (size > 0 && size <= maxBytes && size <= INT32_MAX) {
        bytes.resize(static_cast<size_t>(size));
        // Shrinks the buffer to what was really read, in case the file became shorter after its
        // size was taken.
        bytes.resize(readUpTo(fd, bytes.data(), bytes.size()));
    }
    close(fd);
    return bytes;
}

// Opens a listing and reads its first entry at once, so a folder that yields no entry fails here
// and not on the first advance. The empty name means the current folder. Every failure sets
// ENOENT, whatever the system reported. The caller must release the result with closedirUtf8.
DirListing* opendirUtf8(const char* folder)
{
    if (folder == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    std::string path = (folder[0] == 0) ? std::string(".") : std::string(folder);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    auto* listing = new DirListing;
    listing->dir = dir;
    listing->folder = path.back() == '/' ? path : path + "/";
    if (!readEntry(*listing)) {
        closedir(dir);
        delete listing;
        errno = ENOENT;
        return nullptr;
    }
    listing->firstPending = true;
    return listing;
}

const char* nextDirEntryUtf8(DirListing* listing)
{
    if (listing == nullptr || listing->dir == nullptr) {
        errno = EBADF;
        return nullptr;
    }
    if (listing->firstPending) {
        listing->firstPending = false;
        return listing->current.c_str();
    }
    if (readEntry(*listing)) {
        return listing->current.c_str();
    }
    // Closes the folder early but keeps the object; a further call then reports EBADF, and
    // closedirUtf8 skips the second closedir.
    closedir(listing->dir);
    listing->dir = nullptr;
    errno = ENOENT;
    return nullptr;
}

bool currentEntryIsDirectory(const DirListing* listing)
{
    return listing != nullptr && listing->currentIsDirectory;
}

void closedirUtf8(DirListing* listing)
{
    if (listing == nullptr) {
        return;
    }
    if (listing->dir != nullptr && closedir(listing->dir) != 0) {
        errno = EBADF;
    }
    delete listing;
}

void scanDirectoryRecursive(std::vector<std::string>& out, const std::string& folder, bool recurse,
                            const std::string& pattern, bool files, bool folders)
{
    std::set<FolderId> ancestors;
    scanFolder(out, folder, recurse, pattern, files, folders, ancestors);
}

std::vector<std::string> collectFilesRecursive(const std::string& folder, bool recurse,
                                               const std::string& pattern, bool files, bool folders)
{
    std::vector<std::string> paths;
    scanDirectoryRecursive(paths, folder, recurse, pattern, files, folders);
    return paths;
}

// Steps through the folder's files in case-insensitive name order, wrapping at both ends, until
// accept approves one. The path must equal a scanned path exactly, and it changes only when the
// result is true. Hidden files do not take part, since the scan leaves them out.
bool getAdjacentFileInFolder(std::string& path, int direction,
                             const std::function<bool(const std::string&)>& accept)
{
    if (direction != 1 && direction != -1) {
        return false;
    }
    std::vector<std::string> paths = collectFilesRecursive(getDirectoryPart(path), false, "*", true, false);
    if (paths.size() < 2) {
        return false;
    }
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    auto found = std::find(paths.begin(), paths.end(), path);
    if (found == paths.end()) {
        return false;
    }
    const auto count = static_cast<std::ptrdiff_t>(paths.size());
    const std::ptrdiff_t start = found - paths.begin();
    // Adding count keeps the remainder from going negative: with 3 files, index 0 and direction -1
    // give (0 - 1 + 3) % 3 = 2. Coming back to the start means that no other file was accepted.
    for (std::ptrdiff_t index = (start + direction + count) % count; index != start;
         index = (index + direction + count) % count) {
        // Without an accept function no file qualifies, and the result is false.
        if (accept && accept(paths[static_cast<size_t>(index)])) {
            path = paths[static_cast<size_t>(index)];
            return true;
        }
    }
    return false;
}

bool sameFileContents(const std::string& a, const std::string& b)
{
    std::time_t time = 0;
    uint64_t sizeA = 0, sizeB = 0;
    // Different sizes settle the answer without reading either file.
    if (!getFileSizeAndTime(a, time, sizeA) || !getFileSizeAndTime(b, time, sizeB) || sizeA != sizeB)
        return false;
    std::ifstream first, second;
    openFileStreamUtf8(first, a, std::ios::binary);
    openFileStreamUtf8(second, b, std::ios::binary);
    if (!first || !second)
        return false;
    std::array<char, 65536> blockA{}, blockB{};
    while (first && second) {
        first.read(blockA.data(), std::streamsize(blockA.size()));
        second.read(blockB.data(), std::streamsize(blockB.size()));
        // The last block may be short, so only the bytes just read are compared.
        if (first.gcount() != second.gcount() ||
            !std::equal(blockA.begin(), blockA.begin() + first.gcount(), blockB.begin()))
            return false;
    }
    // Files of exactly 65536 bytes need a second read, which gets nothing and sets the end flag on
    // both.
    return first.eof() && second.eof();
}
