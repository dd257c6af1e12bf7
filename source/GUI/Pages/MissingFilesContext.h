#pragma once

// The missing content files of the loaded sound, the folders to look for them in and the search
// that finds replacements: one per edit controller, shared by all of its editors.
#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DSPMessageSender;
class INorvaController;

// One file the processor could not find, with what uses it.
struct MissingFileRecord
{
    // The module types, compared by identity (one array each, the same address everywhere).
    static constexpr char kWTOsc[] = "WTOsc";
    static constexpr char kMultiSampleOsc[] = "MultiSampleOsc";
    static constexpr char kSampleOsc[] = "SampleOsc";
    static constexpr char kGranularOsc[] = "GranularOsc";
    static constexpr char kSpectralOsc[] = "SpectralOsc";
    static constexpr char kSpectralOscFilter[] = "SpectralOscFilter";
    static constexpr char kNoiseOsc[] = "NoiseOsc";
    static constexpr char kFXConv[] = "FXConv";

    const char* moduleType = kWTOsc;
    // Oscillator 0..2, 3 for the noise slot, rack × 100 + position for a convolution effect.
    int32_t moduleIndex = 0;
    std::string path;
    // The stored file's description (frames per channel); all 0 when there is none.
    int32_t channels = 0;
    int32_t frames = 0;
    int32_t sampleRate = 0;
    std::string fileName;
    std::string foundPath;

    // The part of a path after its last '/' or '\', when at least two characters follow it;
    // else the whole path.
    static std::string fileNameOf(const std::string& path);
    bool hasAudioDescription() const { return channels != 0 || frames != 0 || sampleRate != 0; }
};

class MissingFilesContext
{
public:
    // The text shown when a folder cannot be kept in the preference's list.
    static constexpr const char* kSeparatorRefused = "Folders whose path holds ';' cannot be searched";

    MissingFilesContext() = default;
    ~MissingFilesContext();
    MissingFilesContext(const MissingFilesContext&) = delete;
    MissingFilesContext& operator=(const MissingFilesContext&) = delete;

    // Rebuilds the list from the processor's shared data; false (and nothing changed) while a
    // search runs or when the same files are missing as before (their found paths kept).
    bool refresh(INorvaController* controller);
    // Takes a new list unless it names the same files as the present one; answers whether it did.
    bool replaceRecords(std::vector<MissingFileRecord> list);

    // The presets folder (and the older product's with a first-generation preset loaded), then
    // the folders of the preference.
    void resetSearchPaths(INorvaController* controller);
    // Adds a folder unless a search runs, it lies in a listed folder or it cannot be stored (an
    // empty answer: added or ignored; otherwise the reason it was refused).
    std::string addSearchPath(const std::string& path);
    // Removes a folder the user added (not a built-in one); false when it cannot.
    bool removeSearchPath(size_t index);
    void saveSearchPaths();

    // The search, on a task of its own. Starting waits for an earlier, cancelled task to end.
    bool isScanRunning();
    void startScan();
    // Asks a running search to stop; returns at once, and its result is then dropped.
    void cancelScan();
    // Whether a search ended (not cancelled) and was collected now; its found paths are then in
    // the records.
    bool collectFinishedScan();

    // The task's body: every folder in order, until nothing is left unfound.
    bool startFolderScan();
    bool searchFolder(const std::string& folder);
    bool tryCandidate(const std::string& path);

    // Asks the processor to load each found file in place of its missing one; the count asked.
    int32_t applyReplacements(const DSPMessageSender& sender) const;

    std::atomic<int32_t> currentSearchPath{0};
    std::array<int32_t, 3> oscTypes{};
    std::vector<MissingFileRecord> records;
    std::vector<std::string> searchPaths;
    size_t fixedPathCount = 0;
    std::atomic<bool> cancelRequested{false};

private:
    bool searchFolderOnce(const std::string& folder);
    void waitForTask();

    std::future<bool> scan_;
    bool hasScan_ = false;
    // The folders and files the running search has visited, by device and inode.
    std::set<std::pair<uint64_t, uint64_t>> visited_;
};
