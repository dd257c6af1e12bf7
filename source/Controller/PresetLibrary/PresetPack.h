// Preset packs: one zip archive of presets with every table, sample, multisample and impulse
// response they refer to, below "<Kind>/Packs/<author>/<name>/", and the description file
// ".NorvaPack.json" beside the presets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zipfile {
class ZipReader;
}

class PresetPack
{
public:
    // What a pack says about itself.
    struct Info
    {
        std::string name;    // also a folder name inside the pack
        std::string author;  // also a folder name inside the pack
        std::string url;
        std::string description;
        std::string artwork;            // path of a picture file; empty for none
        bool authorLocked = false;      // packed presets get "presetAuthorLocked": true
        bool initDisabledOscs = false;  // switched-off oscillators are reset before packing
    };

    using Log = std::function<void(const std::string& line)>;

    // Unpacks the pack into the content folder (the "Norva Presets Path" preference) and sets the
    // summary. Every name of the archive is checked before anything is written: each must lie
    // inside one kind's "Packs" folder, with no "..", no link, no repeated name, and within the
    // size limits; anything else is refused before extraction. Each file is written under a
    // temporary name and renamed into place, never through a link below a "Packs" folder. Throws
    // std::runtime_error with the message for the user on every failure.
    static void install(const std::string& packPath, std::string& summary);

    // Writes the pack of every preset below sourceFolder to outputPath. Runs on the caller's
    // (background) thread; reads cancel between presets and between collector calls. True when
    // the pack was written, false when cancelled; throws std::runtime_error with the message for
    // the user on every failure. A cancelled or failed build leaves no output file.
    static bool build(const std::string& sourceFolder, Info info, const std::string& outputPath,
                      const bool& cancel, const Log& log);
};

// The summary line "\n * <count> <kind>" ("s" appended above 1); nothing for a count of 0.
void appendInstallCountLine(std::string& summary, const char* kind, int count);

// The zip reader of the archive; throws the reader's messages (see zipfile::ZipReader).
zipfile::ZipReader openPackZip(const std::string& path);

// Writes the entry's bytes (at most maxBytes, counted as they inflate) to target through a
// temporary file renamed into place, and answers the count of bytes written. The file is not
// synced: the install syncs all of its files once at its end (syncFileSystem). Throws "Could not create file (<text>)\n<target>" or "Could
// not extract file (<text>)\n<target>".
uint64_t extractPackEntry(zipfile::ZipReader& reader, uint64_t index, const std::string& target,
                          uint64_t maxBytes);
