/*
 * Copies a file that a preset refers to into the pack and answers the path to store for it. The
 * file is opened and its content checked before the writer is touched; then an identical entry is
 * reused, or a free name is found and the file added. The writer's entries and the map of sources
 * added so far together prevent duplicates.
 */
#include "source/Controller/PresetLibrary/PackFileCollector.h"

#include "source/Controller/PresetLibrary/PackTexts.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Modules/AudioFile/SoundFileProbe.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char* kFolderInfoName = "FolderInfo.txt";
constexpr uint64_t kMaxFolderInfoBytes = 64 * 1024;
constexpr int kMaxSoundChannels = 64;

// A preset may name any file: only what opens as the kind's content goes into a pack.
bool isContentOfKind(const std::string& path, const std::string& kind)
{
    // Folder notes are plain text that no content test would accept, so they are held to a size
    // limit instead.
    if (getFileName(path, false) == kFolderInfoName) {
        std::time_t modified = 0;
        uint64_t size = 0;
        return getFileSizeAndTime(path, modified, size) && size <= kMaxFolderInfoBytes;
    }
    if (kind == "Tables")
        return classifyWavetableFile(path) > 0;
    // An sfz is a text that describes samples and would not open as sound.
    if (kind == "Multisamples" && hasFileExtension(path.c_str(), "sfz"))
        return true;
    return opensAsSoundFile(path, kMaxSoundChannels);
}

}  // namespace

std::string PackFileCollector::addReferencedFile(const std::string& sourcePath, const std::string& kind,
                                                 const std::string& base)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fopenUtf8(sourcePath.c_str(), "rb"),
                                                               std::fclose);
    if (!file)
        throw std::runtime_error("could not open " + sourcePath);
    if (!isContentOfKind(sourcePath, kind))
        throw std::runtime_error("could not add " + sourcePath);

    const std::string fileName = getFileName(sourcePath, false);
    std::string entry = makePackEntryPath(info_, kind, fileName);
    std::string result;
    if (writer_.containsSameFile(entry, file.get())) {
        result = entry;
    } else {
        std::string stem = fileName;
        const bool hasExtension = removeFileExtension(stem);
        const std::string extension = hasExtension ? "." + getFileExtension(fileName) : std::string();
        // With "kick.wav" taken, this tries "kick (1).wav", then "kick (2).wav".
        for (int d = 1; writer_.contains(entry); ++d)
            entry = makePackEntryPath(info_, kind, stem + " (" + std::to_string(d) + ")" + extension);
        auto& added = added_[kind];
        // Needed for numbered files: a second "kick.wav" stored as "kick (1).wav" differs from the
        // entry "kick.wav", so when it is referenced again only this map leads back to "kick
        // (1).wav".
        if (const auto it = added.find(sourcePath); it != added.end()) {
            result = it->second;
        } else {
            added.emplace(sourcePath, entry);
            if (!writer_.addFileStream(entry, file.get()))
                throw std::runtime_error("could not add " + sourcePath);
            if (log_)
                log_(entry);
            result = entry;
        }
    }
    return makeRelativePath(result, base, '/');
}
