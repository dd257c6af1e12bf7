#pragma once
// A parsed SFZ instrument: its regions, the sample files they share, and the errors and
// warnings its text gave. Reading never throws: what it cannot use becomes an error or a
// warning with its line number, and reading goes on.

#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace libsfz {

class Sound
{
public:
    // Includes nest at most this deep; a deeper one reads as empty, with an error.
    static constexpr int kMaxIncludeDepth = 16;
    // What one instrument's text may expand to, includes of itself included: at most 256 include
    // files opened (each attempt counts), 64 MiB read from them, 200,000 regions (about 45 MB of
    // region records), and 1,000 kept lines each of errors, warnings and unsupported opcodes.
    // Beyond a limit the reading refuses more with one error line and goes on.
    static constexpr int kMaxIncludeFiles = 256;
    static constexpr uint64_t kMaxIncludeBytes = uint64_t(64) << 20;
    static constexpr size_t kMaxRegions = 200000;
    static constexpr size_t kMaxMessages = 1000;

    Sound();
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Reads SFZ text (bytes, not NUL-terminated) into this instrument. False only when an
    // unterminated header stopped the reading. Clear and set the SFZ path first.
    bool parse(const char* text, size_t length);
    bool parse(std::string_view text) { return parse(text.data(), text.size()); }
    // Forgets regions, samples, errors, warnings, the SFZ path and what the limits counted (not
    // the sample folder).
    void clear();
    // The SFZ text of the instrument, grouped by group number.
    std::string write() const;

    const std::vector<Region>& regions() const { return regions_; }
    std::vector<Region>& regions() { return regions_; }
    // Keyed by resolved path, byte-wise ordered.
    const std::map<std::string, std::unique_ptr<Sample>>& samples() const { return samples_; }
    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::set<std::string>& unsupportedOpcodes() const { return unsupportedOpcodes_; }
    const std::string& sfzPath() const { return sfzPath_; }
    // The file the text came from ('/' separators); the base of includes and sample paths.
    void setSfzPath(std::string path) { sfzPath_ = std::move(path); }
    const std::string& sampleFolder() const { return sampleFolder_; }

    void addError(std::string_view message, int line);
    void addWarning(std::string text);
    void addUnsupportedOpcode(std::string_view text);
    // The shared sample of a sample value read under the given default path.
    Sample* findOrAddSample(std::string_view value, const std::string& defaultPath);
    // The sample of that key, or null.
    Sample* findSample(const std::string& key) const;
    // Files the sample of oldKey under newKey (the sample object and the regions' pointers stay);
    // false when oldKey names none or newKey names another.
    bool renameSample(const std::string& oldKey, const std::string& newKey);
    // Appends the pending region when it has a sample; else an error on the given line.
    void commitRegion(const Region& pending, int line);

    // Never the same for two instruments of one process, so a voice can tell a new instrument
    // from an old one that happened to be made at the same address.
    uint64_t serial() const { return serial_; }
    // Counts replacements of a sample's audio in place; a voice playing the instrument starts over.
    uint32_t audioEdits() const { return audioEdits_.load(std::memory_order_acquire); }
    void markAudioEdited() { audioEdits_.fetch_add(1, std::memory_order_acq_rel); }
    // Before the instrument is handed to the voices: every round-robin turn 0, and room in the
    // touched-set list for every sequence set, so that a note start never allocates.
    void prepareRoundRobin();
    // The sequence sets one note start touched (audio thread; emptied at every note start).
    std::vector<int32_t>& touchedSets() const { return touchedSets_; }

private:
    class Parser;

    bool parseNested(const char* text, size_t length, int depth);
    void reserveRegionsFor(std::string_view text);
    // The folder named "Samples" nearest above the SFZ file's folder, searched once.
    bool findSampleFolder();

    std::vector<Region> regions_;
    std::map<std::string, std::unique_ptr<Sample>> samples_;
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
    std::set<std::string> unsupportedOpcodes_;
    std::string sfzPath_;
    std::string sampleFolder_;
    int includeFiles_ = 0;
    uint64_t includeBytes_ = 0;
    bool regionsRefused_ = false;
    uint64_t serial_;
    std::atomic<uint32_t> audioEdits_{0};
    mutable std::vector<int32_t> touchedSets_;
};

// Free text of an opcode value from begin to end: stops at a tab, line end or double quote; a
// '=' after a blank ends it at that blank; trailing blanks are dropped. Answers the value's end.
const char* scanOpcodeValue(const char* begin, const char* end);

// The sample path written relative to the SFZ file's folder, climbing with "../".
std::string makeRelativePath(std::string samplePath, std::string sfzPath);

}  // namespace libsfz
