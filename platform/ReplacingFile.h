#pragma once

// Safe replacement of a file: the new contents go to a temporary file with a unique name in the
// folder of the file written (created exclusively, so never through a link), which is synced and
// renamed over it only when every write succeeded. Until then, and after any failure, the file
// keeps its old contents; the temporary file never outlives the writer. A destination that is a
// symbolic link is written through: its final target gets the new contents (the temporary file
// beside the target) and the link stays a link.

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// The file a save to `path` replaces: the final target of a chain of symbolic links (a relative
// target read from the link's folder), else the path itself. Empty, with errno ELOOP, for a chain
// that does not end (a loop).
std::string writtenFile(const std::string& path);

// Why a file could not be written, in words a user acts on: "the file is read-only", "the disk is
// full", "the folder does not exist", else the system's text for the error.
std::string writeFailureReason(int error);

class ReplacingFile
{
public:
    // Whether the commit syncs the file itself, or a writer of many files syncs them all at once
    // afterwards (syncFileSystem).
    enum class Sync
    {
        kEachFile,
        kByCaller,
    };

    // Creates the temporary file; check isOpen. A destination that exists and is not a regular file
    // (a device, a pipe, a folder), or a link that does not end in one, is refused.
    explicit ReplacingFile(std::string destination, Sync sync = Sync::kEachFile);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return stream_ != nullptr; }
    // The open temporary file, for writers that need a stream; null when it could not be created.
    std::FILE* stream() const { return stream_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Appends the bytes; false (and the commit fails) when they could not all be written.
    bool write(const void* bytes, size_t count);
    // Marks the contents as incomplete: the commit will fail and remove the temporary file.
    void fail() { failed_ = true; }

    // Flushes and syncs the temporary file, gives it the destination's permissions (those of a new
    // file when there is none) and renames it over the destination. False, with the temporary file
    // removed and the destination untouched, on any failure; a destination without its owner's
    // write permission is refused (errno EACCES).
    bool commit();

    // Why the temporary file could not be made or the commit failed (writeFailureReason), empty
    // before any failure.
    const std::string& failureReason() const { return failureReason_; }

private:
    void discard();
    void failWith(int error);

    std::string destination_;
    Sync sync_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
    std::string failureReason_;
};

// Writes every file of the file system that holds the path to the disk: one sync for the many files
// an install wrote with ReplacingFile::Sync::kByCaller. False when it failed.
bool syncFileSystem(const std::string& path);

}  // namespace platform
