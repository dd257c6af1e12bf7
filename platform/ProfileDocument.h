// A settings file on disk. Reads see changes other programs made to the file since the last
// access; each write reads the file again, changes the one value and saves the whole file to a
// temporary file that is renamed over it (over the target of a symbolic link, so the link stays).
// When the file cannot be written the values stay in memory, the failure is told once on stderr
// with its reason, and later writes try again.
#pragma once

#include "platform/ProfileFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ProfileDocument
{
public:
    explicit ProfileDocument(std::string path);

    const std::string& path() const { return path_; }

    std::optional<std::string> value(std::string_view section, std::string_view key);
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    bool removeValue(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);
    std::vector<std::string> keyNames(std::string_view section);

    // False while the last save failed and values are held only in memory.
    bool saved() const { return !unsaved_; }

private:
    struct Stamp
    {
        bool exists = false;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        std::int64_t size = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp currentStamp() const;
    void refresh();
    bool save();

    std::string path_;
    ProfileFile file_;
    Stamp stamp_;
    bool loaded_ = false;
    bool unsaved_ = false;
    std::string unreadable_;  // why the existing file cannot be read; empty when it can
    bool toldFailure_ = false;
};

// Reads and writes one value of any INI file in the way of the private-profile calls: every call
// goes to the file itself.
std::optional<std::string> readPrivateProfileValue(const std::string& path, std::string_view section,
                                                   std::string_view key);
bool writePrivateProfileValue(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view value);
bool removePrivateProfileValue(const std::string& path, std::string_view section, std::string_view key);

}  // namespace platform
