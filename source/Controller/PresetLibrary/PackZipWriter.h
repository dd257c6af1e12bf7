// The zip writer of a pack build: remembers each entry's name, size and CRC-32, refuses a name
// twice, and stores files that are compressed already (".flac", ".ogg") as they are.
#pragma once

#include "sdk/zip/ZipWriter.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

class PackZipWriter
{
public:
    PackZipWriter() = default;
    ~PackZipWriter() { close(); }
    PackZipWriter(const PackZipWriter&) = delete;
    PackZipWriter& operator=(const PackZipWriter&) = delete;

    // Starts the archive; false when it cannot be (a missing or unwritable folder).
    bool open(const std::string& outputPath);

    // Each add throws std::logic_error "duplicate insertion: " + name for a name added before.
    // level: 0 stored, -1 the default deflate level, 1 to 9; entries named ".flac" or ".ogg" are
    // stored whatever the level.
    bool addMemory(const std::string& name, const void* bytes, size_t length, std::time_t modified,
                   int level);
    // The file's bytes; false when it cannot be opened.
    bool addFile(const std::string& name, const std::string& sourcePath);
    // The open file's bytes from its current position to its end, with its modification time.
    // The archive reads them again when it is written (see zipfile::ZipWriter).
    bool addFileStream(const std::string& name, std::FILE* file);

    // True when an entry of that name holds the bytes of the file from its current position (by
    // size and CRC-32); the file position is kept.
    bool containsSameFile(const std::string& name, std::FILE* file) const;
    bool contains(const std::string& name) const { return entries_.contains(name); }

    // Writes the archive; false when that fails (and no output file is left).
    bool finalize();
    // The size of the written archive (0 before finalize).
    uint64_t archiveSize() const { return archiveSize_; }
    uint64_t uncompressedSize() const { return uncompressed_; }
    const std::vector<std::string>& names() const { return names_; }

    // Ends the writer; an archive not finalized is discarded.
    void close();

private:
    struct Entry
    {
        uint64_t size;
        uint32_t crc;
    };

    void checkNew(const std::string& name) const;
    void remember(const std::string& name, Entry entry);

    zipfile::ZipWriter writer_;
    std::string outputPath_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, Entry> entries_;
    uint64_t uncompressed_ = 0;
    uint64_t archiveSize_ = 0;
    bool finalized_ = false;
};
