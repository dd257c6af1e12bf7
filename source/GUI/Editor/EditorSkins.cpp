/*
 * Finds skins on disk and turns their files into bitmaps, colours and fonts for the editors.
 * Results live in one process-wide SkinCache: skinBitmap fills it through loadPng, which checks a
 * PNG's header and leaves its pixels encoded, and decodeWaitingBitmaps later decodes what is still
 * waiting. Failed lookups are cached as null and their names collected for the missing-files
 * alert. The cache has no lock, so its users must stay on one thread.
 */
#include "source/GUI/Editor/EditorSkins.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/IPlatformFactory.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/vst3/moduleinit.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/TextFunctions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

using namespace vgui;

namespace editorskins {

namespace {

constexpr uint32_t kModuleEndOrder = 0x7FFFFFFF;

struct SkinCache
{
    // Skin name, then bitmap name; a null pointer records a name that has no usable file at either
    // scale.
    std::unordered_map<std::string, std::unordered_map<std::string, SharedPointer<CBitmap>>> bitmaps;
    std::set<std::string> missing;
    std::vector<std::string> fonts;
    uint64_t loads = 0;
};

SkinCache& cache()
{
    static SkinCache instance;
    return instance;
}

// Emptied when the module is left for the last time: the bitmaps belong to this module's
// toolkit and must not outlive it.
vst3::ModuleTerminator gEmptySkinCache(
    [] {
        auto& c = cache();
        c.bitmaps.clear();
        c.missing.clear();
        c.fonts.clear();
    },
    kModuleEndOrder);

// The entries of a folder that are folders (or regular files), hidden ones left out.
std::vector<std::string> entriesOf(const std::string& folder, bool folders)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        // The leading dot also rules out the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info
        {};
        // stat follows symbolic links, so a link to a folder counts as a folder; entries that
        // cannot be examined, such as broken links, are skipped.
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (folders ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // In the order readdir gives, which is unspecified, so both callers sort.
    return names;
}

std::string skinsFolder(const std::string& presetsFolder)
{
    return presetsFolder + "Skins/";
}

bool readSmallFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes)
{
    bytes = readFileBytes(path, limit);
    return !bytes.empty();
}

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// A PNG whose header gives a size the editor can hold.
bool pngHeaderAcceptable(const std::vector<uint8_t>& bytes)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of "IHDR", 4 of
    // width and 4 of height.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t width = bigEndian32(bytes.data() + 16);
    const uint32_t height = bigEndian32(bytes.data() + 20);
    // The pixel limit is 67108864, so 8192 x 8192 just passes, while 32767 x 2049 = 67139583 is
    // refused although both sides are within their own limit.
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           uint64_t{width} * height <= kMaxBitmapPixels;
}

SharedPointer<IPlatformBitmap> loadPng(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readSmallFile(path, kMaxBitmapFileBytes, bytes))
        return nullptr;
    // Counts each file read, also one whose header is then refused.
    ++cache().loads;
    if (!pngHeaderAcceptable(bytes))
        return nullptr;
    // Decoded at its first draw: an editor at 1x never decodes the 2x files, nor one at 2x the 1x.
    return getPlatformFactory().createBitmapFromPNGWhenUsed(std::move(bytes));
}

bool containsNoCase(const std::string& name, const char* part)
{
    return strcasestr(name.c_str(), part) != nullptr;
}

}  // namespace

std::vector<std::string> skinNames(const std::string& presetsFolder)
{
    auto names = entriesOf(skinsFolder(presetsFolder), true);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return naturalCompareNoCase(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

std::string validSkinName(const std::string& presetsFolder, const std::string& name)
{
    // Names that could lead out of the "Skins" folder are refused before the folder is read.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return kDefaultSkin;
    const auto names = skinNames(presetsFolder);
    // The match is exact, including case.
    return std::find(names.begin(), names.end(), name) != names.end() ? name : std::string(kDefaultSkin);
}

std::optional<CColor> parseColorText(std::string_view text)
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return std::nullopt;
    uint8_t parts[4] = {0, 0, 0, 255};
    // i steps over the pairs after '#', so text[i + 1] and text[i + 2] are the digits of parts[i /
    // 2]. "#ff8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then 0; alpha keeps its 255,
    // hence {255, 128, 0, 255}.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int value = 0;
        for (size_t k = 1; k <= 2; ++k) {
            const int digit = utf8::hexDigitValue(text[i + k]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        parts[i / 2] = static_cast<uint8_t>(value);
    }
    return CColor{parts[0], parts[1], parts[2], parts[3]};
}

nlohmann::json readSkinColors(const std::string& presetsFolder, const std::string& skin)
{
    std::vector<uint8_t> bytes;
    if (!readSmallFile(skinsFolder(presetsFolder) + skin + "/colors.json", kMaxColorsFileBytes, bytes))
        return nullptr;
    // Parsed with exceptions off: bad text comes back as a discarded value, turned into null
    // below.
    auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

SharedPointer<CBitmap> skinBitmap(const std::string& presetsFolder, const std::string& skin,
                                  const std::string& name)
{
    if (name.empty())
        return nullptr;
    auto& byName = cache().bitmaps[skin];
    if (const auto found = byName.find(name); found != byName.end())
        return found->second;
    SharedPointer<CBitmap> bitmap;
    for (int scale = 1; scale <= 2; ++scale) {
        const std::string file = std::to_string(scale) + "x/" + name + ".png";
        auto loaded = loadPng(skinsFolder(presetsFolder) + skin + "/" + file);
        // The fallback works per scale: a skin holding only the 1x file gets its own 1x and the 2x
        // of "Default".
        if (!loaded && skin != kDefaultSkin)
            loaded = loadPng(skinsFolder(presetsFolder) + kDefaultSkin + "/" + file);
        if (!loaded)
            continue;
        loaded->setScaleFactor(scale);
        // The first scale found makes the bitmap, which may be the 2x one alone.
        if (!bitmap)
            bitmap = makeOwned<CBitmap>(std::move(loaded));
        else
            bitmap->addBitmap(std::move(loaded));
    }
    byName[name] = bitmap;
    if (!bitmap)
        cache().missing.insert(name);
    return bitmap;
}

bool decodeWaitingBitmaps(std::chrono::microseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    // Each call walks the cache from the start again. The clock is read only after decodeNow
    // answers true, so a call may overrun its budget by the last file's decoding.
    for (auto& [skin, byName] : cache().bitmaps)
        for (auto& [name, bitmap] : byName)
            for (size_t i = 0; bitmap && i < bitmap->getNumResolutions(); ++i)
                if (bitmap->getPlatformBitmapAt(i)->decodeNow() && std::chrono::steady_clock::now() >= end)
                    return true;
    return false;
}

const std::set<std::string>& missingBitmaps()
{
    return cache().missing;
}

void clearMissingBitmaps()
{
    cache().missing.clear();
}

uint64_t bitmapFileLoads()
{
    return cache().loads;
}

int registerSkinFonts(const std::string& presetsFolder)
{
    const std::string folder = skinsFolder(presetsFolder) + kDefaultSkin + "/Fonts";
    auto files = entriesOf(folder, false);
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    // The .otf files come before the .ttf ones, each group in sorted order. A name containing both
    // parts is listed twice, and the check against fonts below drops the repeat once the first was
    // added.
    for (const char* kind : {".otf", ".ttf"})
        for (const auto& file : files)
            if (containsNoCase(file, kind))
                paths.push_back(folder + "/" + file);
    int added = 0;
    auto& fonts = cache().fonts;
    for (const auto& path : paths) {
        if (std::find(fonts.begin(), fonts.end(), path) != fonts.end())
            continue;
        // A file the engine refuses is not remembered and is tried again at the next open.
        if (!getPlatformFactory().getFontEngine().addFontFile(path))
            continue;
        fonts.push_back(path);
        ++added;
    }
    return added;
}

const std::vector<std::string>& registeredSkinFonts()
{
    return cache().fonts;
}

std::string missingBitmapsMessage(const std::string& presetsFolder, const std::set<std::string>& names)
{
    std::string message = "Some required files could not be found within\n" + presetsFolder +
                          "Skins\nThese files should have been installed by the Norva 2 Installer.";
    size_t index = 0;
    for (const auto& name : names) {
        if (index == 3)
            break;
        // Two names share the first line and the third starts a second: five names read "a.png,
        // b.png", then "c.png, and 2 more".
        message += index == 1 ? ", " : "\n";
        message += name + ".png";
        ++index;
    }
    if (names.size() > 3)
        message += ", and " + std::to_string(names.size() - 3) + " more";
    return message;
}

}  // namespace editorskins
