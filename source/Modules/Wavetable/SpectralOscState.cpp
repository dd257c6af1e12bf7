/*
 * Holds the filter content of a spectral oscillator: a drawn curve, rendered to one frame and
 * published through a triple buffer, and a table of frames read from a file or from JSON.
 * readFilterTable() and readEmbeddedTable() build a separate table, which applyFilterTable() swaps
 * in, so a failed read leaves the current frames alone. Loading a state parses the content first,
 * then resets, then applies the curve, the table and the slot's sample in that order. A claimed
 * state (owner not 0) takes only parameters.
 */
#include "source/Modules/Wavetable/SpectralOscState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "source/Parameters/Definitions/SampleTypeParams.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Each table is allocated for the largest frame count, whatever it holds, so values past the
// written ones read as 0.
constexpr size_t kTableValues = size_t(SpectralOscState::kMaxFrames) * SpectralOscState::kFrameSize;

// Silent frames that take memory only where they are written.
ZeroPageBuffer zeroedTable()
{
    return ZeroPageBuffer(kTableValues);
}

// A count the file reported: a number (else the JSON library's type error), 0 when absent.
int32_t tableProperty(const nlohmann::json& node, const char* key)
{
    const auto it = node.find(key);
    if (it == node.end())
        return 0;
    const double v = it->get<double>();
    // Converting a double outside the int32_t range is undefined, so it is clamped first: 3e9
    // becomes 2,147,483,647.
    return std::isfinite(v) ? int32_t(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
}

}  // namespace

SpectralOscState::SpectralOscState(int32_t slot, SampleDescriptorOwner* owner)
    : SampleTypeState(spectralOscParamSpecs(), &SpectralOscParamNames, "SpectralOsc", slot, owner),
      curve_(std::make_unique<LFOCurveData>()), published_(std::make_unique<TripleBuffer<RenderedCurve>>()),
      frames_(zeroedTable())
{
    resetCurve();
    // resetCurve() has just raised the change flag; taking it here keeps a new state from
    // reporting a change.
    takeCurveChanged();
}

SpectralOscState::~SpectralOscState() = default;

void SpectralOscState::resetCurve()
{
    LFOCurveData flat;
    flat.resetToConstant();
    setFilterCurve(flat);
}

// Clamps the point count before rendering, then publishes a copy of the rendered frame. The change
// flag goes up last, once the new curve is available.
void SpectralOscState::setFilterCurve(const LFOCurveData& curve)
{
    *curve_ = curve;
    curve_->clampPointCount();
    curve_->renderTable(rendered_.data(), kFrameSize);
    published_->writeSlot() = rendered_;
    published_->publish();
    curveChanged_.store(true);
}

// Writer 0 on a claimed state stops after the parameter call, keeping the curve, the table and the
// load error.
void SpectralOscState::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    if (owner != 0 && writer == 0)
        return;
    resetCurve();
    clearFrames();
    loadError_ = 0;
}

// The flag goes to both the slot's sample and the filter table. A table restored from embedded
// data is not file-backed, so it keeps its own setting.
void SpectralOscState::setContentFlag(bool flag)
{
    SampleTypeState::setContentFlag(flag);
    if (fileBacked_)
        tableEmbed_ = flag;
}

// Announces a table change through the sample's flag by passing the current sample again. As a
// side effect the play position returns to 0 and the start position to -1.
void SpectralOscState::tableChanged()
{
    sampleChanged(currentSample());
    shownFrameCount_.store(frameCount(), std::memory_order_relaxed);
}

// The count drops to 0 before the buffer is cleared, so no positive count is left standing over
// cleared frames. tableChanged() comes last because it copies the count for display.
void SpectralOscState::clearFrames()
{
    frameCount_.store(0, std::memory_order_release);
    frames_.clear();
    tablePath_.clear();
    fileBacked_ = false;
    tableEmbed_ = false;
    tableChannels_ = tableFileFrames_ = tableSampleRate_ = 0;
    missingTable_ = {};
    tableChanged();
}

// Reads a file without applying it. On failure the result carries only the path and the error,
// with no frames and none of the file's properties.
SpectralFilterTable SpectralOscState::readFilterTable(const std::string& path, int32_t kind)
{
    SpectralFilterTable table;
    table.path = path;
    const WavetableImport imported =
        importWavetableFile(path, std::clamp(kind, 0, 15), WavetableImportOptions{});
    table.error = imported.error;
    if (!imported.ok())
        return table;
    table.frameCount = std::clamp(imported.frameCount, 1, kMaxFrames);
    table.frames = zeroedTable();
    const size_t values = std::min(imported.frames.size(), size_t(table.frameCount) * kFrameSize);
    // Maps audio values from -1..1 to filter gains in 0..1: -1 becomes 0, 0 becomes 0.5 and 1
    // stays 1.
    for (size_t i = 0; i < values; ++i)
        table.frames.data()[i] = (imported.frames[i] + 1.0f) * 0.5f;
    table.referable = imported.referable;
    table.fileChannels = imported.fileChannels;
    table.fileFrames = int32_t(std::min<int64_t>(imported.fileFrames, INT32_MAX));
    table.fileSampleRate = imported.fileSampleRate;
    return table;
}

// Takes over a table that was read. An error keeps the current frames and path and records the
// wanted file in missingTable_; a table with neither error nor frames only resets the error.
void SpectralOscState::applyFilterTable(SpectralFilterTable& table)
{
    loadError_ = table.error;
    if (table.error != 0) {
        missingTable_ = {table.path, table.fileChannels, table.fileFrames, table.fileSampleRate};
        return;
    }
    if (!table.frames.data())
        return;
    missingTable_ = {};
    // After the swap the caller's table holds the previous frames and releases them when it is
    // destroyed.
    frames_.swap(table.frames);
    frameCount_.store(table.frameCount, std::memory_order_release);
    tablePath_ = table.path;
    fileBacked_ = table.referable;
    tableEmbed_ = false;
    tableChannels_ = table.fileChannels;
    tableFileFrames_ = table.fileFrames;
    tableSampleRate_ = table.fileSampleRate;
    tableChanged();
}

// An empty path removes the table and counts as success. Otherwise the answer is the load error, 0
// when the table was applied.
int32_t SpectralOscState::importFilterTable(const std::string& path, int32_t kind)
{
    loadError_ = 0;
    if (path.empty()) {
        clearFrames();
        return 0;
    }
    SpectralFilterTable table = readFilterTable(path, kind);
    applyFilterTable(table);
    return loadError_;
}

bool SpectralOscState::importExternalTableFile(const std::string& folder)
{
    if (tablePath_.empty() || frameCount() == 0 || folder.empty())
        return false;
    const std::string copy = copyFileIntoUserFolder(tablePath_, folder);
    if (copy.empty())
        return false;
    tablePath_ = copy;
    loadError_ = 0;
    tableEmbed_ = false;
    // The frames are the same, so only the flag is raised; tableChanged() would also reset the
    // play position.
    markChanged();
    return true;
}

// The curve is written even without a table; everything after the count test describes a loaded
// table.
void SpectralOscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    SampleTypeState::toJson(parent, omitIndex);
    nlohmann::json& node = parent[jsonKey(omitIndex)];
    curveToJson(*curve_, node["flex"], true);
    const int32_t count = frameCount();
    if (count <= 0)
        return;
    // Without a path the data is the only source of the table, so it is written whatever the embed
    // choice.
    if (tableDataInJson && (tableEmbed_ || tablePath_.empty()))
        node["embeddedFilterTableData"] = embeddedTableData();
    if (!tablePath_.empty()) {
        const std::string relative = relativeInsideFolder(tablesFolder, tablePath_);
        if (!relative.empty())
            node["filterTableRelativePath"] = relative;
        else
            node["filterTablePath"] = tablePath_;
    }
    // Zero properties are left out, and tableProperty() reads an absent key back as 0.
    if (tableChannels_ != 0)
        node["filterTableNumChannels"] = tableChannels_;
    if (tableFileFrames_ != 0)
        node["filterTableNumFrames"] = tableFileFrames_;
    if (tableSampleRate_ != 0)
        node["filterTableSampleRate"] = tableSampleRate_;
}

SpectralOscContent SpectralOscState::readContent(const nlohmann::json& node, const std::string& folder)
{
    SpectralOscContent content;
    if (!node.is_object())
        return content;
    if (const auto flex = node.find("flex"); flex != node.end()) {
        auto curve = std::make_unique<LFOCurveData>();
        curve->resetToConstant();
        // A refused curve leaves content.curve null, so fromJson() stays with the flat one.
        if (curveFromJson(*curve, *flex, true, true))
            content.curve = std::move(curve);
    }
    if (const auto absolute = node.find("filterTablePath"); absolute != node.end())
        content.tablePath = absolute->get<std::string>();
    if (const auto relative = node.find("filterTableRelativePath"); relative != node.end()) {
        const std::string resolved = resolveInsideFolder(folder, relative->get<std::string>());
        // The absolute path wins when both are present, though the relative one must still be a
        // string or the read throws.
        if (content.tablePath.empty())
            content.tablePath = resolved;
    }
    content.fileChannels = tableProperty(node, "filterTableNumChannels");
    content.fileFrames = tableProperty(node, "filterTableNumFrames");
    content.fileSampleRate = tableProperty(node, "filterTableSampleRate");
    if (const auto data = node.find("embeddedFilterTableData"); data != node.end())
        content.embedded = readEmbeddedTable(*data);
    return content;
}

bool SpectralOscState::fromJson(const nlohmann::json& parent)
{
    const nlohmann::json& node = findJsonNode(parent);
    // Everything that can throw is read before the state changes.
    SpectralOscContent content = readContent(node, tablesFolder);
    // The reset comes before the check for the module object, so a missing object answers false
    // with defaults in place.
    setAllToDefault(0);
    if (owner == 0) {
        resetCurve();
        clearFrames();
        loadError_ = 0;
    }
    if (!VellModule::fromJson(parent) || !node.is_object())
        return false;
    if (owner != 0)
        return true;
    if (content.curve)
        setFilterCurve(*content.curve);
    // Embedded data wins over a file path, which is kept only as the table's origin. A file that
    // fails to load sets loadError_ but does not by itself make the answer false.
    if (SpectralFilterTable& embedded = content.embedded; embedded.frames.data()) {
        embedded.path = content.tablePath;
        embedded.fileChannels = content.fileChannels;
        embedded.fileFrames = content.fileFrames;
        embedded.fileSampleRate = content.fileSampleRate;
        applyFilterTable(embedded);
        // Data has no file to go back to: it stays embedded whatever the embed choice.
        fileBacked_ = false;
        tableEmbed_ = true;
    } else if (!content.tablePath.empty() &&
               importFilterTable(content.tablePath, classifyWavetableFile(content.tablePath)) != 0) {
        // The sound's own description of the file it names, for finding the file again.
        missingTable_.channels = content.fileChannels;
        missingTable_.frames = content.fileFrames;
        missingTable_.sampleRate = content.fileSampleRate;
    }
    return sampleOwner() ? sampleOwner()->readSampleDescriptor(node, typeName) : true;
}

// Empty when the table is left to its file, that is, when it has a path and is not embedded.
std::vector<float> SpectralOscState::embeddedTableData() const
{
    const int32_t count = frameCount();
    if (count <= 0 || (!tableEmbed_ && !tablePath_.empty()))
        return {};
    return std::vector<float>(frames_.data(), frames_.data() + size_t(count) * kFrameSize);
}

SpectralFilterTable SpectralOscState::readEmbeddedTable(const nlohmann::json& data)
{
    // The exception leaves fromJson() before it has changed anything.
    if (!data.is_array())
        throw nlohmann::json::type_error::create(
            302, "type must be array, but is " + std::string(data.type_name()), &data);
    // Whole frames; a partial last frame is padded with zeros, frames past the table dropped.
    SpectralFilterTable table;
    const size_t n = data.size();
    // Less than one frame of data, even an empty array, still gives one frame, with zeros after
    // the data.
    table.frameCount = std::clamp(int32_t(std::min<size_t>(n / kFrameSize, kMaxFrames)), 1, kMaxFrames);
    table.frames = zeroedTable();
    const size_t used = std::min(n, size_t(table.frameCount) * kFrameSize);
    for (size_t i = 0; i < used; ++i) {
        const float v = data[i].get<float>();
        // Saved values are already on the table's scale, so they are not mapped as in
        // readFilterTable(): 0.5 stays 0.5. NaN becomes 0.
        table.frames.data()[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
    return table;
}
