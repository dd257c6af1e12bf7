// Categories that preset names carry as prefixes ("BA Reese" is a bass), and the names under
// which a preset's tags are indexed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct PresetCategory
{
    const char* name;
    std::array<const char*, 5> prefixes;  // unused slots are null
};

// The 49 categories in the order their prefixes are tried.
const std::array<PresetCategory, 49>& categoryTable();

// The category of the first row whose name or prefix begins the preset name (ignoring ASCII
// case) and is followed by the name's end, ' ', '-' or '_'; empty when none matches.
std::string categoryOfPresetName(std::string_view name);

// The tag as indexed ("WTOsc" becomes "Wavetable"), or nothing for tags that are not indexed
// ("No-WTOsc", "v1", "v2").
std::optional<std::string> indexedTagName(const std::string& tag);
