/*
 * Decodes incoming MIDI into events, walks an ordered list of mapping rows to turn them into
 * parameter changes, and turns parameter changes back into MIDI messages. Incoming data goes
 * through DecodeMessage, then ProcessMessage and ApplyValue; outgoing data goes through
 * ParameterChanged and SendMappedValue. Both directions share the per-channel RPN and NRPN state,
 * so messages must be decoded in the order they arrive. The plug-in subclass supplies the actual
 * parameter access and output, and the exchange at the end swaps in an edited list while another
 * thread keeps walking the current one.
 */
#include "host/midi/mapping/MidiParameterArray.h"

#include "host/binding/ParametersStructure.h"
#include "host/binding/PlugIF.h"

#include <algorithm>
#include <cmath>

CMidiParameterArray::CMidiParameterArray()
{
    // A virtual call in a constructor runs this class's own version, so an override in a subclass
    // does not take part here.
    ResetChannelState();
}

void CMidiParameterArray::ResetChannelState()
{
    for (SMidiParmChannel& channel : channels_)
        channel = SMidiParmChannel{};
}

CMidiParameter* CMidiParameterArray::GetAt(int index) const
{
    if (index < 0 || index >= GetSize())
        return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

// On false the kind stays -1, though the channel and controller fields may already be filled in.
// The list is passed in because controller pairs, RPN/NRPN selection and the clock's tempo depend
// on more than the message itself.
bool CMidiParameterArray::DecodeMessage(CMidiParameterArray& list, const CMidiMessage& message,
                                        CMidiParmEvent& event)
{
    event.kind = -1;
    event.number = -1;
    event.value = 0;
    event.controllerData = -1;
    event.pairValue = -1;
    event.parameter = -1;
    event.parameterValue = 0.0;
    event.kill = true;
    const int length = message.GetLength();
    if (length <= 0)
        return false;
    const uint8_t* b = message.Bytes();
    const uint8_t status = b[0];
    event.channel = status & 0x0F;
    const int needed = MidiStatusLength(status);
    if (needed == 0 || length < needed)
        return false;  // data bytes, system exclusive, undefined or truncated messages
    const int d1 = needed > 1 ? b[1] & 0x7F : 0;
    const int d2 = needed > 2 ? b[2] & 0x7F : 0;
    SMidiParmChannel& state = list.channels_[event.channel];
    int kind = -1;
    switch (status & 0xF0) {
    case 0x80:
        kind = kMapNoteOffVelocity;
        event.number = d1;
        event.value = d2;
        break;
    case 0x90:
        // By the MIDI standard a note-on with velocity 0 is a note-off, so it matches note-off
        // rows.
        kind = d2 == 0 ? kMapNoteOffVelocity : kMapNoteOnVelocity;
        event.number = d1;
        event.value = d2;
        break;
    case 0xA0:
        kind = kMapPolyAftertouch;
        event.number = d1;
        event.value = d2;
        break;
    case 0xB0: {
        const int c = d1;
        event.controllerData = d2;
        if (c < 64) {
            // Controllers 0 to 31 carry the upper seven bits and 32 to 63 the lower seven of the
            // same pair; each half keeps the other. Controller 1 with 64 gives 8192, then
            // controller 33 with 5 gives 8197.
            uint16_t& pair = state.controllers[c % 32];
            pair = c < 32 ? static_cast<uint16_t>((d2 << 7) | (pair & 0x7F))
                          : static_cast<uint16_t>((pair & 0x3F80) | d2);
            event.pairValue = pair;
        }
        // Selecting one kind sets the none bit of the other, so at most one of the two numbers is
        // in force.
        auto selected = [&state](int& number) -> int {
            if ((state.rpn & SMidiParmChannel::kNone) == 0) {
                number = state.rpn;
                return kMapRPN;
            }
            if ((state.nrpn & SMidiParmChannel::kNone) == 0) {
                number = state.nrpn;
                return kMapNRPN;
            }
            return -1;
        };
        if (c == 6 || c == 38) {
            kind = selected(event.number);
            if (kind >= 0) {
                state.dataEntry = c == 6 ? static_cast<uint16_t>((d2 << 7) | (state.dataEntry & 0x7F))
                                         : static_cast<uint16_t>((state.dataEntry & 0x3F80) | d2);
                event.value = state.dataEntry;
            }
        } else if (c == 96 || c == 97) {
            kind = selected(event.number);
            if (kind >= 0) {
                // Data increment and decrement: adding 16383 modulo 16384 subtracts one. The value
                // wraps, so a decrement at 0 gives 16383.
                state.dataEntry = static_cast<uint16_t>((state.dataEntry + (c == 96 ? 1 : 16383)) % 16384);
                event.value = state.dataEntry;
            }
        } else if (c >= 98 && c <= 101) {
            const bool nrpnSelect = c <= 99;
            uint16_t& chosen = nrpnSelect ? state.nrpn : state.rpn;
            uint16_t& other = nrpnSelect ? state.rpn : state.nrpn;
            const uint16_t before = chosen;
            // Only the none bit is added, so the other kind keeps its old digits, and a later
            // message with just one half of its number completes them.
            other |= SMidiParmChannel::kNone;
            uint16_t number = chosen & 0x3FFF;
            const bool lower = c == 98 || c == 100;
            number = lower ? static_cast<uint16_t>((number & 0x3F80) | d2)
                           : static_cast<uint16_t>((d2 << 7) | (number & 0x7F));
            chosen = number;
            // The stored value belongs to the number selected before, so a new number starts from
            // 0. An unselected state has the none bit set and therefore differs from any number
            // chosen here.
            if (chosen != before)
                state.dataEntry = 0;
            return false;
        }
        // Data entry and increment controllers land here when no RPN or NRPN is selected, and then
        // count as ordinary controllers.
        if (kind < 0) {
            kind = kMapCC;
            event.number = c;
            event.value = d2;
        }
        break;
    }
    case 0xC0:
        kind = kMapProgram;
        event.value = d1;
        break;
    case 0xD0:
        kind = kMapChannelPressure;
        event.value = d1;
        break;
    case 0xE0:
        kind = kMapPitch;
        // The first data byte holds the low seven bits: bytes 0 and 64 give 8192, the centre of
        // the wheel.
        event.value = d2 * 128 + d1;
        break;
    default:
        switch (status) {
        case 0xF8:
            kind = kMapClock;
            // The event value is an integer, so the tempo is limited and rounded: 120.4 becomes
            // 120.
            event.value = static_cast<int>(std::lround(std::clamp(list.tempo_, 0.0, 100000.0)));
            break;
        case 0xFA:
            kind = kMapStart;
            event.value = 1;
            break;
        case 0xFB:
            kind = kMapContinue;
            event.value = 1;
            break;
        case 0xFC:
            kind = kMapStop;
            event.value = 1;
            break;
        default:
            return false;
        }
        break;
    }
    event.kind = kind;
    event.message = message;
    return true;
}

namespace {

// Walks the rows with their chain rule: rows with the chain flag are conditions for the next row
// without it, which acts only while every condition above it matched. Every row is asked (so
// that latched flags stay current); `act` runs for the rows that may act, their results OR-ed.
template <class Rows, class Ask, class Act>
bool walkChained(const Rows& rows, Ask ask, Act act)
{
    bool result = false;
    bool inChain = false;
    bool chainHolds = false;
    for (const auto& row : rows) {
        const bool matched = ask(*row);
        if (row->Chain()) {
            // A match raises the flag only at the first condition of a chain. If the first
            // condition fails and the second matches, the flag stays false and the row they guard
            // does not act.
            if (matched) {
                if (!inChain)
                    chainHolds = true;
            } else {
                chainHolds = false;
            }
            inChain = true;
        } else {
            // The action stands before the OR so that it runs even when an earlier row already
            // gave true.
            if (matched && (!inChain || chainHolds))
                result = act(*row) || result;
            if (!matched)
                chainHolds = false;
            inChain = false;
        }
    }
    return result;
}

}  // namespace

// Asking and acting alternate row by row, so the parameter and value in the event are used for a
// row before the next row's Match can overwrite them.
bool CMidiParameterArray::ProcessMessage(CMidiParmEvent& event)
{
    return walkChained(
        rows_, [&](CMidiParameter& row) { return row.Match(event); },
        [&](CMidiParameter& row) { return ApplyValue(row, event.parameter, event.parameterValue); });
}

// The number of states comes first, then the float step, then the integer step. Five states give 1
// / 4 = 0.25, because the end positions are both states.
double CMidiParameterArray::ParameterStep(int parameter)
{
    const CVSTPDefParameter* info = GetParameterInfo(parameter);
    if (info == nullptr)
        return 0.0;
    if (info->numberOfStates > 1)
        return 1.0 / (info->numberOfStates - 1);
    if ((info->flags & CVSTPDefParameter::kFloatStepsSet) != 0 && info->floatStepSmall != 0.f)
        return info->floatStepSmall;
    if ((info->flags & CVSTPDefParameter::kIntStepsSet) != 0 && info->intStep != 0) {
        double step = info->intStep;
        // Brings the integer step to the 0 to 1 scale: step 2 in a range of 0 to 10 gives 0.2.
        // Without a usable range the step is returned as it is.
        if ((info->flags & CVSTPDefParameter::kIntMinMaxSet) != 0 && info->intMax > info->intMin)
            step /= static_cast<double>(info->intMax) - info->intMin;
        return step;
    }
    return 0.0;
}

// True means the event was dealt with, which includes filter rows, catch rows still waiting and
// unchanged values; false means the parameter could not be set.
bool CMidiParameterArray::ApplyValue(CMidiParameter& row, int parameter, double value)
{
    const int mode = row.Mode();
    if (mode == kModeFilter)
        return true;
    // Sorted because std::clamp needs its lower bound first, also for a row whose From lies above
    // its To.
    double lo = std::min(row.From(), row.To());
    double hi = std::max(row.From(), row.To());
    if (mode == kModeRelative) {
        lo = 0.0;
        hi = 1.0;
    }
    const double step = ParameterStep(parameter);
    const double cur = GetParameterValue(row, parameter);
    // These rows deliver a movement, not a position, so it is added to the current value. A
    // stepped parameter scales it by its step and the row's span; otherwise it counts directly as
    // a fraction of the range.
    if (IsRelativeMapType(row.Type()) || row.Type() == kMapTimer) {
        if (step != 0.0)
            value = value * row.GetSpan() * 2 * step;
        value = std::clamp(cur + value, lo, hi);
    }
    // Read before the new value is stored. The first event has no predecessor and uses itself,
    // which makes the difference 0, so a proportional row leaves the parameter where it is.
    const double prev = std::isnan(row.LastIncoming()) ? value : row.LastIncoming();
    row.SetLastIncoming(value);
    double target = value;
    switch (mode) {
    case kModeCatch: {
        double caught = row.LastOutgoing();
        if (std::isnan(caught)) {
            caught = value;
            row.SetLastOutgoing(value);
        }
        // The control is ignored while it stays on the side of the parameter where it started.
        // With 0.2 caught and the parameter at 0.5, 0.4 is ignored and 0.6 is taken. The value
        // stored after setting then equals the parameter, so following values pass.
        if ((caught > cur && value > cur) || (caught < cur && value < cur))
            return true;
        break;
    }
    case kModeProportional: {
        // Control and parameter reach the end of their travel together. From 0.5 to 0.75 with the
        // parameter at 0.2 gives 0.2 + 0.8 * 0.25 / 0.5 = 0.6; from 0.5 down to 0.25 gives 0.1.
        // The divisor test covers a control that already stood at the end.
        const double d = value - prev;
        if (d > 0) {
            const double divisor = 1.0 - prev;
            target = std::fabs(divisor) <= 0.000001 ? cur : cur + (1.0 - cur) * d / divisor;
        } else {
            const double divisor = prev;
            target = std::fabs(divisor) <= 0.000001 ? cur : cur + cur * d / divisor;
        }
        break;
    }
    case kModeToggle:
        // Decided by the parameter's current value rather than a remembered state, so a change
        // made elsewhere is taken into account.
        target = cur >= (lo + hi) / 2 ? lo : hi;
        break;
    case kModeFrom:
        target = lo;
        break;
    case kModeTo:
        target = hi;
        break;
    default:
        break;
    }
    // The value still counts as the last outgoing one, which catch mode compares with later.
    // Toggle, from and to rows are not skipped and set their value each time.
    if ((mode == kModeSet || mode == kModeRelative || mode == kModeCatch || mode == kModeProportional) &&
        target == cur && skipUnchanged_) {
        row.SetLastOutgoing(target);
        return true;
    }
    if (!SetParameterValue(row, parameter, target))
        return false;
    // Read back instead of storing the target, since the parameter may settle on a different value
    // than the one asked for.
    row.SetLastOutgoing(GetParameterValue(row, parameter));
    return true;
}

// Builds the event directly, without DecodeMessage, because no MIDI message stands behind a tick;
// the elapsed milliseconds are its value.
void CMidiParameterArray::OfferTimerTick(int elapsedMs)
{
    CMidiParmEvent event;
    event.kind = kMapTimer;
    event.number = 0;
    event.channel = 0;
    event.value = elapsedMs;
    ProcessMessage(event);
}

bool CMidiParameterArray::ParameterChanged(int parameter, double value)
{
    int midiValue = 0;
    // The two steps share midiValue: a row's conversion fills it and the same row's send uses it
    // before the next row is asked.
    return walkChained(
        rows_, [&](CMidiParameter& row) { return row.ParameterToMidi(parameter, value, midiValue); },
        [&](CMidiParameter& row) {
            return SendMappedValue(row, row.Type(), row.Channel(), row.Number(), row.Fourteen(), midiValue);
        });
}

bool CMidiParameterArray::SendMappedValue(const CMidiParameter& row, int type, int channel, int number,
                                          bool fourteen, int value)
{
    const int ch = channel & 0x0F;
    const int n = number < 0 ? 0 : number;
    bool result = false;
    auto send = [&](int status, int d1, int d2) {
        CMidiMessage message(static_cast<uint8_t>(status), static_cast<uint8_t>(d1 & 0x7F),
                             static_cast<uint8_t>(d2 & 0x7F));
        // Output comes before the OR, so the later messages of a group go out even after one has
        // succeeded.
        result = OutputMessage(row, message) || result;
    };
    auto controller = [&](int c, int v) {
        // Upper half first, then the lower half 32 controllers higher: 8197 is sent as 64 and 5.
        if (fourteen) {
            send(0xB0 | ch, c, v / 128);
            send(0xB0 | ch, c + 32, v % 128);
        } else {
            send(0xB0 | ch, c, v);
        }
    };
    const int modulus = fourteen ? 16384 : 128;
    const int middle = fourteen ? 8192 : 64;
    switch (type) {
    case kMapBank:
        controller(0, value);
        break;
    case kMapCC:
        controller(n, value);
        break;
    case kMapCCRelative2C:
        // Two's complement: -1 becomes 127, or 16383 with 14 bits. The modulus is added because %
        // keeps the sign of a negative value in C++.
        controller(n, ((value % modulus) + modulus) % modulus);
        break;
    case kMapCCRelativeBin:
        // Offset form: no movement is 64 and -1 is 63.
        controller(n, value + middle);
        break;
    case kMapCCRelativeSB:
        // Sign bit form: 3 stays 3 and -3 becomes 64 + 3 = 67.
        controller(n, value < 0 ? middle - value : value);
        break;
    case kMapProgram:
        send(0xC0 | ch, value, 0);
        break;
    case kMapRPN:
    case kMapNRPN: {
        SMidiParmChannel& state = channels_[ch];
        const bool rpn = type == kMapRPN;
        uint16_t& sent = rpn ? state.rpn : state.nrpn;
        // The number is sent only when it differs from the one in force on the channel, so
        // repeated values cost two messages instead of four. Number 1000 goes out as 7 and 104.
        // The other kind is then marked as unselected, matching what decoding does.
        if (sent != n) {
            send(0xB0 | ch, rpn ? 101 : 99, n / 128);
            send(0xB0 | ch, rpn ? 100 : 98, n % 128);
            sent = static_cast<uint16_t>(n);
            (rpn ? state.nrpn : state.rpn) = SMidiParmChannel::kNone;
        }
        send(0xB0 | ch, 6, value / 128);
        send(0xB0 | ch, 38, value % 128);
        break;
    }
    case kMapPitch:
        send(0xE0 | ch, value % 128, value / 128);
        break;
    case kMapNoteOnVelocity:
        send(0x90 | ch, n, value);
        break;
    case kMapNoteOffVelocity:
        send(0x80 | ch, n, value);
        break;
    case kMapPolyAftertouch:
        send(0xA0 | ch, n, value);
        break;
    case kMapNoteOnKey:
        // In the key types the value is the note and the row's number takes the place of the
        // velocity or pressure.
        send(0x90 | ch, value, n);
        break;
    case kMapNoteOffKey:
        send(0x80 | ch, value, n);
        break;
    case kMapPolyAftertouchKey:
        send(0xA0 | ch, value, n);
        break;
    case kMapNoteOnOffVelocity:
        send((value != 0 ? 0x90 : 0x80) | ch, n, value);
        break;
    case kMapNoteOnOffKey:
        // The number is the velocity here, so it and not the value decides between note-on and
        // note-off.
        send((n != 0 ? 0x90 : 0x80) | ch, value, n);
        break;
    case kMapChannelPressure:
        send(0xD0 | ch, value, 0);
        break;
    case kMapClock:
        send(0xF8, 0, 0);
        break;
    case kMapStart:
        send(0xFA, 0, 0);
        break;
    case kMapStop:
        send(0xFC, 0, 0);
        break;
    case kMapContinue:
        send(0xFB, 0, 0);
        break;
    case kMapHuiFader:
        // HUI messages ignore the row's channel and width: they use the first channel, and faders
        // are split into two halves.
        send(0xB0, n, value / 128);
        send(0xB0, n + 32, value % 128);
        break;
    case kMapHuiEncoder:
        // Keeps the controllers within 16 to 27; higher encoder numbers send nothing.
        if (n < 12)
            send(0xB0, 16 + n, value);
        break;
    case kMapHuiSwitch:
        // Switches are addressed in groups of eight, the group first: switch 19 pressed sends 2,
        // then 64 + 3 = 67; released, it sends 2, then 3.
        send(0xB0, 12, n / 8);
        send(0xB0, 44, (value != 0 ? 64 : 0) + n % 8);
        break;
    default:
        break;
    }
    return result;
}

namespace {

bool isComplete(const CMidiParameter* row)
{
    // Requiring a type of 0 or more leaves out both empty rows and rows still in learn mode.
    return row != nullptr && row->Type() >= 0 && row->Parameter() >= 0;
}

}  // namespace

// The source must be a different list, because the own rows are cleared before copying starts.
void CMidiParameterArray::AssignValid(const CMidiParameterArray& source)
{
    rows_.clear();
    for (size_t i = 0; i < source.rows_.size(); ++i) {
        const CMidiParameter* row = source.rows_[i].get();
        if (!isComplete(row))
            continue;
        // A condition is kept only if the first row after it without the chain flag is complete.
        // Otherwise that row would be dropped and its conditions would attach to whichever row
        // came next.
        if (row->Chain()) {
            size_t next = i + 1;
            while (next < source.rows_.size() && source.rows_[next] != nullptr && source.rows_[next]->Chain())
                ++next;
            if (next >= source.rows_.size() || !isComplete(source.rows_[next].get()))
                continue;
        }
        auto copy = std::make_unique<CMidiParameter>();
        copy->CopyFrom(*row);
        rows_.push_back(std::move(copy));
    }
}

void CMidiParameterArray::DeleteAt(int index, int count)
{
    if (index < 0 || index >= GetSize() || count <= 0)
        return;
    // A count that runs past the end is cut off: with 5 rows, index 3 and count 10 remove rows 3
    // and 4.
    const int end = std::min(GetSize(), index + count);
    rows_.erase(rows_.begin() + index, rows_.begin() + end);
}

// The plug-in and structure are borrowed and never deleted here, so both must outlive the list.
CPlugInMidiParmArray::CPlugInMidiParmArray(CPlugIF* plugIn, const CVSTParametersStructure* structure,
                                           Output output)
    : plugIn_(plugIn), structure_(structure), output_(std::move(output))
{}

bool CPlugInMidiParmArray::OutputMessage(const CMidiParameter& row, CMidiMessage& message)
{
    if (plugIn_ == nullptr || !output_)
        return CMidiParameterArray::OutputMessage(row, message);
    output_(message);
    return true;
}

// Null for an unknown parameter makes ParameterStep return 0, and relative movements are then
// applied unscaled.
const CVSTPDefParameter* CPlugInMidiParmArray::GetParameterInfo(int parameter)
{
    if (plugIn_ == nullptr || structure_ == nullptr || parameter < 0 ||
        parameter >= static_cast<int>(structure_->index.size()))
        return nullptr;
    return structure_->index[static_cast<size_t>(parameter)];
}

double CPlugInMidiParmArray::GetParameterValue(const CMidiParameter& row, int parameter)
{
    if (plugIn_ == nullptr)
        return CMidiParameterArray::GetParameterValue(row, parameter);
    return plugIn_->GetParameter(parameter);
}

bool CPlugInMidiParmArray::SetParameterValue(const CMidiParameter& row, int parameter, double value)
{
    if (plugIn_ == nullptr)
        return CMidiParameterArray::SetParameterValue(row, parameter, value);
    plugIn_->SetParameter(parameter, value);
    return true;
}

namespace {

// Mode and ranges are not compared, so a row keeps its run state when only those were edited.
bool sameMapping(const CMidiParameter& a, const CMidiParameter& b)
{
    return a.Type() == b.Type() && a.Number() == b.Number() && a.Channel() == b.Channel() &&
           a.Parameter() == b.Parameter() && a.Chain() == b.Chain();
}

}  // namespace

void CMidiParameterArray::TakeRunState(const CMidiParameterArray& older)
{
    std::copy(std::begin(older.channels_), std::end(older.channels_), std::begin(channels_));
    for (size_t i = 0; i < rows_.size(); ++i) {
        // The row at the same place first, else the first one that maps the same.
        const CMidiParameter* match = nullptr;
        if (i < older.rows_.size() && sameMapping(*rows_[i], *older.rows_[i]))
            match = older.rows_[i].get();
        // Needed when rows were inserted or removed: a new row at the top shifts the others, which
        // are then found by what they map.
        for (size_t j = 0; match == nullptr && j < older.rows_.size(); ++j) {
            if (sameMapping(*rows_[i], *older.rows_[j]))
                match = older.rows_[j].get();
        }
        if (match != nullptr)
            rows_[i]->TakeRunState(*match);
    }
}

// The initial list must not be null, since Current dereferences it. The exchange owns it from here
// on.
CMidiParameterArrayExchange::CMidiParameterArrayExchange(std::unique_ptr<CMidiParameterArray> initial)
    : current_(initial.release())
{}

// Neither thread may still use the exchange or a list obtained from it.
CMidiParameterArrayExchange::~CMidiParameterArrayExchange()
{
    delete pending_.exchange(nullptr);
    delete retired_.exchange(nullptr);
    delete current_;
}

void CMidiParameterArrayExchange::Publish(std::unique_ptr<CMidiParameterArray> next)
{
    // Emptying the retired slot first lets the walking thread adopt the new list at its next call.
    Collect();
    delete pending_.exchange(next.release(), std::memory_order_acq_rel);  // one not yet taken is dropped
}

void CMidiParameterArrayExchange::Collect()
{
    // The exchange takes the pointer out of the slot before freeing it, and pairs with the release
    // store in Current, so the walking thread is finished with the list by then.
    delete retired_.exchange(nullptr, std::memory_order_acq_rel);
}

// The reference is good until the walking thread's next call, which may retire that list. While
// the retired slot is occupied, a pending list waits and the current one stays in use.
CMidiParameterArray& CMidiParameterArrayExchange::Current()
{
    // The retired slot must be empty first, so that the walking thread never has to free.
    if (pending_.load(std::memory_order_acquire) != nullptr &&
        retired_.load(std::memory_order_acquire) == nullptr) {
        CMidiParameterArray* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
        if (next != nullptr) {
            // The state must be copied before the old list is put in the retired slot, because the
            // editing thread may free it from that moment.
            next->TakeRunState(*current_);
            retired_.store(current_, std::memory_order_release);
            current_ = next;
        }
    }
    return *current_;
}
