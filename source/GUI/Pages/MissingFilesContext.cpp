/*
 * Lists the content files the loaded sound could not open, searches folders for replacements on a
 * background task and asks the processor to load what was found. refresh() gathers the records
 * from the shared data and hands them to replaceRecords(). startScan() runs startFolderScan() on
 * its own thread, where searchFolder() walks the folders and tryCandidate() writes foundPath into
 * the records without a lock. That is why refresh(), addSearchPath() and removeSearchPath() refuse
 * to work while the task runs; the cancel flag and the current folder index are atomic instead.
 * After collectFinishedScan() has taken the result, applyReplacements() sends the load messages.
 */
#include "source/GUI/Pages/MissingFilesContext.h"

#include "source/Controller/ControllerContext.h"

#include "source/Controller/INorvaController.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SfzSample.h"
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// The noise slot comes after oscillators 0 to 2, so its record carries index 3.
constexpr int32_t kNoiseIndex = 3;
// The oscillator module's type parameter and the types that load content.
constexpr int32_t kOscTypeParam = 33;
constexpr int32_t kTypeWavetable = 0;
constexpr int32_t kTypeMultiSample = 1;
constexpr int32_t kTypeSample = 2;
constexpr int32_t kTypeGranular = 3;
constexpr int32_t kTypeSpectral = 4;
// Used only as the load type in applyReplacements(); refresh() finds the noise file through its
// own path and compares no oscillator type with this value.
constexpr int32_t kLoadTypeNoise = 5;

bool equalNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads b for the whole length of a and would
    // run past a shorter b. The casts are needed because std::tolower is undefined for negative
    // char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The name after the last separator of a path (the whole path without one).
std::string lastComponent(const std::string& path)
{
    // Unlike fileNameOf(), this also cuts down to a one-character name: "/a/b" gives "b".
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The header of a sound file describes the same audio as the record.
bool audioMatches(const MissingFileRecord& record, const std::string& path)
{
    SoundFile file;
    sound_file_open(file, path);
    // The counts must be known to be positive before the comparison below, which divides by
    // channelCount.
    const bool known = file.errorCode == 0 && file.headerType != 0 && file.sampleType != 0 &&
                       file.channelCount > 0 && file.sampleCount > 0 && file.sampleRate > 0;
    // sampleCount covers all channels while the record stores frames per channel: 96000 samples in
    // 2 channels match a record of 48000 frames.
    const bool same = known && file.channelCount == record.channels &&
                      file.sampleCount / file.channelCount == record.frames &&
                      file.sampleRate == record.sampleRate;
    sound_file_close(file);
    return same;
}

// A record without an audio description.
MissingFileRecord recordOf(const char* type, int32_t index, const std::string& path)
{
    MissingFileRecord record;
    // Only the pointer is kept, so the type must be one of the arrays in MissingFileRecord;
    // another array with the same text would match nothing in applyReplacements().
    record.moduleType = type;
    record.moduleIndex = index;
    record.path = path;
    return record;
}

}  // namespace

std::string MissingFileRecord::fileNameOf(const std::string& path)
{
    // "/a/bc" has two characters after the cut and gives "bc"; a path that ends in a separator has
    // none and is returned whole.
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos || path.size() - cut - 1 < 2)
        return path;
    return path.substr(cut + 1);
}

MissingFilesContext::~MissingFilesContext()
{
    // The task uses this object, so it has to end before any member goes. The future's own
    // blocking destructor would come too late: members die in reverse order, visited_ before
    // scan_. Cancelling first keeps the wait short.
    cancelScan();
    waitForTask();
}

// --- The list --------------------------------------------------------------------------------------

bool MissingFilesContext::replaceRecords(std::vector<MissingFileRecord> list)
{
    // The file name is derived here for the whole list, so callers need to fill in only the path.
    for (auto& record : list)
        record.fileName = MissingFileRecord::fileNameOf(record.path);
    // Order counts: the same files in another order make a new list. The audio description is not
    // compared.
    const bool same =
        list.size() == records.size() &&
        std::equal(list.begin(), list.end(), records.begin(), [](const auto& a, const auto& b) {
            return a.moduleType == b.moduleType && a.moduleIndex == b.moduleIndex && a.path == b.path;
        });
    if (same)
        return false;
    // The new records arrive with empty found paths, so finds for the old list are gone from here
    // on.
    records = std::move(list);
    return true;
}

bool MissingFilesContext::refresh(INorvaController* controller)
{
    // The running task walks the records by reference, and replacing the vector would pull them
    // away from under it.
    if (isScanRunning() || !controller)
        return false;
    // oscTypes is rewritten on each call that gets this far, even when the list then turns out to
    // be the same. A parameter that does not exist counts as type 0, the wavetable.
    for (int32_t osc = 0; osc < ControllerContext::kNumMainOscillators; ++osc) {
        vst3::Parameter* type =
            controller->getParameterObject(controller->getParamIDFor("Oscillator", osc, kOscTypeParam));
        // Rounded, because the conversion from the normalized value may land just beside a whole
        // number: 1.9999 must become 2, and a plain cast would give 1.
        oscTypes[static_cast<size_t>(osc)] =
            type ? static_cast<int32_t>(std::lround(type->toPlain(type->getNormalized()))) : 0;
    }
    // Without shared data the list stays empty, which clears the records of an earlier call.
    std::vector<MissingFileRecord> list;
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    if (shared) {
        auto* norva = dynamic_cast<NorvaController*>(controller);
        for (int32_t osc = 0; osc < ControllerContext::kNumMainOscillators; ++osc) {
            const int32_t type = oscTypes[static_cast<size_t>(osc)];
            if (type == kTypeWavetable) {
                // A wavetable record has only a path and no audio description, so tryCandidate()
                // judges its candidates by file kind.
                const WTOscState* table = shared->wavetables[static_cast<size_t>(osc)];
                const std::string path = table ? table->displayInfo().missingPath.get() : std::string();
                if (!path.empty())
                    list.push_back(recordOf(MissingFileRecord::kWTOsc, osc, path));
                continue;
            }
            const OscState* slot = shared->oscStates[static_cast<size_t>(osc)];
            if (type == kTypeMultiSample) {
                // Every sample of the instrument whose file failed, with the sizes the sound stored.
                const MultiSampleOscState* multi = slot ? slot->multiSample() : nullptr;
                const libsfz::Sound* instrument = multi ? multi->playedInstrument() : nullptr;
                if (!instrument)
                    continue;
                for (const auto& [key, sample] : instrument->samples()) {
                    if (!sample || sample->isLoaded() || sample->path.empty())
                        continue;
                    // One oscillator can add several records with the same index; the old path,
                    // sent along by applyReplacements(), tells them apart.
                    MissingFileRecord record =
                        recordOf(MissingFileRecord::kMultiSampleOsc, osc, sample->path);
                    record.channels = sample->channels;
                    record.frames = sample->frames;
                    record.sampleRate = sample->sampleRate;
                    list.push_back(std::move(record));
                }
                continue;
            }
            if (type != kTypeSample && type != kTypeGranular && type != kTypeSpectral)
                continue;
            // A sample whose file failed to load keeps its path without audio.
            const std::shared_ptr<const OscSample> sample =
                norva ? norva->getOscSampleData(osc).sample : std::shared_ptr<const OscSample>();
            // When the controller is not a NorvaController the sample is null and no record is
            // added here.
            if (sample && sample->loadError != 0 && !sample->path.empty())
                list.push_back(recordOf(type == kTypeSample     ? MissingFileRecord::kSampleOsc
                                        : type == kTypeGranular ? MissingFileRecord::kGranularOsc
                                                                : MissingFileRecord::kSpectralOsc,
                                        osc, sample->path));
            // A spectral oscillator can add a second record for its filter table, beside the one
            // for its sample, because the two files are loaded by different messages.
            const SpectralOscState* spectral =
                type == kTypeSpectral && slot ? slot->spectralState() : nullptr;
            if (spectral && !spectral->missingTable().path.empty()) {
                const SpectralOscState::MissingTable& missing = spectral->missingTable();
                MissingFileRecord record = recordOf(MissingFileRecord::kSpectralOscFilter, osc, missing.path);
                record.channels = missing.channels;
                record.frames = missing.frames;
                record.sampleRate = missing.sampleRate;
                list.push_back(std::move(record));
            }
        }
        if (shared->noiseMissingPath) {
            const std::string path = shared->noiseMissingPath->get();
            if (!path.empty())
                list.push_back(recordOf(MissingFileRecord::kNoiseOsc, kNoiseIndex, path));
        }
        // Each convolution effect whose impulse file failed to load, with the description stored.
        for (int32_t rack = 0; rack < NorvaDSPSharedData::kNumRacks; ++rack) {
            const std::vector<const void*>& published = shared->rackMeters[static_cast<size_t>(rack)];
            for (size_t position = 0; position < published.size(); ++position) {
                // The type is checked before the cast below: the published pointers are untyped,
                // and only a convolution effect's may be read as a VellConv::DisplayRecord.
                if (!published[position] ||
                    controller->getFXModuleType(rack, static_cast<int32_t>(position)) != kFXConv)
                    continue;
                const auto& missing =
                    static_cast<const VellConv::DisplayRecord*>(published[position])->missing;
                if (missing.path.empty())
                    continue;
                // Rack 1, position 4 gives index 104, which sendLoadIR() later receives unchanged.
                MissingFileRecord record = recordOf(
                    MissingFileRecord::kFXConv, rack * 100 + static_cast<int32_t>(position), missing.path);
                record.channels = missing.channels;
                record.frames = missing.frames;
                record.sampleRate = missing.sampleRate;
                list.push_back(std::move(record));
            }
        }
    }
    return replaceRecords(std::move(list));
}

// --- Search folders --------------------------------------------------------------------------------

void MissingFilesContext::resetSearchPaths(INorvaController* controller)
{
    Prefs& prefs = Prefs::instance();
    searchPaths.clear();
    searchPaths.push_back(prefs.getString(Prefs::Text::NorvaPresetsPath));
    if (controller) {
        const std::string& preset = controller->getPresetPath();
        const size_t dot = preset.find_last_of('.');
        // At most three characters after the last dot are taken, so "Lead.fxp" gives "fxp". A dot
        // at the very end gives an empty string, since substr() accepts a start equal to the size.
        std::string extension = dot == std::string::npos ? std::string() : preset.substr(dot + 1, 3);
        if (equalNoCase(extension, "fxp")) {
            const std::string legacy = prefs.getLegacyPresetsPath();
            if (!legacy.empty())
                searchPaths.push_back(legacy);
        }
    }
    // Marks the border between built-in and user folders, so it must be taken before the saved
    // ones are added. Entries below it can't be removed and are not written to the preference.
    fixedPathCount = searchPaths.size();
    const std::string saved = prefs.getString(Prefs::Text::MissingFileSearchPaths);
    // Splitting an empty string would still add one empty entry.
    if (saved.empty())
        return;
    size_t start = 0;
    while (true) {
        // For "a;b" the first round finds the separator at 1, adds "a" and continues at 2; the
        // second finds none, adds "b" and stops.
        const size_t end = saved.find(';', start);
        searchPaths.push_back(
            saved.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

std::string MissingFilesContext::addSearchPath(const std::string& path)
{
    if (isScanRunning() || path.empty())
        return {};
    // The preference joins the folders with ';', so such a path would come back as two entries.
    if (path.find(';') != std::string::npos)
        return kSeparatorRefused;
    // Empty entries are skipped because an empty string is a prefix of every path and would block
    // each addition.
    for (const std::string& listed : searchPaths)
        if (!listed.empty() && path.compare(0, listed.size(), listed) == 0)
            return {};
    searchPaths.push_back(path);
    saveSearchPaths();
    return {};
}

bool MissingFilesContext::removeSearchPath(size_t index)
{
    // The task holds a reference to the entry it is searching, which an erase could leave
    // dangling.
    if (isScanRunning() || index < fixedPathCount || index >= searchPaths.size())
        return false;
    searchPaths.erase(searchPaths.begin() + static_cast<std::ptrdiff_t>(index));
    saveSearchPaths();
    return true;
}

void MissingFilesContext::saveSearchPaths()
{
    std::string joined;
    // With two built-in folders, entries 2 and 3 are stored as "a;b"; with no user folder an empty
    // string is stored.
    for (size_t n = fixedPathCount; n < searchPaths.size(); ++n) {
        if (n > fixedPathCount)
            joined += ';';
        joined += searchPaths[n];
    }
    Prefs::instance().setStringPref(Prefs::Text::MissingFileSearchPaths, joined);
}

// --- The search ------------------------------------------------------------------------------------

void MissingFilesContext::waitForTask()
{
    // The flag guards the wait, because waiting on a future without a task is undefined.
    if (hasScan_) {
        scan_.wait();
        scan_ = {};
        hasScan_ = false;
    }
}

bool MissingFilesContext::isScanRunning()
{
    // A zero timeout polls without blocking. A search that has ended but was not collected yet
    // counts as not running.
    return hasScan_ && scan_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void MissingFilesContext::startScan()
{
    // A cancelled task may still be looking at the records.
    waitForTask();
    // Cleared only after the wait; any earlier, and the cancelled task would miss the request and
    // carry on.
    cancelRequested.store(false);
    currentSearchPath.store(0);
    // Without this a second search would skip every folder the first one had visited.
    visited_.clear();
    // The async policy is required: a deferred task would start only inside wait() or get(), and
    // the polls would never see it ready.
    scan_ = std::async(std::launch::async, [this] { return startFolderScan(); });
    hasScan_ = true;
}

void MissingFilesContext::cancelScan()
{
    // The task reads the flag between folders and between directory entries, so a file under
    // examination is still finished.
    if (hasScan_)
        cancelRequested.store(true);
}

bool MissingFilesContext::collectFinishedScan()
{
    if (!hasScan_ || scan_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    // The returned bool is not used, because a search that found only some of the files is worth
    // applying too.
    scan_.get();
    scan_ = {};
    hasScan_ = false;
    // A cancelled search's finds are dropped.
    if (cancelRequested.load()) {
        for (auto& record : records)
            record.foundPath.clear();
        return false;
    }
    return true;
}

bool MissingFilesContext::startFolderScan()
{
    for (size_t n = 0; n < searchPaths.size() && !cancelRequested.load(); ++n) {
        currentSearchPath.store(static_cast<int32_t>(n));
        const std::string& entry = searchPaths[n];
        struct stat info = {};
        // An entry may also name a single file, which is tried directly. lstat() does not follow
        // links, so a listed link is neither file nor folder and is passed over.
        const bool file = lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        if (file ? tryCandidate(entry) : searchFolder(entry))
            return true;
    }
    return false;
}

bool MissingFilesContext::searchFolder(const std::string& folder)
{
    struct stat info = {};
    if (folder.empty() || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Device and inode together identify a folder, so one that is listed twice or lies inside
    // another listed folder is searched once.
    if (!visited_.emplace(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)).second)
        return false;
    return searchFolderOnce(folder);
}

bool MissingFilesContext::searchFolderOnce(const std::string& folder)
{
    // The names first, so that no listing stays open while the sub-folders are searched.
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        // Skipping names with a leading dot leaves out hidden entries and also "..", which would
        // lead the search up into the parent folder. A folder that can't be opened yields no
        // names.
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(listing);
    }
    for (const std::string& name : names) {
        if (cancelRequested.load())
            return false;
        const std::string path = folder.ends_with('/') ? folder + name : folder + "/" + name;
        struct stat info = {};
        // Links are not followed: a link loop cannot hold the search.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // macOS archives put file metadata in this folder, not content.
            if (name != "__MACOSX" && searchFolder(path))
                return true;
        } else if (S_ISREG(info.st_mode) &&
                   visited_.emplace(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino))
                       .second &&
                   tryCandidate(path)) {
            return true;
        }
    }
    return false;
}

bool MissingFilesContext::tryCandidate(const std::string& path)
{
    const std::string name = lastComponent(path);
    // The loop goes on after a match because one file can serve several records, such as two
    // oscillators missing the same wavetable. With no record left unfound the answer is true and
    // the whole search ends.
    bool left = false;
    for (MissingFileRecord& record : records) {
        if (!record.foundPath.empty())
            continue;
        bool taken = false;
        // The name is compared first, so only files with a matching name are opened.
        if (equalNoCase(record.fileName, name)) {
            if (record.hasAudioDescription())
                taken = audioMatches(record, path);
            else
                taken = classifyWavetableFile(path) != kWavetableFileNone;
        }
        if (taken)
            record.foundPath = path;
        else
            left = true;
    }
    return !left;
}

int32_t MissingFilesContext::applyReplacements(const DSPMessageSender& sender) const
{
    // Counts messages sent, not loads that succeeded; a later refresh() shows what is still
    // missing.
    int32_t asked = 0;
    for (const MissingFileRecord& record : records) {
        if (record.foundPath.empty())
            continue;
        const char* found = record.foundPath.c_str();
        const char* type = record.moduleType;
        // Stays at -1 for the types that sendLoadTable() does not serve; these have messages of
        // their own below.
        int32_t oscType = -1;
        if (type == MissingFileRecord::kWTOsc)
            oscType = kTypeWavetable;
        else if (type == MissingFileRecord::kSampleOsc)
            oscType = kTypeSample;
        else if (type == MissingFileRecord::kGranularOsc)
            oscType = kTypeGranular;
        else if (type == MissingFileRecord::kSpectralOsc)
            oscType = kTypeSpectral;
        else if (type == MissingFileRecord::kNoiseOsc)
            oscType = kLoadTypeNoise;
        if (oscType >= 0)
            sender.sendLoadTable(oscType, record.moduleIndex, found, 0, false, false, false, false, 0);
        else if (type == MissingFileRecord::kMultiSampleOsc)
            sender.sendReplaceMultisample(record.moduleIndex, record.path.c_str(), found);
        else if (type == MissingFileRecord::kSpectralOscFilter)
            sender.sendLoadSpectralFilterTable(record.moduleIndex, found, false);
        else if (type == MissingFileRecord::kFXConv)
            sender.sendLoadIR(record.moduleIndex, found, false);
        else
            continue;
        ++asked;
    }
    return asked;
}
