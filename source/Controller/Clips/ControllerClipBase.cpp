#include "source/Controller/Clips/ControllerClipBase.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/ReflectiveEnum.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Codes 5, 7, 8, 9, 10, 13 and 14 change the clip's content.
constexpr uint32_t kContentCodeMask = 0x67A0;
constexpr double kDefaultTolerance = 0x1p-52;

bool isContentCode(int32_t code)
{
    return code >= 0 && code <= 14 && ((kContentCodeMask >> code) & 1u) != 0;
}

bool isViewCode(int32_t code)
{
    return code == ControllerClipBase::kSelectedLaneChanged || (code >= 16 && code <= 24);
}

const char* laneKindName(ControllerClipBase::LaneKind kind)
{
    switch (kind) {
    case ControllerClipBase::LaneKind::Automation:
        return "Automation";
    case ControllerClipBase::LaneKind::Expression:
        return "Expression";
    default:
        return "Attribute";
    }
}

json laneTabToJson(const ControllerClipBase::LaneTab& tab)
{
    return json{{"type", laneKindName(tab.kind)}, {"subType", tab.index}};
}

}  // namespace

ControllerClipBase::ControllerClipBase(const char* kindName, double rowCount, int32_t slotIndex)
    : kindName_(kindName), rowCount_(rowCount), slotIndex_(slotIndex)
{}

std::string ControllerClipBase::displayName() const
{
    return name_.empty() ? "Clip " + std::to_string(slotIndex_ + 1) : name_;
}

std::string ControllerClipBase::shortName() const
{
    return name_.empty() ? std::to_string(slotIndex_ + 1) : name_;
}

void ControllerClipBase::setName(const std::string& name, bool forgetFile)
{
    name_ = name;
    changed(kClipNameChanged);
    if (forgetFile) {
        filePath_.clear();
        modified_ = false;
        viewEdited_ = false;
        changed(kFileStateChanged);
    }
}

void ControllerClipBase::tookFile(const std::string& path)
{
    setName(getFileName(path, true), false);
    filePath_ = path;
    modified_ = false;
    viewEdited_ = false;
    changed(kFileStateChanged);
}

void ControllerClipBase::changed(vst3::int32 message)
{
    if (isContentCode(message))
        markModified();
    if (!filePath_.empty() && !viewEdited_ && isViewCode(message))
        viewEdited_ = true;
    FObject::changed(message);
}

void ControllerClipBase::markModified()
{
    if (!modified_) {
        modified_ = true;
        changed(kBecameModified);
    }
    changed(kContentModified);
}

vst3::Parameter* ControllerClipBase::slotParameter(int32_t index) const
{
    const SlotParams& params = slotParams();
    if (!controller_ || index < 0 || index >= params.count || params.idOf == nullptr)
        return nullptr;
    const ParamID id = params.idOf(slotIndex_, index);
    return id == kNoParamID ? nullptr : controller_->getParameterObject(id);
}

std::string ControllerClipBase::memberKey(bool single) const
{
    return single ? kindName_ : kindName_ + std::to_string(slotIndex_);
}

void ControllerClipBase::parametersToJson(json& out, bool single) const
{
    json& member = out[memberKey(single)];
    if (!member.is_object())
        member = json::object();
    const SlotParams& params = slotParams();
    json plain = json::object();
    for (int32_t i = 0; i < params.count; ++i) {
        auto* parameter = dynamic_cast<NorvaParameter*>(slotParameter(i));
        const char* name = params.names ? params.names->paramNameAt(i) : nullptr;
        if (!parameter || !name)
            continue;
        const double normalized = parameter->getNormalized();
        if (!(std::fabs(normalized - parameter->getInfo().defaultNormalizedValue) >= kDefaultTolerance))
            continue;
        // The module's own plain value: a rate's text shows beats or hertz, its module keeps 0..1.
        const auto& spec = parameter->getSpec();
        const double value = spec ? mapNormalizedToPlain(normalized, *spec) : parameter->toPlain(normalized);
        json& entry = plain[name];
        entry = value;
        if (params.specs && size_t(i) < params.specs->size()) {
            const ModuleParamSpec& spec = (*params.specs)[size_t(i)];
            if ((spec.flags & kParamFlagNamedValues) && spec.valueNames)
                if (const char* valueName = spec.valueNames->nameOfValue(static_cast<int32_t>(value)))
                    entry = valueName;
        }
    }
    if (plain.empty())
        member["plainParams"] = "default";
    else
        member["plainParams"] = std::move(plain);
    json clip;
    toJson(clip);
    member["clip"] = std::move(clip);
    viewSettingsToJson(out, single);
}

void ControllerClipBase::viewSettingsToJson(json& out, bool single) const
{
    json& member = out[memberKey(single)];
    if (!member.is_object())
        member = json::object();
    if (!name_.empty())
        member["name"] = name_;
    if (gridXOffset != 0.0)
        member["gridXOffset_Beats"] = gridXOffset;
    if (gridWidth != 4.0)
        member["gridWidth_Beats"] = gridWidth;
    if (gridYOffset != defaultGridYOffset())
        member["gridYOffset_Rows"] = gridYOffset;
    if (gridHeight != defaultGridHeight())
        member["gridHeight_Rows"] = gridHeight;
    if (displayLength != 4.0)
        member["displayLength_Beats"] = displayLength;
    if (noteFoldMode == NoteFoldMode::NotesUsed)
        member["noteFoldMode"] = "NotesUsed";
    else if (noteFoldMode == NoteFoldMode::AllNotesInKey)
        member["noteFoldMode"] = "AllNotesInKey";
    if (gridDivision != 4)
        member["gridDivision"] = gridDivision;
    if (!snapEnabled)
        member["snapEnabled"] = false;
    if (autoAdjustGrid)
        member["autoAdjustGrid"] = true;
    if (selectedLane != LaneTab{})
        member["selectedLane"] = laneTabToJson(selectedLane);
    if (laneTabs.size() != 1 || laneTabs.front() != LaneTab{}) {
        json tabs = json::array();
        for (const LaneTab& tab : laneTabs)
            tabs.push_back(laneTabToJson(tab));
        member["laneTabs"] = std::move(tabs);
    }
}

void ControllerClipBase::replaceWith(ControllerClipBase& other)
{
    if (&other == this)
        return;
    std::swap(regionStartBeats, other.regionStartBeats);
    std::swap(regionEndBeats, other.regionEndBeats);
    std::swap(regionOffsetBeats, other.regionOffsetBeats);
    timeline.swap(other.timeline);
    lanes.swap(other.lanes);
    clearSelectionFlags();
    for (int32_t code : {kNotesChanged, kAutomationChanged, kRegionChanged, kClipLoaded})
        changed(code);
    setName(other.name_, false);
    displayLength = other.displayLength;
    gridWidth = other.gridWidth;
    gridXOffset = other.gridXOffset;
    gridHeight = std::clamp(other.gridHeight, 8.0, rowCount_);
    gridYOffset = other.gridYOffset;
    noteFoldMode = other.noteFoldMode;
    gridDivision = other.gridDivision;
    snapEnabled = other.snapEnabled;
    autoAdjustGrid = other.autoAdjustGrid;
    selectedLane = other.selectedLane;
    laneTabs = other.laneTabs;
    changed(kLanesChanged);
    filePath_ = other.filePath_;
    modified_ = other.modified_;
    viewEdited_ = other.viewEdited_;
    changed(kFileStateChanged);
    // The values of the source slot's parameters, or the defaults for a clip of no slot.
    SlotValues values{};
    other.slotValues(values);
    sendClipLoad(values, true, true);
}

void ControllerClipBase::sendClipLoadData(bool applyParameters, bool ownRegion) const
{
    SlotValues values{};
    slotValues(values);
    sendClipLoad(values, applyParameters, ownRegion);
}

void ControllerClipBase::slotValues(SlotValues& values) const
{
    const SlotParams& params = slotParams();
    const int32_t count = std::min<int32_t>(params.count, ClipLoadData::kMaxParameters);
    for (int32_t i = 0; i < count; ++i) {
        if (const vst3::Parameter* parameter = slotParameter(i))
            values[size_t(i)] = parameter->getNormalized();
        else if (params.specs && size_t(i) < params.specs->size())
            values[size_t(i)] = (*params.specs)[size_t(i)].defaultNormalized;
    }
}

void ControllerClipBase::sendClipLoad(const SlotValues& values, bool applyParameters, bool ownRegion) const
{
    if (!sender_ || slotIndex_ < 0)
        return;
    ClipLoadData record;
    record.fill(std::span<const double>(values.data(), size_t(slotParams().count)), targetModule(),
                slotIndex_, applyParameters, ownRegion);
    sender_->sendClipLoadData(record, makeHandOver(makeProcessorCopy(*this)));
}
