#pragma once

// The editor's skins: folders below "<presets>Skins/" holding bitmaps at 1x and 2x, a
// "colors.json" of colour overrides, and (for "Default") the fonts every editor registers. Bitmaps
// are loaded once per process and skin, misses included, and shared by every editor.

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/draw/CBitmap.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace editorskins {

inline constexpr const char* kDefaultSkin = "Default";
// Files larger than these are not read: a skin PNG, a "colors.json".
inline constexpr uint64_t kMaxBitmapFileBytes = 64ull << 20;
inline constexpr uint64_t kMaxColorsFileBytes = 1ull << 20;
// Larger images are refused from their header, before their pixels are decoded.
inline constexpr uint32_t kMaxBitmapSide = 32767;
inline constexpr uint64_t kMaxBitmapPixels = 64ull << 20;

// The skin folder names below the presets folder (which ends with '/'), in natural order
// ignoring case; hidden entries and files are left out.
std::vector<std::string> skinNames(const std::string& presetsFolder);

// A name is a skin when it is a plain folder name listed below "Skins" (no separator, not "."
// or ".."); anything else reads as "Default".
std::string validSkinName(const std::string& presetsFolder, const std::string& name);

// "#rrggbb" or "#rrggbbaa" (alpha 255 with three pairs); nullopt for any other text.
std::optional<vgui::CColor> parseColorText(std::string_view text);

// The skin's "colors.json", or null when it is missing, too large or not JSON.
nlohmann::json readSkinColors(const std::string& presetsFolder, const std::string& skin);

// The bitmap of the skin: its 1x and 2x files, each taken from "Default" when the skin lacks
// it. Cached per skin and name, null included; a null result joins the missing names.
vgui::SharedPointer<vgui::CBitmap> skinBitmap(const std::string& presetsFolder, const std::string& skin,
                                              const std::string& name);

// A bitmap keeps its files encoded until one is first drawn: an editor at 1x decodes no 2x file
// and one at 2x no 1x file. This decodes the cached bitmaps' files still encoded, one after
// another until `budget` has passed, so that an idle editor has them ready for a zoom; answers
// whether the budget ran out first.
bool decodeWaitingBitmaps(std::chrono::microseconds budget);

// The names no bitmap was found for since the last clearMissingBitmaps.
const std::set<std::string>& missingBitmaps();
void clearMissingBitmaps();
// Loads of bitmap files so far (cache misses that reached the disk), for measurements.
uint64_t bitmapFileLoads();

// Adds the fonts of "Skins/Default/Fonts" (names containing ".otf", then ".ttf", ignoring case)
// to the editors' private font set; a file is added once per process. Answers how many were
// added now.
int registerSkinFonts(const std::string& presetsFolder);
const std::vector<std::string>& registeredSkinFonts();

// The message of the missing-bitmaps alert for the names, in their order.
std::string missingBitmapsMessage(const std::string& presetsFolder, const std::set<std::string>& names);

}  // namespace editorskins
