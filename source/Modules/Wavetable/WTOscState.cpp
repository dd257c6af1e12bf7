/*
 * Holds a main slot's wavetable with its remap curve, its stored phases and the file reference it
 * is saved by. Loaded frames come from a file or sample import through applyImport, from
 * loadTableFromJson, or from the built-in shapes, and a successful load refreshes display_ through
 * publishNames. path_, modified_, referable_ and embed_ describe where the frames came from and
 * steer what a save writes. fromJson restores parameters, curve and phases only; the table needs
 * its own loadTableFromJson call. A load can also run on a staging state, whose result
 * takeStagedTable exchanges in.
 */
#include "source/Modules/Wavetable/WTOscState.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/BasicShapes.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "source/Modules/Wavetable/WavetableInterpolation.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace {

// The order is the frame order of the built-in table: frame 0 is the sine, frame 3 the square.
constexpr BasicShape kDefaultShapes[] = {BasicShape::Sine, BasicShape::Triangle, BasicShape::Saw,
                                         BasicShape::Square};

LFOCurveData straightRemapCurve()
{
    LFOCurveData straight;
    straight.resetToLinear();
    return straight;
}

// The straight remap curve's table, made once and shared by every state whose curve is straight.
const float* straightRemapTable()
{
    // Built at the first call and kept until the process ends, so a state may hold the bare
    // pointer without owning it.
    static const std::unique_ptr<float[]> table = [] {
        auto values = std::make_unique<float[]>(WTOscState::kRemapTableSize);
        straightRemapCurve().renderTable(values.get(), WTOscState::kRemapTableSize);
        return values;
    }();
    return table.get();
}

}  // namespace

// Runs the other constructor and then renders the built-in table. A staging state uses the
// ImportOnly form directly and skips that rendering.
WTOscState::WTOscState(int32_t slot) : WTOscState(slot, ImportOnly{})
{
    loadDefaultTable();
}

// The curve and the table pointer start as a matching pair, both straight; setRemapCurve keeps
// them matched from then on. No own remap table is allocated until a curve bends.
WTOscState::WTOscState(int32_t ownerSlot, ImportOnly)
    : VellModule(wtOscParamSpecs().data(), &WTOscParamNames, static_cast<int32_t>(wtOscParamSpecs().size()),
                 "WTOsc", ownerSlot),
      table_(std::make_unique<WavetableFrames>()),
      remapCurve_(std::make_unique<LFOCurveData>(straightRemapCurve())), remapTable_(straightRemapTable())
{}

// Leaves an empty path, the default name and modified_ false, the combination by which
// writesEmbeddedFrames and embedInfo know the built-in table and count no frames for it. embed_
// and loadType_ keep their values.
void WTOscState::loadDefaultTable()
{
    constexpr int count = int(std::size(kDefaultShapes));
    std::vector<float> frames(size_t(count) * WavetableFrames::kFrameSize);
    for (int i = 0; i < count; ++i)
        renderBasicShape(kDefaultShapes[i], frames.data() + size_t(i) * WavetableFrames::kFrameSize,
                         WavetableFrames::kFrameSize, WavetableFrames::kFrameSize / 2 - 1);
    table_->replaceFrames(frames.data(), count);
    table_->setInterpolationMode(0);
    display_.labelState.store(0, std::memory_order_relaxed);
    missing_ = false;
    referable_ = false;
    name_ = kDefaultTableName;
    path_.clear();
    modified_ = false;
    selectFromPath_ = false;
    publishNames();
    menuUpdate_.store(true);
}

// The wavetable itself stays; only parameters, stored phases and the remap curve go back. A curve
// that is already straight is left alone, so remapChanged_ is not raised for nothing.
void WTOscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (auto& phase : storedPhases_)
        phase.store(0, std::memory_order_relaxed);
    const LFOCurveData straight = straightRemapCurve();
    if (straight.differsFrom(*remapCurve_))
        setRemapCurve(straight);
}

bool WTOscState::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    // Read back after the base class has stored the value, then rounded: a plain value of 1.9 is
    // mirrored as 2. The mirror is written even when the base reports no change.
    if (index == kParamPhaseMemory)
        phaseMemory_.store(int32_t(std::lround(param(kParamPhaseMemory).plain)), std::memory_order_relaxed);
    return changed;
}

void WTOscState::setContentFlag(bool flag)
{
    embed_ = flag;
    // A modified table shows as embedded even with the flag off, the same rule publishNames
    // applies.
    display_.embedded.store(flag || modified_, std::memory_order_relaxed);
}

// Writes only what departs from the default: "flex" for a bent curve, and the phases only in
// per-voice memory mode. With tableContentInJson false the table is left out, and a writer can
// fetch it through captureTableContent instead.
void WTOscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    nlohmann::json& node =
        parent[omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex)];
    LFOCurveData straight;
    straight.resetToLinear();
    if (straight.differsFrom(*remapCurve_))
        curveToJson(*remapCurve_, node["flex"], true);
    if (tableContentInJson)
        tableToJson(node);
    if (phaseMemoryMode() == kPhaseMemoryPerVoice) {
        nlohmann::json phases = nlohmann::json::array();
        for (const auto& phase : storedPhases_)
            phases.push_back(phase.load(std::memory_order_relaxed));
        node["storedPhasePos"] = std::move(phases);
    }
}

// A bad part makes the result false but does not stop the parts after it. Keys that are absent
// leave the current curve and phases in place.
bool WTOscState::fromJson(const nlohmann::json& parent)
{
    bool ok = VellModule::fromJson(parent);
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    if (const auto flex = node.find("flex"); flex != node.end()) {
        // Parsing works on a copy, so a curve that throws or is refused halfway leaves the current
        // one untouched.
        LFOCurveData curve = *remapCurve_;
        try {
            if (curveFromJson(curve, *flex, true, false))
                setRemapCurve(curve);
            else
                ok = false;
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // The call stands left of && so that the phases are read even when an earlier part has already
    // failed.
    if (const auto phases = node.find("storedPhasePos"); phases != node.end())
        ok = readStoredPhases(*phases) && ok;
    return ok;
}

bool WTOscState::readStoredPhases(const nlohmann::json& value)
{
    if (!value.is_array())
        return false;
    // Values are collected first and stored only once all have passed, so a wrong element changes
    // no phase. A short array sets the remaining phases to 0; elements beyond the last phase are
    // ignored without a type check.
    std::array<int64_t, kNumStoredPhases> read{};
    size_t i = 0;
    for (const auto& element : value) {
        if (i == read.size())
            break;
        if (!element.is_number_integer())
            return false;
        read[i++] = element.get<int64_t>();
    }
    for (size_t k = 0; k < read.size(); ++k)
        storedPhases_[k].store(read[k], std::memory_order_relaxed);
    return true;
}

void WTOscState::setRemapCurve(const LFOCurveData& curve)
{
    *remapCurve_ = curve;
    // Clamped before the comparison below, so that the choice of table rests on the curve as it is
    // kept.
    remapCurve_->clampPointCount();
    // A straight curve points at the shared table, while an own table made earlier stays
    // allocated. The next bent curve renders into that same buffer instead of allocating another.
    if (!remapCurve_->differsFrom(straightRemapCurve())) {
        remapTable_.store(straightRemapTable(), std::memory_order_release);
    } else if (ownRemapTable_) {
        remapCurve_->renderTable(ownRemapTable_.get(), kRemapTableSize);
        remapTable_.store(ownRemapTable_.get(), std::memory_order_release);
    } else {
        // Made whole before the oscillators can read it.
        auto own = std::make_unique<float[]>(kRemapTableSize);
        remapCurve_->renderTable(own.get(), kRemapTableSize);
        ownRemapTable_ = std::move(own);
        remapTable_.store(ownRemapTable_.get(), std::memory_order_release);
    }
    remapChanged_.store(true);
}

// Like addFrame, normalizeFrames, copyTable and writeFrames below, this changes frames only. The
// name, the path and modified_ stay as they were until setTableModified is called.
bool WTOscState::setFrame(int index, const float* samples)
{
    return table_->setFrame(index, samples);
}

bool WTOscState::takeRenderedTable(const float* frames, int count, const std::string& name)
{
    table_->setInterpolationMode(0);
    table_->setInterpolatedMarks({});
    if (!table_->replaceFrames(frames, count))
        return false;
    // Has to come before the name is set: it clears the path and may put the custom name in place
    // of the default one, which the given name then replaces.
    setTableModified(true);
    name_ = name;
    publishNames();
    return true;
}

bool WTOscState::addFrame(int index, const float* samples, bool normalize)
{
    return table_->addFrame(index, samples, normalize);
}

bool WTOscState::normalizeFrames(bool allFrames, bool commonGain)
{
    return table_->normalizeFrames(allFrames, commonGain, currentFrame());
}

bool WTOscState::copyTable(int src, int dst)
{
    return table_->copyFrame(src, dst);
}

bool WTOscState::writeFrames(bool replaceAll, int first, int count, int frameSize, const float* samples)
{
    return table_->writeFrames(replaceAll, first, count, frameSize, samples);
}

// Reading and converting the file finishes before applyImport touches the state, so a file that
// fails to import leaves the current table playing.
int32_t WTOscState::importWavetable(const std::string& path, int32_t loadType, int32_t kind, int32_t subTable,
                                    int32_t forcedLength)
{
    WavetableImportOptions options;
    options.loadType = loadType;
    options.subTable = subTable;
    options.forcedLength = forcedLength;
    return applyImport(importWavetableFile(path, kind, options), path, loadType);
}

int32_t WTOscState::importFromSample(const OscSample& sample, int32_t loadType, int32_t subTable,
                                     int32_t forcedLength)
{
    WavetableImportOptions options;
    options.loadType = loadType;
    options.subTable = subTable;
    options.forcedLength = forcedLength;
    return applySampleImport(analyseSample(sample, options), sample, loadType);
}

// Uses nothing of the slot's state, so the analysis can be done ahead of applySampleImport. Stereo
// is averaged: 0.8 left and 0.4 right give 0.6. With one channel present, that channel is taken at
// full level.
WavetableImport WTOscState::analyseSample(const OscSample& sample, const WavetableImportOptions& options)
{
    WavetableImport imported;
    const int32_t frames = sample.currentFrames();
    const float* left = sample.left.empty() ? nullptr : sample.left.data(0);
    const float* right = sample.right.empty() ? nullptr : sample.right.data(0);
    if (frames <= 0 || sample.sampleRate() <= 0 || (!left && !right)) {
        imported.error = kImportTooShort;
        return imported;
    }
    std::vector<float> mono(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        mono[size_t(i)] = left && right ? 0.5f * (left[i] + right[i]) : (left ? left[i] : right[i]);
    imported = importWavetableAudio(mono.data(), frames, sample.sampleRate(), options);
    // The frames came from a sample, not from a wavetable file that could be loaded again by
    // reference.
    imported.referable = false;
    imported.fileChannels = sample.channels();
    imported.fileFrames = sample.frames();
    imported.fileSampleRate = sample.sampleRate();
    return imported;
}

int32_t WTOscState::applySampleImport(const WavetableImport& imported, const OscSample& sample,
                                      int32_t loadType)
{
    const int32_t error = applyImport(imported, std::string(), loadType);
    // Applies to a whole new table only; a single inserted frame leaves the table's name alone.
    // setTableModified comes first because it may set the custom name. The name is then the
    // sample's display name, else its file name, else the custom name.
    if (error == kImportOk && imported.targetFrame < 0) {
        setTableModified(true);
        const std::string& name =
            sample.displayName.empty() ? getFileName(sample.path, true) : sample.displayName;
        name_ = name.empty() ? std::string(kCustomTableName) : name;
        publishNames();
    }
    return error;
}

// Does the costly part of a table change early, so that applyImport can take the prepared frames.
// Single-frame imports and buffers shorter than their frame count are passed over; applyImport
// then works from the raw frames. The max with 0 keeps a negative count from turning into a huge
// size.
void WTOscState::prepareFrames(WavetableImport& imported)
{
    if (!imported.ok() || imported.targetFrame >= 0 ||
        imported.frames.size() < size_t(std::max(imported.frameCount, 0)) * WavetableFrames::kFrameSize)
        return;
    auto prepared = std::make_shared<PreparedFrames>();
    if (prepared->build(imported.frames.data(), imported.frameCount))
        imported.prepared = std::move(prepared);
}

int32_t WTOscState::applyImport(const WavetableImport& imported, const std::string& path, int32_t loadType)
{
    if (!imported.ok())
        return imported.error;
    // A target frame means one frame is put into the present table. The result no longer matches
    // any file, so it is marked modified and loses its path and its referable state.
    if (imported.targetFrame >= 0) {
        if (!table_->addFrame(imported.targetFrame, imported.frames.data(), false))
            return kImportBadArguments;
        setTableModified(true);
        referable_ = false;
    } else {
        // Prepared frames are taken only if their count equals the import's; otherwise, or if the
        // table refuses them, the raw frames are used.
        PreparedFrames* prepared = imported.prepared.get();
        const bool exchanged =
            prepared && prepared->count() == imported.frameCount && table_->replaceFrames(*prepared);
        if (!exchanged && !table_->replaceFrames(imported.frames.data(), imported.frameCount))
            return kImportUnreadable;
        // The old table's mode is cleared before the new one is baked, since an import without
        // interpolation would otherwise keep it.
        table_->setInterpolationMode(0);
        if (imported.interpolation > 0 && imported.interpolation < kNumInterpolationModes)
            ::bakeInterpolation(*table_, imported.interpolation);
        // These flags are set before setTableName because it publishes the names, and the
        // published values depend on them.
        modified_ = false;
        missing_ = false;
        display_.labelState.store(0, std::memory_order_relaxed);
        referable_ = imported.referable;
        loadType_ = loadType;
        setTableName(path);
    }
    fileChannels_ = imported.fileChannels;
    fileFrames_ = imported.fileFrames;
    fileSampleRate_ = imported.fileSampleRate;
    // A guess of 0 means none, and the size guessed earlier then stays.
    if (imported.guessedFrameSize > 0)
        setGuessedFrameSize(imported.guessedFrameSize);
    publishNames();
    return kImportOk;
}

void WTOscState::tableToJson(nlohmann::json& node) const
{
    captureTableContent().writeTo(node);
}

// Frames are written when the table cannot be named by a file or when the user's embed flag asks
// for them. The unmodified built-in table is neither: loading recreates it from no keys at all.
bool WTOscState::writesEmbeddedFrames() const
{
    if (path_.empty() && isDefaultTable() && !modified_)
        return false;  // the built-in table
    return !canBeReferred() || embed_;
}

// Keeps the small keys apart from the bulk of floats, so the frames can be turned into JSON later.
// A file inside the tables folder is stored by relative path, another by its full path.
WTOscState::TableContent WTOscState::captureTableContent() const
{
    TableContent content;
    nlohmann::json& keys = content.keys;
    if (!path_.empty()) {
        const std::string relative = relativeInsideFolder(tablesFolder, path_);
        if (!relative.empty())
            keys["relativePathToWT"] = relative;
        else
            keys["pathToWT"] = path_;
    }
    // The presence of "loadType" also tells loadTableFromJson that embedded frames stored with a
    // path still match that file.
    if (canBeReferred())
        keys["loadType"] = loadTypeName(loadType_);
    if (!writesEmbeddedFrames())
        return content;
    // Interpolated frames are left out because "interpolateAfterLoad" recreates them. With a mode
    // set, 7 frames of which 3 are interpolated store 4.
    const int32_t mode = table_->interpolationMode();
    content.keyFrames.reserve(size_t(frameCount()) * WavetableFrames::kFrameSize);
    for (int f = 0; f < frameCount(); ++f)
        if (mode == 0 || !table_->isInterpolated(f))
            content.keyFrames.insert(content.keyFrames.end(), table_->frame(f),
                                     table_->frame(f) + WavetableFrames::kFrameSize);
    content.hasFrames = true;
    if (mode != 0)
        keys["interpolateAfterLoad"] = mode;
    return content;
}

// Moves keys and frames out, so the content can be written once.
void WTOscState::TableContent::writeTo(nlohmann::json& node)
{
    for (auto it = keys.begin(); it != keys.end(); ++it)
        node[it.key()] = std::move(*it);
    if (hasFrames)
        node["embeddedWTData"] = std::move(keyFrames);
}

// Sources are tried in order: embedded frames, then the file, then the built-in table when no path
// is given. Embedded frames win even when a path stands beside them, and the path then only
// supplies the name and reference.
bool WTOscState::loadTableFromJson(const nlohmann::json& node, int32_t firstGenVersion)
{
    (void)firstGenVersion;  // first-generation slot objects use the same keys
    if (!node.is_object())
        return false;
    auto text = [&node](const char* key) -> const std::string* {
        const auto it = node.find(key);
        return it != node.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* relative = text("relativePathToWT");
    const std::string* absolute = text("pathToWT");
    std::string path;
    // A relative path that is set decides alone: if it resolves to nothing, "pathToWT" is not
    // tried. The default table's name in this key counts as no path.
    if (relative && !relative->empty() && *relative != kDefaultTableName)
        path = resolveInsideFolder(tablesFolder, *relative);
    else if (absolute)
        path = *absolute;
    int32_t interpolation = 0;
    if (const auto it = node.find("interpolateAfterLoad"); it != node.end()) {
        if (!it->is_number_integer())
            return false;
        interpolation = it->get<int32_t>();
        if (interpolation < 0 || interpolation >= kNumInterpolationModes)
            interpolation = 0;  // a mode this build does not know: the key frames alone
    }
    missing_ = false;

    if (const auto embedded = node.find("embeddedWTData"); embedded != node.end()) {
        constexpr size_t kMaxSamples = size_t(WavetableFrames::kMaxFrames) * WavetableFrames::kFrameSize;
        std::vector<float> frames;
        if (!embeddedFramesFromJson(*embedded, frames))
            return false;
        table_->replaceFrames(frames.data(), int(frames.size() / WavetableFrames::kFrameSize));
        ::bakeInterpolation(*table_, interpolation);
        if (!path.empty()) {
            setTableName(path);
            // With a path but no "loadType", or with more values than a table can hold, the frames
            // no longer count as the file's own content and the table is treated as modified.
            referable_ = embedded->size() <= kMaxSamples && text("loadType") != nullptr;
            modified_ = !referable_;
        } else {
            name_ = kCustomTableName;
            path_.clear();
            modified_ = true;
            referable_ = false;
        }
        if (const std::string* type = text("loadType"))
            loadType_ = std::max(0, loadTypeFromName(*type));
        // Set so that saving this table again writes its frames again, even if a path is known.
        embed_ = true;
        display_.embedded.store(true, std::memory_order_relaxed);
        display_.labelState.store(0, std::memory_order_relaxed);
        publishNames();
        return true;
    }
    if (path.empty()) {
        if (relative && !relative->empty() && *relative != kDefaultTableName) {
            // A relative path that leaves the tables folder is not followed.
            loadDefaultTable();
            reportLoadError(OscLoadError::kCannotOpen, *relative);
            return false;
        }
        // No usable key at all is the saved form of the built-in table, hence success.
        loadDefaultTable();
        return true;
    }
    const std::string* typeName = text("loadType");
    // An absent type takes the dynamic pitch default, while a name that maps to a negative number
    // becomes type 0.
    const int32_t type = typeName ? std::max(0, loadTypeFromName(*typeName)) : kLoadDynamicPitchZeroSnap;
    // A FIFO, a device or a folder is missing as an absent file is: no reader opens it.
    const int file = openRegularFile(path.c_str());
    if (file >= 0)
        close(file);
    if (file < 0) {
        // The built-in table plays in place of the missing file. The load type is kept with the
        // path, so saving again writes the same reference.
        keepMissingReference(path);
        loadType_ = type;
        reportLoadError(OscLoadError::kCannotOpen, path);
        return false;
    }
    const int32_t kind = classifyWavetableFile(path);
    const int32_t error =
        kind == kWavetableFileNone ? int32_t(kImportUnreadable) : importWavetable(path, type, kind);
    // The file exists but could not be converted. The frames already in the table stay, which
    // takeStagedTable recognises by the unchanged version.
    if (error != kImportOk) {
        reportLoadError(OscLoadError::kCannotLoad, path);
        return false;
    }
    // Skipped when the import has already set an interpolation mode itself.
    if (interpolation != 0 && table_->interpolationMode() == 0)
        ::bakeInterpolation(*table_, interpolation);
    return true;
}

// Takes a flat list of numbers and cuts it into whole frames. Two and a half frames' worth gives 2
// frames, the rest being dropped; half a frame's worth gives 1, filled up with zeros. Values past
// the maximum frame count are ignored, but dropped ones below it must still be numbers.
bool WTOscState::embeddedFramesFromJson(const nlohmann::json& values, std::vector<float>& frames)
{
    if (!values.is_array() || values.empty())
        return false;
    constexpr size_t kFrameSize = WavetableFrames::kFrameSize;
    const size_t used = std::min(values.size(), size_t(WavetableFrames::kMaxFrames) * kFrameSize);
    frames.assign(std::max<size_t>(1, used / kFrameSize) * kFrameSize, 0.0f);
    for (size_t i = 0; i < used; ++i) {
        const nlohmann::json& v = values[i];
        if (!v.is_number())
            return false;
        if (i < frames.size())
            frames[i] = v.get<float>();
    }
    return true;
}

// The size is that of the key frames, counted by the same rule as captureTableContent, and is
// given even when the table is saved by reference. The second value tells whether frames are
// written.
std::pair<int64_t, bool> WTOscState::embedInfo() const
{
    if (path_.empty() && isDefaultTable() && !modified_)
        return {0, false};
    const int32_t mode = table_->interpolationMode();
    int64_t keyFrames = 0;
    for (int f = 0; f < frameCount(); ++f)
        keyFrames += mode == 0 || !table_->isInterpolated(f) ? 1 : 0;
    return {keyFrames * WavetableFrames::kFrameSize * int64_t(sizeof(float)), embed_ || !canBeReferred()};
}

// Needs a file that is present, so a table without a path or with a missing one is refused. After
// the copy the slot refers to the new file, and the embed flag is turned off.
bool WTOscState::consolidateContent()
{
    if (path_.empty() || missing_)
        return false;
    const std::string copy = copyFileIntoUserFolder(path_, tablesFolder);
    if (copy.empty())
        return false;
    setTableName(copy);
    setContentFlag(false);
    return true;
}

void WTOscState::keepMissingReference(const std::string& path)
{
    // Comes first because it clears the path, the name and missing_, which are then set to
    // describe the absent file.
    loadDefaultTable();
    path_ = path;
    name_ = getFileName(path, true);
    missing_ = true;
    referable_ = true;
    display_.labelState.store(1, std::memory_order_relaxed);
    publishNames();
}

void WTOscState::reportLoadError(int32_t reason, const std::string& path)
{
    loadError_ = OscLoadError::make(reason, kOsc_WT, instanceIndex, path);
    // The release store follows the write of loadError_, so a reader that sees the flag in
    // takeLoadError also sees this error. Only the latest one is kept.
    loadErrorPending_.store(true, std::memory_order_release);
}

bool WTOscState::takeLoadError(OscLoadError& error)
{
    // The exchange clears the flag, so each reported error is handed out once.
    if (!loadErrorPending_.exchange(false, std::memory_order_acq_rel))
        return false;
    error = loadError_;
    return true;
}

void WTOscState::setTableModified(bool modified)
{
    modified_ = modified;
    // An edited table must not be saved as its old file, so the path is dropped. Only the default
    // name is replaced; another name stays. Passing false changes the flag and publishes nothing.
    if (modified) {
        if (isDefaultTable())
            name_ = kCustomTableName;
        path_.clear();
        selectFromPath_ = false;
        publishNames();
        menuUpdate_.store(true);
    }
}

void WTOscState::setTableName(const std::string& path)
{
    path_ = path;
    name_ = getFileName(path, true);
    selectFromPath_ = !path.empty();
    publishNames();
    menuUpdate_.store(true);
}

// Copies the private fields into display_, so it has to run after a change to the name, the path,
// the flags or the frame count. The missing path stays empty unless the file is absent.
void WTOscState::publishNames()
{
    display_.name.set(name_);
    display_.path.set(path_);
    display_.exportName.set(name_);
    display_.missingPath.set(missing_ ? path_ : std::string());
    display_.numFrames.store(table_->frameCount(), std::memory_order_relaxed);
    // A table edited here lives in the preset only; one read whole from its file may refer to it.
    display_.canEmbed.store(canBeReferred(), std::memory_order_relaxed);
    display_.embedded.store(embed_ || modified_, std::memory_order_relaxed);
}

int32_t WTOscState::takeChangedFrameCount()
{
    const int32_t count = table_->frameCount();
    display_.numFrames.store(count, std::memory_order_relaxed);
    // A table going from 4 to 6 frames answers 6 once and -1 after that.
    if (count == lastSentFrameCount_)
        return -1;
    lastSentFrameCount_ = count;
    return count;
}

// Exchanges the frames and what describes them. Stored phases, the remap curve, guessed frame size
// and load errors are not included; callers deal with those they need.
void WTOscState::exchangeTableState(WTOscState& other)
{
    table_->swapContent(*other.table_);
    std::swap(name_, other.name_);
    std::swap(path_, other.path_);
    std::swap(modified_, other.modified_);
    std::swap(embed_, other.embed_);
    std::swap(selectFromPath_, other.selectFromPath_);
    std::swap(referable_, other.referable_);
    std::swap(missing_, other.missing_);
    std::swap(loadType_, other.loadType_);
    std::swap(fileChannels_, other.fileChannels_);
    std::swap(fileFrames_, other.fileFrames_);
    std::swap(fileSampleRate_, other.fileSampleRate_);
    const int32_t label = display_.labelState.load(std::memory_order_relaxed);
    display_.labelState.store(other.display_.labelState.load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
    other.display_.labelState.store(label, std::memory_order_relaxed);
    for (WTOscState* state : {this, &other}) {
        state->display_.embedded.store(state->embed_);
        state->publishNames();
        state->menuUpdate_.store(true);
    }
}

void WTOscState::swapTableWith(WTOscState& other)
{
    if (&other == this)
        return;
    exchangeTableState(other);
    for (size_t i = 0; i < storedPhases_.size(); ++i)
        storedPhases_[i].store(other.storedPhases_[i].exchange(storedPhases_[i].load()));
    // A copy is needed because the next call overwrites this curve before the other state receives
    // it.
    const LFOCurveData mine = *remapCurve_;
    setRemapCurve(*other.remapCurve_);
    other.setRemapCurve(mine);
}

// Gives a state for loading a table apart from the playing one. It shares the tables folder, so
// relative paths resolve alike, and records the table version to show later whether a load changed
// anything.
std::unique_ptr<WTOscState> WTOscState::makeStagingState() const
{
    auto staged = std::make_unique<WTOscState>(instanceIndex, ImportOnly{});
    staged->tablesFolder = tablesFolder;
    staged->stagingVersion_ = staged->table_->version();
    return staged;
}

// Makes the present table the new baseline, so only changes after this call count. A state marked
// kGivesBack keeps its mark, since it holds the table to be returned.
void WTOscState::prepareStagingUndo()
{
    if (stagingVersion_ != kGivesBack)
        stagingVersion_ = table_->version();
}

void WTOscState::takeStagedTable(WTOscState& staged)
{
    if (&staged == this)
        return;
    // The first call exchanges the tables if the staged version moved, leaving the old table in
    // the staged state under the kGivesBack mark. A second call with the same state therefore
    // exchanges them back.
    if (staged.stagingVersion_ == kGivesBack || staged.table_->version() != staged.stagingVersion_) {
        exchangeTableState(staged);
        staged.stagingVersion_ = kGivesBack;
    }
    // Taken with an exchange to 0, so calling again with the same staged state does not pass the
    // guess on twice.
    if (const int32_t size = staged.guessedFrameSize_.exchange(0); size > 0)
        setGuessedFrameSize(size);
    OscLoadError error;
    if (staged.takeLoadError(error)) {
        // A file that is there but does not import keeps the table; it is not missing.
        if (error.reason == OscLoadError::kCannotLoad)
            missing_ = false;
        loadError_ = error;
        loadErrorPending_.store(true, std::memory_order_release);
    }
}

// Unlike swapTableWith, the other state keeps everything it has. The remap curve goes through
// setRemapCurve, so this state renders its own table and does not point into the other's.
void WTOscState::copyTableFrom(const WTOscState& other)
{
    if (&other == this)
        return;
    table_->copyContent(*other.table_);
    name_ = other.name_;
    path_ = other.path_;
    modified_ = other.modified_;
    embed_ = other.embed_;
    selectFromPath_ = other.selectFromPath_;
    referable_ = other.referable_;
    missing_ = other.missing_;
    loadType_ = other.loadType_;
    fileChannels_ = other.fileChannels_;
    fileFrames_ = other.fileFrames_;
    fileSampleRate_ = other.fileSampleRate_;
    for (size_t i = 0; i < storedPhases_.size(); ++i)
        storedPhases_[i].store(other.storedPhases_[i].load());
    setRemapCurve(*other.remapCurve_);
    display_.embedded.store(embed_);
    publishNames();
    menuUpdate_.store(true);
}
