// The host's settings: one INI file per profile under $XDG_CONFIG_HOME/Tarn/ ("<profile>.ini"),
// with sections and keys that compare without case. Integers are stored as decimal text, bytes as
// hexadecimal text. The profile can be switched at any time; each profile's file is read and
// written on its own.
#pragma once

#include "platform/ProfileDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SettingsStore
{
public:
    // Files go to `folder`; without one, to $XDG_CONFIG_HOME/Tarn (or ~/.config/Tarn).
    explicit SettingsStore(std::string profileName, std::string folder = {});

    void setProfileName(std::string name) { profile_ = std::move(name); }
    const std::string& profileName() const { return profile_; }
    // The file of the active profile.
    std::string profilePath() const;
    // The folder of every profile's file.
    const std::string& folder() const { return folder_; }

    int getInt(std::string_view section, std::string_view key, int defaultValue);
    bool writeInt(std::string_view section, std::string_view key, int value);

    std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue);
    std::optional<std::string> findString(std::string_view section, std::string_view key);
    bool writeString(std::string_view section, std::string_view key, std::string_view value);

    // Removes one value; a whole section when key is empty.
    bool remove(std::string_view section, std::string_view key = {});

    // Bytes as hexadecimal text. Reading answers the number of bytes read (0: absent).
    std::size_t getBinary(std::string_view section, std::string_view key, std::uint8_t* bytes,
                          std::size_t capacity);
    bool writeBinary(std::string_view section, std::string_view key, const std::uint8_t* bytes,
                     std::size_t count);

    // A list of numbers; absent or empty text leaves `values` unchanged and answers false.
    bool getValueList(std::string_view section, std::string_view key, std::vector<std::uint32_t>& values);
    bool writeValueList(std::string_view section, std::string_view key,
                        const std::vector<std::uint32_t>& values);

    // Decimal text such as "120" or "97.5"; the default when absent.
    double getDecimal(std::string_view section, std::string_view key, double defaultValue);
    bool writeDecimal(std::string_view section, std::string_view key, double value);

    std::vector<std::string> keyNames(std::string_view section);

private:
    ProfileDocument& document();

    std::string folder_;
    std::string profile_;
    std::map<std::string, std::unique_ptr<ProfileDocument>> documents_;
};

// Reads a stored integer as the profile calls do: a leading decimal number, or the default when
// the text holds none. Numbers outside the 32-bit signed range are clamped to it.
int parseProfileInt(std::string_view text, int defaultValue);

}  // namespace platform
