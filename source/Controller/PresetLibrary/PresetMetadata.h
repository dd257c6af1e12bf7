// What the preset database keeps of a preset file, read from its container header alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PresetMetadata
{
    std::string author;
    std::string description;
    std::string comment;
    int64_t dateModified = 0;  // seconds since 1970-01-01 UTC
    std::string hash;
    std::vector<std::string> tags;
};

// A read-only memory mapping of a regular file's first bytes; empty when the file cannot be
// opened or mapped. The mapping is released with the object.
class MappedFile
{
public:
    MappedFile(const std::string& path, size_t length);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Fills the metadata from the file's modification time and its header ("presetAuthor",
// "presetDescription", "presetComment", "hash", "tags" plus "N2", and "NorvaFX" for the effect's
// presets). False for a file that cannot be read, is empty, is no container or whose header has
// a key of the wrong type. Files whose extension begins with "fxp" (in any case) are read as
// first-generation presets (readLegacyFxpMetadata), with no comment.
bool readPresetMetadata(const std::string& path, PresetMetadata& metadata);
