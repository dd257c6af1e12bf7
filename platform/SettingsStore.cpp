/*
 * Typed settings calls over one text document per profile. Each read or write asks document() for
 * the active profile's ProfileDocument, created on first use, then converts between its text and
 * the wanted type. Documents stay in a map, so switching back to an earlier profile reuses its
 * object. Even the getters can insert into that map, so calls on one store must not overlap
 * between threads.
 */
#include "platform/SettingsStore.h"

#include "platform/KnownFolders.h"
#include "platform/ProfileText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace platform {

SettingsStore::SettingsStore(std::string profileName, std::string folder)
    : folder_(std::move(folder)), profile_(std::move(profileName))
{
    // When the system folder cannot be found, the relative name "Tarn" is used, which resolves
    // against the process's working folder.
    if (folder_.empty()) {
        std::string base;
        folder_ = knownFolderPath(KnownFolder::RoamingAppData, base) ? base + "/Tarn" : std::string("Tarn");
    }
}

std::string SettingsStore::profilePath() const
{
    return folder_ + "/" + profile_ + ".ini";
}

ProfileDocument& SettingsStore::document()
{
    // Profile names compare without case like the rest of the store; the first spelling names the file.
    std::string lowered;
    // tolower is undefined for negative char values, hence the cast to unsigned char first.
    for (char c : profile_)
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Indexing inserts an empty pointer for a new name, which the next step fills. After "Main",
    // asking for "MAIN" finds the same slot "main" and keeps Main.ini. The document lives on the
    // heap, so its address stays valid as the map grows.
    auto& slot = documents_[lowered];
    if (!slot)
        slot = std::make_unique<ProfileDocument>(profilePath());
    return *slot;
}

int parseProfileInt(std::string_view text, int defaultValue)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // A digit must follow the optional sign: "", "-" and "+x" give the default, while " -12abc"
    // gives -12 because reading stops at the first non-digit.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return defaultValue;
    // Numbers beyond the 32-bit range stop at its ends.
    constexpr std::int64_t limit = std::int64_t(INT32_MAX) + 1;
    std::int64_t value = 0;
    // Capping at every step keeps the product far inside 64 bits however long the text is.
    // "99999999999" sticks at 2147483648, one above INT32_MAX, so that with a minus sign it can
    // still reach INT32_MIN; the final clamp lowers the positive case to 2147483647.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), limit);
    return static_cast<int>(std::clamp<std::int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

int SettingsStore::getInt(std::string_view section, std::string_view key, int defaultValue)
{
    std::optional<std::string> text = document().value(section, key);
    // The default also covers a value that is present but holds no leading number.
    return text ? parseProfileInt(*text, defaultValue) : defaultValue;
}

bool SettingsStore::writeInt(std::string_view section, std::string_view key, int value)
{
    return document().setValue(section, key, std::to_string(value));
}

std::string SettingsStore::getString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue)
{
    std::optional<std::string> text = document().value(section, key);
    return text ? *text : std::string(defaultValue);
}

std::optional<std::string> SettingsStore::findString(std::string_view section, std::string_view key)
{
    return document().value(section, key);
}

bool SettingsStore::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    return document().setValue(section, key, value);
}

bool SettingsStore::remove(std::string_view section, std::string_view key)
{
    return key.empty() ? document().removeSection(section) : document().removeValue(section, key);
}

std::size_t SettingsStore::getBinary(std::string_view section, std::string_view key, std::uint8_t* bytes,
                                     std::size_t capacity)
{
    std::optional<std::string> text = document().value(section, key);
    return text ? hexTextToBytes(*text, bytes, capacity) : 0;
}

bool SettingsStore::writeBinary(std::string_view section, std::string_view key, const std::uint8_t* bytes,
                                std::size_t count)
{
    return document().setValue(section, key, bytesToHexText(bytes, count));
}

bool SettingsStore::getValueList(std::string_view section, std::string_view key,
                                 std::vector<std::uint32_t>& values)
{
    // "*" stands for an absent value, so a stored "*" reads as absent too.
    std::string text = getString(section, key, "*");
    if (text == "*")
        return false;
    return textToValueList(text, values);
}

bool SettingsStore::writeValueList(std::string_view section, std::string_view key,
                                   const std::vector<std::uint32_t>& values)
{
    return document().setValue(section, key, valueListToText(values));
}

double SettingsStore::getDecimal(std::string_view section, std::string_view key, double defaultValue)
{
    std::string text = getString(section, key, "*");
    // The default covers only an absent value or a stored "*"; other text goes to the converter.
    return text == "*" ? defaultValue : textToDecimal(text);
}

bool SettingsStore::writeDecimal(std::string_view section, std::string_view key, double value)
{
    return document().setValue(section, key, decimalToText(value));
}

std::vector<std::string> SettingsStore::keyNames(std::string_view section)
{
    return document().keyNames(section);
}

}  // namespace platform
