/*
 * Chooses a folder only the current user can enter for the temporary recording, and moves the
 * finished file to its final name. Each candidate folder must pass IsPrivateFolder(), and an empty
 * string reports that none did.
 */
#include "host/binding/engine/TemporaryRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsPrivateFolder(const std::string& path)
{
    struct stat info
    {};
    // lstat() does not follow a link, so a link to a folder fails the directory test. Mode 0700
    // passes; 0750 leaves 050 and fails.
    return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool CopyRecordingFile(const std::string& from, const std::string& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0)
        return false;
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool copied = target >= 0;
    char chunk[65536];
    while (copied) {
        const ssize_t got = ::read(source, chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got < 0) {
            // An interrupted read is retried; other errors end the loop as a failure.
            copied = errno == EINTR;
            continue;
        }
        // write() may take only part of the chunk, so the rest is sent from the new position.
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = ::write(target, chunk + done, static_cast<size_t>(got - done));
            if (put > 0)
                done += put;
            else
                copied = put < 0 && errno == EINTR;
        }
    }
    // A delayed write error can surface at close, so it counts as a failed copy.
    if (target >= 0 && ::close(target) != 0)
        copied = false;
    ::close(source);
    if (!copied && target >= 0)
        std::remove(to.c_str());
    return copied;
}

}  // namespace

std::string PrivateRecordingFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(runtime))
        return runtime;
    const char* temp = std::getenv("TMPDIR");
    std::string folder = temp && *temp == '/' ? temp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The mkdir() result is ignored, as the folder may already exist; the check after it decides.
    folder += "/lumohost-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string TemporaryRecordingPath()
{
    const std::string folder = PrivateRecordingFolder();
    return folder.empty() ? std::string() : folder + "/" + kTemporaryRecordingName;
}

bool MoveRecordingFile(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // EXDEV means another file system, where only a copy works. The source is removed only once
    // that copy succeeds.
    if (errno != EXDEV || !CopyRecordingFile(from, to))
        return false;
    std::remove(from.c_str());
    return true;
}
