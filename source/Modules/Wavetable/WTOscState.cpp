#include "source/Modules/Wavetable/WTOscState.h"

#include "source/Core/Files/PathText.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Wavetable/BasicShapes.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <cmath>
#include <vector>

namespace {

constexpr BasicShape kDefaultShapes[] = {BasicShape::Sine, BasicShape::Triangle, BasicShape::Saw,
                                         BasicShape::Square};

}  // namespace

WTOscState::WTOscState(int32_t slot)
    : VellModule(wtOscParamSpecs().data(), &WTOscParamNames, static_cast<int32_t>(wtOscParamSpecs().size()),
                 "WTOsc", slot),
      table_(std::make_unique<WavetableFrames>()), remapCurve_(std::make_unique<LFOCurveData>()),
      remapTable_(std::make_unique<float[]>(kRemapTableSize))
{
    remapCurve_->resetToLinear();
    remapCurve_->renderTable(remapTable_.get(), kRemapTableSize);
    loadDefaultTable();
}

void WTOscState::loadDefaultTable()
{
    constexpr int count = int(std::size(kDefaultShapes));
    std::vector<float> frames(size_t(count) * WavetableFrames::kFrameSize);
    for (int i = 0; i < count; ++i)
        renderBasicShape(kDefaultShapes[i], frames.data() + size_t(i) * WavetableFrames::kFrameSize,
                         WavetableFrames::kFrameSize, WavetableFrames::kFrameSize / 2 - 1);
    table_->replaceFrames(frames.data(), count);
    table_->setInterpolationMode(0);
    name_ = kDefaultTableName;
    path_.clear();
    modified_ = false;
    selectFromPath_ = false;
    publishNames();
    menuUpdate_.store(true);
}

void WTOscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (auto& phase : storedPhases_)
        phase.store(0, std::memory_order_relaxed);
    LFOCurveData straight;
    straight.resetToLinear();
    if (straight.differsFrom(*remapCurve_))
        setRemapCurve(straight);
}

bool WTOscState::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (index == kParamPhaseMemory)
        phaseMemory_.store(int32_t(std::lround(param(kParamPhaseMemory).plain)), std::memory_order_relaxed);
    return changed;
}

void WTOscState::setContentFlag(bool flag)
{
    embed_ = flag;
    display_.embedded.store(flag, std::memory_order_relaxed);
}

void WTOscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    nlohmann::json& node =
        parent[omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex)];
    LFOCurveData straight;
    straight.resetToLinear();
    if (straight.differsFrom(*remapCurve_))
        curveToJson(*remapCurve_, node["flex"], true);
    if (phaseMemoryMode() == kPhaseMemoryPerVoice) {
        nlohmann::json phases = nlohmann::json::array();
        for (const auto& phase : storedPhases_)
            phases.push_back(phase.load(std::memory_order_relaxed));
        node["storedPhasePos"] = std::move(phases);
    }
}

bool WTOscState::fromJson(const nlohmann::json& parent)
{
    bool ok = VellModule::fromJson(parent);
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    if (const auto flex = node.find("flex"); flex != node.end()) {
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
    if (const auto phases = node.find("storedPhasePos"); phases != node.end())
        ok = readStoredPhases(*phases) && ok;
    return ok;
}

bool WTOscState::readStoredPhases(const nlohmann::json& value)
{
    if (!value.is_array())
        return false;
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
    remapCurve_->clampPointCount();
    remapCurve_->renderTable(remapTable_.get(), kRemapTableSize);
    remapChanged_.store(true);
}

bool WTOscState::setFrame(int index, const float* samples)
{
    return table_->setFrame(index, samples);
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

int32_t WTOscState::importWavetable(const std::string& path, int32_t loadType, int32_t kind, int32_t subTable,
                                    int32_t forcedLength)
{
    WavetableImportOptions options;
    options.loadType = loadType;
    options.subTable = subTable;
    options.forcedLength = forcedLength;
    return applyImport(importWavetableFile(path, kind, options), path, loadType);
}

int32_t WTOscState::applyImport(const WavetableImport& imported, const std::string& path, int32_t loadType)
{
    if (!imported.ok())
        return imported.error;
    if (imported.targetFrame >= 0) {
        if (!table_->addFrame(imported.targetFrame, imported.frames.data(), false))
            return kImportBadArguments;
        setTableModified(true);
        referable_ = false;
    } else {
        if (!table_->replaceFrames(imported.frames.data(), imported.frameCount))
            return kImportUnreadable;
        table_->setInterpolationMode(imported.interpolation);
        modified_ = false;
        referable_ = imported.referable;
        loadType_ = loadType;
        setTableName(path);
    }
    fileChannels_ = imported.fileChannels;
    fileFrames_ = imported.fileFrames;
    fileSampleRate_ = imported.fileSampleRate;
    if (imported.guessedFrameSize > 0)
        setGuessedFrameSize(imported.guessedFrameSize);
    publishNames();
    return kImportOk;
}

void WTOscState::setTableModified(bool modified)
{
    modified_ = modified;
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

void WTOscState::publishNames()
{
    display_.name.set(name_);
    display_.path.set(path_);
    display_.numFrames.store(table_->frameCount(), std::memory_order_relaxed);
}

int32_t WTOscState::takeChangedFrameCount()
{
    const int32_t count = table_->frameCount();
    display_.numFrames.store(count, std::memory_order_relaxed);
    if (count == lastSentFrameCount_)
        return -1;
    lastSentFrameCount_ = count;
    return count;
}

void WTOscState::swapTableWith(WTOscState& other)
{
    if (&other == this)
        return;
    table_->swapContent(*other.table_);
    std::swap(name_, other.name_);
    std::swap(path_, other.path_);
    std::swap(modified_, other.modified_);
    std::swap(embed_, other.embed_);
    std::swap(selectFromPath_, other.selectFromPath_);
    for (size_t i = 0; i < storedPhases_.size(); ++i)
        storedPhases_[i].store(other.storedPhases_[i].exchange(storedPhases_[i].load()));
    const LFOCurveData mine = *remapCurve_;
    setRemapCurve(*other.remapCurve_);
    other.setRemapCurve(mine);
    display_.embedded.store(embed_);
    other.display_.embedded.store(other.embed_);
    for (WTOscState* state : {this, &other}) {
        state->publishNames();
        state->menuUpdate_.store(true);
    }
}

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
    for (size_t i = 0; i < storedPhases_.size(); ++i)
        storedPhases_[i].store(other.storedPhases_[i].load());
    setRemapCurve(*other.remapCurve_);
    display_.embedded.store(embed_);
    publishNames();
    menuUpdate_.store(true);
}
