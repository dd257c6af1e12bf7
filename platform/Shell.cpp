/*
 * Desktop and file services built directly on POSIX calls. The longest path is moveToTrash: it
 * makes the path absolute, picks a trash folder on the item's own device, reserves a name there by
 * creating the info file, and then renames the item into place. The device must match because
 * rename cannot cross file systems. The other public functions stand alone and share no state.
 * Failures come back as a plain false, except that openWithDesktop reports nothing.
 */
#include "platform/Shell.h"

#include "platform/KnownFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; it passes our environment on to the spawned
// opener.
extern char** environ;

namespace platform {
namespace {

// Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". The search starts after the first
// character, so a leading slash never yields an empty prefix. The mode affects only folders
// created here, not existing ones.
bool makeFolders(const std::string& path, mode_t mode)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) {
            continue;
        }
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st
    {};
    // EEXIST is also reported when a plain file has the name, so the end result is checked to be a
    // folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Works byte by byte, so a space becomes %20 and a multi-byte UTF-8 character becomes several
// escapes. Bytes are taken as unsigned because a negative one would index outside the hex table.
std::string percentEncode(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The top folder of the file system holding the path: the last ancestor on the same device.
std::string mountTop(const std::string& path, dev_t device)
{
    // With a file system mounted at /mnt/usb, "/mnt/usb/a/b" climbs to "/mnt/usb" and stops, as
    // /mnt has another device number. parentOf ends at "/", which bounds the loop.
    std::string top = path;
    while (top != "/") {
        std::string parent = parentOf(top);
        struct stat st
        {};
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = parent;
    }
    return top;
}

// The trash folder to use for an item on the given device, or empty.
std::string trashFolderFor(const std::string& absolutePath, dev_t device)
{
    std::string dataHome;
    if (knownFolderPath(KnownFolder::CommonFiles, dataHome)) {
        std::string home = dataHome + "/Trash";
        if (makeFolders(home + "/files", 0700) && makeFolders(home + "/info", 0700)) {
            struct stat st
            {};
            // The home trash serves only items on its own device; its folders are created before
            // this is known.
            if (stat(home.c_str(), &st) == 0 && st.st_dev == device) {
                return home;
            }
        }
    }
    std::string top = mountTop(parentOf(absolutePath), device);
    // A top of "/" becomes empty to avoid a double slash. For user 1000 on /mnt/usb this gives
    // "/mnt/usb/.Trash-1000".
    std::string trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
    if (makeFolders(trash + "/files", 0700) && makeFolders(trash + "/info", 0700)) {
        return trash;
    }
    return {};
}

std::string deletionDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace

bool moveToTrash(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    std::string absolutePath = path;
    if (absolutePath[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            return false;
        }
        absolutePath = std::string(cwd) + "/" + path;
    }
    // A trailing slash would leave the base name empty and make lstat follow a link to a folder.
    // The root keeps its single slash and is refused below for its empty base name.
    while (absolutePath.size() > 1 && absolutePath.back() == '/') {
        absolutePath.pop_back();
    }
    struct stat st
    {};
    // lstat examines a link itself, so a link is trashed rather than its target, even when it
    // dangles.
    if (lstat(absolutePath.c_str(), &st) != 0) {
        return false;
    }
    std::string trash = trashFolderFor(absolutePath, st.st_dev);
    if (trash.empty()) {
        return false;
    }
    std::string base = absolutePath.substr(absolutePath.find_last_of('/') + 1);
    if (base.empty()) {
        return false;
    }
    std::string info =
        "[Trash Info]\nPath=" + percentEncode(absolutePath) + "\nDeletionDate=" + deletionDate() + "\n";
    // Tries "a.txt", then "a.txt.1" and so on up to "a.txt.9999".
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string name = attempt == 0 ? base : base + "." + std::to_string(attempt);
        std::string target = trash + "/files/" + name;
        struct stat existing
        {};
        // rename would silently replace an existing file, so a taken name is skipped.
        if (lstat(target.c_str(), &existing) == 0) {
            continue;
        }
        std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // O_EXCL makes creating the info file the reservation of the name: of two processes trying
        // the same one, the loser gets EEXIST and moves to the next number.
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        bool written = write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        // close comes first in the expression so that the descriptor is released even after a
        // failed write.
        written = (close(fd) == 0) && written;
        // The record is complete before the item moves, so the trashed item has its original path
        // on file.
        if (written && rename(absolutePath.c_str(), target.c_str()) == 0) {
            return true;
        }
        // The item is still in its old place, so its record must not stay behind.
        unlink(infoPath.c_str());
        return false;
    }
    return false;
}

bool createSymlink(const std::string& linkPath, const std::string& target)
{
    // The target is not checked, so the link may dangle.
    return !linkPath.empty() && !target.empty() && symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool readInstallerPresetsDir(std::string& /*out*/)
{
    return false;
}

std::string tempDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

void openWithDesktop(const std::string& pathOrAddress)
{
    if (pathOrAddress.empty()) {
        return;
    }
    std::string program = "xdg-open";
    // The path is one argument of its own, so spaces and shell characters in it need no quoting.
    char* argv[] = {program.data(), const_cast<char*>(pathOrAddress.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return;
    }
    // Waiting in a detached thread reaps the child, which would otherwise remain a zombie, without
    // blocking the caller. The pid is captured by value because this function returns first.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace platform
