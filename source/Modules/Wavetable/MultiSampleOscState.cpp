/*
 * Keeps one slot's multisample instrument: parses it from an SFZ file or from the text in a
 * preset, has a background job load its samples, and writes it back to JSON. loadSfz and fromJson
 * both drop the old instrument, parse a new one, make the zone players and start the job, whose
 * finished callback shows the name and path through setSfzPath. Code that replaces the instrument
 * stops the job first, and code that reads or edits loaded samples waits for it. sfzText_ is the
 * text stored in presets, so edits to the instrument write it anew.
 */
#include "source/Modules/Wavetable/MultiSampleOscState.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Realtime/SpinFlag.h"
#include "source/Modules/Samples/FactoryContent.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr int32_t V = kParamFlagNamedValues;
// In seconds. It is both the top of the attack, hold, decay and release ranges and the limit
// applyFirstRegionEnvelope puts on an instrument's own times.
constexpr double kMaxEnvelopeTime = 32.0;

ModuleParamSpec amount()
{
    return specRow(0.0, 0.0, 1.0, 1.0, 0, kMappingIdentity, L | M);
}

ModuleParamSpec warpMode()
{
    return listRow(0.0, 53, L | V, &MultiSampleWarpModeNames);
}

ModuleParamSpec envelopeTime(double defaultNormalized, double maxSeconds)
{
    return rangeRow(defaultNormalized, 0.0, maxSeconds, L | M, 5.0);
}

bool isFactorySample(const std::string& key)
{
    return isFactoryContentAudioFile(key);
}

// Names compared with '\\' and '/' taken as equal.
bool sameEntryName(std::string_view a, std::string_view b)
{
    // Both separators are one byte, so names of different length cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] == '\\' ? '/' : a[i];
        const char y = b[i] == '\\' ? '/' : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The member of an object of relative keys that names the sample, or null.
const nlohmann::json* findSampleEntry(const nlohmann::json& entries, const std::string& folder,
                                      const std::string& path)
{
    if (!entries.is_object())
        return nullptr;
    std::string_view name = path;
    // With folder "/m/Kit/", the sample "/m/Kit/wav/c3.wav" is looked up as "wav/c3.wav". A sample
    // elsewhere is looked up by its full path, which is how relativeKey writes it.
    if (!folder.empty() && name.substr(0, folder.size()) == folder)
        name.remove_prefix(folder.size());
    // A direct key lookup would miss entries whose separators differ, so the keys are compared one
    // by one and the first match wins.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (sameEntryName(it.key(), name))
            return &it.value();
    return nullptr;
}

// Reads any JSON number through double, so 44100.0 is accepted for 44100. A missing, non-numeric
// or non-finite member gives 0, whatever lo is.
int64_t integerMember(const nlohmann::json& node, const char* key, int64_t lo, int64_t hi)
{
    const auto it = node.find(key);
    if (it == node.end() || !it->is_number())
        return 0;
    const double v = it->get<double>();
    // Clamped before the cast, since converting a double outside the int64_t range is undefined.
    return std::isfinite(v) ? int64_t(std::clamp(v, double(lo), double(hi))) : 0;
}

// A member of another type gives the fallback too, so get cannot throw on a type mismatch.
std::string stringMember(const nlohmann::json& node, const char* key, std::string fallback = {})
{
    const auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A channel array of numbers, non-finite values read as 0; empty when it is not one.
std::optional<std::vector<float>> readChannel(const nlohmann::json& channel)
{
    // The size is tested before reserve, so an oversized array costs no memory here.
    if (!channel.is_array() || channel.empty() || channel.size() > size_t(libsfz::Sample::kMaxFrames))
        return std::nullopt;
    std::vector<float> values;
    values.reserve(channel.size());
    for (const auto& v : channel) {
        if (!v.is_number())
            return std::nullopt;
        const float x = v.get<float>();
        values.push_back(std::isfinite(x) ? x : 0.0f);
    }
    return values;
}

// Fills the sample from its "embedded_audio" entry: one or two channel arrays of equal length, a
// positive rate. False (the file is tried) for anything else.
bool readEmbeddedSampleAudio(const nlohmann::json& node, const std::string& folder, libsfz::Sample& sample)
{
    const auto audio = node.find("embedded_audio");
    if (audio == node.end())
        return false;
    const nlohmann::json* entry = findSampleEntry(*audio, folder, sample.path);
    if (!entry || !entry->is_object())
        return false;
    const auto data = entry->find("data");
    if (data == entry->end() || !data->is_array() || data->empty() || data->size() > 2)
        return false;
    // Everything is decoded and checked in locals first. A false return leaves the sample
    // untouched for the attempt with its file.
    std::vector<float> channels[2];
    for (size_t c = 0; c < data->size(); ++c) {
        auto values = readChannel((*data)[c]);
        if (!values || (c > 0 && values->size() != channels[0].size()))
            return false;
        channels[c] = std::move(*values);
    }
    const int64_t rate = integerMember(*entry, "sampleRate", 0, 4000000);
    // A missing or non-numeric rate reads as 0 and ends here as well.
    if (rate <= 0)
        return false;
    const auto frames = int32_t(channels[0].size());
    OctavePyramidBuilder builder;
    sample.channels = int32_t(data->size());
    sample.frames = frames;
    sample.frames64 = frames;
    sample.sampleRate = int32_t(rate);
    // Loop points are held within 0..frames, so a stored loop cannot reach past the audio.
    sample.loopStart = integerMember(*entry, "loopStart", 0, frames);
    sample.loopEnd = integerMember(*entry, "loopEnd", 0, frames);
    buildOctavePyramid(builder, sample.left, frames, channels[0].data(), false, 1.0f);
    // A mono sample gets a right channel of 0 frames; writeInstrument takes an empty right channel
    // as mono.
    buildOctavePyramid(builder, sample.right, sample.channels == 2 ? frames : 0,
                       sample.channels == 2 ? channels[1].data() : nullptr, false, 1.0f);
    sample.errorCode = 0;
    return true;
}

// A sample whose file failed keeps the sizes its "files" entry gives, to be written again.
void takeSampleFileInfo(const nlohmann::json& files, const std::string& folder, libsfz::Sample& sample)
{
    const nlohmann::json* entry = findSampleEntry(files, folder, sample.path);
    if (!entry || !entry->is_object())
        return;
    // Members the entry lacks become 0, and writeInstrument leaves zeros out again, so the entry
    // survives a load and save unchanged in meaning.
    sample.channels = int32_t(integerMember(*entry, "numChannels", 0, 2));
    sample.frames = int32_t(integerMember(*entry, "numFrames", 0, libsfz::Sample::kMaxFrames));
    sample.sampleRate = int32_t(integerMember(*entry, "sampleRate", 0, 4000000));
}

std::vector<float> channelValues(const OctavePyramid& channel)
{
    // Only level 0 goes into a preset; readEmbeddedSampleAudio builds the pyramid from it again.
    if (channel.empty())
        return {};
    return std::vector<float>(channel.data(0), channel.data(0) + channel.length(0));
}

// The folder part of an SFZ path with its '/', or the path and '/' when it has none.
std::string folderOf(const std::string& path)
{
    // "/m/Kit/kit.sfz" gives "/m/Kit/". One final '/' is ignored, so "/m/Kit/" gives "/m/", and a
    // bare "kit.sfz" gives "kit.sfz/".
    std::string_view p = path;
    if (!p.empty() && p.back() == '/')
        p.remove_suffix(1);
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? path + '/' : std::string(p.substr(0, slash + 1));
}

}  // namespace

const std::vector<ModuleParamSpec>& multiSampleOscParamSpecs()
{
    // A row's position is its parameter index, so the rows must keep the order of the names at
    // their right. The constructor passes the address of this data to VellModule; being static,
    // the vector keeps it valid after the call.
    static const std::vector<ModuleParamSpec> rows = {
        amount(),                                                 // kParamWarp
        amount(),                                                 // kParamWarpVar
        warpMode(),                                               // kParamWarpMenu
        amount(),                                                 // kParamWarp2
        amount(),                                                 // kParamWarpVar2
        warpMode(),                                               // kParamWarpMenu2
        rangeRow(0.5, -64.0, 64.0, L | M),                        // kParamTimbreShift
        rangeRow(0.0, 0.0, 100.0, L | M),                         // kParamRandomPhase
        switchRow(false, L),                                      // kParamEnvOverride
        envelopeTime(0.0, 8.0),                                   // kParamEnvDelay
        envelopeTime(0.11, kMaxEnvelopeTime),                     // kParamEnvAttack
        envelopeTime(0.0, kMaxEnvelopeTime),                      // kParamEnvHold
        envelopeTime(0.5, kMaxEnvelopeTime),                      // kParamEnvDecay
        specRow(1.0, 0.0, 1.0, 1.0, 0, kMappingIdentity, L | M),  // kParamEnvSustain
        envelopeTime(0.215, kMaxEnvelopeTime),                    // kParamEnvRelease
        switchRow(false, L),                                      // kParamVelTrackOverride
        rangeRow(1.0, 0.0, 100.0, L | M),                         // kParamVelTrack
        switchRow(false, L),                                      // kParamEnvDelayBeatSync
    };
    return rows;
}

std::string getMultisamplesFolder()
{
    // The result ends with '/' or is empty. The prefix tests and the joins with file names below
    // rely on that.
    const std::string root = getContentRoot();
    return root.empty() ? std::string() : root + "Multisamples/";
}

// instrument_ starts as an empty sound rather than null, because the methods here dereference it
// without a check.
MultiSampleOscState::MultiSampleOscState(int32_t slot, LoadErrorQueue* owner, TaskThreadPool* pool)
    : VellModule(multiSampleOscParamSpecs().data(), &MultiSampleOscParamNames,
                 static_cast<int32_t>(multiSampleOscParamSpecs().size()), "MultiSampleOsc", slot),
      multisampleFolder(getMultisamplesFolder()), owner_(owner), job_(std::make_unique<SampleLoadJob>(pool)),
      instrument_(std::make_shared<libsfz::Sound>())
{
    bindJob();
}

MultiSampleOscState::~MultiSampleOscState()
{
    // No task may outlive the state it reports to.
    job_->stop();
    // The storages are held as plain pointers, so one that goes away earlier must have called
    // detachZonePlayers. Those still listed are told that their source is gone.
    std::lock_guard lock(zonePlayersMutex_);
    for (ZonePlayerStorage* storage : zonePlayers_)
        storage->forgetZonePlayerSource();
}

void MultiSampleOscState::setBlockClock(const BlockStartClock* clock)
{
    // Kept here as well as in the job, because bindJob must hand it to a job received in swapWith.
    clock_ = clock;
    job_->setBlockClock(clock);
}

void MultiSampleOscState::attachZonePlayers(ZonePlayerStorage* storage)
{
    std::lock_guard lock(zonePlayersMutex_);
    zonePlayers_.push_back(storage);
    // A storage that arrives after the players were made gets its own at once, since
    // makeZonePlayers does its work a single time.
    if (zonePlayersMade_.load())
        storage->makeZonePlayers();
}

void MultiSampleOscState::detachZonePlayers(ZonePlayerStorage* storage)
{
    std::lock_guard lock(zonePlayersMutex_);
    std::erase(zonePlayers_, storage);
}

void MultiSampleOscState::makeZonePlayers()
{
    std::lock_guard lock(zonePlayersMutex_);
    if (zonePlayersMade_.load())
        return;
    // The flag and the list change under the same mutex: a storage attached at the same moment is
    // either in the list for this loop or finds the flag set.
    zonePlayersMade_.store(true);
    for (ZonePlayerStorage* storage : zonePlayers_)
        storage->makeZonePlayers();
}

// Puts off making the players until an instrument can really start a zone, so a slot left empty
// does not pay for them.
void MultiSampleOscState::makeZonePlayersFor(const libsfz::Sound& sound)
{
    // An instrument without regions starts no zone (the default sound hands out an empty one).
    if (!sound.regions().empty())
        makeZonePlayers();
}

// The callbacks capture this, so a job must be bound by the state that currently holds it. After a
// swap, both jobs need a new call, or each would report to the wrong state.
void MultiSampleOscState::bindJob()
{
    job_->setBlockClock(clock_);
    job_->setErrorSink([this](const std::string& key) { sampleFailed(key); });
    job_->setFinished([this](const libsfz::Sound& sound) { setSfzPath(sound.sfzPath(), &sound); });
}

void MultiSampleOscState::sampleFailed(const std::string& key)
{
    // The error queue is optional; the failure is counted in failed_ either way.
    if (owner_)
        owner_->addLoadError(OscLoadError::make(OscLoadError::kCannotOpen, 1, instanceIndex, key));
    failed_.fetch_add(1);
    changed_.store(true);
}

// Publishes what the editor shows of an instrument. Called with the parsed sound by fromJson,
// before the samples are loaded, and again by the job's finished callback.
void MultiSampleOscState::setSfzPath(const std::string& path, const libsfz::Sound* sound)
{
    bool embeddable = false;
    // One sample from outside the factory content is enough to make embedding worthwhile. Without
    // a sound the answer is false.
    if (sound)
        for (const auto& [key, sample] : sound->samples())
            if (!isFactorySample(key)) {
                embeddable = true;
                break;
            }
    {
        // The mutex guards just these two strings, so that displayName and sfzPath can copy them
        // out whole.
        std::lock_guard lock(infoMutex_);
        infoPath_ = path;
        displayName_ = getFileName(path, true);
        // A path without a file name, as after a reset, shows as "-".
        if (displayName_.empty())
            displayName_ = "-";
    }
    hasEmbeddable_.store(embeddable);
    // The pointer may lead into the previous instrument's regions, so it is dropped.
    displayedRegion.exchange(nullptr);
    displayedPosition.store(0.0);
    // Set last, so that whoever reacts to the flag finds the values above already in place.
    changed_.store(true);
}

std::string MultiSampleOscState::displayName() const
{
    std::lock_guard lock(infoMutex_);
    return displayName_;
}

std::string MultiSampleOscState::sfzPath() const
{
    std::lock_guard lock(infoMutex_);
    return infoPath_;
}

void MultiSampleOscState::stopBackgroundLoading()
{
    job_->stop();
}

void MultiSampleOscState::waitForLoading() const
{
    job_->wait();
}

// Leaves an empty instrument that the job has not been told about. Callers must follow it with
// publishWithoutLoading or job_->start, or the voices go on with the former sound.
void MultiSampleOscState::clearInstrument()
{
    stopBackgroundLoading();
    // A new object instead of clearing the old one: other holders of the shared pointer keep the
    // former instrument intact until they let go.
    instrument_ = std::make_shared<libsfz::Sound>();
    sfzText_.clear();
    embed_ = false;
    failed_.store(0);
}

// Hands the instrument out as it is, with no samples to load: for an empty one and for one that
// failed to load.
void MultiSampleOscState::publishWithoutLoading()
{
    makeZonePlayersFor(*instrument_);
    job_->publish(instrument_);
}

void MultiSampleOscState::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    if (owner != 0 && writer == 0)
        return;  // a claimed state keeps its instrument through a plain reset
    clearInstrument();
    publishWithoutLoading();
}

void MultiSampleOscState::setContentFlag(bool flag)
{
    // With factory samples only there is nothing to embed, and the flag keeps its value.
    if (hasEmbeddable_.load())
        embed_ = flag;
}

// Parses the file, writes the result back to text and parses that text again. A file that fails
// any of these steps is reported, and its path is still shown.
bool MultiSampleOscState::loadSfz(const std::string& path, SpinFlag* lock)
{
    clearInstrument();
    std::string text;
    // The result is not looked at: no text at all counts as a failure below.
    readRegularFile(path, uint64_t(kMaxSfzFileBytes), text);
    libsfz::Sound& sound = *instrument_;
    sound.clear();
    sound.setSfzPath(path);
    // Text that gives no region (another kind of file, an empty instrument) is refused too.
    bool ok = !text.empty() && sound.parse(text) && !sound.regions().empty();
    if (ok) {
        // The instrument holds exactly what the stored text describes.
        sfzText_ = sound.write();
        ok = !sfzText_.empty();
        if (ok) {
            sound.clear();
            sound.setSfzPath(path);
            ok = sound.parse(sfzText_);
        }
    }
    if (!ok) {
        // No text may stay behind that the failed instrument does not match.
        sfzText_.clear();
        if (owner_)
            owner_->addLoadError(OscLoadError::make(OscLoadError::kCannotOpen, 1, instanceIndex, path));
        failed_.fetch_add(1);
        publishWithoutLoading();  // which shows the path
        return false;
    }
    applyFirstRegionEnvelope(lock);
    // The players have to be there before the job hands the sound to the voices.
    makeZonePlayersFor(*instrument_);
    job_->start(instrument_);
    return true;
}

// Loads the source's SFZ file anew instead of sharing its sound, so that a later replaceSample in
// one state leaves the other alone. A source without regions or without a path gives an empty
// instrument, which counts as success.
bool MultiSampleOscState::copyInstrumentFrom(const MultiSampleOscState& source, SpinFlag* lock)
{
    if (&source == this)
        return true;
    const std::string path = source.instrument_->sfzPath();
    if (!source.instrument_->regions().empty() && !path.empty())
        return loadSfz(path, lock);
    clearInstrument();
    publishWithoutLoading();
    return true;
}

// Copies the first region's envelope into the parameters, so that switching the override on starts
// from the instrument's own times. Does nothing while the override is already on, which keeps the
// user's values.
void MultiSampleOscState::applyFirstRegionEnvelope(SpinFlag* lock)
{
    if (instrument_->regions().empty() || param(kParamEnvOverride).plain != 0.0)
        return;
    const libsfz::Region& first = instrument_->regions().front();
    // Zero, negative and NaN times all fail the comparison and become 0; 40 s is cut to 32.
    auto seconds = [](float v) { return v > 0.0f ? std::min(double(v), kMaxEnvelopeTime) : 0.0; };
    const std::pair<int32_t, double> values[] = {
        {kParamEnvAttack, seconds(first.ampeg_attack)},
        {kParamEnvHold, seconds(first.ampeg_hold)},
        {kParamEnvDecay, seconds(first.ampeg_decay)},
        {kParamEnvRelease, seconds(first.ampeg_release)},
        {kParamEnvSustain,
         first.ampeg_sustain > 0.0f ? std::min(double(first.ampeg_sustain) * 0.01, 1.0) : 0.0},
    };
    // Taken only when the caller passes a lock, and then held until this method returns, so the
    // values change as one set.
    std::optional<ScopedSpinLock> held;
    if (lock)
        held.emplace(*lock);
    for (const auto& [index, plain] : values)
        setParamNormalized(index, plainToNormalized(plain, param(index).spec), 0);
    notifyAllParams();
}

void MultiSampleOscState::swapWith(MultiSampleOscState& other)
{
    // The instruments change hands whole: their loads finish first rather than being cancelled,
    // which would leave them unprepared.
    waitForLoading();
    other.waitForLoading();
    // Swapping with itself must stop here: the scoped_lock below would take the same mutex twice.
    if (&other == this)
        return;
    // Both sets are read before either state is written; otherwise the second would receive its
    // own values back.
    std::vector<double> mine, theirs;
    getNormalizedValues(mine);
    other.getNormalizedValues(theirs);
    for (int32_t i = 0; i < numParams(); ++i) {
        setParamNormalized(i, theirs[size_t(i)], 1);
        other.setParamNormalized(i, mine[size_t(i)], 1);
    }
    notifyAllParams();
    other.notifyAllParams();
    // Each slot's voices play what the other's job handed out.
    const bool madeHere = zonePlayersMade_.load(), madeThere = other.zonePlayersMade_.load();
    if (madeHere)
        other.makeZonePlayers();
    if (madeThere)
        makeZonePlayers();
    // Job and instrument move together. The two bindJob calls then point the callbacks and the
    // clock at the new holders.
    std::swap(job_, other.job_);
    bindJob();
    other.bindJob();
    std::swap(instrument_, other.instrument_);
    std::swap(sfzText_, other.sfzText_);
    std::swap(embed_, other.embed_);
    {
        // scoped_lock takes both mutexes without deadlock, even when another thread swaps the same
        // pair the other way round.
        std::scoped_lock lock(infoMutex_, other.infoMutex_);
        std::swap(displayName_, other.displayName_);
        std::swap(infoPath_, other.infoPath_);
    }
    // Read from the inside out: this side's value is loaded, exchanged for the other's, and the
    // other's is stored here.
    hasEmbeddable_.store(other.hasEmbeddable_.exchange(hasEmbeddable_.load()));
    failed_.store(other.failed_.exchange(failed_.load()));
    displayedPosition.store(other.displayedPosition.exchange(displayedPosition.load()));
    // The display pointers are cleared rather than swapped; the voices have to set them again for
    // the instrument now in their slot.
    for (MultiSampleOscState* state : {this, &other}) {
        state->displayedRegion.store(nullptr);
        state->displayedOscillator.store(nullptr);
        state->changed_.store(true);
    }
}

std::string MultiSampleOscState::sfzFolder() const
{
    return folderOf(instrument_->sfzPath());
}

// The key under which a sample appears in the preset: "/m/Kit/wav/c3.wav" beside "/m/Kit/kit.sfz"
// becomes "wav/c3.wav". A sample outside that folder keeps its full path. findSampleEntry undoes
// this on reading.
std::string MultiSampleOscState::relativeKey(const std::string& key) const
{
    const std::string folder = sfzFolder();
    return key.compare(0, folder.size(), folder) == 0 ? key.substr(folder.size()) : key;
}

// Adds the size in bytes that embedding would take, and whether it is switched on. The sizes are
// known only after loading, hence the wait.
void MultiSampleOscState::getEmbedInfo(std::vector<std::pair<int64_t, bool>>& list) const
{
    waitForLoading();
    int64_t frames = 0;
    for (const auto& [key, sample] : instrument_->samples())
        if (!isFactorySample(key))
            frames += sample->left.length(0) + sample->right.length(0);
    // Four bytes per float: a stereo sample of 48000 frames counts 96000 values, or 384000 bytes.
    list.emplace_back(frames * 4, embed_);
}

void MultiSampleOscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const auto it = parent.find(jsonKey(omitIndex));
    // The instrument goes inside the object the base class wrote. If that wrote none, or
    // instrumentInJson is off, just the parameters are saved.
    if (instrumentInJson && it != parent.end() && it->is_object())
        writeInstrument(*it);
}

void MultiSampleOscState::writeInstrument(nlohmann::json& node) const
{
    if (instrument_->regions().empty())
        return;
    // No sample is read while its task still loads it.
    waitForLoading();
    const std::string& path = instrument_->sfzPath();
    // A path inside the multisample folder is saved relative to it, so the preset still finds the
    // instrument where that folder has another place. Any other path is saved in full.
    const std::string relative = relativeInsideFolder(multisampleFolder, path);
    if (!multisampleFolder.empty() && !relative.empty())
        node["sfzPathRelative"] = relative;
    else
        node["sfzPath"] = path;
    node["embedded_sfz"] = sfzText_;
    for (const auto& [key, sample] : instrument_->samples()) {
        const std::string rel = relativeKey(key);
        // Audio is embedded only for samples that have some. One that failed to load falls through
        // to "files" with its sizes.
        if (embed_ && !sample->left.empty() && !isFactorySample(key)) {
            nlohmann::json data = nlohmann::json::array();
            data.push_back(channelValues(sample->left));
            if (!sample->right.empty())
                data.push_back(channelValues(sample->right));
            node["embedded_audio"][rel] = {{"sampleRate", sample->sampleRate},
                                           {"loopStart", uint64_t(std::max<int64_t>(sample->loopStart, 0))},
                                           {"loopEnd", uint64_t(std::max<int64_t>(sample->loopEnd, 0))},
                                           {"data", std::move(data)}};
            continue;
        }
        nlohmann::json info = nlohmann::json::object();
        // Zeros are left out, since integerMember reads a missing member as 0 anyway.
        if (sample->channels != 0)
            info["numChannels"] = sample->channels;
        if (sample->frames != 0)
            info["numFrames"] = sample->frames;
        if (sample->sampleRate != 0)
            info["sampleRate"] = sample->sampleRate;
        if (!info.empty())
            node["files"][rel] = std::move(info);
    }
}

std::string sfzPathFromJson(const nlohmann::json& node, const std::string& multisampleFolder)
{
    if (!node.is_object())
        return {};
    const std::string factory = stringMember(node, "factory_multisample");
    // "factory_multisample" stands in when "sfzPathRelative" is missing or not a string.
    const std::string relative = stringMember(node, "sfzPathRelative", factory);
    std::string path;
    // A relative entry takes precedence: "sfzPath" is not consulted then, even if the entry climbs
    // out of the folder or no folder is set.
    if (!relative.empty())
        path = multisampleFolder.empty() ? std::string() : resolveInsideFolder(multisampleFolder, relative);
    else
        path = stringMember(node, "sfzPath");
    if (path.empty() && (node.contains("base_path") || node.contains("table_name"))) {
        // The older form: a base path and a name; only a full path is taken.
        std::string p = stringMember(node, "base_path", multisampleFolder) + stringMember(node, "table_name");
        // With base "/m/" and name "Keys/Piano" the path is "/m/Keys/Piano.sfz". A missing name
        // leaves just the folder, which is refused.
        if (p != multisampleFolder && p.starts_with('/'))
            path = p + ".sfz";
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string MultiSampleOscState::sfzPathFromJson(const nlohmann::json& node) const
{
    // The :: is needed, because the member hides the free function of the same name.
    return ::sfzPathFromJson(node, multisampleFolder);
}

bool MultiSampleOscState::fromJson(const nlohmann::json& parent)
{
    // The tasks must end before anything they report to is reset.
    stopBackgroundLoading();
    resetToDefaults(0);
    if (!VellModule::fromJson(parent))
        return false;
    const nlohmann::json& node = findJsonNode(parent);
    if (node.is_null())
        return false;
    // A claimed state takes the parameters and keeps its instrument, as resetToDefaults(0) has
    // just done.
    if (owner != 0)
        return true;
    if (!node.is_object())
        return false;
    const std::string path = sfzPathFromJson(node);
    const std::string text = stringMember(node, "embedded_sfz");
    // No stored text: the file is loaded, or, without a path as well, the empty instrument from
    // the reset stays and the read succeeds.
    if (text.empty())
        return path.empty() || loadSfz(path);
    embed_ = node.contains("embedded_audio");
    sfzText_ = text;
    instrument_ = std::make_shared<libsfz::Sound>();
    instrument_->setSfzPath(path);
    // A text that fails to parse leaves what was read.
    instrument_->parse(sfzText_);
    failed_.store(0);
    // Shows the name and path right away, without waiting for the samples.
    setSfzPath(path, instrument_.get());
    // Each operation keeps its own copy of what it reads, for the tasks that outlive this call.
    const std::string folder = folderOf(path);
    auto shared = std::make_shared<const nlohmann::json>(node);
    SampleLoadJob::Fallback fallback;
    // The fallback is set only when there is a "files" object to read from; otherwise an empty
    // function is passed.
    if (const auto files = node.find("files"); files != node.end() && files->is_object())
        fallback = [folder, files = std::make_shared<const nlohmann::json>(*files)](libsfz::Sample& sample) {
            takeSampleFileInfo(*files, folder, sample);
        };
    makeZonePlayersFor(*instrument_);
    // Each sample is first sought in the embedded audio, then in its file, and if that fails too
    // the fallback fills in the saved sizes.
    job_->start(
        instrument_,
        [folder, shared](libsfz::Sample& sample) { return readEmbeddedSampleAudio(*shared, folder, sample); },
        std::move(fallback));
    return true;
}

const libsfz::Region* MultiSampleOscState::currentRegion() const
{
    waitForLoading();
    // The displayed region counts only while it is one of this instrument's: a voice may have
    // shown a region of an instrument that was replaced since.
    const std::vector<libsfz::Region>& regions = instrument_->regions();
    // Only addresses are compared; the pointer is not followed until it is known to lie in the
    // present vector.
    if (const libsfz::Region* shown = displayedRegion.load(); shown != nullptr && !regions.empty() &&
                                                              shown >= regions.data() &&
                                                              shown < regions.data() + regions.size())
        return shown;
    // With nothing displayed, the first region with a loaded sample stands in.
    for (const libsfz::Region& region : instrument_->regions())
        if (region.sample && region.sample->isLoaded())
            return &region;
    return nullptr;
}

// Swaps one sample's audio for another file's while voices may be playing it, then brings keys,
// text and failure count into line.
bool MultiSampleOscState::replaceSample(const std::string& oldPath, const std::string& newPath,
                                        SpinFlag* lock)
{
    waitForLoading();
    libsfz::Sample* sample = instrument_->findSample(oldPath);
    if (!sample)
        return false;
    // The slow file access happens on a local sample, before the lock is taken.
    libsfz::Sample fresh(newPath);
    if (!fresh.load()) {
        // Only the path and the error code change: neither is read by the voices.
        sample->path = newPath;
        sample->errorCode = fresh.errorCode;
        return false;
    }
    {
        std::optional<ScopedSpinLock> held;
        if (lock)
            held.emplace(*lock);
        // The contents are swapped, not the object, so the regions' pointers to the sample stay
        // valid. Regions using it are prepared again for the new audio.
        std::swap(*sample, fresh);
        for (libsfz::Region& region : instrument_->regions())
            if (region.sample == sample)
                region.prepare();
        // Voices started on the old audio let go of it before they render again.
        instrument_->markAudioEdited();
    }
    // fresh, now holding the replaced audio, is freed when this returns, outside the lock.
    instrument_->renameSample(oldPath, newPath);
    sfzText_ = instrument_->write();
    // Counted afresh, because the replaced sample may or may not have been among the failed ones.
    int32_t failed = 0;
    for (const auto& [key, s] : instrument_->samples())
        failed += s->errorCode != 0 ? 1 : 0;
    failed_.store(failed);
    changed_.store(true);
    return true;
}

// Gathers an instrument from elsewhere in a folder of its own below the user folder: the samples
// are copied, the sound is pointed at the copies, and its text is written as a new SFZ file there.
bool MultiSampleOscState::consolidateContent()
{
    waitForLoading();
    libsfz::Sound& sound = *instrument_;
    const std::string path = sound.sfzPath();
    // An instrument already below the multisample folder is left alone, as is one without regions
    // or a path.
    if (sound.regions().empty() || path.empty() ||
        (!multisampleFolder.empty() && path.compare(0, multisampleFolder.size(), multisampleFolder) == 0))
        return false;
    const std::string userFolder = multisampleFolder + kUserFolder;
    // Without a multisample folder, userFolder would be a path relative to the working directory.
    if (multisampleFolder.empty() || (!isDirectory(userFolder) && !createDirectories(userFolder)))
        return false;
    const std::string name = getFileName(path, true);
    std::string target = userFolder + "/" + name;
    for (int n = 1; !createDirectories(target) && n < 20; ++n)
        target = userFolder + "/" + name + " (" + std::to_string(n) + ")";
    if (!isDirectory(target))
        return false;
    // Every sample beside the new SFZ file, under its own file name (numbered when two share one).
    std::vector<std::pair<std::string, std::string>> moved;
    for (const auto& [key, sample] : sound.samples()) {
        std::string copy = target + "/" + getFileName(key, false);
        // Covers "/a/c3.wav" and "/b/c3.wav", which would otherwise end up in one file.
        if (accessUtf8(copy.c_str()) == 0)
            makeUniqueFilePath(copy);
        // A sample that could not be copied is not listed, so it keeps its old path in the sound
        // and in the new text.
        if (copyFileContents(key, copy))
            moved.emplace_back(key, copy);
    }
    const std::string newSfz = target + "/" + name + ".sfz";
    sound.setSfzPath(newSfz);
    // Done after the loop above, so that no key changes while samples() is being walked.
    for (const auto& [from, to] : moved) {
        // The path is set first: once renamed, the sample is no longer filed under the old key.
        sound.findSample(from)->path = to;
        sound.renameSample(from, to);
    }
    // Written after the renaming, so that the text names the copies.
    sfzText_ = sound.write();
    if (FILE* file = fopenUtf8(newSfz.c_str(), "wb")) {
        std::fwrite(sfzText_.data(), 1, sfzText_.size(), file);
        std::fclose(file);
    }
    embed_ = false;
    setSfzPath(newSfz, &sound);
    return true;
}
