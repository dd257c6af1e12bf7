/*
 * Carries a clip's state through loading, saving, clearing and replacing, and hands it to the
 * processor. New content comes in through swapContent, which exchanges it with another MidiClip
 * and rebuilds the note list; takeContent adds the change codes. Announcements go through changed,
 * which itself sets the modified and view-edited flags, so a method that loads or clears puts the
 * flags right after its announcements. JSON and parameter values are matched through the slot's
 * parameter table. Sending comes last, because it takes the clip as it stands.
 */
#include "source/Controller/Clips/ControllerClipBase.h"

#include "source/Controller/Clips/ClipDestroyNotice.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/ReflectiveEnum.h"
#include "source/Core/State/VellModule.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Codes 5, 7, 8, 9, 10, 13 and 14 change the clip's content.
constexpr uint32_t kContentCodeMask = 0x67A0;
// The smallest distance from its default, about 2.2e-16 in normalized terms, at which a parameter
// is written to JSON.
constexpr double kDefaultTolerance = 0x1p-52;
// The view's limits in beats, and the ticks per beat of the older "_PPQ" lengths.
constexpr double kMinViewLength = 1.0 / 32.0;
constexpr double kMaxViewLength = 3996.0;
constexpr double kTicksPerBeat = 3840.0;
// The highest index of a lane tab, by lane kind: attributes, automation lanes, expressions.
constexpr int32_t kMaxLaneIndex[] = {7, 140, 4};

// The range test comes first because shifting by a negative or too large code is undefined.
// Example: 0x67A0 shifted right by 5 is 0x33D, whose low bit is set, so 5 is a content code;
// shifted by 6 it is 0x19E, so 6 is not.
bool isContentCode(int32_t code)
{
    return code >= 0 && code <= 14 && ((kContentCodeMask >> code) & 1u) != 0;
}

// kLanesChanged (11) is outside this set, so a change of the lane tabs alone does not mark the
// view edited.
bool isViewCode(int32_t code)
{
    return code == ControllerClipBase::kSelectedLaneChanged || (code >= 16 && code <= 24);
}

// laneTabFromJson looks these texts up again through ClipLaneKindNames, so the two must agree.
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

// A number of the object; `fallback` when it is missing, of another type or not finite.
double numberAt(const json& object, const char* key, double fallback)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return fallback;
    const double value = found->get<double>();
    return std::isfinite(value) ? value : fallback;
}

int32_t integerAt(const json& object, const char* key, int32_t fallback)
{
    // Clamps as a double before the cast, because casting a value outside the int32 range is
    // undefined. Fractions are cut toward zero: 2.9 gives 2, -2.9 gives -2, and 3e9 gives
    // INT32_MAX.
    const double value = numberAt(object, key, fallback);
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// A length in beats: the older key in ticks wins over the one in beats.
double beatsAt(const json& object, const char* ticksKey, const char* beatsKey, double fallback)
{
    // NaN marks the older key as missing, which is unambiguous because numberAt does not return a
    // non-finite value it read. A value of 7680 ticks gives 2 beats, whatever the beats key holds.
    const double ticks = numberAt(object, ticksKey, NAN);
    return std::isnan(ticks) ? numberAt(object, beatsKey, fallback) : ticks / kTicksPerBeat;
}

// A lane tab object; a "type" that is missing or not a text keeps the kind of `tab`.
ControllerClipBase::LaneTab laneTabFromJson(const json& object, ControllerClipBase::LaneTab tab)
{
    using LaneKind = ControllerClipBase::LaneKind;
    if (!object.is_object())
        return tab;
    if (const auto type = object.find("type"); type != object.end() && type->is_string())
        tab.kind = static_cast<LaneKind>(
            std::clamp(ClipLaneKindNames.valueOf(type->get_ref<const std::string&>()), 0, 2));
    // The limit depends on the kind, so the kind is settled first. A missing "subType" becomes 0,
    // not the index passed in; an automation index of 200 becomes 140.
    tab.index = std::clamp(integerAt(object, "subType", 0), 0, kMaxLaneIndex[static_cast<int32_t>(tab.kind)]);
    return tab;
}

// Sets a view field of the clip, announcing `code` when it changes.
template <class T>
void assignView(ControllerClipBase& clip, T& field, T value, int32_t code)
{
    // The field is set before the announcement, so a dependent that reads the clip in its callback
    // sees the new value. An equal value stays silent and so cannot mark the view edited.
    if (field != value) {
        field = value;
        clip.changed(code);
    }
}

}  // namespace

ControllerClipBase::ControllerClipBase(const char* kindName, double rowCount, int32_t slotIndex)
    : kindName_(kindName), rowCount_(rowCount), slotIndex_(slotIndex)
{}

ControllerClipBase::~ControllerClipBase()
{
    announceWillDestroy(*this);
}

std::string ControllerClipBase::displayName() const
{
    // The slot index counts from 0, the shown number from 1.
    return name_.empty() ? "Clip " + std::to_string(slotIndex_ + 1) : name_;
}

std::string ControllerClipBase::shortName() const
{
    return name_.empty() ? std::to_string(slotIndex_ + 1) : name_;
}

// Announces the name even when it did not change. The name code is neither a content nor a view
// code, so both flags stay as they are unless forgetFile clears them.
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
    // With forgetFile false, dependents hear a single file state code, sent at the end when path
    // and flags agree.
    setName(getFileName(path, true), false);
    filePath_ = path;
    modified_ = false;
    viewEdited_ = false;
    changed(kFileStateChanged);
}

// A content code goes out after its consequences: 5 on an unmodified clip arrives as 32, 33, 5,
// and on a modified one as 33, 5. The nested calls end there, since 32 and 33 belong to neither
// code set.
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
    // The flag is set before the code goes out, so a dependent that makes a further change in its
    // callback does not cause a second kBecameModified.
    if (!modified_) {
        modified_ = true;
        changed(kBecameModified);
    }
    changed(kContentModified);
}

// Callers treat the causes of null alike: no controller, an index outside the table, no id
// function, or no id for this slot.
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

const json* ControllerClipBase::findMember(const json& document) const
{
    if (!document.is_object())
        return nullptr;
    // The numbered key is tried first, so a document with both uses this slot's own member. A
    // numbered member that is not an object does not end the search. The pointer leads into the
    // document and is good only while that lives unchanged.
    for (const bool single : {false, true})
        if (const auto found = document.find(memberKey(single));
            found != document.end() && found->is_object())
            return &*found;
    return nullptr;
}

bool ControllerClipBase::clipFromJson(const json& document)
{
    const json* member = findMember(document);
    // document.end() only gives the conditional a value of the right type; the !member test below
    // returns before it could be compared with another object's iterator.
    const auto clip = member ? member->find("clip") : document.end();
    if (!member || clip == member->end() || !clip->is_object())
        return false;
    // Reading into a separate clip leaves this one untouched when an exception comes halfway.
    // After takeContent it holds the old content and drops it on return.
    MidiClip read;
    try {
        read.fromJson(*clip);
    } catch (const std::exception&) {
        return false;
    }
    takeContent(read);
    // The content codes from takeContent have set the modified flag, so it is cleared only now.
    filePath_.clear();
    modified_ = false;
    changed(kFileStateChanged);
    return true;
}

void ControllerClipBase::parametersFromJson(const json& document, std::span<double> values) const
{
    const json* member = findMember(document);
    if (!member)
        return;
    const SlotParams& params = slotParams();
    const int32_t count = std::min<int32_t>(params.count, static_cast<int32_t>(values.size()));
    auto memberOf = [&](const json& object, int32_t index) -> const json* {
        const char* name = params.names ? params.names->paramNameAt(index) : nullptr;
        const auto found = name ? object.find(name) : object.end();
        return found == object.end() ? nullptr : &*found;
    };
    if (const auto normalized = member->find("parameters");
        normalized != member->end() && normalized->is_object())
        for (int32_t i = 0; i < count; ++i)
            if (const json* value = memberOf(*normalized, i); value && value->is_number())
                values[size_t(i)] = clampNormalized(value->get<double>());
    // Runs after the normalized values, so a parameter named in both places takes its plain value.
    // The text "default", which parametersToJson writes when nothing differs, is not an object and
    // leaves the values as they are.
    const auto plain = member->find("plainParams");
    if (plain == member->end() || !plain->is_object() || !params.specs || !params.idOf)
        return;
    for (int32_t i = 0; i < count && size_t(i) < params.specs->size(); ++i) {
        const json* value = memberOf(*plain, i);
        if (!value || params.idOf(slotIndex_, i) == kNoParamID)
            continue;
        try {
            values[size_t(i)] = clampNormalized(normalizedOfPlainMember((*params.specs)[size_t(i)], *value));
        } catch (const json::exception&) {
            // A member that is neither a number nor a value's name leaves the value.
        }
    }
}

void ControllerClipBase::viewSettingsFromJson(const json& document)
{
    if (const json* found = findMember(document)) {
        const json& member = *found;
        auto assign = [this](auto& field, auto value, int32_t code) {
            assignView(*this, field, value, code);
        };
        // A member without a name clears the name the clip had.
        const auto name = member.find("name");
        setName(name != member.end() && name->is_string() ? name->get<std::string>() : std::string(), false);

        // The display length for a member that names none: the later end of content and region,
        // rounded up to a multiple of 4 beats. Content to 9.5 with a region to 4 gives 12. The
        // content must therefore be loaded before the view settings.
        const double fitted = std::ceil(std::max(getContentEnd(), regionEndBeats) / 4.0) * 4.0;
        assign(displayLength,
               std::clamp(beatsAt(member, "displayLength_PPQ", "displayLength_Beats", fitted), kMinViewLength,
                          kMaxViewLength),
               kDisplayLengthChanged);
        const double xOffset = std::clamp(beatsAt(member, "gridXOffset_PPQ", "gridXOffset_Beats", 0.0), 0.0,
                                          kMaxViewLength - kMinViewLength);
        // The offset limits the width, so that the view ends by kMaxViewLength: at offset 3990 a
        // stored width of 16 becomes 6. The offset's own limit leaves room for kMinViewLength,
        // which keeps the clamp's bounds in order.
        const double width = std::clamp(beatsAt(member, "gridWidth_PPQ", "gridWidth_Beats", 4.0),
                                        kMinViewLength, kMaxViewLength - xOffset);
        assign(gridWidth, width, kGridWidthChanged);
        assign(gridXOffset, xOffset, kGridXOffsetChanged);
        // The same scheme in rows, with a least height of 8: of 128 rows, an offset of 100 leaves
        // a height of at most 28. It relies on rowCount_ being at least 8, since std::clamp needs
        // its bounds in order.
        const double yOffset =
            std::clamp(numberAt(member, "gridYOffset_Rows", defaultGridYOffset()), 0.0, rowCount_ - 8.0);
        assign(gridYOffset, yOffset, kGridYOffsetChanged);
        assign(gridHeight,
               std::clamp(numberAt(member, "gridHeight_Rows", defaultGridHeight()), 8.0, rowCount_ - yOffset),
               kGridHeightChanged);

        // Takes a number or a name. For a text integerAt yields 0 and the lookup replaces it;
        // either result is clamped before the cast to the enum.
        int32_t fold = integerAt(member, "noteFoldMode", 0);
        if (const auto text = member.find("noteFoldMode"); text != member.end() && text->is_string())
            fold = NoteFoldModeNames.valueOf(text->get_ref<const std::string&>());
        assign(noteFoldMode, static_cast<NoteFoldMode>(std::clamp(fold, 0, 2)), kNoteFoldModeChanged);
        assign(gridDivision, std::max(integerAt(member, "gridDivision", 4), 1), kGridDivisionChanged);
        assign(snapEnabled, soundjson::boolMember(member, "snapEnabled", true), kSnapChanged);
        assign(autoAdjustGrid, soundjson::boolMember(member, "autoAdjustGrid", false),
               kAutoAdjustGridChanged);
        const auto lane = member.find("selectedLane");
        assign(selectedLane, lane != member.end() ? laneTabFromJson(*lane, LaneTab{}) : LaneTab{},
               kSelectedLaneChanged);

        std::vector<LaneTab> tabs;
        if (const auto list = member.find("laneTabs"); list != member.end() && list->is_array())
            for (const json& tab : *list)
                if (tab.is_object())
                    tabs.push_back(laneTabFromJson(tab, LaneTab{}));
        // The attribute tab is always there, once.
        const auto first = std::find(tabs.begin(), tabs.end(), LaneTab{});
        // The first default tab keeps its place and later copies go; without one it is added at
        // the end. Automation 3, Attribute 0, Expression 1, Attribute 0 becomes Automation 3,
        // Attribute 0, Expression 1. Repeats of other tabs stay.
        if (first == tabs.end())
            tabs.push_back(LaneTab{});
        else
            tabs.erase(std::remove(first + 1, tabs.end(), LaneTab{}), tabs.end());
        laneTabs = std::move(tabs);
        changed(kLanesChanged);
    }
    // The view codes announced above mark the view edited when the clip has a file, so the flag is
    // cleared last, even when no member was found.
    viewEdited_ = false;
}

// One pass is enough because the on and off items of a note share one MidiNote. For the items on
// A, on B, off A, off B, A gets note index 0 with places 0 and 2, and B gets index 1 with places 1
// and 3. The list shares ownership of the notes with the timeline.
void ControllerClipBase::rebuildNoteList()
{
    noteList_.clear();
    noteList_.reserve(timeline.size() / 2);
    for (size_t position = 0; position < timeline.size(); ++position) {
        MidiNote* note = timeline[position].note.get();
        if (!note)
            continue;
        if (timeline[position].kind == kNoteOnItem) {
            note->noteIndex = static_cast<int64_t>(noteList_.size());
            note->onItemIndex = static_cast<int64_t>(position);
            noteList_.push_back(timeline[position].note);
        } else {
            note->offItemIndex = static_cast<int64_t>(position);
        }
    }
}

void ControllerClipBase::swapContent(MidiClip& other)
{
    // The selections go while the notes they refer to are still in this clip. The note list is
    // rebuilt after the swap, since until then it holds the outgoing notes. The old content ends
    // up in `other`.
    clearAllSelections();
    std::swap(regionStartBeats, other.regionStartBeats);
    std::swap(regionEndBeats, other.regionEndBeats);
    std::swap(regionOffsetBeats, other.regionOffsetBeats);
    timeline.swap(other.timeline);
    lanes.swap(other.lanes);
    clearSelectionFlags();
    rebuildNoteList();
}

// The announced codes are content codes, so the clip counts as modified afterwards; callers that
// load a clip set the flags again. kClipLoaded comes last, when dependents have heard of each
// part.
void ControllerClipBase::takeContent(MidiClip& other)
{
    swapContent(other);
    for (int32_t code : {kNotesChanged, kAutomationChanged, kRegionChanged, kClipLoaded})
        changed(code);
}

void ControllerClipBase::clearClip(bool resetView, bool send)
{
    MidiClip empty;
    // Keeps kRegionChanged from being announced when the clip already had the region of an empty
    // one.
    const bool regionMoved = !hasSameRegionAs(empty);
    swapContent(empty);
    changed(kNotesChanged);
    changed(kAutomationChanged);
    if (regionMoved)
        changed(kRegionChanged);
    setName(std::string(), false);
    // Without a reset, the display length shrinks only as far as the visible part allows: a region
    // to 4 viewed at offset 8 with width 4 gives 12.
    if (resetView)
        this->resetView();
    else
        assignView(
            *this, displayLength,
            std::clamp(std::max(regionEndBeats, gridXOffset + gridWidth), kMinViewLength, kMaxViewLength),
            kDisplayLengthChanged);
    // Cleared after the announcements above, which may have set both flags. The path is still set
    // until here, so view codes could mark the view edited.
    filePath_.clear();
    modified_ = false;
    viewEdited_ = false;
    changed(kFileStateChanged);
    // The defaults go only into the message; the controller's parameter objects are not written
    // here.
    if (send) {
        SlotValues defaults{};
        defaultSlotValues(defaults);
        sendClipLoad(defaults, true, true);
    }
}

// These defaults match the values that viewSettingsToJson leaves out, so a change to one needs the
// same change in the other.
void ControllerClipBase::resetView()
{
    assignView(*this, displayLength, 4.0, kDisplayLengthChanged);
    assignView(*this, gridWidth, 4.0, kGridWidthChanged);
    assignView(*this, gridXOffset, 0.0, kGridXOffsetChanged);
    // The kind's default height may exceed the rows this clip has, so it is held to them.
    assignView(*this, gridHeight, std::clamp(defaultGridHeight(), 8.0, rowCount_), kGridHeightChanged);
    assignView(*this, gridYOffset, defaultGridYOffset(), kGridYOffsetChanged);
    assignView(*this, noteFoldMode, NoteFoldMode::Off, kNoteFoldModeChanged);
    assignView(*this, gridDivision, 4, kGridDivisionChanged);
    assignView(*this, snapEnabled, true, kSnapChanged);
    assignView(*this, autoAdjustGrid, false, kAutoAdjustGridChanged);
    laneTabs.assign(1, LaneTab{});
    changed(kLanesChanged);
    assignView(*this, selectedLane, LaneTab{}, kSelectedLaneChanged);
}

void ControllerClipBase::parametersToJson(json& out, bool single) const
{
    // Indexing creates the member when it is missing. One that is already an object keeps its
    // other keys; anything else is replaced.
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
        // The negated comparison also skips a NaN, for which a plain "less than" test would be
        // false and let it through.
        if (!(std::fabs(normalized - parameter->getInfo().defaultNormalizedValue) >= kDefaultTolerance))
            continue;
        // The module's own plain value: a rate's text shows beats or hertz, its module keeps 0..1.
        const auto& spec = parameter->getSpec();
        const double value = spec ? mapNormalizedToPlain(normalized, *spec) : parameter->toPlain(normalized);
        // The number is stored first and replaced by a name only where the table has one for it,
        // so a value without a name still reaches the JSON.
        json& entry = plain[name];
        entry = value;
        if (params.specs && size_t(i) < params.specs->size()) {
            const ModuleParamSpec& spec = (*params.specs)[size_t(i)];
            if ((spec.flags & kParamFlagNamedValues) && spec.valueNames)
                if (const char* valueName = spec.valueNames->nameOfValue(static_cast<int32_t>(value)))
                    entry = valueName;
        }
    }
    // A text instead of an empty object states that the defaults apply; parametersFromJson then
    // changes nothing.
    if (plain.empty())
        member["plainParams"] = "default";
    else
        member["plainParams"] = std::move(plain);
    json clip;
    toJson(clip);
    member["clip"] = std::move(clip);
    // Passing on `single` puts the view settings in the same member as the clip.
    viewSettingsToJson(out, single);
}

// Writes only what differs from the defaults, lengths in beats only. Keys the member already holds
// are not removed when their value is back at its default.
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
    // A lone default tab is left out, because viewSettingsFromJson restores exactly that from a
    // missing list.
    if (laneTabs.size() != 1 || laneTabs.front() != LaneTab{}) {
        json tabs = json::array();
        for (const LaneTab& tab : laneTabs)
            tabs.push_back(laneTabToJson(tab));
        member["laneTabs"] = std::move(tabs);
    }
}

void ControllerClipBase::replaceWith(ControllerClipBase& other)
{
    // Replacing a clip by itself would swap its content with itself and send it again for nothing.
    if (&other == this)
        return;
    // The source's selections refer to notes that are about to move here, so they are cleared
    // first.
    other.clearAllSelections();
    takeContent(other);
    setName(other.name_, false);
    // The view fields are copied without their own codes; kLanesChanged follows once they are all
    // in place.
    displayLength = other.displayLength;
    gridWidth = other.gridWidth;
    gridXOffset = other.gridXOffset;
    // The source may have more rows than this clip, so its height is held to this clip's count.
    gridHeight = std::clamp(other.gridHeight, 8.0, rowCount_);
    gridYOffset = other.gridYOffset;
    noteFoldMode = other.noteFoldMode;
    gridDivision = other.gridDivision;
    snapEnabled = other.snapEnabled;
    autoAdjustGrid = other.autoAdjustGrid;
    selectedLane = other.selectedLane;
    laneTabs = other.laneTabs;
    changed(kLanesChanged);
    // The file state is copied last, because takeContent has marked this clip modified, while the
    // source may not be.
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

// Starts from the defaults and overwrites those the controller has a parameter for, so a clip
// without a controller yields the defaults alone.
void ControllerClipBase::slotValues(SlotValues& values) const
{
    defaultSlotValues(values);
    const int32_t count = std::min<int32_t>(slotParams().count, ClipLoadData::kMaxParameters);
    for (int32_t i = 0; i < count; ++i)
        if (const vst3::Parameter* parameter = slotParameter(i))
            values[size_t(i)] = parameter->getNormalized();
}

void ControllerClipBase::defaultSlotValues(SlotValues& values) const
{
    const SlotParams& params = slotParams();
    const int32_t count = std::min<int32_t>(params.count, ClipLoadData::kMaxParameters);
    // An index without a table entry keeps what the array held, so callers pass a zeroed one.
    for (int32_t i = 0; i < count; ++i)
        if (params.specs && size_t(i) < params.specs->size())
            values[size_t(i)] = (*params.specs)[size_t(i)].defaultNormalized;
}

void ControllerClipBase::sendClipLoad(const SlotValues& values, bool applyParameters, bool ownRegion) const
{
    // A clip without a sender or with a negative slot index has nowhere to send to, so the call
    // does nothing.
    if (!sender_ || slotIndex_ < 0)
        return;
    ClipLoadData record;
    record.fill(std::span<const double>(values.data(), size_t(slotParams().count)), targetModule(),
                slotIndex_, applyParameters, ownRegion);
    // The processor's copy is made from this clip now, so content and region must be final before
    // this call.
    sender_->sendClipLoadData(record, makeHandOver(makeProcessorCopy(*this)));
}
