// Installing dropped files: single presets into the "User" folder, preset packs, and zip
// archives of presets (with their tables and noises). Each answers the text for the user,
// empty on success, and ends by starting a rebuild.
#include "source/Controller/PresetLibrary/PackLimits.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Controller/PresetLibrary/PresetPack.h"
#include "source/Controller/PresetLibrary/ZipEntryNames.h"

#include "sdk/zip/ZipReader.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "platform/ReplacingFile.h"

#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// An existing folder, or one made with its parents.
bool ensureFolder(const std::string& folder)
{
    return isDirectory(folder) || createDirectories(folder);
}

// The name without a leading "./".
std::string_view withoutDotFolder(std::string_view name)
{
    // The loop strips repeated prefixes, so "././Bass/a.fxp" becomes "Bass/a.fxp". The checks in
    // planZipImport and the unpacking in importPresetZip both go through this, so the name that
    // was checked is the name that gets written.
    while (name.starts_with("./"))
        name.remove_prefix(2);
    return name;
}

// The longest prefix of both texts that ends with '/'.
std::string commonFolderPrefix(const std::string& a, std::string_view b)
{
    size_t shared = 0;
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared])
        ++shared;
    // For "Pack/Bass/" and "Pack/Lead/x.fxp" the first 5 characters agree; the search back from
    // index 4 finds the slash there and the answer is "Pack/". For "Pack/Bass/" and
    // "Pack/Bells/x.fxp" 6 agree, and the half-matched "B" is cut off again.
    const size_t slash = a.rfind('/', shared == 0 ? 0 : shared - 1);
    return shared == 0 || slash == std::string::npos ? std::string() : a.substr(0, slash + 1);
}

struct ZipPlan
{
    std::string commonRoot;    // the deepest folder listed before the first file that holds every file
    std::string presetFolder;  // the leading characters that every preset's folder shares
    bool foundPreset = false;
    std::vector<uint64_t> entries;  // the entries to unpack, in archive order
    // Filled together with entries: infos[i] describes the archive index in entries[i].
    // importPresetZip walks both with one counter, so an entry must be added to both or to
    // neither.
    std::vector<zipfile::EntryInfo> infos;
};

// The first pass: every entry checked before anything is written. Empty on success.
std::string planZipImport(zipfile::ZipReader& reader, ZipPlan& plan)
{
    std::set<std::string> names;
    // Folder names without their closing slash, both listed and implied by a file's path. They are
    // compared with the files only after the loop, because a folder may be listed after the file
    // it clashes with.
    std::set<std::string> folders;
    bool sawFile = false;
    uint64_t claimedTotal = 0;
    for (uint64_t index = 0; index < reader.entryCount(); ++index) {
        zipfile::EntryInfo info;
        if (!reader.entryInfo(index, info))
            return "could not read zip entry #" + std::to_string(index);
        // Encryption and method are checked before the ignored names, so even an encrypted ".txt"
        // refuses the whole archive.
        if (info.encrypted)
            return "unsupported encryption";
        if (!info.supportedMethod)
            return "unsupported method";
        // An ignored entry adds nothing to the size total, the common root or the plan, so a stray
        // "__MACOSX/" file cannot shorten the root.
        if (isIgnoredZipEntry(info.name.c_str()))
            continue;
        const std::string_view name = withoutDotFolder(info.name);
        // The set holds names without "./", so "./a.fxp" and "a.fxp" count as the same entry and
        // the archive is refused.
        if (info.link || !isSafeZipEntryName(name) || !names.insert(std::string(name)).second)
            return "invalid path in archive: " + info.name;
        // These are the sizes the archive states. The unpacking in importPresetZip applies the
        // limits again to what is really extracted.
        if (info.size > packlimits::entryLimit(info.compressedSize))
            return "archive entry too large: " + info.name;
        claimedTotal += info.size;
        if (claimedTotal > packlimits::kMaxPackBytes)
            return "archive too large: " + info.name;
        // "a/b/c.fxp" adds "a" and "a/b". The bound on slash + 1 leaves out a closing slash, so
        // the folder entry "a/b/" adds only "a" here and itself below.
        for (size_t slash = name.find('/'); slash != std::string_view::npos && slash + 1 < name.size();
             slash = name.find('/', slash + 1))
            folders.emplace(name.substr(0, slash));
        if (info.directory) {
            folders.emplace(name.ends_with('/') ? name.substr(0, name.size() - 1) : name);
            // The last folder before the first file wins: "Pack/" and then "Pack/Bass/" gives
            // "Pack/Bass/", which a later file "Pack/Lead/x.fxp" cuts to "Pack/". When a file
            // comes first the root is empty and stays so.
            if (!sawFile)
                plan.commonRoot = std::string(name.ends_with('/') ? name : std::string(name) + "/");
        } else {
            sawFile = true;
            plan.commonRoot = commonFolderPrefix(plan.commonRoot, name);
            const std::string extension = getFileExtension(name);
            if (extension == "fxp" || extension == "NorvaPreset") {
                const size_t slash = name.rfind('/');
                const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                                         : name.substr(0, slash));
                if (!plan.foundPreset) {
                    plan.presetFolder = folder;
                    plan.foundPreset = true;
                } else {
                    // Compared by character, not by folder: "Keys/Soft" and "Keys/Hard" leave
                    // "Keys/". importPresetZip only asks whether the result is empty.
                    size_t shared = 0;
                    while (shared < plan.presetFolder.size() && shared < folder.size() &&
                           plan.presetFolder[shared] == folder[shared])
                        ++shared;
                    plan.presetFolder.resize(shared);
                }
            }
        }
        plan.entries.push_back(index);
        plan.infos.push_back(std::move(info));
    }
    // A file and a folder of one name cannot both be written.
    for (const zipfile::EntryInfo& info : plan.infos)
        if (!info.directory && folders.contains(std::string(withoutDotFolder(info.name))))
            return "invalid path in archive: " + info.name;
    return {};
}

// The text from the start of the common root's last folder on ("Pack/Bass/" keeps "Bass/...").
size_t lastFolderStart(const std::string& commonRoot)
{
    if (commonRoot.size() < 2)
        return 0;
    // The search starts before the closing slash: in "Pack/Bass/" it starts at index 8, finds the
    // slash at 4 and answers 5. "Pack/" has no earlier slash and answers 0, so that folder is kept
    // whole.
    const size_t slash = commonRoot.rfind('/', commonRoot.size() - 2);
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

bool isIgnoredZipEntry(const char* name)
{
    const std::string_view text(name ? name : "");
    if (text.find("__MACOSX/") != std::string_view::npos ||
        text.find(".DS_Store") != std::string_view::npos || text.find("Icon\r") != std::string_view::npos)
        return true;
    // The extension runs from the last dot of the whole path, so a folder entry "Art.png/" yields
    // ".png/" and is not ignored. The comparison is case-sensitive.
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = text.substr(dot);
    for (const char* ignored : {".jpg", ".mp3", ".nksf", ".pdf", ".png", ".rtf", ".txt", ".url"})
        if (extension == ignored)
            return true;
    return false;
}

std::string PresetManager::installFile(const char* path, std::string& info)
{
    // A null path gives an empty extension and falls through to the last return, so the branches
    // between may use path without a check.
    const std::string extension = getFileExtension(path ? path : "");
    if (extension == "zip")
        return importPresetZip(path);
    if (extension == "NorvaPreset" || extension == "fxp")
        return installPresetFile(path);
    if (extension == "NorvaPack")
        return installPack(path, info);
    return "Unsupported file type";
}

std::string PresetManager::installPresetFile(const char* path)
{
    const std::string folder = presetsFolder() + "User";
    std::string destination = folder + "/" + getFileName(path, false);
    // A preset of that name with other content stays: the new one is numbered.
    if (!sameFileContents(path, destination)) {
        makeUniqueFilePath(destination);
        if (!ensureFolder(folder) || !copyFileContents(path, destination))
            return "Could not copy file " + std::string(path);
    }
    startRebuildThread();
    return {};
}

std::string PresetManager::installPack(const char* path, std::string& info)
{
    // PresetPack::install reports failure by throwing; the message becomes the user's text and no
    // rebuild is started.
    try {
        PresetPack::install(path, info);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    startRebuildThread();
    return {};
}

std::string PresetManager::importPresetZip(const char* path)
{
    // The stated count is tested before the reader is constructed, so an archive over the limit is
    // turned away before its entries are read.
    if (zipfile::statedEntryCount(path) > packlimits::kMaxEntries)
        return packlimits::tooManyEntries();
    std::optional<zipfile::ZipReader> reader;
    try {
        reader.emplace(path);
    } catch (const std::runtime_error&) {
        return "Not a zip file";
    }
    ZipPlan plan;
    if (std::string error = planZipImport(*reader, plan); !error.empty())
        return error;
    if (!plan.foundPreset)
        return "Zip file does not contain any Norva presets";

    const std::string content = MenuData::contentFolder();
    std::string destination = presetsFolder();
    // Must come before pop_back: presetsFolder is empty when the content folder is, and removing a
    // character from an empty string is undefined.
    if (content.empty())
        return "Error creating directory " + destination;
    destination.pop_back();
    // Presets whose folders share no leading text, or that lie at the top level, are gathered in a
    // folder named after the archive. "Bass/a.fxp" and "Lead/b.fxp" in "My.zip" go to "My/Bass"
    // and "My/Lead".
    if (plan.presetFolder.empty()) {
        const std::string archiveName = getFileName(path, true);
        if (archiveName.empty() || archiveName == "." || archiveName == "..")
            return "Error creating directory " + destination + "/" + archiveName;
        destination += "/" + archiveName;
    }
    if (!ensureFolder(destination))
        return "Error creating directory " + destination;

    const size_t keptFrom = lastFolderStart(plan.commonRoot);
    uint64_t remaining = packlimits::kMaxPackBytes;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const zipfile::EntryInfo& info = plan.infos[i];
        const std::string name(withoutDotFolder(info.name));
        std::string target;
        // These two folders count only at the start of the name. They go beside the presets
        // folder, directly into the content folder, and keep their full path.
        if (name.starts_with("Noises/") || name.starts_with("Tables/")) {
            target = content + name;
        } else if (!plan.commonRoot.empty()) {
            // The root is a prefix of every planned file, so only folder entries are passed over
            // here, such as "Pack/" when the root is "Pack/Bass/".
            if (!name.starts_with(plan.commonRoot))
                continue;
            target = destination + "/" + name.substr(keptFrom);
        } else {
            target = destination + "/" + name;
        }
        if (info.directory) {
            if (!ensureFolder(target))
                return "Error creating directory " + target;
            continue;
        }
        const std::string folder = getDirectoryPart(target);
        if (!ensureFolder(folder))
            return "Error creating directory " + folder;
        // A file the user has stays: the archive's copy goes beside it under a numbered name,
        // unless it is the same.
        std::string written = target;
        makeUniqueFilePath(written);
        try {
            // The cap is the smaller of the entry's own limit and what is left for the whole
            // archive, and remaining shrinks by the amount extractPackEntry answers. Stated sizes
            // are not relied on here.
            remaining -= extractPackEntry(*reader, plan.entries[i], written,
                                          std::min(remaining, packlimits::entryLimit(info.compressedSize)));
        } catch (const std::runtime_error& error) {
            return std::string("File extraction failed: ") + error.what();
        }
        // The names differ only when target was taken. Without that test a newly written file
        // would be compared with itself and deleted.
        if (written != target && sameFileContents(target, written))
            removeFileUtf8(written.c_str());
    }
    if (!platform::syncFileSystem(content))
        return "File extraction failed: could not write to the disk";
    startRebuildThread();
    return {};
}
