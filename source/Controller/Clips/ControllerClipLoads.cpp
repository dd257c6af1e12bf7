// Whole clips coming into a controller clip: clip and bank documents, container files, clipboard
// clips, Standard MIDI files (every track merged into one clip) and merges of another clip's
// notes and lanes. Each replaces the processor's copy of the slot in one "ClipLoadData".
#include "source/Controller/Clips/ControllerClips.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/ReflectiveEnum.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Modules/Clips/MidiFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace {

// Slot and parameter addresses are laid out as base + 1000 * slot + index, so slot 2 with index 6
// becomes 111002006.
constexpr ParamID kClipSlotParamBase = 111000000;
constexpr int32_t kSpanKeyboardModeIndex = 6;

// A note taken into a clip: no selection, not recording.
void clearTakenNote(MidiNote& note)
{
    note.selected = false;
    note.recordState = 0;
    for (AutomationPoints& points : note.expressionEvents)
        for (AutomationEvent& point : points)
            point.selected = false;
}

}  // namespace

// The load goes out whatever clipFromJson returned, so the processor's copy follows what the read
// left here. The return value tells only how that read went.
bool ControllerClipBase::loadFromJson(const nlohmann::json& document)
{
    const bool read = clipFromJson(document);
    viewSettingsFromJson(document);
    SlotValues values{};
    defaultSlotValues(values);
    // The defaults are filled in first, so a parameter the document does not set is sent with its
    // default. The span covers just the slotParams().count values in use, and SlotValues must have
    // room for that many.
    parametersFromJson(document, std::span<double>(values.data(), static_cast<size_t>(slotParams().count)));
    sendClipLoad(values, true, true);
    return read;
}

// Checks run from cheap to costly: header, file type, then the decompressed payload. Until
// loadFromJson is called a refusal leaves the clip as it was, and the file state is taken last, so
// a refused file does not become the clip's path. A null fileType accepts a file of any type.
bool ControllerClipBase::loadFromFile(const std::string& path, const char* fileType)
{
    const std::vector<uint8_t> bytes = readFileBytes(path, VellJson::kMaxFileSize);
    nlohmann::json header;
    if (bytes.empty() || !VellJson::readHeader(header, bytes.data(), bytes.size()) || !header.is_object())
        return false;
    if (fileType != nullptr && soundjson::stringMember(header, "fileType") != fileType)
        return false;
    nlohmann::json payload;
    if (!VellJson::decompress(payload, bytes.data(), bytes.size()))
        return false;
    // A file without a clip for this clip changes nothing: the caller reports it.
    const nlohmann::json* member = findMember(payload);
    if (member == nullptr || !member->contains("clip") || !(*member)["clip"].is_object())
        return false;
    if (!loadFromJson(payload))
        return false;
    takeFileState(path, false, false);
    return true;
}

void ControllerClipBase::takeFileState(const std::string& path, bool modified, bool viewEdited)
{
    filePath_ = path;
    modified_ = modified;
    viewEdited_ = viewEdited;
    changed(kFileStateChanged);
}

// Returns 0 without a controller, for a slot outside 0 to 11 or when the parameter does not exist.
// Adding 0.5 before the cast rounds the plain value: 1.6 becomes 2.1 and is cut to 2.
int32_t ControllerClipBase::getClipSlotMode() const
{
    if (!controller_ || slotIndex_ < 0 || slotIndex_ > 11)
        return 0;
    const vst3::Parameter* mode = controller_->getParameterObject(
        kClipSlotParamBase + ParamID(1000 * slotIndex_) + ParamID(kSpanKeyboardModeIndex));
    if (!mode)
        return 0;
    return std::clamp(static_cast<int32_t>(mode->toPlain(mode->getNormalized()) + 0.5), 0, 3);
}

// Searches the slot's parameters by name instead of relying on a fixed index. A missing name
// table, name or parameter gives 0, the same as a real mode 0.
int32_t ControllerClipBase::getPlaybackMode() const
{
    const SlotParams& params = slotParams();
    if (!params.names)
        return 0;
    for (int32_t i = 0; i < params.count; ++i) {
        const char* name = params.names->paramNameAt(i);
        if (!name || std::string_view(name) != "kParamPlaybackMode")
            continue;
        const vst3::Parameter* mode = slotParameter(i);
        if (!mode)
            return 0;
        return std::clamp(static_cast<int32_t>(std::lround(mode->toPlain(mode->getNormalized()))), 0, 8);
    }
    return 0;
}

void ControllerClipBase::setLaneTabs(const std::vector<LaneTab>& tabs, bool announce)
{
    // A caller may edit the member in place and pass it back; then only the announcement is left
    // to do.
    if (&tabs != &laneTabs)
        laneTabs = tabs;
    if (announce)
        changed(kLanesChanged);
}

void ControllerClipBase::sortNoteList()
{
    // The order of the notes' note-on items in a timeline.
    std::stable_sort(noteList_.begin(), noteList_.end(), [](const NoteRef& a, const NoteRef& b) {
        return isOrderedBefore(TimelineItem{kNoteOnItem, a}, TimelineItem{kNoteOnItem, b});
    });
    // Each note's noteIndex must equal its place in the list, because noteAt and the edits look
    // notes up by it.
    renumberNotes(0);
}

// Moves one note to its sorted place in a list that is otherwise in order, without sorting it all.
// The note must already carry its new time and key, since the comparison reads the note itself;
// the old and new values only choose the direction to search.
int64_t ControllerClipBase::repositionNote(int64_t noteIndex, double oldTime, double newTime, int32_t oldNote,
                                           int32_t newNote)
{
    const auto count = static_cast<int64_t>(noteList_.size());
    if (count < 2 || noteIndex < 0 || noteIndex >= count || (oldTime == newTime && oldNote == newNote))
        return noteIndex;
    const NoteRef moving = noteList_[size_t(noteIndex)];
    const auto comesBefore = [&moving](const NoteRef& other) {
        return isOrderedBefore(TimelineItem{kNoteOnItem, other}, TimelineItem{kNoteOnItem, moving});
    };
    const bool towardsFront = oldTime > newTime || (oldTime == newTime && oldNote >= newNote);
    int64_t place = 0;
    if (towardsFront) {
        const auto end = noteList_.begin() + noteIndex;
        place = std::find_if_not(noteList_.begin(), end, comesBefore) - noteList_.begin();
    } else {
        const auto from = noteList_.begin() + noteIndex + 1;
        // The minus one accounts for the gap the note leaves. A note at 1 that passes 2 and 3
        // stops the search at 4 and ends at place 3.
        place = (std::find_if_not(from, noteList_.end(), comesBefore) - noteList_.begin()) - 1;
    }
    const auto at = [this](int64_t i) { return noteList_.begin() + i; };
    if (place < noteIndex)
        std::rotate(at(place), at(noteIndex), at(noteIndex + 1));
    else if (place > noteIndex)
        std::rotate(at(noteIndex), at(noteIndex + 1), at(place + 1));
    // Only the notes between the old and the new place have shifted, so the rest keep their
    // numbers.
    for (int64_t i = std::min(noteIndex, place); i <= std::max(noteIndex, place); ++i)
        noteList_[size_t(i)]->noteIndex = i;
    return place;
}

// Appends the other clip's notes unsorted and leaves the timeline without them, so finishMerge has
// to follow. With shareNotes both clips hold the same note objects, and clearing the taken note
// changes it in the other clip too.
void ControllerClipBase::mergeFrom(const MidiClip& other, bool shareNotes, bool replaceLanes)
{
    clearAllSelections();
    for (const TimelineItem& item : other.timeline) {
        if (item.kind != kNoteOnItem)
            continue;
        NoteRef note = shareNotes ? item.note : std::make_shared<MidiNote>(*item.note);
        clearTakenNote(*note);
        noteList_.push_back(std::move(note));
    }
    for (int32_t lane = 0; lane < kNumAutomationDests; ++lane) {
        if (!other.laneHasPoints(lane))
            continue;
        const AutomationPoints& theirs = *other.lanes[size_t(lane)];
        auto& own = lanes[size_t(lane)];
        if (!own || own->empty()) {
            own = std::make_unique<AutomationPoints>(theirs);
            continue;
        }
        const double first = theirs.front().timeStamp;
        const double last = theirs.back().timeStamp;
        // Own points strictly inside the other lane's span give way to its points. Own points at
        // 0, 2 and 8 merged with a span from 1 to 4 lose the 2 and keep 0 and 8 around the
        // insertion. When all own points lie inside that span, nothing would remain, so the lane
        // is simply replaced.
        if (!replaceLanes && (own->front().timeStamp <= first || own->back().timeStamp >= last)) {
            std::erase_if(
                *own, [&](const AutomationEvent& p) { return p.timeStamp > first && p.timeStamp < last; });
            const auto at = std::find_if(own->begin(), own->end(),
                                         [first](const AutomationEvent& p) { return p.timeStamp > first; });
            own->insert(at, theirs.begin(), theirs.end());
        } else {
            *own = theirs;
        }
    }
    for (auto& lane : lanes)
        if (lane)
            for (AutomationEvent& point : *lane)
                point.selected = false;
}

// The order matters: the sort puts notes in start order, the rebuilt timeline gives them the item
// positions that edits address, and duplicates go before trimming because trimming skips notes
// with equal starts. None of these steps sends; the processor gets the finished clip in one load
// at the end.
void ControllerClipBase::finishMerge(double start, double end, bool useNewRegion)
{
    sortNoteList();
    rebuildTimelineFromNotes();
    changed(kNotesChanged);
    changed(kAutomationChanged);
    removeDuplicateNotes();
    trimOverlappingNotes(-1, false);
    changed(kLanesChanged);
    setRegionStart(start, false, false);
    setRegionEnd(end, false, false, false);
    fitDisplayLengthToContent();
    sendClipLoadData(false, useNewRegion);
}

void ControllerClipBase::mergeNotesFrom(const MidiClip& other, bool replaceLanes, bool useNewRegion)
{
    mergeFrom(other, false, replaceLanes);
    finishMerge(std::min(regionStartBeats, other.regionStartBeats),
                std::max(regionEndBeats, other.regionEndBeats), useNewRegion);
}

void ControllerClipBase::mergeClipFrom(MidiClip& other)
{
    const double start = std::min(regionStartBeats, other.regionStartBeats);
    const double end = std::max(regionEndBeats, other.regionEndBeats);
    mergeFrom(other, true, false);
    finishMerge(start, end, true);
}

// Gathers the widest region over all clips and appends their notes first, so the sort and the
// clean-up in finishMerge run once.
void ControllerClipBase::mergeClipsFrom(std::span<MidiClip> others)
{
    double start = regionStartBeats;
    double end = regionEndBeats;
    for (MidiClip& other : others) {
        start = std::min(start, other.regionStartBeats);
        end = std::max(end, other.regionEndBeats);
        mergeFrom(other, true, false);
    }
    finishMerge(start, end, true);
}

void ControllerClipBase::loadFromClipboard(const ClipboardClipBase& clipboard)
{
    clearAllSelections();
    // The assignment replaces just the MidiClip part. The note list belongs to the controller
    // class and would still hold the old notes, hence the rebuild.
    static_cast<MidiClip&>(*this) = clipboard;
    rebuildNoteList();
    for (const int32_t code : {kNotesChanged, kAutomationChanged, kRegionChanged, kClipLoaded})
        changed(code);
    viewSettingsFromJson(clipboard.viewSettings);
    takeFileState(clipboard.filePath, clipboard.modified, clipboard.viewEdited);
    // The processor takes the clipboard clip itself with its own values.
    if (sender_ && slotIndex_ >= 0) {
        ClipLoadData record;
        // The processor needs a copy of its own, whose ownership passes on with the hand-over.
        std::unique_ptr<MidiClip> copy = clipboard.initFromClip(record, targetModule(), slotIndex_);
        sender_->sendClipLoadData(record, makeHandOver(std::move(copy)));
    }
}

// --- the MIDI clip ------------------------------------------------------------------------------

ControllerMidiClip::ControllerMidiClip(MidiClip& track) : ControllerMidiClip(-1)
{
    // The content is swapped, not copied, so the caller's track no longer holds its notes
    // afterwards. The clip belongs to no slot, as the delegated -1 says.
    swapContent(track);
    removeDuplicateNotes();
    trimOverlappingNotes(-1, false);
    fitDisplayLengthToContent();
}

namespace {

// The tracks of a Standard MIDI file, each read into a clip; none for data that is not such a
// file, has no track or holds more than an import takes (then `refusal` says so). The read file is
// freed on return, before the clips are edited.
std::vector<MidiClip> readMidiTracks(std::span<const uint8_t> bytes, std::string* refusal)
{
    MidiFile file;
    std::ostringstream quiet;
    file.setDiagnostics(quiet);
    const MidiFile::ReadLimits limits{ControllerMidiClip::kMaxMidiNotes, ControllerMidiClip::kMaxMidiEvents};
    // A tick count of zero or less is refused here because the beat length below divides by it.
    if (!file.readSmf(bytes, limits) || file.trackCount() == 0 || file.ticksPerQuarterNote <= 0) {
        if (file.exceededLimits() && refusal)
            *refusal = "A MIDI file is imported with at most 50,000 notes and 400,000 events in all.";
        return {};
    }
    for (size_t t = 0; t < file.trackCount(); ++t)
        file.track(t).pairNotes();
    // With 480 ticks per quarter note, an event at tick 960 lands on beat 2.
    const double beatsPerTick = 1.0 / file.ticksPerQuarterNote;
    std::vector<MidiClip> tracks(file.trackCount());
    for (size_t t = 0; t < file.trackCount(); ++t)
        tracks[t].fromMidiTrack(file, int(t), beatsPerTick);
    return tracks;
}

// The tracks of a Standard MIDI file merged into one clip of no slot; null when they cannot be read.
vst3::IPtr<ControllerMidiClip> readMidiClip(std::span<const uint8_t> bytes, std::string* refusal)
{
    std::vector<MidiClip> tracks = readMidiTracks(bytes, refusal);
    if (tracks.empty())
        return {};
    auto clip = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(tracks.front()));
    // Every further track merged at once: a file of many small tracks costs one sort, not one per track.
    if (tracks.size() > 1)
        clip->mergeClipsFrom(std::span<MidiClip>(tracks).subspan(1));
    // The region end is rounded up to a whole beat: 7.25 becomes 8, while 8 stays 8.
    const double end = std::ceil(clip->regionEndBeats);
    const bool moved = clip->setRegionEnd(end, false, false, false);
    clip->validateRegion(moved);
    return clip;
}

}  // namespace

bool ControllerMidiClip::loadMidiData(std::span<const uint8_t> bytes, std::string* refusal)
{
    if (bytes.size() > kMaxMidiFileBytes)
        return false;
    // Reading goes into a separate clip, so a failure leaves this one untouched.
    vst3::IPtr<ControllerMidiClip> read = readMidiClip(bytes, refusal);
    if (!read)
        return false;
    read->setName(std::string(), false);
    replaceWith(*read);
    return true;
}

bool ControllerMidiClip::loadMidiFile(const std::string& path, std::string* refusal)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::u8path(path), error))
        return false;
    // The size is checked before the file is read. The error_code overloads report failures
    // without throwing, and a failed file_size also ends here.
    if (std::filesystem::file_size(std::filesystem::u8path(path), error) > kMaxMidiFileBytes || error)
        return false;
    const std::vector<uint8_t> bytes = readFileBytes(path);
    vst3::IPtr<ControllerMidiClip> read = readMidiClip(bytes, refusal);
    if (!read)
        return false;
    read->setName(getFileName(path, true), false);
    replaceWith(*read);
    takeFileState(path, false, false);
    return true;
}
