/*
 * Keeps a settings file parsed in memory and in step with the disk. Every query and change first
 * calls refresh(), which reads the file again when its stamp differs; a change then calls save(),
 * which writes the whole text through ReplacingFile. The helpers report failure as a reason text,
 * with empty meaning success. After a failed save unsaved_ makes memory take precedence over the
 * file, and a non-empty unreadable_ blocks writing.
 */
#include "platform/ProfileDocument.h"

#include "platform/ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Settings files are small; anything far larger is not one and is not read.
constexpr std::int64_t maxFileSize = 64 * 1024 * 1024;

// The system's text for the error of the call that just failed.
std::string systemReason()
{
    // Has to run before any other call that may overwrite errno.
    return std::strerror(errno);
}

// Reads the file; answers why it cannot be read (empty when it was).
std::string readWholeFile(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemReason();
    struct stat info
    {};
    std::string refused;
    // Examines the open descriptor rather than the path, so the checks apply to the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0)
        refused = systemReason();
    else if (!S_ISREG(info.st_mode))
        refused = "not a regular file";
    else if (info.st_size > maxFileSize)
        refused = "larger than 64 MiB, not a settings file";
    out.clear();
    char buffer[65536];
    while (refused.empty()) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            refused = systemReason();
        // Zero is the end of the file. An error also stops here, with the part read so far left in
        // out; refresh() ignores that part because the reason is not empty.
        if (count <= 0)
            break;
        out.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return refused;
}

// Answers why the folder cannot be made (empty when it exists or was made).
std::string makeFolders(const std::string& folder)
{
    // A target directly below the root, such as "/x", yields an empty folder name, and the root
    // needs no making.
    if (folder.empty())
        return {};
    struct stat info
    {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::string() : folder + " is not a folder";
    // mkdir makes one level only, so parents come first: for "/a/b/c" the calls go down to "/a"
    // and create on the way back. An ancestor that exists ends the recursion.
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0)
        if (std::string reason = makeFolders(folder.substr(0, slash)); !reason.empty())
            return reason;
    // EEXIST means that another process made the folder after the stat above, which serves as
    // well. New folders are open to their owner only.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return {};
    return folder + ": " + systemReason();
}

// Answers why the text could not replace the file (empty when it did).
std::string writeReplacing(const std::string& target, const std::string& text)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    if (std::string reason = makeFolders(folder); !reason.empty())
        return reason;
    struct stat existing
    {};
    // A missing target fails the stat and passes, since the write will create it.
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return S_ISDIR(existing.st_mode) ? "a folder stands where the file belongs" : "not a regular file";
    ReplacingFile file(target);
    if (file.write(text.data(), text.size()) && file.commit())
        return {};
    return file.failureReason().empty() ? std::string("the file could not be written") : file.failureReason();
}

}  // namespace

ProfileDocument::ProfileDocument(std::string path) : path_(std::move(path)) {}

ProfileDocument::Stamp ProfileDocument::currentStamp() const
{
    Stamp stamp;
    struct stat info
    {};
    if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        stamp.exists = true;
        stamp.seconds = info.st_mtim.tv_sec;
        stamp.nanoseconds = info.st_mtim.tv_nsec;
        stamp.size = info.st_size;
        // A replacement by rename brings another inode, which reveals the change even when size
        // and time happen to match.
        stamp.inode = info.st_ino;
    }
    return stamp;
}

void ProfileDocument::refresh()
{
    // Values held only in memory after a failed save win over the file until a save succeeds.
    if (unsaved_)
        return;
    // Taken before reading: if the file changes during the read, the older stamp no longer matches
    // and the next refresh reads again.
    Stamp stamp = currentStamp();
    // loaded_ forces the first read, since the initial stamp could equal that of a missing file.
    if (loaded_ && stamp == stamp_)
        return;
    std::string text;
    // A missing file counts as empty rather than unreadable, so that a later save may create it.
    // An unreadable one is parsed as empty too, but its reason is kept for save().
    unreadable_ = stamp.exists ? readWholeFile(path_, text) : std::string();
    file_.parse(unreadable_.empty() ? std::string_view(text) : std::string_view());
    stamp_ = stamp;
    loaded_ = true;
}

bool ProfileDocument::save()
{
    // A file that exists but cannot be read is never replaced by what little is known of it.
    const std::string reason =
        unreadable_.empty() ? writeReplacing(path_, file_.text()) : "the file cannot be read: " + unreadable_;
    if (reason.empty()) {
        unsaved_ = false;
        // Records the file just written, so the next refresh does not parse this object's own
        // output again.
        stamp_ = currentStamp();
        return true;
    }
    // From here on refresh() leaves memory alone, and each later change tries the save again. The
    // message appears once per document, not at every attempt.
    unsaved_ = true;
    if (!toldFailure_) {
        toldFailure_ = true;
        std::fprintf(stderr, "settings: cannot write %s (%s); settings are kept until the program ends\n",
                     path_.c_str(), reason.c_str());
    }
    return false;
}

std::optional<std::string> ProfileDocument::value(std::string_view section, std::string_view key)
{
    refresh();
    return file_.value(section, key);
}

bool ProfileDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    refresh();
    file_.setValue(section, key, value);
    return save();
}

bool ProfileDocument::removeValue(std::string_view section, std::string_view key)
{
    refresh();
    // Nothing to remove counts as success and leaves the file unwritten, so a missing file is not
    // created by a removal.
    if (!file_.removeValue(section, key))
        return true;
    return save();
}

bool ProfileDocument::removeSection(std::string_view section)
{
    refresh();
    if (!file_.removeSection(section))
        return true;
    return save();
}

std::vector<std::string> ProfileDocument::keyNames(std::string_view section)
{
    refresh();
    return file_.keyNames(section);
}

std::optional<std::string> readPrivateProfileValue(const std::string& path, std::string_view section,
                                                   std::string_view key)
{
    // The temporary document reads and parses the file on each call; a caller with many values to
    // fetch does better to hold one ProfileDocument.
    return ProfileDocument(path).value(section, key);
}

bool writePrivateProfileValue(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view value)
{
    return ProfileDocument(path).setValue(section, key, value);
}

bool removePrivateProfileValue(const std::string& path, std::string_view section, std::string_view key)
{
    return ProfileDocument(path).removeValue(section, key);
}

}  // namespace platform
