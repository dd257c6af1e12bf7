// Reading zip archives: the directory's records and each entry's inflated bytes, streamed.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

struct zip;

namespace zipfile {

// One record of the archive's directory.
struct EntryInfo
{
    std::string name;   // as stored, read as UTF-8 (names not flagged as UTF-8 converted from CP437)
    uint64_t size = 0;  // the inflated size the directory claims
    uint64_t compressedSize = 0;  // the stored size the directory claims
    uint32_t crc = 0;
    std::time_t modified = 0;
    bool directory = false;  // a name ending in '/' or the folder attribute
    bool link = false;       // a symbolic link (Unix file type in the external attributes)
    bool encrypted = false;
    bool supportedMethod = true;  // stored or deflated
};

// How reading an entry ended.
enum class ReadResult
{
    kDone,
    kTooLarge,  // more bytes arrived than the caller allowed; reading stopped there
    kFailed,    // the reader's error (see ZipReader::lastError)
    kStopped,   // the sink refused the bytes
};

// The entry count that the archive's end record states (its 64-bit record's when it has one),
// read from the file's last 64 KiB only; 0 for a file that is not regular or has no end record.
uint64_t statedEntryCount(const std::string& path);

class ZipReader
{
public:
    // Opens the archive. Throws std::runtime_error "Could not open file (<C library text>)\n<path>"
    // when the file cannot be opened, "Could not read file (<reader text>)\n<path>" when it is not a
    // zip archive the reader knows.
    explicit ZipReader(const std::string& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    uint64_t entryCount() const { return count_; }

    // The entry's directory record; false when it cannot be read.
    bool entryInfo(uint64_t index, EntryInfo& out) const;

    // Hands the entry's inflated bytes to the sink in pieces, never more than maxBytes in all
    // (counted as they arrive, whatever the directory claims), and checks its CRC-32 at the end.
    ReadResult readEntry(uint64_t index, uint64_t maxBytes,
                         const std::function<bool(const void* bytes, size_t count)>& sink);

    // The reader's text for the last failure.
    const std::string& lastError() const { return error_; }

private:
    zip* archive_ = nullptr;
    uint64_t count_ = 0;
    std::string error_;
};

}  // namespace zipfile
