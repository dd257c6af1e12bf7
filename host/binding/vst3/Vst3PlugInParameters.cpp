// Parameters, programs and special parameters of the VST3 adapter, answered from the controller.

#include "host/binding/PlugInHost.h"
#include "host/binding/vst3/Vst3Parms.h"
#include "host/binding/vst3/Vst3PlugIn.h"

#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// Limits handed to CopyText whatever the caller's buffer is: parameter texts need room for 129
// bytes, program names for 25.
constexpr size_t kParamTextBytes = 129;
constexpr size_t kProgramNameBytes = 25;
constexpr UnitID kRootUnit = 0;

}  // namespace

// Pairs each parameter id with its controller index and leaves out indexes the controller cannot
// describe. It must run again when the controller's list changes, or ParamIdToIndex answers with
// old positions.
void CVST3PlugIn::RebuildParameterMap()
{
    std::vector<std::pair<ParamID, int>> entries;
    const int32 count = controller_ ? controller_->getParameterCount() : 0;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) == kResultOk)
            entries.emplace_back(info.id, i);
    }
    parameterMap_.Rebuild(entries);
}

// Clears the record first, so a failed read leaves zeros in place of stack contents. The upper
// bound of index is left to the controller. A true result also proves controller_ is set, which
// callers rely on when they use it unchecked.
bool CVST3PlugIn::ReadParameterInfo(int index, ParameterInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    return controller_ && index >= 0 && controller_->getParameterInfo(index, info) == kResultOk;
}

int CVST3PlugIn::GetNumParams()
{
    return controller_ ? std::max(controller_->getParameterCount(), 0) : 0;
}

// An index that cannot be read is returned as its own id, so GetParameter and SetParameter still
// pass a number on.
int CVST3PlugIn::ParamIndexToId(int index)
{
    ParameterInfo info;
    return ReadParameterInfo(index, info) ? static_cast<int>(info.id) : index;
}

// Looks in the map and not in the controller, so the answer is as recent as the last
// RebuildParameterMap.
int CVST3PlugIn::ParamIdToIndex(int id)
{
    return parameterMap_.Find(static_cast<ParamID>(id), id);
}

double CVST3PlugIn::GetParameter(int index)
{
    return controller_ ? controller_->getParamNormalized(static_cast<ParamID>(ParamIndexToId(index))) : 0.0;
}

// A value has two receivers: the controller gets it at once, the processor through a queue. The
// result speaks for the queue alone, so on -1 the controller may already hold the new value.
int CVST3PlugIn::SetParameter(int index, double value)
{
    const ParamID id = static_cast<ParamID>(ParamIndexToId(index));
    if (controller_)
        controller_->setParamNormalized(id, value);
    return QueueProcessorChange(id, value) ? 1 : -1;
}

// The member pointer selects which 128-unit string of the record is copied, so name and label
// share one path.
int CVST3PlugIn::ParamInfoText(int index, char* text, String128 ParameterInfo::*field)
{
    ParameterInfo info;
    if (!text || !ReadParameterInfo(index, info))
        return 0;
    CopyText(text, kParamTextBytes, utf16ToUtf8(info.*field, 128));
    return 1;
}

int CVST3PlugIn::GetParamName(int index, char* text)
{
    return ParamInfoText(index, text, &ParameterInfo::title);
}

int CVST3PlugIn::GetParamLabel(int index, char* text)
{
    return ParamInfoText(index, text, &ParameterInfo::units);
}

// The text is emptied before the controller is asked; if it cannot format the value, the caller
// sees an empty string and still gets 1.
int CVST3PlugIn::GetParamDisplay(int index, char* text)
{
    ParameterInfo info;
    if (!text || !ReadParameterInfo(index, info))
        return 0;
    text[0] = '\0';
    String128 display = {};
    if (controller_->getParamStringByValue(info.id, controller_->getParamNormalized(info.id), display) ==
        kResultOk)
        CopyText(text, kParamTextBytes, utf16ToUtf8(display, 128));
    return 1;
}

// Normalized values lie between 0 and 1, so -1.0 cannot be mistaken for a real default.
double CVST3PlugIn::GetParamDefault(int index)
{
    ParameterInfo info;
    return ReadParameterInfo(index, info) ? info.defaultNormalizedValue : -1.0;
}

// A read-only parameter is refused even when it also carries the automation flag.
bool CVST3PlugIn::CanBeAutomated(int index)
{
    ParameterInfo info;
    return ReadParameterInfo(index, info) && (info.flags & ParameterInfo::kCanAutomate) &&
           !(info.flags & ParameterInfo::kIsReadOnly);
}

// The controller turns the text into a normalized value, which then takes the SetParameter route
// to both controller and processor. Missing text or an unreadable index gives 0, text the
// controller rejects gives -1.
int CVST3PlugIn::String2Parameter(int index, const char* text)
{
    ParameterInfo info;
    if (!text || !ReadParameterInfo(index, info))
        return 0;
    String128 wide = {};
    copyToUtf16Field(text, wide, 128);
    ParamValue value = 0;
    if (controller_->getParamValueByString(info.id, wide, value) != kResultOk)
        return -1;
    return SetParameter(index, value);
}

int CVST3PlugIn::GetParameterProperties(int index, ParameterPropertiesRecord* record)
{
    ParameterInfo info;
    if (!record || !ReadParameterInfo(index, info))
        return 0;
    std::memset(record, 0, sizeof(*record));
    CopyText(record->label, sizeof(record->label), utf16ToUtf8(info.title, 128));
    CopyText(record->shortLabel, sizeof(record->shortLabel), utf16ToUtf8(info.shortTitle, 128));
    // A stepCount of 0 means continuous and 1 means on/off. Larger counts are numbers of steps,
    // not of values: 4 steps give the five positions 0 to 4, so maxInteger is 4.
    if (info.stepCount == 0) {
        record->flags |= ParameterPropertiesRecord::kCanRamp;
    } else if (info.stepCount == 1) {
        record->flags |= ParameterPropertiesRecord::kIsSwitch;
    } else {
        record->flags |=
            ParameterPropertiesRecord::kUsesIntegerMinMax | ParameterPropertiesRecord::kUsesIntegerStep;
        record->maxInteger = info.stepCount;
        record->stepInteger = 1;
        record->largeStepInteger = 1;
    }
    if (unitInfo_ && info.unitId >= 0) {
        // The category is set before the unit is looked up; if no unit matches, only its label
        // stays empty.
        record->flags |= ParameterPropertiesRecord::kSupportsDisplayCategory;
        record->category = static_cast<int16_t>(info.unitId);
        const int32 units = unitInfo_->getUnitCount();
        for (int32 i = 0; i < units; ++i) {
            UnitInfo unit{};
            if (unitInfo_->getUnitInfo(i, unit) == kResultOk && unit.id == info.unitId) {
                CopyText(record->categoryLabel, sizeof(record->categoryLabel), utf16ToUtf8(unit.name, 128));
                break;
            }
        }
    }
    return 1;
}

// Follows the root unit to its program list id and then finds that list to read its length.
// Programs belonging only to other units are not counted. A root unit without a list, or with an
// id that is not among the lists, gives 0.
int CVST3PlugIn::RootProgramCount()
{
    if (!unitInfo_)
        return 0;
    const int32 units = unitInfo_->getUnitCount();
    for (int32 i = 0; i < units; ++i) {
        UnitInfo unit{};
        if (unitInfo_->getUnitInfo(i, unit) != kResultOk || unit.id != kRootUnit)
            continue;
        if (unit.programListId == kNoProgramListId)
            return 0;
        const int32 lists = unitInfo_->getProgramListCount();
        for (int32 l = 0; l < lists; ++l) {
            ProgramListInfo list{};
            if (unitInfo_->getProgramListInfo(l, list) == kResultOk && list.id == unit.programListId)
                return std::max(list.programCount, 0);
        }
        return 0;
    }
    return 0;
}

// A plug-in without root programs but with parameters is shown as having one program.
int CVST3PlugIn::GetNumPrograms()
{
    const int programs = RootProgramCount();
    if (programs > 0)
        return programs;
    return GetNumParams() > 0 ? 1 : 0;
}

int CVST3PlugIn::GetProgramNameIndexed(int, int index, char* text)
{
    if (!text)
        return -1;
    // Written first, so the caller has a readable name even when the function later returns 0 or
    // -1.
    CopyText(text, kProgramNameBytes, "VST3 Program");
    if (!unitInfo_)
        return 0;
    // The index runs through all lists laid end to end, and first is the number of the current
    // list's first program. With lists of 10 and 5 programs, index 12 skips the first list and
    // asks the second for program 2. A negative index matches no list.
    int first = 0;
    const int32 lists = unitInfo_->getProgramListCount();
    for (int32 l = 0; l < lists; ++l) {
        ProgramListInfo list{};
        if (unitInfo_->getProgramListInfo(l, list) != kResultOk)
            continue;
        const int count = std::max(list.programCount, 0);
        if (index >= first && index < first + count) {
            String128 name = {};
            if (unitInfo_->getProgramName(list.id, index - first, name) != kResultOk)
                return -1;
            CopyText(text, kProgramNameBytes, utf16ToUtf8(name, 128));
            return 1;
        }
        first += count;
    }
    return -1;
}

int CVST3PlugIn::GetProgramName(char* text)
{
    return GetProgramNameIndexed(-1, GetProgram(), text);
}

int CVST3PlugIn::SetProgramName(const char*)
{
    SearchFlag(ParameterInfo::kIsProgramChange, programChangeState_, programChangeIndex_);
    return 0;
}

// Finds the first parameter carrying the flag and remembers the outcome in state, so the parameter
// list is walked only once per flag. Failures are remembered too, until state is set back to
// kNotSearched. The index is written only when one is found, so callers test for a positive result
// before using it.
int CVST3PlugIn::SearchFlag(int32_t flag, int8_t& state, int& index)
{
    if (state != kNotSearched)
        return state;
    if (!controller_) {
        state = kNoController;
        return state;
    }
    const int count = GetNumParams();
    for (int i = 0; i < count; ++i) {
        ParameterInfo info;
        if (ReadParameterInfo(i, info) && (info.flags & flag)) {
            index = i;
            state = kFound;
            return state;
        }
    }
    state = kNotFound;
    return state;
}

// Programs are 0 to stepCount and are spread evenly over the normalized range: with stepCount 127,
// program 64 is sent as 64 / 127, about 0.504. A stepCount of 0 is refused before it can become a
// divisor.
int CVST3PlugIn::SetProgram(int program)
{
    if (SearchFlag(ParameterInfo::kIsProgramChange, programChangeState_, programChangeIndex_) <= 0)
        return 0;
    ParameterInfo info;
    if (!ReadParameterInfo(programChangeIndex_, info) || info.stepCount <= 0 || program < 0 ||
        program > info.stepCount)
        return 0;
    return SetParameter(programChangeIndex_, static_cast<double>(program) / info.stepCount);
}

int CVST3PlugIn::GetProgram()
{
    if (SearchFlag(ParameterInfo::kIsProgramChange, programChangeState_, programChangeIndex_) <= 0)
        return 0;
    ParameterInfo info;
    if (!ReadParameterInfo(programChangeIndex_, info))
        return 0;
    const double x = GetParameter(programChangeIndex_);
    // Cuts the range into stepCount + 1 equal parts, which undoes SetProgram: 128 × 0.504 is about
    // 64.5, giving 64. A value of exactly 1.0 would give 128, so the minimum below brings it back
    // to 127.
    const double program = std::floor((info.stepCount + 1) * std::clamp(x, 0.0, 1.0));
    return std::min(info.stepCount, static_cast<int32>(program));
}

// Gives 0 when no parameter is marked as bypass, otherwise the result of SetParameter.
int CVST3PlugIn::SetBypass(bool on)
{
    if (SearchFlag(ParameterInfo::kIsBypass, bypassState_, bypassIndex_) <= 0)
        return 0;
    return SetParameter(bypassIndex_, on ? 1.0 : 0.0);
}

// Answers 1 for yes, -1 for no and 0 for unknown. Bypass and program change depend on the
// plug-in's parameters, so the first such question may walk the whole list; the others are fixed.
int CVST3PlugIn::CanDo(const char* text)
{
    if (!text)
        return 0;
    const std::string_view asked(text);
    if (asked == "bypass")
        return SearchFlag(ParameterInfo::kIsBypass, bypassState_, bypassIndex_);
    if (asked == "progChg")
        return SearchFlag(ParameterInfo::kIsProgramChange, programChangeState_, programChangeIndex_);
    if (asked == "sendVstEvents" || asked == "sendVstMidiEvent" || asked == "receiveVstEvents" ||
        asked == "receiveVstMidiEvent" || asked == "receiveVstTimeInfo" || asked == "midiProgramNames")
        return 1;
    if (asked == "offline")
        return -1;
    return 0;
}
