// Writing zip archives. The archive is written when it is committed: into a temporary file in the
// output's folder, renamed over the output at the end, so a discarded or failed archive leaves no
// file and an older file of that name stays as it was until then. Files added by stream are read
// then too; the writer holds its own descriptor of each, so a file removed from its folder after
// it was added is still read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

struct zip;
struct zip_source;

namespace zipfile {

// Level 0 stores the entry, -1 deflates it at the default level (6), 1 to 9 at that level.
inline constexpr int kDefaultLevel = -1;
inline constexpr int kStored = 0;

class ZipWriter
{
public:
    ZipWriter() = default;
    ~ZipWriter();  // discards an archive that was not committed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an archive to be written to path (an existing file there is replaced at commit).
    bool open(const std::string& path);
    bool isOpen() const { return archive_ != nullptr; }

    // The entry's names are stored as UTF-8.
    bool addBytes(const std::string& name, std::vector<uint8_t> bytes, std::time_t modified, int level);
    // The file's bytes from offset to its end, read at commit through a descriptor of its own.
    bool addFile(const std::string& name, std::FILE* file, uint64_t offset, std::time_t modified, int level);

    // Writes the archive; false (and no output) when that fails.
    bool commit();
    void discard();

    const std::string& lastError() const { return error_; }

private:
    // Adds the source under the name (freeing it on failure) with its time and level.
    bool addSource(const std::string& name, zip_source* source, std::time_t modified, int level);
    bool setOptions(int64_t index, std::time_t modified, int level);
    void takeError();

    zip* archive_ = nullptr;
    std::string error_;
};

}  // namespace zipfile
