#include "source/Controller/PresetLibrary/PackLimits.h"
#include "source/Controller/PresetLibrary/PresetPack.h"
#include "source/Controller/PresetLibrary/ZipEntryNames.h"

#include "sdk/zip/ZipReader.h"
#include "source/Core/Files/PathText.h"
#include "platform/ReplacingFile.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/ProductInfo.h"
#include "source/Core/State/VellJson.h"
#include "source/Modules/Wavetable/ContentPath.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kDescriptionMarker = "/.NorvaPack.json";
constexpr double kNewestPresetVersion = 7.0;

// The content kinds a pack may fill, each only inside its "Packs" folder.
const std::array<std::string_view, 12>& installPrefixes()
{
    static const std::array<std::string_view, 12> prefixes{
        "Clips/Packs/",      "Effect Chains/Packs/", "Impulses/Packs/",  "LFO Paths/Packs/",
        "LFO Shapes/Packs/", "Multisamples/Packs/",  "PZ Filter/Packs/", "Presets/Packs/",
        "Samples/Packs/",    "Styles/Packs/",        "Tables/Packs/",    "Tunings/Packs/"};
    return prefixes;
}

size_t kindPrefixLength(std::string_view name)
{
    for (std::string_view prefix : installPrefixes())
        if (name.starts_with(prefix))
            return prefix.size();
    return 0;
}

std::runtime_error invalidPath(const std::string& name)
{
    return std::runtime_error("invalid path in archive: " + name);
}

std::string systemText(int error)
{
    return error ? std::strerror(error) : "Unknown error";
}

// A name a pack may hold: inside one kind's "Packs" folder and safe to unpack there.
bool isSafeEntryName(const std::string& name)
{
    const size_t prefix = kindPrefixLength(name);
    return prefix != 0 && name.size() > prefix && name.size() <= kMaxZipEntryNameLength &&
           !name.ends_with('/') && isSafeZipEntryName(std::string_view(name).substr(prefix));
}

struct PackEntry
{
    uint64_t index;
    zipfile::EntryInfo info;
};

nlohmann::json readDescription(zipfile::ZipReader& reader, const PackEntry& entry)
{
    std::string text;
    const zipfile::ReadResult result =
        reader.readEntry(entry.index, packlimits::kMaxDescriptionBytes, [&](const void* bytes, size_t count) {
            text.append(static_cast<const char*>(bytes), count);
            return true;
        });
    if (result == zipfile::ReadResult::kTooLarge)
        throw std::runtime_error("archive entry too large: " + entry.info.name);
    if (result != zipfile::ReadResult::kDone)
        throw std::runtime_error("Could not extract file (" + reader.lastError() + ")\n" + entry.info.name);
    nlohmann::json description = jsonFromText(text);
    if (description.is_discarded())
        throw std::runtime_error("invalid .NorvaPack.json");
    return description;
}

// The first pass: every entry's record and name checked, and the description read, before
// anything is written.
std::vector<PackEntry> checkEntries(zipfile::ZipReader& reader, nlohmann::json& description)
{
    std::vector<PackEntry> files;
    std::set<std::string> names;
    std::set<std::string> folders;
    uint64_t claimedTotal = 0;
    for (uint64_t index = 0; index < reader.entryCount(); ++index) {
        PackEntry entry{index, {}};
        if (!reader.entryInfo(index, entry.info))
            throw std::runtime_error("could not read zip entry #" + std::to_string(index));
        const zipfile::EntryInfo& info = entry.info;
        if (info.link)
            throw invalidPath(info.name);
        if (info.directory)
            continue;
        if (!isSafeEntryName(info.name) || !names.insert(info.name).second)
            throw invalidPath(info.name);
        if (info.encrypted || !info.supportedMethod)
            throw std::runtime_error(
                std::string("Could not extract file (") +
                (info.encrypted ? "Encryption method not supported" : "Compression method not supported") +
                ")\n" + info.name);
        if (info.size > packlimits::entryLimit(info.compressedSize))
            throw std::runtime_error("archive entry too large: " + info.name);
        claimedTotal += info.size;
        if (claimedTotal > packlimits::kMaxPackBytes)
            throw std::runtime_error("archive too large: " + info.name);
        for (size_t slash = info.name.find('/'); slash != std::string::npos;
             slash = info.name.find('/', slash + 1))
            folders.insert(info.name.substr(0, slash));
        if (info.name.find(kDescriptionMarker) != std::string::npos) {
            nlohmann::json read = readDescription(reader, entry);
            if (read.is_object())
                description = std::move(read);
        }
        files.push_back(std::move(entry));
    }
    // A file and a folder of one name cannot both be written.
    for (const std::string& folder : folders)
        if (names.contains(folder))
            throw invalidPath(folder);
    return files;
}

std::string textValue(const nlohmann::json& description, const char* key, const char* fallback)
{
    const auto it = description.find(key);
    if (it == description.end())
        return fallback;
    if (!it->is_string())
        throw std::runtime_error("invalid .NorvaPack.json");
    return it->get<std::string>();
}

void checkVersion(const nlohmann::json& description)
{
    double presetVersion = 0.0;
    if (const auto it = description.find("presetVersion"); it != description.end()) {
        if (!it->is_number())
            throw std::runtime_error("invalid .NorvaPack.json");
        presetVersion = it->get<double>();
    }
    const std::string productVersion = textValue(description, "productVersion", "");
    for (const char* key : {"author", "description", "name", "url"})
        textValue(description, key, "");
    if (presetVersion > kNewestPresetVersion || compareWithBuildVersion(productVersion) > 0)
        throw std::runtime_error(
            "The preset pack was made with a newer version of Norva.\n\nPlease update to version " +
            productVersion + " or later from the main menu or " + product::kVendorUrl);
}

// The folders from the content root down to the target's, made where missing. The kind folders
// and their "Packs" folders may be links of the user's own; below them no level may be a link
// or anything but a folder.
class PackFolders
{
public:
    explicit PackFolders(std::string root) : root_(std::move(root)) {}

    void prepare(const std::string& name, const std::string& target)
    {
        const size_t packsEnd = kindPrefixLength(name);
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            const std::string folder = name.substr(0, slash);
            if (ready_.contains(folder))
                continue;
            const std::string path = root_ + folder;
            const bool linkAllowed = slash < packsEnd;
            struct stat info
            {};
            if (::lstat(path.c_str(), &info) != 0) {
                if (errno != ENOENT || (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST))
                    throw std::runtime_error("Could not create file (" + systemText(errno) + ")\n" + target);
                if (::lstat(path.c_str(), &info) != 0)
                    throw std::runtime_error("Could not create file (" + systemText(errno) + ")\n" + target);
            }
            if (S_ISLNK(info.st_mode) && linkAllowed) {
                if (::stat(path.c_str(), &info) != 0)
                    throw std::runtime_error("Could not create file (" + systemText(errno) + ")\n" + target);
            }
            if (S_ISLNK(info.st_mode))
                throw std::runtime_error("Could not create file (" + systemText(ELOOP) + ")\n" + target);
            if (!S_ISDIR(info.st_mode))
                throw std::runtime_error("Could not create file (" + systemText(ENOTDIR) + ")\n" + target);
            ready_.insert(folder);
        }
    }

private:
    std::string root_;
    std::set<std::string> ready_;
};

// The characters a file name may not hold elsewhere, each made '_' in the name's last part.
bool replaceReservedCharacters(std::string& target)
{
    bool replaced = false;
    for (size_t i = target.rfind('/') + 1; i < target.size(); ++i) {
        if (std::strchr("\"*:<>?|", target[i])) {
            target[i] = '_';
            replaced = true;
        }
    }
    return replaced;
}

struct InstallCounts
{
    int presets = 0;
    int multisamples = 0;
    int samples = 0;
    int wavetables = 0;

    void count(const std::string& name)
    {
        if (name.starts_with("Presets/Packs/")) {
            if (containsNoCase(getFileName(name, false), "NorvaPreset"))
                ++presets;
        } else if (name.starts_with("Samples/Packs/")) {
            ++samples;
        } else if (name.starts_with("Tables/Packs/")) {
            ++wavetables;
        } else if (hasFileExtension(name.c_str(), "sfz")) {
            ++multisamples;
        }
    }
};

}  // namespace

void appendInstallCountLine(std::string& summary, const char* kind, int count)
{
    if (count == 0)
        return;
    summary += "\n * " + std::to_string(count) + " " + kind;
    if (count > 1)
        summary += "s";
}

zipfile::ZipReader openPackZip(const std::string& path)
{
    if (zipfile::statedEntryCount(path) > packlimits::kMaxEntries)
        throw std::runtime_error(packlimits::tooManyEntries());
    return zipfile::ZipReader(path);
}

uint64_t extractPackEntry(zipfile::ZipReader& reader, uint64_t index, const std::string& target,
                          uint64_t maxBytes)
{
    platform::ReplacingFile file(target, platform::ReplacingFile::Sync::kByCaller);
    if (!file.isOpen())
        throw std::runtime_error("Could not create file (" + systemText(errno) + ")\n" + target);
    int writeError = 0;
    uint64_t written = 0;
    const zipfile::ReadResult result =
        reader.readEntry(index, maxBytes, [&](const void* bytes, size_t count) {
            written += count;
            if (file.write(bytes, count))
                return true;
            writeError = errno;
            return false;
        });
    std::string problem;
    if (result == zipfile::ReadResult::kTooLarge)
        problem = "Could not extract file (entry larger than the limit)\n";
    else if (result == zipfile::ReadResult::kFailed)
        problem = "Could not extract file (" + reader.lastError() + ")\n";
    else if (result == zipfile::ReadResult::kStopped)
        problem = "Could not create file (" + systemText(writeError) + ")\n";
    if (!problem.empty()) {
        file.fail();
        file.commit();
        throw std::runtime_error(problem + target);
    }
    if (!file.commit())
        throw std::runtime_error("Could not create file (" + systemText(errno) + ")\n" + target);
    return written;
}

void PresetPack::install(const std::string& packPath, std::string& summary)
{
    zipfile::ZipReader reader = openPackZip(packPath);
    nlohmann::json description;
    const std::vector<PackEntry> entries = checkEntries(reader, description);
    if (!description.is_object())
        throw std::runtime_error("missing .NorvaPack.json");
    checkVersion(description);

    const std::string root = getContentRoot();
    if (root.empty())
        throw std::runtime_error("Could not create file (" + systemText(ENOENT) + ")\n" + packPath);
    PackFolders folders(root);
    InstallCounts counts;
    uint64_t remaining = packlimits::kMaxPackBytes;
    for (const PackEntry& entry : entries) {
        const std::string& name = entry.info.name;
        std::string target = root + name;
        folders.prepare(name, target);
        const uint64_t limit = std::min(remaining, packlimits::entryLimit(entry.info.compressedSize));
        uint64_t written = 0;
        try {
            written = extractPackEntry(reader, entry.index, target, limit);
        } catch (const std::runtime_error&) {
            if (!name.starts_with("Presets/Packs/") || !replaceReservedCharacters(target))
                throw;
            written = extractPackEntry(reader, entry.index, target, limit);
        }
        remaining -= written;
        counts.count(name);
    }
    if (!platform::syncFileSystem(root))
        throw std::runtime_error("Could not create file (" + systemText(errno) + ")\n" + root);
    summary = textValue(description, "name", "$name") + " was successfully installed to " +
              textValue(description, "author", "$author") + " directories:";
    appendInstallCountLine(summary, "Preset", counts.presets);
    appendInstallCountLine(summary, "Multisample", counts.multisamples);
    appendInstallCountLine(summary, "Sample", counts.samples);
    appendInstallCountLine(summary, "Wavetable", counts.wavetables);
}
