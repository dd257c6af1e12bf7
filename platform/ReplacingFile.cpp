/*
 * Writes new content to a temporary file beside the destination and puts it in place with one
 * rename, so other programs see either the old file or the whole new one. The constructor follows
 * links, checks the target and opens the temporary file; write() fills it and commit() finishes
 * it. A failure at any stage is remembered, which makes later writes and the commit fail too.
 * Whatever is not committed is removed by discard(), at the latest in the destructor.
 */
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The permissions a newly created file would get under the process's mask (read without
// changing it, which would race with other threads creating files).
mode_t newFileMode()
{
    // Used when the status file cannot be opened or has no such line. With it the result is 0666 &
    // ~022 = 0644.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// As many links as the system follows in one path.
constexpr int kLongestLinkChain = 40;

}  // namespace

// Follows the chain by hand to the first path that is no link, even one that does not exist yet,
// so a link to a missing file gets its target created.
std::string writtenFile(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth <= kLongestLinkChain; ++depth) {
        struct stat info
        {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0)
            return current;
        // readlink adds no terminator, so its count sets the length.
        target.resize(static_cast<size_t>(length));
        if (target.front() != '/') {
            const size_t slash = current.rfind('/');
            // A relative target counts from the folder of its link: "/a/b/conf" leading to
            // "../c/conf" becomes "/a/b/../c/conf".
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
        current = std::move(target);
    }
    errno = ELOOP;
    // An empty result means the chain was too long, as in a loop; the constructor turns it into a
    // failure.
    return {};
}

std::string writeFailureReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return "the file is read-only";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case ELOOP:
        return "its links lead in a loop";
    case EISDIR:
        return "a folder stands where the file belongs";
    case EINVAL:
        return "not a regular file";
    default:
        return std::strerror(error);
    }
}

// Failures are not thrown but recorded, leaving stream_ null so that write() and commit() answer
// false.
ReplacingFile::ReplacingFile(std::string destination, Sync sync)
    : destination_(std::move(destination)), sync_(sync)
{
    if (destination_.empty() || destination_.back() == '/') {
        failWith(EINVAL);
        return;
    }
    destination_ = writtenFile(destination_);
    if (destination_.empty()) {
        failWith(ELOOP);
        return;
    }
    // Only a regular file is replaced: never a device, a pipe or a folder.
    struct stat existing
    {};
    if (lstat(destination_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        failWith(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        return;
    }
    const size_t slash = destination_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    // A hidden name, so listings of the folder do not show a half-written file.
    std::string pattern = folder + "." + name + ".XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int descriptor = mkostemp(path.data(), O_CLOEXEC);
    if (descriptor < 0) {
        failWith(errno);
        return;
    }
    temporaryPath_ = path.data();
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        failWith(errno);
        close(descriptor);
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

// The first reason is kept, since later failures tend to follow from it, while errno takes the
// latest error.
void ReplacingFile::failWith(int error)
{
    failed_ = true;
    if (failureReason_.empty())
        failureReason_ = writeFailureReason(error);
    errno = error;
}

bool ReplacingFile::write(const void* bytes, size_t count)
{
    if (stream_ == nullptr || failed_) {
        failed_ = true;
        return false;
    }
    if (count > 0 && std::fwrite(bytes, 1, count, stream_) != count) {
        failWith(errno);
    }
    return !failed_;
}

// The order matters: flush, permissions, sync and close all come before the rename, so nothing
// unfinished gets the final name. Success or not, the stream is gone afterwards and the object
// cannot be committed again.
bool ReplacingFile::commit()
{
    if (stream_ == nullptr) {
        return false;
    }
    struct stat existing
    {};
    const bool exists = stat(destination_.c_str(), &existing) == 0;
    // A file its owner made read-only is not replaced behind their back.
    if (exists && (existing.st_mode & S_IWUSR) == 0) {
        discard();
        failWith(EACCES);
        return false;
    }
    // The rename brings in a new file, so the old one's permission bits are copied to it; mkostemp
    // had opened it to the owner only.
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    int error = 0;
    // Keeps the first error of the steps below, with EIO standing in when errno tells nothing.
    const auto check = [&](bool ok) {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    bool ok = !failed_ && check(std::fflush(stream_) == 0 && !std::ferror(stream_));
    // Syncing before the rename keeps a crash from leaving the final name on data that never
    // reached the disk. With kByCaller this step is skipped.
    ok = ok && check(fchmod(fileno(stream_), mode) == 0) &&
         (sync_ == Sync::kByCaller || check(fsync(fileno(stream_)) == 0));
    // fclose stands first so that it runs even after an earlier failure; stream_ is then cleared
    // so that discard() does not close it twice.
    ok = check(std::fclose(stream_) == 0) && ok;
    stream_ = nullptr;
    if (ok && check(std::rename(temporaryPath_.c_str(), destination_.c_str()) == 0)) {
        // The temporary name no longer exists, so the destructor must not try to remove it.
        temporaryPath_.clear();
        return true;
    }
    discard();
    // No error here means an earlier write() failed and has already recorded its reason.
    if (error != 0)
        failWith(error);
    else
        failed_ = true;
    return false;
}

// May be called repeatedly, as each part is cleared once released. errno is put back so that
// cleaning up does not hide the error that led here.
void ReplacingFile::discard()
{
    const int error = errno;
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
    errno = error;
}

// Flushes the whole file system that holds the path, so one call can cover many files written
// without their own sync.
bool syncFileSystem(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = syncfs(descriptor) == 0;
    close(descriptor);
    return synced;
}

}  // namespace platform
