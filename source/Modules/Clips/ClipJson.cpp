// The clip object of the clip JSON and the note object inside it. Readers accept the older form
// of point lists (arrays of point objects); writers no longer produce it.
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Modules/Clips/MidiClip.h"

#include "source/Core/State/EnumDefinitions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

// One null that lives until the program ends, so references to it may be returned and kept.
const json& nullValue()
{
    static const json value;
    return value;
}

// Throws the JSON library's own type error ("type must be array, but is ...") unless `value`
// is an array.
void requireArray(const json& value)
{
    // Reached only for other types, where get() throws; a valid array is therefore not copied.
    if (!value.is_array())
        (void)value.get<json::array_t>();
}

// A number; throws the library's type error for another type. A value that is not finite counts
// as missing.
double numberOr(const json& value, double fallback)
{
    const auto number = value.get<double>();
    return std::isfinite(number) ? number : fallback;
}

// A missing key gives the fallback, but a key that is present with another type, null included,
// throws.
double readNumber(const json& object, const char* key, double fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : numberOr(*it, fallback);
}

// Values outside the 32-bit range are clamped, not refused: -5000000000 becomes -2147483648.
int32_t readInteger(const json& object, const char* key, int32_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    // The parser stores integers without a minus sign as unsigned, so a plain 60 takes the path
    // through double below. Doubles are exact far beyond the 32-bit range, so nothing is lost
    // before the clamp.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        const auto value = it->get<int64_t>();
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    const double value = numberOr(*it, fallback);
    // Fractions are cut toward zero, 60.9 to 60 and -1.5 to -1. The clamp must come before the
    // cast, which is undefined for a double that does not fit.
    return static_cast<int32_t>(std::clamp<double>(std::trunc(value), INT32_MIN, INT32_MAX));
}

// Element i of an array, or null past its end (reading null as a number then fails like a short
// array must).
const json& elementOrNull(const json& array, size_t i)
{
    return array.is_array() && i < array.size() ? array[i] : nullValue();
}

// Points from the arrays "timeStamps", "values" and (optional) "curves".
void readPointArrays(const json& object, AutomationPoints& points)
{
    // The times set the number of points. Too few values, or too few curves when that array
    // exists, throw; surplus ones are ignored. The list is filled in place, so a throw leaves it
    // partly read and the caller has to discard it.
    const json& times = object.at("timeStamps");
    const json& values = object.at("values");
    requireArray(times);
    const auto curves = object.find("curves");
    points.clear();
    points.reserve(clip_capacity::forPoints(times.size()));
    for (size_t i = 0; i < times.size(); ++i) {
        AutomationEvent point;
        point.timeStamp = numberOr(times[i], 0.0);
        point.value = numberOr(elementOrNull(values, i), 0.0);
        point.curve = curves == object.end() ? 0.5 : numberOr(elementOrNull(*curves, i), 0.5);
        points.push_back(point);
    }
}

// The older form: an array of point objects, with the time under `timeKey`.
void readPointObjects(const json& array, AutomationPoints& points, const char* timeKey)
{
    points.clear();
    points.reserve(clip_capacity::forPoints(array.size()));
    for (const json& element : array) {
        AutomationEvent point;
        // An element that is not an object still adds a default point, so the count matches the
        // array.
        if (element.is_object()) {
            point.timeStamp = readNumber(element, timeKey, 0.0);
            point.value = readNumber(element, "value", 0.0);
            point.curve = readNumber(element, "curve", 0.5);
        }
        points.push_back(point);
    }
}

void writePointArrays(const AutomationPoints& points, json& out)
{
    json times = json::array();
    json values = json::array();
    bool curved = false;
    for (const AutomationEvent& point : points) {
        times.push_back(point.timeStamp);
        values.push_back(point.value);
        curved = curved || point.curve != 0.5;
    }
    out["timeStamps"] = std::move(times);
    out["values"] = std::move(values);
    // Curves are left out when all are 0.5, the value the reader assumes. If just one differs, all
    // are written, because the reader needs an entry for each time.
    if (curved) {
        json curves = json::array();
        for (const AutomationEvent& point : points)
            curves.push_back(point.curve);
        out["curves"] = std::move(curves);
    }
}

bool hasPointArrays(const json& value)
{
    return value.is_object() && value.contains("timeStamps") && value.contains("values");
}

// The lane of a "dest" name: only a lane's own enumerator name counts.
int laneOfName(const std::string& name)
{
    // The value is turned back into a name and compared, so another spelling that valueOf() might
    // accept for the same value gives -1.
    const int32_t value = AutomationDestNames.valueOf(name);
    if (!isAutomationDest(value))
        return -1;
    const char* canonical = AutomationDestNames.nameOfValue(value);
    return canonical && name == canonical ? value : -1;
}

}  // namespace

// Points inside a note are timed from the note's start, hence a key different from that of the
// lanes.
void expressionPointFromJson(const json& array, AutomationPoints& points)
{
    readPointObjects(array, points, "localTimeStamp");
}

void automationPointFromJson(const json& array, AutomationPoints& points)
{
    readPointObjects(array, points, "timeStamp");
}

// Members at their defaults are mostly left out; fromJson supplies them again.
void MidiNote::toJson(const MidiNote& note, json& out)
{
    out = json::object();
    out["channel"] = note.channel;
    out["noteNum"] = note.noteNum;
    out["timeStamp"] = note.timeStamp;
    out["length"] = note.length;
    if (note.muted)
        out["muted"] = true;
    if (note.strumType != None) {
        const char* name = StrumTypeNames.nameOfValue(note.strumType);
        // A value without a name is dropped, since it could not be looked up when read.
        if (name)
            out["strumType"] = name;
    }
    if (note.attributes != kDefaultAttributes)
        out["attributes"] = note.attributes;
    json expressions = json::array();
    for (const AutomationPoints& points : note.expressionEvents) {
        if (points.empty()) {
            // An empty list becomes null to hold its place: the position in the array is the
            // expression's number, and the reader ignores an array of any other length.
            expressions.push_back(nullptr);
            continue;
        }
        json list = json::object();
        writePointArrays(points, list);
        expressions.push_back(std::move(list));
    }
    out["expressionEvents"] = std::move(expressions);
}

// Mixes tolerance and refusal: missing members get defaults, while many wrong types throw and
// leave the note half read. MidiClip::fromJson handles that by clearing the clip.
void MidiNote::fromJson(MidiNote& note, const json& in)
{
    if (in.is_object()) {
        // Limits the channel to the 16 of MIDI, counted from 0.
        note.channel = std::clamp(readInteger(in, "channel", 0), 0, 15);
        note.noteNum = readInteger(in, "noteNum", 60);
        note.timeStamp = readNumber(in, "timeStamp", 0.0);
        note.length = readNumber(in, "length", 0.25);
        const auto muted = in.find("muted");
        note.muted = muted != in.end() && muted->get<bool>();
        const auto strum = in.find("strumType");
        if (strum != in.end() && strum->is_string()) {
            const int32_t value = StrumTypeNames.valueOf(strum->get_ref<const std::string&>());
            // An unknown name becomes None, and a value above Down is lowered to Down.
            note.strumType = value < 0 ? None : std::min(value, static_cast<int32_t>(Down));
        }
    }
    // The lists are emptied before the early return, so input that is not an object leaves none of
    // the note's old points behind.
    for (AutomationPoints& points : note.expressionEvents)
        points.clear();
    if (!in.is_object())
        return;
    const auto attributes = in.find("attributes");
    if (attributes != in.end()) {
        requireArray(*attributes);
        // at() throws if the array is too short. A number that is not finite takes the default of
        // its own attribute, and surplus entries are ignored.
        for (size_t i = 0; i < kNumNoteAttributes; ++i)
            note.attributes[i] = numberOr(attributes->at(i), kDefaultAttributes[i]);
    }
    const auto expressions = in.find("expressionEvents");
    // A list count other than the expected one drops all expressions without an error, because
    // entries could not be matched to their expressions.
    if (expressions == in.end() || !expressions->is_array() || expressions->size() != kNumNoteExpressions)
        return;
    for (size_t list = 0; list < kNumNoteExpressions; ++list) {
        const json& entry = (*expressions)[list];
        if (entry.is_null())
            continue;
        if (hasPointArrays(entry)) {
            readPointArrays(entry, note.expressionEvents.edit(list));
            continue;
        }
        // What is neither null nor the newer form must be the older array of points; anything else
        // throws.
        requireArray(entry);
        expressionPointFromJson(entry, note.expressionEvents.edit(list));
    }
}

// Writes only what differs from an empty clip with the region 0 to 4, so such a clip gives an
// empty object.
void MidiClip::toJson(json& out) const
{
    out = json::object();
    const auto writeRegion = [&](const char* key, double value, double fallback) {
        // JSON cannot express NaN or infinity, so such a value is left out and reads back as the
        // default.
        if (value != fallback && std::isfinite(value))
            out[key] = value;
    };
    writeRegion("regionStartBeats", regionStartBeats, 0.0);
    writeRegion("regionEndBeats", regionEndBeats, 4.0);
    writeRegion("regionOffsetBeats", regionOffsetBeats, 0.0);
    if (!timeline.empty()) {
        json notes = json::array();
        for (const TimelineItem& item : timeline) {
            // Each note has two items; taking only the note-on writes it once, in timeline order.
            if (item.kind != kNoteOnItem)
                continue;
            json note;
            MidiNote::toJson(*item.note, note);
            notes.push_back(std::move(note));
        }
        out["notes"] = std::move(notes);
    }
    json automation = json::array();
    for (int lane = 0; lane < kNumAutomationDests; ++lane) {
        if (!laneHasPoints(lane))
            continue;
        json object = json::object();
        object["dest"] = AutomationDestNames.nameOfValue(lane);
        writePointArrays(*lanes[static_cast<size_t>(lane)], object);
        automation.push_back(std::move(object));
    }
    if (!automation.empty())
        out["automation"] = std::move(automation);
}

// Replaces the whole clip. After an error the clip is empty, not partly loaded, and the exception
// goes on to the caller.
void MidiClip::fromJson(const json& in)
{
    clear(true, true);
    try {
        if (in.is_object()) {
            regionStartBeats = readNumber(in, "regionStartBeats", 0.0);
            regionEndBeats = readNumber(in, "regionEndBeats", 4.0);
            regionOffsetBeats = readNumber(in, "regionOffsetBeats", 0.0);
        }
        // contains() must come first: on a const object, operator[] with a missing key is
        // undefined.
        const json& notes = in.is_object() && in.contains("notes") ? in["notes"] : nullValue();
        if (!notes.is_null()) {
            requireArray(notes);
            // Room for a note-on and a note-off per note, before any note is known to be rejected.
            reserveTimeline(notes.size() * 2);
            for (const json& element : notes) {
                auto note = std::make_shared<MidiNote>();
                MidiNote::fromJson(*note, element);
                // Notes that are too short, start before 0 or end after kMaxContentEnd are skipped
                // without an error. Subtracting the length from the limit tests the end, not just
                // the start.
                if (note->length >= kMinNoteLength && note->timeStamp >= 0.0 &&
                    note->timeStamp <= kMaxContentEnd - note->length)
                    appendLoadedNote(std::move(note));
            }
            // Sorted once after the last note, so the input may list notes in any order.
            sortTimeline();
        }
        const json& automation = in.is_object() && in.contains("automation") ? in["automation"] : nullValue();
        // Unlike notes, an automation value of the wrong type is ignored and does not throw.
        if (!automation.is_array())
            return;
        for (const json& element : automation) {
            if (!element.is_object())
                continue;
            const auto dest = element.find("dest");
            if (dest == element.end() || !dest->is_string())
                continue;
            const int lane = laneOfName(dest->get_ref<const std::string&>());
            if (lane < 0)
                continue;
            auto points = std::make_unique<AutomationPoints>();
            // The newer arrays win if both forms are present; an element with neither leaves its
            // lane as it was.
            if (element.contains("timeStamps") && element.contains("values")) {
                readPointArrays(element, *points);
            } else if (element.contains("events")) {
                requireArray(element["events"]);
                automationPointFromJson(element["events"], *points);
            } else {
                continue;
            }
            // A later element for the same lane replaces the earlier one.
            lanes[static_cast<size_t>(lane)] = std::move(points);
        }
    } catch (...) {
        clear(true, true);
        throw;
    }
}
