/*
 * Builds a file's new contents beside the destination and swaps them in with one rename. The
 * constructor opens the temporary file, the caller fills it through write or the raw stream, and
 * commit publishes it; destruction without a commit throws it away. An open stream_ and a
 * non-empty temporaryPath_ mark what discard still has to release, so both are cleared as soon as
 * they are dealt with. A failed write is remembered in failed_ and makes the later commit fail.
 */
#include "source/Core/Files/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The permissions a newly created file would get under the process's mask (read without
// changing it, which would race with other threads creating files).
mode_t newFileMode()
{
    // The fallback when the status file cannot be opened or has no such line; it gives new files
    // mode 0644.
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

}  // namespace

ReplacingFile::ReplacingFile(std::string destination, Sync sync)
    : destination_(std::move(destination)), sync_(sync)
{
    if (destination_.empty() || destination_.back() == '/') {
        return;
    }
    // Only a regular file (or a link) is replaced: never a device, a pipe or a folder.
    struct stat existing
    {};
    // lstat looks at a link itself, not its target. A destination that does not exist fails the
    // call and passes.
    if (lstat(destination_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        errno = EINVAL;
        return;
    }
    const size_t slash = destination_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    // A hidden name, so listings of the folder do not show a half-written file.
    std::string pattern = folder + "." + name + ".XXXXXX";
    // mkostemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int descriptor = mkostemp(path.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    temporaryPath_ = path.data();
    stream_ = fdopen(descriptor, "wb");
    // Without a stream the descriptor still has to be closed here, as discard only closes streams.
    if (stream_ == nullptr) {
        close(descriptor);
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::write(const void* bytes, size_t count)
{
    if (stream_ == nullptr || failed_) {
        failed_ = true;
        return false;
    }
    if (count > 0 && std::fwrite(bytes, 1, count, stream_) != count) {
        failed_ = true;
    }
    return !failed_;
}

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
        // Discarding comes before setting errno, since closing and unlinking can change it.
        discard();
        errno = EACCES;
        return false;
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    // ferror also catches errors of callers that wrote through stream(). The flush must precede
    // fsync, which only reaches data already handed to the kernel.
    bool ok = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
    ok =
        ok && fchmod(fileno(stream_), mode) == 0 && (sync_ == Sync::kByCaller || fsync(fileno(stream_)) == 0);
    // Closes even after an earlier failure, and clearing stream_ afterwards keeps discard from
    // closing it twice.
    ok = (std::fclose(stream_) == 0) && ok;
    stream_ = nullptr;
    if (ok && std::rename(temporaryPath_.c_str(), destination_.c_str()) == 0) {
        temporaryPath_.clear();
        return true;
    }
    discard();
    return false;
}

void ReplacingFile::discard()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

bool syncFileSystem(const std::string& path)
{
    // The descriptor only identifies the file system, so read access is enough and a folder works
    // too.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = syncfs(descriptor) == 0;
    close(descriptor);
    return synced;
}
