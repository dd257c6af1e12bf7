// The files a pack build takes along: each referenced file added once under its kind's pack
// folder, same-named other files numbered, and the path a preset is to store for it.
#pragma once

#include "source/Controller/PresetLibrary/PackZipWriter.h"
#include "source/Controller/PresetLibrary/PresetPack.h"

#include <map>
#include <string>
#include <unordered_map>

class PackFileCollector
{
public:
    PackFileCollector(const PresetPack::Info& info, PackZipWriter& writer, PresetPack::Log log)
        : info_(info), writer_(writer), log_(std::move(log))
    {}

    // Adds the file (unless the pack holds it already) as kind's "<file name>", else "<file name>
    // (1)" and on, and answers its entry path relative to base. Only files that open as the kind's
    // content are taken (and the "FolderInfo.txt" of their folders). Throws std::runtime_error
    // "could not open " + path or "could not add " + path.
    std::string addReferencedFile(const std::string& sourcePath, const std::string& kind,
                                  const std::string& base);

    // The file functions handed to the collectors, one per kind and base folder.
    std::string addTable(const std::string& path) { return addReferencedFile(path, "Tables", "Tables"); }
    std::string addSample(const std::string& path) { return addReferencedFile(path, "Samples", "Samples"); }
    std::string addNoise(const std::string& path)
    {
        return addReferencedFile(path, "Samples", "Samples/Factory Non-Tonal/Noises");
    }
    std::string addMultisample(const std::string& path)
    {
        return addReferencedFile(path, "Multisamples", "Multisamples");
    }
    std::string addImpulse(const std::string& path)
    {
        return addReferencedFile(path, "Impulses", "Impulses");
    }

private:
    const PresetPack::Info& info_;
    PackZipWriter& writer_;
    PresetPack::Log log_;
    std::map<std::string, std::unordered_map<std::string, std::string>> added_;  // kind: source -> entry
};
