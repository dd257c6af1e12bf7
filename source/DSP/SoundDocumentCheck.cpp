/*
 * Tries out a whole sound document without touching any live state. Plain members have their JSON
 * types tested by hand, while curves, filter sets and spectral content go through their real
 * readers into scratch objects or a discarded result. The sections are checked in a fixed order,
 * and the first exception ends the walk. Its text becomes the returned message, so only one
 * problem is reported at a time.
 */
#include "source/DSP/SoundDocumentCheck.h"

#include "source/Core/State/SoundDocumentKeys.h"
#include "source/DSP/Filters/VellFilterPZData.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using json = nlohmann::json;

using sounddoc::key;
using sounddoc::kNumLFOs;
using sounddoc::kNumModSlots;
using sounddoc::kNumRacks;
using sounddoc::member;

constexpr int32_t kNumVoiceFilters = 2;
constexpr int32_t kFXDistortion = 0;
constexpr int32_t kNumMainOscillators = 3;

// Reads a point curve into scratch storage; the reader's own exception tells what is wrong.
void checkCurve(const json& value)
{
    auto scratch = std::make_unique<LFOCurveData>();
    curveFromJson(*scratch, value, true, false);
}

// A "flex" pair of curves as the slot and distortion readers take it.
void checkFlex(const json& object, const std::string& where)
{
    const json* flex = member(object, "flex");
    // An absent pair is accepted; only a member that is present with the wrong form is refused.
    if (!flex)
        return;
    if (!flex->is_array())
        throw std::invalid_argument(where + ": \"flex\" must be an array");
    for (const json& curve : *flex)
        checkCurve(curve);
}

void checkModSlot(const json& slot, const std::string& where)
{
    // A slot that is not an object passes here without an error, unlike the effect entries and the
    // scalars, which must be objects.
    if (!slot.is_object())
        return;
    for (const char* name : {"destModuleTypeString", "destModuleParamName"})
        if (const json* value = member(slot, name); value && !value->is_string())
            throw std::invalid_argument(where + ": \"" + name + "\" must be a string");
    if (const json* source = member(slot, "source")) {
        if (!source->is_array())
            throw std::invalid_argument(where + ": \"source\" must be an array");
        // An empty array passes. A value such as 2.0 is refused, since JSON numbers with a
        // fraction part are stored as floating point, not as integers.
        for (const json& id : *source)
            if (!id.is_number_integer())
                throw std::invalid_argument(where + ": \"source\" must hold integers");
    }
    checkFlex(slot, where);
}

void checkLFO(const json& lfo)
{
    if (!lfo.is_object())
        return;
    const json* curve = member(lfo, "curveData");
    // Without a "curveData" member the LFO object itself goes to the curve reader, so curve
    // members placed directly in the LFO are checked as well.
    checkCurve(curve ? *curve : lfo);
    if (const json* path = member(lfo, "pathData")) {
        auto scratch = std::make_unique<LFOPathData>();
        scratch->fromJson(*path);
    }
}

void checkRack(const json& rack, const std::string& where)
{
    const json* list = member(rack, "FX");
    if (!list)
        return;
    if (!list->is_array())
        throw std::invalid_argument(where + ": \"FX\" must be an array");
    for (const json& entry : *list) {
        if (!entry.is_object())
            throw std::invalid_argument(where + ": an effect entry must be an object");
        const json* type = member(entry, "type");
        // The integer test has to come before the conversion below, because converting a string or
        // an object would throw the library's own message instead of this one.
        if (type && !type->is_number_integer())
            throw std::invalid_argument(where + ": an effect \"type\" must be an integer");
        // Only entries whose type is 0 have their curves looked at; an entry without a type
        // passes, and so does a "flex" member of any form in an entry of another type.
        if (type && type->get<int64_t>() == kFXDistortion)
            checkFlex(entry, where);
    }
}

void checkScalars(const json& scalars)
{
    if (!scalars.is_object())
        throw std::invalid_argument("\"scalars\" must be an object");
    // One scratch curve serves both members in turn, as nothing reads it afterwards; only an
    // exception from the reader matters.
    auto scratch = std::make_unique<ScalarCurve>();
    for (const char* name : {"velo", "note"})
        if (const json* curve = member(scalars, name))
            scratch->fromJson(*curve);
}

void checkTuning(const json& document)
{
    if (const json* name = member(document, "tuningName"); name && !name->is_string())
        throw std::invalid_argument("\"tuningName\" must be a string");
    const json* data = member(document, "tuningData");
    if (!data)
        return;
    if (!data->is_array())
        throw std::invalid_argument("\"tuningData\" must be an array of bytes");
    // Testing for an integer first keeps the conversions from throwing. 0 and 255 pass, while -1
    // and 256 are refused; an empty array passes too.
    for (const json& byte : *data)
        if (!byte.is_number_integer() || byte.get<int64_t>() < 0 || byte.get<int64_t>() > 255)
            throw std::invalid_argument("\"tuningData\" must hold bytes 0 to 255");
}

void checkDocument(const json& document)
{
    for (int32_t s = 0; s < kNumModSlots; ++s)
        if (const json* slot = member(document, key("ModSlot", s)))
            checkModSlot(*slot, key("ModSlot", s));
    for (int32_t l = 0; l < kNumLFOs; ++l)
        if (const json* lfo = member(document, key("LFO", l)))
            checkLFO(*lfo);
    for (int32_t r = 0; r < kNumRacks; ++r)
        if (const json* rack = member(document, key("FXRack", r)))
            checkRack(*rack, key("FXRack", r));
    for (int32_t f = 0; f < kNumVoiceFilters; ++f) {
        const json* filter = member(document, key("VoiceFilter", f));
        // The condition chains two lookups: without the filter there is no search for its sets,
        // and without the sets nothing is read. The scratch array has room for the full number of
        // sets the reader's type defines.
        if (const json* sets = filter ? member(*filter, "PZs") : nullptr) {
            VellFilterPZData scratch[VellFilterPZData::kNumSets];
            readPZDataArray(*sets, scratch);
        }
    }
    if (const json* scalars = member(document, "scalars"))
        checkScalars(*scalars);
    const json* player = member(document, "ClipPlayer0");
    if (const json* active = player ? member(*player, "activeClips") : nullptr) {
        if (!active->is_array())
            throw std::invalid_argument("\"activeClips\" must be an array");
        // Any JSON number is taken here, so 1 and 1.0 both pass, unlike the integer checks above.
        for (const json& slot : *active)
            if (!slot.is_number())
                throw std::invalid_argument("\"activeClips\" must hold clip slot numbers");
    }
    checkTuning(document);
    for (int32_t osc = 0; osc < kNumMainOscillators; ++osc) {
        const json* slot = member(document, key("Oscillator", osc));
        // The content that was read is dropped. The call is made for the exceptions it throws on
        // members it cannot take.
        if (const json* spectral = slot ? member(*slot, key("SpectralOsc", osc)) : nullptr)
            SpectralOscState::readContent(*spectral, {});
    }
}

}  // namespace

// Catching the base exception class covers the errors thrown here as well as those of the JSON
// library, which derive from it.
std::string findSoundDocumentError(const json& document)
{
    try {
        checkDocument(document);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}
