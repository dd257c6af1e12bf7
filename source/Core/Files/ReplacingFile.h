#pragma once

// Safe replacement of a file: the new contents go to a temporary file with a unique name in the
// destination's folder (created exclusively, so never through a link), which is synced and renamed
// over the destination only when every write succeeded. Until then, and after any failure, the
// destination keeps its old contents; the temporary file never outlives the writer.

#include <cstddef>
#include <cstdio>
#include <string>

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

    // Creates the temporary file; check isOpen. A destination that exists and is neither a regular
    // file nor a link (a device, a pipe, a folder) is refused.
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

private:
    void discard();

    std::string destination_;
    Sync sync_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
};

// Writes every file of the file system that holds the path to the disk: one sync for the many files
// an install wrote with ReplacingFile::Sync::kByCaller. False when it failed.
bool syncFileSystem(const std::string& path);
