/*
 * Turns normalised positions into note-length names and typed text back into positions, for
 * parameters that are either free or tempo-synced. The LFO family works on a window
 * firstIndex..lastIndex of one division table; divisionIndex is virtual and sets the direction, so
 * the base's divisionText serves rates and times alike. parseDivision works in the rate direction
 * and the time classes mirror its result. Derived constructors adjust the window and flags after
 * the base constructor has read the switches, so their values win. The envelope class stands
 * apart, with its own table of names and a sync switch it reads directly.
 */
#include "source/Parameters/TempoSyncParameters.h"

#include "sdk/vst3/fstring.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

using vst3::IDependent;

namespace {

// Runs from the shortest to the longest length, and the index mod 3 rule of the LFO divisions does
// not hold here: 22 is "1/8", 23 "1/4 t", 24 "1/8." and 25 "1/4". A normalised value selects an
// entry by its place (index / 46), so moving or adding entries changes what existing values mean.
constexpr std::array<std::string_view, EnvTimeParameter::kEnvDivisionCount> kEnvDivisionNames = {
    "fast",  "1/1024",   "1/512 t", "1/1024.", "1/512",    "1/256 t", "1/512.", "1/256",  "1/128 t", "1/256.",
    "1/128", "1/64 t",   "1/128.",  "1/64",    "1/32 t",   "1/64.",   "1/32",   "1/16 t", "1/32.",   "1/16",
    "1/8 t", "1/16.",    "1/8",     "1/4 t",   "1/8.",     "1/4",     "1/2 t",  "1/4.",   "1/2",     "bar t",
    "1/2.",  "bar",      "2 bar t", "1.5 bar", "2 bar",    "4 bar t", "3 bar",  "4 bar",  "8 bar t", "6 bar",
    "8 bar", "16 bar t", "12 bar",  "16 bar",  "32 bar t", "24 bar",  "32 bar",
};

std::string lfoDivisionName(int32_t index)
{
    return std::string(lfoSyncName(index));
}

// Lower-cased, with a blank before every 't' that is neither first nor after a blank.
std::string spacedTriplets(std::string_view text)
{
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        // "1/4t" becomes "1/4 t", but "fast" also becomes "fas t", which both parsers below have
        // to allow for.
        if (text[k] == 't' && k > 0 && text[k - 1] != ' ')
            out += ' ';
        out += text[k];
    }
    return out;
}

// The casts to unsigned char are needed because isspace is undefined for negative char values.
// Text of blanks only gives an empty string.
std::string trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

// --- LFOParameter ---------------------------------------------------------------------------

LFOParameter::LFOParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                           const SyncSwitches& switches, vst3::UnitID unitId, int32_t flags,
                           std::string_view shortTitle)
    : TimeParameter(title, id, rangeSpec, unitId, flags, shortTitle), divisionName(lfoDivisionName),
      isDotted([](int32_t i) { return i % 3 == 1; }), isTriplet([](int32_t i) { return i % 3 == 2; })
{
    syncSwitch.attach(switches.sync, this);
    dottedSwitch.attach(switches.dotted, this);
    tripletSwitch.attach(switches.triplet, this);
    // No change message has arrived yet, so the flags start from the switches' default values. An
    // absent switch leaves the member initialiser in force: synced on, dotted and triplet lengths
    // off.
    if (syncSwitch)
        synced = syncSwitch.defaultNormalized() != 0.0;
    if (dottedSwitch)
        dottedAllowed = dottedSwitch.defaultNormalized() != 0.0;
    if (tripletSwitch)
        tripletsAllowed = tripletSwitch.defaultNormalized() != 0.0;
}

void LFOParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    // A switch alters the text shown for a value but not the normalised value itself, so
    // dependents have to be told explicitly.
    if (syncSwitch.changedBy(changedUnknown, message)) {
        synced = isFullyOn(syncSwitch);
        changed(IDependent::kChanged);
    } else if (dottedSwitch.changedBy(changedUnknown, message)) {
        dottedAllowed = isFullyOn(dottedSwitch);
        changed(IDependent::kChanged);
    } else if (tripletSwitch.changedBy(changedUnknown, message)) {
        tripletsAllowed = isFullyOn(tripletSwitch);
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

int32_t LFOParameter::allowedIndex(int32_t i) const
{
    // Triplets must be tested first. Index 11 (11 mod 3 = 2) steps down to 10, a dotted index, and
    // the second test takes it on to 9 if dotted lengths are off too; in the other order it would
    // stop at 10. With only triplets off, 11 ends on the dotted 10.
    if (!tripletsAllowed && isTriplet(i))
        --i;
    if (!dottedAllowed && isDotted(i))
        --i;
    return i;
}

int32_t LFOParameter::rateDirectionIndex(double x) const
{
    x = clampNormalized(x);
    // Adding 0.5 before truncating rounds to the nearest index: in the default window 0..42, x =
    // 0.25 gives 10.5 + 0.5 = 11, which allowedIndex may still lower.
    return allowedIndex(firstIndex + truncToInt32((lastIndex - firstIndex) * x + 0.5));
}

int32_t LFOParameter::timeDirectionIndex(double x) const
{
    x = clampNormalized(x);
    // Zero gives lastIndex without passing through allowedIndex, so the low end stays the last
    // entry whichever lengths are allowed.
    if (x == 0.0)
        return lastIndex;
    return allowedIndex(firstIndex + truncToInt32((lastIndex - firstIndex) * (1.0 - x) + 0.5));
}

int32_t LFOParameter::divisionIndex(double x) const
{
    return rateDirectionIndex(x);
}

std::string LFOParameter::divisionText(double x) const
{
    return divisionName ? divisionName(divisionIndex(x)) : std::string();
}

std::string LFOParameter::valueText(ParamValue x) const
{
    return synced ? divisionText(x) : TimeParameter::valueText(x);
}

bool LFOParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    if (!synced)
        return TimeParameter::parseText(text, x);
    // The synced reading has no failure result: text that matches nothing still yields a position.
    x = parseDivision(text);
    return true;
}

double LFOParameter::parseDivision(const std::string& entered) const
{
    // Held as a double so that positionOf does not divide integers. A window of a single entry has
    // span 0 and gives position 0. In the default window index 21 gives 21 / 42 = 0.5, which
    // rateDirectionIndex turns back into 21.
    const double span = lastIndex - firstIndex;
    const auto positionOf = [&](int32_t i) {
        return span > 0 ? std::clamp((i - firstIndex) / span, 0.0, 1.0) : 0.0;
    };

    std::string text = vst3::toLowerAscii(entered);
    // The shortest length is never found by the search below (its name is no prefix of the
    // others); an exact entry of it still selects it.
    if (divisionName && vst3::equalsIgnoreCase(trimmed(text), divisionName(lastIndex)))
        return positionOf(lastIndex);

    const long leading = std::atol(text.c_str());
    // atol also reads the 1 of "1/4", so the size test keeps note lengths out of this shorthand.
    // "4" becomes "4 bar" and "1" becomes "bar", while "100" stays a plain number.
    if (barShorthand && text.size() < 3 && leading > 0)
        text = leading == 1 ? "bar" : std::to_string(leading) + " bar";
    std::string spaced;
    for (char c : spacedTriplets(text)) {
        // Blanks before a dot are dropped, so that "1/4 ." can match the name "1/4.".
        if (c == '.')
            while (!spaced.empty() && std::isspace(static_cast<unsigned char>(spaced.back())))
                spaced.pop_back();
        spaced += c;
    }

    // The longest name found in the text wins, so that "1/256" is not read as "1/2" nor
    // "16 bar t" as "16 bar"; among names of one length the longer division comes first.
    int32_t best = -1;
    size_t bestLength = 0;
    for (int32_t i = firstIndex; i < lastIndex && divisionName; ++i) {
        std::string name = divisionName(i);
        std::erase_if(name, [](char c) { return c == 'x' || c == 'X'; });
        if (name.empty())
            continue;
        // Skipping a name lets a shorter one match instead: with triplets off, "1/4t" has become
        // "1/4 t", its own name is passed over and "1/4" is found inside it.
        if (!tripletsAllowed && name.find('t') != std::string::npos)
            continue;
        if (!dottedAllowed && name.find('.') != std::string::npos)
            continue;
        if (name.size() > bestLength && vst3::findIgnoreCase(spaced, name) != std::string_view::npos) {
            best = i;
            bestLength = name.size();
        }
    }
    if (best >= 0)
        return positionOf(best);
    // Text with neither a known name nor a positive leading number selects the first index of the
    // window.
    if (leading <= 0)
        return 0.0;
    // A bare number counts sixteenth notes.
    const int32_t i = 27 - 3 * static_cast<int32_t>(std::floor(std::log2(static_cast<double>(leading))));
    // 4 gives 27 - 3 * 2 = 21; 3 is taken down to the power of two below it and gives 27 - 3 = 24.
    // The factor 3 moves from one straight length to the next. Large numbers can leave the window
    // (1024 gives -3), hence the clamp.
    return positionOf(std::clamp(i, firstIndex, lastIndex));
}

// --- LFORateParameter -----------------------------------------------------------------------

LFORateParameter::LFORateParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                   const SyncSwitches& switches, vst3::UnitID unitId, int32_t flags,
                                   std::string_view shortTitle)
    : LFOParameter(title, id, rangeSpec, switches, unitId, flags, shortTitle)
{
    // With msDisplay off, TimeParameter::parseText takes a bare number as the plain value, here
    // Hz, instead of as milliseconds. "2 s" still goes through secondsToPlain and gives 0.5 Hz.
    msDisplay = false;
    precision = 3;
}

void LFORateParameter::applyTimesTen()
{
    const double factor = !synced && timesTenSwitch.normalized() != 0.0 ? 10.0 : 1.0;
    // Starts from the spec's maximum, not the current one, so repeated calls do not multiply the
    // range again.
    setMax(factor * spec->maxValue);
}

void LFORateParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (timesTenSwitch.changedBy(changedUnknown, message)) {
        applyTimesTen();
        changed(IDependent::kChanged);
    }
    LFOParameter::update(changedUnknown, message);
}

std::string LFORateParameter::rateText(double x) const
{
    std::string text = rateNumber(toPlain(x), precision, fixedDecimals);
    if (!omitHzSuffix)
        text += " Hz";
    return text;
}

std::string LFORateParameter::valueText(ParamValue x) const
{
    return synced ? divisionText(x) : rateText(x);
}

FXLFORateParameter::FXLFORateParameter(std::string_view title, const ModuleParamSpec& rangeSpec,
                                       vst3::Parameter* sync, int32_t flags, std::string_view shortTitle)
    : LFORateParameter(title, kRateIndex, rangeSpec, SyncSwitches{sync, nullptr, nullptr}, 0, flags,
                       shortTitle)
{
    // With no dotted or triplet switch the base constructor leaves both kinds off, so they are
    // turned on here. The window 0..30 puts neighbouring divisions 1/30 apart. Without
    // barShorthand a typed "4" counts sixteenths instead of bars.
    lastIndex = 30;
    dottedAllowed = true;
    tripletsAllowed = true;
    barShorthand = false;
    precision = 2;
    fixedDecimals = true;
}

std::string FXLFORateParameter::valueText(ParamValue x) const
{
    // Only an exact zero reads "Off"; a tiny positive value that rounds to the same index shows
    // the division's name.
    if (synced && x == 0.0)
        return "Off";
    return LFORateParameter::valueText(x);
}

// --- LFOTimeParameter and its kinds ---------------------------------------------------------

LFOTimeParameter::LFOTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                   const SyncSwitches& switches, vst3::UnitID unitId, int32_t flags,
                                   std::string_view shortTitle)
    : LFOParameter(title, id, rangeSpec, switches, unitId, flags, shortTitle)
{
    msDisplay = false;
    precision = 1;
    displayDigits = 0;
}

int32_t LFOTimeParameter::divisionIndex(double x) const
{
    return timeDirectionIndex(x);
}

std::string LFOTimeParameter::valueText(ParamValue x) const
{
    if (!synced)
        return LFOParameter::valueText(x);
    const int32_t i = divisionIndex(x);
    // Rounding puts more than x = 0 on the last index: in the window 0..42, values up to about
    // 0.0119 (half of 1/42) read "Off".
    if (i >= lastIndex)
        return "Off";
    return divisionName ? divisionName(i) : std::string();
}

bool LFOTimeParameter::parseTime(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    if (!synced)
        return TimeParameter::parseText(text, x);
    // The shortest length has position 1 and so becomes x = 0, where timeDirectionIndex returns
    // lastIndex.
    x = 1.0 - parseDivision(text);
    return true;
}

bool LFOTimeParameter::parseText(const std::string& text, ParamValue& x) const
{
    return parseTime(text, x);
}

DelayTimeParameter::DelayTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                       vst3::Parameter* sync, int32_t flags, std::string_view shortTitle)
    : LFOTimeParameter(title, id, rangeSpec, SyncSwitches{sync, nullptr, nullptr}, 0, flags, shortTitle)
{
    // The window 9..42 spans 33 indices, so its twelve straight lengths lie exactly 1/11 apart.
    firstIndex = 9;
    dottedAllowed = false;
    tripletsAllowed = false;
    barShorthand = false;
    precision = 2;
    msDisplay = true;
}

std::string DelayTimeParameter::valueText(ParamValue x) const
{
    // Snapping to k / 11 picks the nearest straight length. x = 0.48 gives k = 5 and index 42 - 15
    // = 27; unsnapped it would give 26, a triplet index that falls back to 24.
    if (synced)
        return divisionText(std::round(x * 11.0) / 11.0);
    return fixedText(toPlain(x) * 1000.0, 2) + " ms";
}

BodeDelayTimeParameter::BodeDelayTimeParameter(std::string_view title, ParamID id,
                                               const ModuleParamSpec& rangeSpec, vst3::Parameter* sync,
                                               int32_t flags, std::string_view shortTitle)
    : LFOTimeParameter(title, id, rangeSpec, SyncSwitches{sync, nullptr, nullptr}, 0, flags, shortTitle)
{
    // Index 13 is a dotted length and 41 a triplet, so both flags must stay on: otherwise 13 would
    // fall back to 12, outside the window.
    firstIndex = 13;
    lastIndex = 41;
    dottedAllowed = true;
    tripletsAllowed = true;
    barShorthand = false;
    precision = 2;
    msDisplay = true;
}

std::string BodeDelayTimeParameter::valueText(ParamValue x) const
{
    // Bypasses LFOTimeParameter::valueText so that x = 0 shows the name of index 41 instead of
    // "Off". The time direction is kept, because divisionText still calls the virtual
    // divisionIndex.
    return LFOParameter::valueText(x);
}

// --- EnvTimeParameter -----------------------------------------------------------------------

EnvTimeParameter::EnvTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                   vst3::Parameter* sync, vst3::UnitID unitId)
    : TimeParameter(title, id, rangeSpec, unitId, kDefaultFlags, {})
{
    msDigits = 2;
    msPrecision = 1;
    syncSwitch.attach(sync, this);
}

std::string_view EnvTimeParameter::divisionName(int32_t index)
{
    if (index < 0 || index >= kEnvDivisionCount)
        return {};
    return kEnvDivisionNames[static_cast<size_t>(index)];
}

void EnvTimeParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (syncSwitch.changedBy(changedUnknown, message))
        changed(IDependent::kChanged);
    NorvaParameter::update(changedUnknown, message);
}

std::string EnvTimeParameter::valueText(ParamValue x) const
{
    // Clamping first keeps the index within 0..46; x = 0.54 gives round(24.84) = 25, "1/4".
    if (isSynced())
        return std::string(divisionName(static_cast<int32_t>(std::round(clampNormalized(x) * 46.0))));
    return TimeParameter::valueText(x);
}

bool EnvTimeParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    if (!isSynced())
        return TimeParameter::parseText(text, x);
    const std::string lowered = vst3::toLowerAscii(text);
    const std::string spaced = replaceAll(spacedTriplets(lowered), " .", ".");
    // The whole entry has to equal a name, where parseDivision searches for names inside the text,
    // so unknown text is refused here.
    for (int32_t k = 0; k < kEnvDivisionCount; ++k) {
        const std::string_view name = divisionName(k);
        // The plain lower-cased entry is also compared, so that "fast" (whose 't' would be
        // spaced off) is found.
        if (vst3::equalsIgnoreCase(spaced, name) || vst3::equalsIgnoreCase(lowered, name)) {
            // The factor is 1 / 46: "1/4" at k = 25 gives about 0.543, which valueText rounds back
            // to 25.
            x = clampNormalized(k * 0.021739130434782608);
            return true;
        }
    }
    return false;
}
