/*
 * Snaps note-ons to a scale and makes each note-off follow the pitch its note-on was given.
 * processEvents returns false to let an event go on and true to swallow it. An accepted note-on is
 * recorded with its incoming and outgoing pitch, and noteOff looks the pitch up there instead of
 * computing it again, so a key, scale or transposition change during a held note cannot leave it
 * sounding. The codes that quantize reads come from the Key and Scale parameters or from a stored
 * preset, in both cases through setScale. Learning marks played notes while processing and hands
 * them to the thread that calls setLearning.
 */
#include "source/DSP/MidiProcessors/PitchQuantizer.h"

#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/ParamIds.h"

#include "sdk/vst3/parameter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using namespace vst3;

namespace {

// One step in processEvents and at most 14 in the walk: a note never moves more than 15 keys.
constexpr int32_t kMaxWalkSteps = 13;

}  // namespace

PitchQuantizer::PitchQuantizer(TransportState* transport, EventPool* pool)
    : VellModule(pitchQuantizerParamSpecs().data(), &PitchQuantizerParamNames,
                 static_cast<int32_t>(pitchQuantizerParamSpecs().size()), "PitchQuantizer", 0),
      MidiProcessor(transport, pool)
{
    // Reserved up front: processEvents refuses a note-on once the capacity is reached, so adding a
    // record never allocates during playback.
    quantizedNotes_.reserve(kRecordCapacity);
}

void PitchQuantizer::createParams(int32_t instance, ParameterContainer* hostParams, ParameterContainer*)
{
    if (!hostParams)
        return;
    const auto& rows = pitchQuantizerParamSpecs();
    constexpr int32_t kFlags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
    // Entry 0 means no key, so an entry's index minus 1 is its pitch class: C gives 0, B gives 11.
    std::vector<std::string> keys{"--", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    auto* key = new ListParameter("Key", makeParamID("PitchQuantizer", instance, kParamKey), rows[kParamKey],
                                  {}, 0, kFlags);
    key->assignItems(keys);
    hostParams->addParameter(key);
    const ScaleTable& table = ScaleTable::instance();
    std::vector<std::string> names;
    // Unused slots get an entry too, which keeps a list index equal to its table slot. The names
    // are read once, so the table has to be loaded before this runs.
    for (int32_t i = 0; i < ScaleTable::kMaxScales; ++i)
        names.push_back(table.name(i).empty() ? "-" : table.name(i));
    auto* scale = new ListParameter("Scale", makeParamID("PitchQuantizer", instance, kParamScale),
                                    rows[kParamScale], {}, 0, kFlags);
    scale->assignItems(names);
    hostParams->addParameter(scale);
}

void PitchQuantizer::setScale(int32_t key, const std::array<int32_t, 12>& codes)
{
    if (key < 0) {
        pitchClassCodes.fill(0);
        return;
    }
    // Turns codes counted from the root into codes per pitch class. With key 2 (D) and the major
    // scale, codes[1] = 2 lands on class 3, so D# moves down to D; with key 11, codes[2] wraps
    // round to class 1.
    for (int32_t i = 0; i < 12; ++i)
        pitchClassCodes[static_cast<size_t>((key + i) % 12)] = codes[static_cast<size_t>(i)];
}

bool PitchQuantizer::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    // An unchanged value leaves the codes alone, so those a preset brought along stay in force
    // until Key or Scale really changes.
    if (changed && (index == kParamKey || index == kParamScale)) {
        const auto key = static_cast<int32_t>(param(kParamKey).plain) - 1;
        const int32_t scale =
            std::clamp(static_cast<int32_t>(param(kParamScale).plain), 0, ScaleTable::kMaxScales - 1);
        setScale(key, ScaleTable::instance().codes(scale));
    }
    return changed;
}

void PitchQuantizer::emptyLearnedNotes()
{
    bool* notes = learnNotes.beginWrite();
    std::fill(notes, notes + learnNotes.size(), false);
}

void PitchQuantizer::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    // The codes need their own reset: a preset may have set them while both parameters already
    // were at their defaults, and then no parameter change would replace them.
    if (owner == 0 || writer != 0)
        pitchClassCodes.fill(0);
    learning.store(false);
    emptyLearnedNotes();
}

void PitchQuantizer::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = jsonKey(omitIndex);
    nlohmann::json& node = parent[key];
    if (!node.is_object())
        node = nlohmann::json::object();
    const int32_t scale =
        std::clamp(static_cast<int32_t>(param(kParamScale).plain), 0, ScaleTable::kMaxScales - 1);
    const ScaleTable& table = ScaleTable::instance();
    // Written relative to the root, as the table holds them; fromJson turns them to the key again
    // through setScale.
    node["scale"] = table.codes(scale);
    node["scaleName"] = table.name(scale).empty() ? "-" : table.name(scale);
}

bool PitchQuantizer::fromJson(const nlohmann::json& parent)
{
    if (!VellModule::fromJson(parent)) {
        resetToDefaults(0);
        return false;
    }
    const nlohmann::json& node = findJsonNode(parent);
    if (owner == 0 && node.is_object()) {
        // This comes after the parameters are read, because it needs the new key and must replace
        // codes that a parameter change took from the table. An array with fewer than 12 entries
        // is ignored, and an entry that is not a number counts as 0, which keeps the note.
        const auto scale = node.find("scale");
        if (scale != node.end() && scale->is_array() && scale->size() >= 12) {
            std::array<int32_t, 12> codes{};
            for (size_t i = 0; i < 12; ++i)
                codes[i] = (*scale)[i].is_number() ? static_cast<int32_t>((*scale)[i].get<double>()) : 0;
            setScale(static_cast<int32_t>(std::floor(param(kParamKey).plain)) - 1, codes);
        }
    }
    learning.store(false);
    emptyLearnedNotes();
    return true;
}

void PitchQuantizer::beginBlock(IEventReceiver* output)
{
    // The exchange takes the request and clears it in one step, so one request empties the notes
    // once.
    if (clearLearnRequest.exchange(false))
        emptyLearnedNotes();
    MidiProcessor::beginBlock(output);
}

void PitchQuantizer::resetState()
{
    // Note-offs that arrive after this find no record and are swallowed. In a chain flush the
    // handler ends the notes from its own list.
    quantizedNotes_.clear();
    MidiProcessor::resetState();
}

// Follows the codes from note to note until one stays. In C major 61 has code 2 and its neighbour
// 60 has code 0, so the result is 60. With Iwato on C, 64 passes 63 and 62, which also point down,
// and ends at 61. Transposition is clamped first, so 120 + 12 starts at 127.
int32_t PitchQuantizer::quantize(int32_t pitch) const
{
    int32_t n = std::clamp(pitch + transpose, 0, 127);
    int32_t c = code(n);
    for (int32_t step = 0;; ++step) {
        if (c <= 0)
            return n;
        if (c == kDrop)
            return -1;
        const bool down = c == kDown;
        const int32_t next = down ? n - 1 : n + 1;
        // A move off either end of the range drops the note: 0 with code 2 does not stay at 0.
        if (next < 0 || next > 127)
            return -1;
        const int32_t c2 = code(next);
        if (c2 == (down ? kUp : kDown))  // the two notes point at each other
            return -1;
        if (c2 != (down ? kDown : kUp))
            return next;
        // Needed when all twelve codes point the same way, since then no note ever ends the walk.
        if (step > kMaxWalkSteps)
            return -1;
        n = next;
        c = c2;
    }
}

bool PitchQuantizer::processEvents(Event& event)
{
    if (event.type != Event::kNoteOnEvent && event.type != Event::kNoteOffEvent)
        return false;
    // Learning marks the key as played, before transposition and snapping. Note-offs count too, so
    // a key held since before learning began is marked on release.
    if (learning.load(std::memory_order_relaxed)) {
        const int32_t pitch = event.type == Event::kNoteOnEvent ? event.noteOn.pitch : event.noteOff.pitch;
        bool* notes = learnNotes.beginWrite();
        notes[std::clamp(pitch, 0, 127)] = true;
        learnNotes.publish();
    }
    if (event.type == Event::kNoteOffEvent)
        return noteOff(event);

    NoteOnEvent& on = event.noteOn;
    const int32_t result = quantize(on.pitch);
    // No record is made for a dropped note, so its note-off will match nothing and be swallowed as
    // well.
    if (result < 0)
        return true;
    const QuantizedNote record{on.channel, on.pitch, static_cast<int16_t>(result), on.noteId};
    // A key struck again before its note-off leaves with the same pitch: its record already ends
    // both. A second copy would only wait for a note-off that may never come (a reset of the
    // play state ends the voices without one) and fill the list until no note plays.
    const bool recorded =
        std::any_of(quantizedNotes_.rbegin(), quantizedNotes_.rend(), [&](const QuantizedNote& n) {
            return n.channel == record.channel && n.incomingPitch == record.incomingPitch &&
                   n.outputPitch == record.outputPitch && n.noteId == record.noteId;
        });
    if (!recorded) {
        if (quantizedNotes_.size() == quantizedNotes_.capacity()) {
            // No record, no way to end it later: the note is not played at all.
            ++droppedNoteOns_;
            return true;
        }
        quantizedNotes_.push_back(record);
    }
    on.pitch = static_cast<int16>(result);
    return false;
}

// With a note id the newest matching record ends and the search stops. Without one, every id-less
// record of that channel and key ends: if key 61 left as 60 and, after a scale change, as 62, a
// single note-off sends one for 62 and then one for 60.
bool PitchQuantizer::noteOff(Event& event)
{
    NoteOffEvent& off = event.noteOff;
    const bool withId = off.noteId != -1;
    // Walking backwards keeps the remaining indices valid when a record is erased, and an empty
    // list ends the loop at once.
    for (size_t i = quantizedNotes_.size(); i-- > 0;) {
        const QuantizedNote record = quantizedNotes_[i];
        const bool match =
            withId
                ? record.noteId == off.noteId || (lenientNoteOffMatch && record.incomingPitch == off.pitch)
                : record.noteId == -1 && record.incomingPitch == off.pitch && record.channel == off.channel;
        if (!match)
            continue;
        // The original must keep its incoming pitch, because later rounds still compare records
        // with it.
        Event copy = event;
        copy.noteOff.pitch = record.outputPitch;
        if (PoolEventRef ref = pool_->allocate(copy); ref && output_)
            output_->receive(std::move(ref));
        else
            countDrop();
        quantizedNotes_.erase(quantizedNotes_.begin() + static_cast<std::ptrdiff_t>(i));
        if (withId) {
            off.noteId = -1;
            return true;
        }
    }
    return true;
}

void PitchQuantizer::setLearning(bool on, bool assign, ComponentBase* sender)
{
    bool expected = !on;
    // Succeeds only if the state really changes, so switching off twice cannot send the notes
    // twice.
    if (!learning.compare_exchange_strong(expected, on))
        return;
    if (on)
        return;
    if (assign && learnNotes.takeNewest()) {
        uint8_t bytes[128];
        const bool* notes = learnNotes.readBuffer();
        for (size_t n = 0; n < 128; ++n)
            bytes[n] = notes[n] ? 1 : 0;
        if (sender)
            OutgoingMessage(sender, "PitchQuantizer").setBinary("LearnNotes", bytes, sizeof bytes).send();
    }
    // Also set when nothing is assigned, so the next learning run does not start with old notes.
    // beginBlock does the clearing, on the side that writes the buffer.
    clearLearnRequest.store(true);
}
