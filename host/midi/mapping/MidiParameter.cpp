/*
 * Maps MIDI events to parameter values and back, with one row of settings per object. The setters
 * check a setting against the table entry of the row's type, so type and resolution have to be set
 * before the value range. ToString and FromString keep the settings as comma-separated text. Match
 * turns an incoming event into a parameter value, and ParameterToMidi computes the value to send
 * for a parameter change. latched_ remembers whether the row last applied, and a chained row
 * answers with it when an event does not concern it.
 */
#include "host/midi/mapping/MidiParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace {

constexpr int kNo = -1;

// Indexed by type + 2.
const SMidiMapTypeInfo typeTable[] = {
    {true, true, kNo, kNo, kNo, kNo, false},   // -2 learn
    {false, false, kNo, kNo, kNo, kNo, true},  // -1 none
    {false, true, 0, 127, 0, 16383, false},    // 0 bank
    {false, true, 0, 127, kNo, kNo, false},    // 1 program
    {true, true, 0, 127, 0, 16383, false},     // 2 CC
    {true, true, kNo, kNo, 0, 16383, true},    // 3 RPN
    {true, true, kNo, kNo, 0, 16383, true},    // 4 NRPN
    {false, true, kNo, kNo, 0, 16383, true},   // 5 pitch
    {true, true, 1, 127, kNo, kNo, false},     // 6 note-on velocity
    {true, true, 0, 127, kNo, kNo, false},     // 7 note-off velocity
    {true, true, 0, 127, kNo, kNo, false},     // 8 polyphonic aftertouch
    {false, true, 0, 127, kNo, kNo, false},    // 9 channel pressure
    {true, true, 0, 64, 0, 8192, false},       // 10 CC relative 2C
    {true, true, 0, 64, 0, 8192, false},       // 11 CC relative binary offset
    {true, true, 0, 64, 0, 8192, false},       // 12 CC relative sign bit
    {true, true, 0, 127, kNo, kNo, false},     // 13 note-on key
    {true, true, 0, 127, kNo, kNo, false},     // 14 note-off key
    {true, true, 0, 127, kNo, kNo, false},     // 15 poly aftertouch key
    {false, false, kNo, kNo, 1, 280, true},    // 16 clock
    {false, false, 0, 1, kNo, kNo, false},     // 17 start
    {false, false, 0, 1, kNo, kNo, false},     // 18 stop
    {false, false, 0, 1, kNo, kNo, false},     // 19 continue
    {true, true, 0, 127, kNo, kNo, false},     // 20 note on/off velocity
    {true, true, 0, 127, kNo, kNo, false},     // 21 note on/off key
    {false, false, 0, 127, 0, 16383, false},   // 22 timer
    {true, false, kNo, kNo, 0, 16383, true},   // 23 HUI fader
    {true, false, 0, 64, kNo, kNo, false},     // 24 HUI encoder
    {true, false, 0, 1, kNo, kNo, false},      // 25 HUI switch
    {true, false, 0, 127, 0, 255, false},      // 26 computer-keyboard key
};

bool allows(const SMidiMapTypeInfo& info, bool fourteen)
{
    return fourteen ? info.max14 != kNo : info.max7 != kNo;
}

// A field without the blanks around it and without a leading '+'.
std::string_view numberText(std::string_view field)
{
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r'))
        field.remove_suffix(1);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    return field;
}

// A whole decimal integer of 32 bits (blanks around it allowed); nothing else reads.
bool readInt(std::string_view field, int& value)
{
    field = numberText(field);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it can't use, so the end has to be checked: "12x"
    // would otherwise read as 12.
    return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

bool readDouble(std::string_view field, double& value)
{
    field = numberText(field);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size() && !field.empty() &&
           std::isfinite(value);
}

void appendFixed3(std::string& text, double value)
{
    char buffer[64];
    // to_chars ignores the locale, so the decimal point can't become the comma that separates the
    // fields.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    text.append(buffer, error == std::errc() ? end : buffer);
}

}  // namespace

const SMidiMapTypeInfo* MidiMapTypeInfo(int type)
{
    if (type < kMapLearn || type > kMapKeyCode)
        return nullptr;
    return &typeTable[type + 2];
}

bool IsRelativeMapType(int type)
{
    return type == kMapCCRelative2C || type == kMapCCRelativeBin || type == kMapCCRelativeSB ||
           type == kMapHuiEncoder;
}

int CMidiParmEvent::Controller() const
{
    if (controllerData < 0)
        return -1;
    return message.GetLength() > 1 ? message.Bytes()[1] & 0x7F : -1;
}

CMidiParameter::CMidiParameter(const char* text)
{
    FromString(text);
}

int CMidiParameter::Minimum() const
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type_);
    return info == nullptr ? kNo : (fourteen_ ? info->min14 : info->min7);
}

int CMidiParameter::Maximum() const
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type_);
    return info == nullptr ? kNo : (fourteen_ ? info->max14 : info->max7);
}

// Gives the row the new type's default resolution and full range. fourteen_ has to be set before
// Minimum and Maximum, which read it. An unknown type changes nothing.
bool CMidiParameter::SetType(int type)
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type);
    if (info == nullptr)
        return false;
    type_ = type;
    fourteen_ = info->defaultFourteen;
    low_ = Minimum();
    high_ = Maximum();
    if (!info->hasNumber)
        number_ = -1;
    if (!info->hasChannel)
        channel_ = -1;
    return true;
}

bool CMidiParameter::SetNumber(int number)
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type_);
    return SetOptional(number_, info != nullptr && info->hasNumber, number, 16383);
}

bool CMidiParameter::SetChannel(int channel)
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type_);
    return SetOptional(channel_, info != nullptr && info->hasChannel, channel, 15);
}

// -1 is accepted and means any, since Match skips the comparison for a negative field. A value out
// of range keeps the old one, while a type without the field forces -1.
bool CMidiParameter::SetOptional(int& field, bool typeHasIt, int value, int maximum)
{
    if (!typeHasIt) {
        field = -1;
        return false;
    }
    if (value < -1 || value > maximum)
        return false;
    field = value;
    return true;
}

// A resolution the type lacks falls back to the type's default. low_ and high_ are not converted,
// so the value range has to be set afterwards, as CopyFrom and FromString do.
bool CMidiParameter::SetBits(bool fourteen)
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type_);
    if (info != nullptr && allows(*info, fourteen)) {
        fourteen_ = fourteen;
        return true;
    }
    fourteen_ = info != nullptr ? info->defaultFourteen : true;
    return false;
}

// -1 asks for the type's own bound, and a bound outside the type's range is replaced by it with a
// false result. low above high is allowed and means a range that wraps round the top.
bool CMidiParameter::SetValueRange(int low, int high)
{
    const int minimum = Minimum();
    const int maximum = Maximum();
    bool lowAccepted = true;
    bool highAccepted = true;
    if (low == -1)
        low = minimum;
    if (high == -1)
        high = maximum;
    if (low < minimum || low > maximum) {
        low = minimum;
        lowAccepted = false;
    }
    if (high < minimum || high > maximum) {
        high = maximum;
        highAccepted = false;
    }
    low_ = low;
    high_ = high;
    return highAccepted && lowAccepted;
}

void CMidiParameter::ResetValueRange()
{
    low_ = Minimum();
    high_ = Maximum();
    // A toggling controller matches from the upper half on: (127 + 1) / 2 = 64, or 8192 with 14
    // bits.
    if (type_ == kMapCC && mode_ == kModeToggle)
        low_ = (high_ + 1) / 2;
}

int CMidiParameter::GetSpan() const
{
    // For a range that wraps from 100 over 127 to 20 this is 20 + 127 - 100 + 1 = 48.
    if (low_ > high_)
        return high_ + Maximum() - low_ + 1;
    return high_ - low_;
}

bool CMidiParameter::SetRange(double from, double to)
{
    const bool fromOk = from >= 0.0 && from <= 1.0;
    const bool toOk = to >= 0.0 && to <= 1.0;
    if (fromOk)
        from_ = from;
    if (toOk)
        to_ = to;
    return fromOk && toOk;
}

void CMidiParameter::SetChain(bool chain)
{
    if (chain != chain_)
        latched_ = false;
    chain_ = chain;
}

void CMidiParameter::CopyFrom(const CMidiParameter& other)
{
    // The type is assigned first because the setters check against it, and SetBits precedes
    // SetValueRange because the bounds depend on the resolution.
    type_ = other.type_;
    SetNumber(other.number_);
    SetChannel(other.channel_);
    SetBits(other.fourteen_);
    SetValueRange(other.low_, other.high_);
    latched_ = other.latched_;
    parameter_ = other.parameter_;
    mode_ = other.mode_;
    from_ = other.from_;
    to_ = other.to_;
    lastIncoming_ = other.lastIncoming_;
    lastOutgoing_ = other.lastOutgoing_;
    kill_ = other.kill_;
    SetChain(other.chain_);
}

void CMidiParameter::TakeRunState(const CMidiParameter& other)
{
    latched_ = other.latched_;
    lastIncoming_ = other.lastIncoming_;
    lastOutgoing_ = other.lastOutgoing_;
}

bool CMidiParameter::ToString(std::string& text) const
{
    text.clear();
    const int fields[7] = {type_, number_, channel_, low_, high_, fourteen_ ? 1 : 0, parameter_};
    for (int field : fields) {
        text += std::to_string(field);
        text += ',';
    }
    appendFixed3(text, from_);
    text += ',';
    appendFixed3(text, to_);
    text += ',';
    text += kill_ ? '1' : '0';
    text += ',';
    text += chain_ ? '1' : '0';
    text += ',';
    text += std::to_string(mode_);
    return true;
}

// Reads the fields it uses before it changes a member, so a false result leaves the row as it was.
// Nine fields are required; kill, chain and mode may be absent and then count as 1, 0 and 0.
// SetType has to be the first setter, as it resets the resolution and range that later calls fill
// in.
bool CMidiParameter::FromString(const char* text)
{
    if (text == nullptr)
        return false;
    std::vector<std::string_view> fields;
    std::string_view rest(text);
    for (;;) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            if (!rest.empty())
                fields.push_back(rest);
            break;
        }
        fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
        if (fields.size() > 12)
            break;
    }
    if (fields.size() < 9)
        return false;
    int integers[7];
    for (int i = 0; i < 7; ++i) {
        if (!readInt(fields[static_cast<size_t>(i)], integers[i]))
            return false;
    }
    double from = 0.0;
    double to = 0.0;
    if (!readDouble(fields[7], from) || !readDouble(fields[8], to))
        return false;
    int kill = 1;
    int chain = 0;
    int mode = 0;
    if ((fields.size() > 9 && !readInt(fields[9], kill)) ||
        (fields.size() > 10 && !readInt(fields[10], chain)) ||
        (fields.size() > 11 && !readInt(fields[11], mode)))
        return false;
    SetType(integers[0]);
    SetNumber(integers[1]);
    SetChannel(integers[2]);
    SetBits(integers[5] != 0);
    SetValueRange(integers[3], integers[4]);
    parameter_ = integers[6];
    SetRange(from, to);
    if (mode >= kModeSet && mode <= kModeProportional)
        mode_ = mode;
    kill_ = kill != 0;
    SetChain(chain != 0);
    return true;
}

// Translates the event to the row's type in local copies, compares number and channel, undoes
// relative coding, then scales the value to the span from from_ to to_. The event is written to
// only by an unchained row that matches.
bool CMidiParameter::Match(CMidiParmEvent& event)
{
    int kind = event.kind;
    int number = event.number;
    int value = event.value;
    const int controller = event.Controller();
    switch (type_) {
    case kMapBank:
        // Controllers 0 and 32 are the two halves of a bank number. number becomes -1 so that the
        // number comparison is skipped.
        if (controller == 0 || (fourteen_ && controller == 32)) {
            kind = kMapBank;
            number = -1;
            value = fourteen_ ? event.pairValue : event.controllerData;
        }
        break;
    case kMapCC:
    case kMapCCRelative2C:
    case kMapCCRelativeBin:
    case kMapCCRelativeSB:
        if (kind == kMapRPN || kind == kMapNRPN) {
            kind = kMapCC;
            number = controller;
            value = event.controllerData;
        }
        if (kind == kMapCC) {
            kind = type_;
            if (fourteen_) {
                value = event.pairValue;
                // The lower half of a pair is folded onto its upper half, so controller 39 counts
                // as 7.
                if (number >= 32 && number < 64)
                    number -= 32;
            }
        }
        break;
    case kMapNoteOnKey:
    case kMapNoteOffKey:
    case kMapPolyAftertouchKey:
        // Each key type lies 7 above its velocity or pressure type, as 13 does above 6. The swap
        // makes the key the value and leaves number_ to select the velocity or pressure.
        if (kind == type_ - (kMapNoteOnKey - kMapNoteOnVelocity)) {
            kind = type_;
            std::swap(number, value);
        }
        break;
    case kMapNoteOnOffVelocity:
        if (kind == kMapNoteOnVelocity || kind == kMapNoteOffVelocity) {
            if (kind == kMapNoteOffVelocity)
                value = 0;
            kind = type_;
        }
        break;
    case kMapNoteOnOffKey:
        if (kind == kMapNoteOnVelocity || kind == kMapNoteOffVelocity) {
            const int key = number;
            number = kind == kMapNoteOnVelocity ? value : 0;
            value = key;
            kind = type_;
        }
        break;
    case kMapHuiFader:
        if (event.channel == 0 && controller >= 32 && controller <= 39) {
            kind = type_;
            number = controller - 32;
            value = event.pairValue;
        }
        break;
    case kMapHuiEncoder:
        if (event.channel == 0 && ((controller >= 64 && controller <= 76) || controller == 13)) {
            kind = type_;
            number = controller & ~64;
            value = event.controllerData;
        }
        break;
    case kMapHuiSwitch:
        if (event.channel == 0 && controller == 47 && event.pairValue >= 0) {
            // The pair value 453 is 3 * 128 + 69: number is 3 * 8 + 5 = 29, and bit 6 gives the
            // value 1.
            const int v = event.pairValue;
            kind = type_;
            number = (v / 128) * 8 + v % 8;
            value = (v >> 6) & 1;
        }
        break;
    default:
        break;
    }

    // Only a chained row keeps its latch; for others the returns of latched_ below mean false.
    if (!chain_)
        latched_ = false;
    if (kind != type_)
        return latched_;
    // Another number clears the latch, whereas another kind or channel leaves a chained row's
    // latch as it was.
    if (number >= 0 && number_ >= 0 && number != number_) {
        latched_ = false;
        return false;
    }
    if (channel_ >= 0 && channel_ != event.channel)
        return latched_;

    int sign = 1;
    if (IsRelativeMapType(type_)) {
        // With 14 bits the upper half of a pair is passed over, so a step is not counted twice.
        if (fourteen_ && (controller & 32) == 0) {
            latched_ = false;
            return false;
        }
        // Each coding becomes a signed step. With 7 bits, -1 arrives as 127 in two's complement,
        // 63 in binary offset and 65 in sign bit; for the HUI encoder, the default case, 65 is +1
        // and 1 is -1.
        switch (type_) {
        case kMapCCRelative2C:
            if (fourteen_ ? value >= 8192 : value > 64)
                value -= fourteen_ ? 16384 : 128;
            break;
        case kMapCCRelativeBin:
            value -= fourteen_ ? 8192 : 64;
            break;
        case kMapCCRelativeSB:
            if (fourteen_ ? value > 8192 : value > 64)
                value = (fourteen_ ? 8192 : 64) - value;
            break;
        default:
            value = value >= 64 ? value - 64 : -value;
            break;
        }
        if (value < 0) {
            sign = -1;
            value = -value;
        }
    }

    int position = 0;
    int span = 0;
    if (low_ <= high_) {
        if (value < low_ || value > high_) {
            latched_ = false;
            return false;
        }
        position = value - low_;
        span = high_ - low_;
    } else {
        if (value > high_ && value < low_) {
            latched_ = false;
            return false;
        }
        // The gap between the two parts is closed up: with low_ 100, high_ 20 and maximum 127 the
        // gap is 79 and the span 48, so 10 gives position 10 and 110 gives 31.
        const int gap = low_ - high_ - 1;
        span = Maximum() - gap;
        position = value <= high_ ? value : value - gap;
    }
    position *= sign;

    if (chain_) {
        latched_ = true;
        return true;
    }
    // A relative result is an offset without from_, and the doubled span leaves room for both
    // directions: a step of 1 in a range of 0 to 64 moves 1 / 128 of to_ - from_.
    if (IsRelativeMapType(type_))
        span *= 2;
    const double fraction = span == 0 ? 0.0 : static_cast<double>(position) / span;
    const double result =
        IsRelativeMapType(type_) ? (to_ - from_) * fraction : from_ + (to_ - from_) * fraction;
    event.parameter = parameter_;
    event.parameterValue = result;
    event.kill = kill_;
    latched_ = true;
    return true;
}

bool CMidiParameter::ParameterToMidi(int parameter, double value, int& midiValue)
{
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type_);
    // A row whose type needs a channel can't send while its channel is any. There, as for another
    // parameter, a chained row answers with its latch.
    if (type_ == kMapNone || info == nullptr || (info->hasChannel && channel_ == -1) ||
        parameter != parameter_)
        return chain_ ? latched_ : false;
    return ComputeValue(type_, low_, high_, value, midiValue);
}

bool CMidiParameter::ComputeValue(int kind, int low, int high, double x, int& result)
{
    const bool relative = IsRelativeMapType(kind);
    double d = x;
    int sign = 1;
    if (relative) {
        // For relative types lastOutgoing_ holds the last parameter value, so the first call gives
        // a change of 0. For the others it holds the last MIDI value before truncation.
        if (std::isnan(lastOutgoing_))
            lastOutgoing_ = x;
        d = x - lastOutgoing_;
        lastOutgoing_ = x;
        if (d < 0) {
            sign = -1;
            d = -d;
        }
    }
    double n = 0.0;
    if (to_ >= from_) {
        if (!(d >= from_ && d <= to_)) {
            latched_ = false;
            return false;
        }
        n = to_ > from_ ? (d - from_) / (to_ - from_) : 0.0;  // a window of no width gives its low end
    } else {
        if (d > to_ && d < from_) {
            latched_ = false;
            return false;
        }
        // from_ above to_ accepts both ends of the scale and closes the gap: with 0.8 and 0.2, 0.9
        // becomes 0.3 and the width is 0.4, so n is 0.75.
        if (d >= from_)
            d -= from_ - to_;
        const double width = 1.0 - (from_ - to_);
        n = width > 0.0 ? d / width : 0.0;
    }
    const double v = low + (high - low) * n;
    const double m = std::trunc(v);
    // With 0 to 127, an n of 0.75 gives 95.25 and so 95. Clamping first keeps the conversion to
    // int defined.
    result = sign * static_cast<int>(std::clamp(m, -1.0e9, 1.0e9));
    bool change = false;
    if (relative) {
        change = result != 0;
    } else {
        // Values that truncate alike are no change, such as 95.25 after 95.9. A NaN in
        // lastOutgoing_ equals nothing, so the value then counts as changed.
        change = !(m == std::trunc(lastOutgoing_));
        lastOutgoing_ = v;
    }
    latched_ = true;
    return chain_ || change;
}
