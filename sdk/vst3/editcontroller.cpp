/*
 * Implements the controller side of a plug-in: parameter access by id, edit reports to the host,
 * and optional units with program lists. Calls from the host look up a parameter or list and
 * delegate to it, with a neutral answer when the id is unknown. Edits travel the other way,
 * through the handler the host passes to setComponentHandler, and fail softly until it has. Units
 * and lists are reference counted, owned by the extended controller and given up in terminate or
 * the destructor.
 */
#include "sdk/vst3/editcontroller.h"

#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vst3 {

// --- EditController --------------------------------------------------------------------------------

tresult EditController::initialize(FUnknown* context)
{
    return initializeBase(context);
}

// Parameters and both handlers go before the base drops the host context. Afterwards beginEdit and
// the other host reports answer kResultFalse until a new handler is set.
tresult EditController::terminate()
{
    parameters.removeAll();
    componentHandler_.reset();
    componentHandler2_.reset();
    return terminateBase();
}

tresult EditController::setComponentState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult EditController::setState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult EditController::getState(IBStream* /*state*/)
{
    return kNotImplemented;
}

int32 EditController::getParameterCount()
{
    return parameters.getParameterCount();
}

tresult EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    Parameter* parameter = parameters.getParameterByIndex(paramIndex);
    if (!parameter)
        return kResultFalse;
    // Copies the data, so later changes to the parameter do not show in the caller's structure.
    // The as_const selects read-only access.
    info = std::as_const(*parameter).getInfo();
    return kResultTrue;
}

tresult EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    Parameter* parameter = getParameterObject(id);
    if (!parameter || !string)
        return kResultFalse;
    // Formats the value passed in, not the parameter's current one, so the host can ask for the
    // text of any value.
    parameter->toString(valueNormalized, string);
    return kResultTrue;
}

tresult EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    Parameter* parameter = getParameterObject(id);
    if (!parameter || !string)
        return kResultFalse;
    return parameter->fromString(string, valueNormalized) ? kResultTrue : kResultFalse;
}

ParamValue EditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    Parameter* parameter = getParameterObject(id);
    // An unknown id gives the value back unconverted, so the result alone does not reveal a failed
    // lookup; plainParamToNormalized does the same.
    return parameter ? parameter->toPlain(valueNormalized) : valueNormalized;
}

ParamValue EditController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    Parameter* parameter = getParameterObject(id);
    return parameter ? parameter->toNormalized(plainValue) : plainValue;
}

// The 0.0 for an unknown id looks the same as a parameter standing at its minimum.
ParamValue EditController::getParamNormalized(ParamID id)
{
    Parameter* parameter = getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.0;
}

// Updates the controller's copy and does not call the component handler. A change made by the user
// also has to be reported through beginEdit, performEdit and endEdit.
tresult EditController::setParamNormalized(ParamID id, ParamValue value)
{
    Parameter* parameter = getParameterObject(id);
    if (!parameter)
        return kResultFalse;
    parameter->setNormalized(value);
    return kResultTrue;
}

tresult EditController::setComponentHandler(IComponentHandler* handler)
{
    // Setting the same handler again is a success without new references or a second query.
    if (componentHandler_.get() == handler)
        return kResultTrue;
    componentHandler_ = IPtr<IComponentHandler>::share(handler);
    // The second interface is optional. It is adopted because the query already added a reference,
    // while the handler above is shared and gains one. If the host lacks it, setDirty,
    // requestOpenEditor and the group edit calls answer kResultFalse.
    componentHandler2_ = IPtr<IComponentHandler2>::adopt(queryAs<IComponentHandler2>(handler));
    return kResultTrue;
}

// Null means that there is no editor; a controller with a user interface overrides this.
IPlugView* EditController::createView(FIDString /*name*/)
{
    return nullptr;
}

tresult EditController::setKnobMode(KnobMode mode)
{
    // Relies on the knob modes being consecutive, with kCircularMode the lowest and kLinearMode
    // the highest.
    if (mode < kCircularMode || mode > kLinearMode)
        return kResultFalse;
    knobMode_ = mode;
    return kResultTrue;
}

tresult EditController::openHelp(TBool /*onlyCheck*/)
{
    return kResultFalse;
}

tresult EditController::openAboutBox(TBool /*onlyCheck*/)
{
    return kResultFalse;
}

tresult EditController::connect(IConnectionPoint* other)
{
    return connectBase(other);
}

tresult EditController::disconnect(IConnectionPoint* other)
{
    return disconnectBase(other);
}

tresult EditController::notify(IMessage* /*message*/)
{
    return kResultFalse;
}

void EditController::update(FUnknown* /*changedUnknown*/, int32 /*message*/) {}

// Opens a change gesture: one beginEdit, any number of performEdit calls, then endEdit with the
// same id. The host uses the bracket to record automation as one gesture.
tresult EditController::beginEdit(ParamID id)
{
    return componentHandler_ ? componentHandler_->beginEdit(id) : kResultFalse;
}

tresult EditController::performEdit(ParamID id, ParamValue valueNormalized)
{
    return componentHandler_ ? componentHandler_->performEdit(id, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID id)
{
    return componentHandler_ ? componentHandler_->endEdit(id) : kResultFalse;
}

tresult EditController::setDirty(bool state)
{
    // The interface takes a byte flag, hence the conversion from bool.
    return componentHandler2_ ? componentHandler2_->setDirty(state ? 1 : 0) : kResultFalse;
}

tresult EditController::requestOpenEditor(FIDString name)
{
    return componentHandler2_ ? componentHandler2_->requestOpenEditor(name) : kResultFalse;
}

// Brackets edits of several parameters that belong together; each call needs a matching
// finishGroupEdit.
tresult EditController::startGroupEdit()
{
    return componentHandler2_ ? componentHandler2_->startGroupEdit() : kResultFalse;
}

tresult EditController::finishGroupEdit()
{
    return componentHandler2_ ? componentHandler2_->finishGroupEdit() : kResultFalse;
}

// The single lookup behind the methods that take a parameter id. The pointer is borrowed from the
// container and null for an unknown id.
Parameter* EditController::getParameterObject(ParamID id)
{
    return parameters.getParameter(id);
}

// --- Unit ------------------------------------------------------------------------------------------

Unit::Unit(std::string_view name, UnitID unitId, UnitID parentUnitId, ProgramListID programListId)
{
    info.id = unitId;
    info.parentUnitId = parentUnitId;
    info.programListId = programListId;
    setName(name);
}

void Unit::setName(std::string_view name)
{
    // 128 is the full size of the name field in UTF-16 units, terminator included.
    copyToUtf16Field(name, info.name, 128);
}

// --- ProgramList -----------------------------------------------------------------------------------

ProgramList::ProgramList(std::string_view name, ProgramListID listId, UnitID unit) : unitId(unit)
{
    info.id = listId;
    info.programCount = 0;
    copyToUtf16Field(name, info.name, 128);
}

// Names and attributes grow together, so one index fits both vectors. The post-increment returns
// the new program's index: the first call gives 0 and leaves a count of 1.
int32 ProgramList::addProgram(std::string_view name)
{
    programNames.emplace_back(name);
    programInfos.emplace_back();
    return info.programCount++;
}

bool ProgramList::setProgramInfo(int32 programIndex, CString attributeId, std::string_view value)
{
    if (!validIndex(programIndex) || !attributeId)
        return false;
    // Creates the attribute or replaces an earlier value of the same id.
    programInfos[static_cast<size_t>(programIndex)][attributeId] = std::string(value);
    return true;
}

tresult ProgramList::getProgramInfo(int32 programIndex, CString attributeId, String128 value)
{
    if (!validIndex(programIndex) || !attributeId || !value)
        return kResultFalse;
    const auto& attributes = programInfos[static_cast<size_t>(programIndex)];
    const auto found = attributes.find(attributeId);
    // A missing attribute leaves the caller's buffer untouched.
    if (found == attributes.end())
        return kResultFalse;
    copyToUtf16Field(found->second, value, 128);
    return kResultTrue;
}

tresult ProgramList::getProgramName(int32 programIndex, String128 name)
{
    if (!validIndex(programIndex) || !name)
        return kResultFalse;
    copyToUtf16Field(programNames[static_cast<size_t>(programIndex)], name, 128);
    return kResultTrue;
}

// Renames an existing program and never adds one.
tresult ProgramList::setProgramName(int32 programIndex, std::string_view name)
{
    if (!validIndex(programIndex))
        return kResultFalse;
    programNames[static_cast<size_t>(programIndex)] = std::string(name);
    return kResultTrue;
}

tresult ProgramList::hasPitchNames(int32 /*programIndex*/)
{
    return kResultFalse;
}

tresult ProgramList::getPitchName(int32 /*programIndex*/, int16 /*midiPitch*/, String128 /*name*/)
{
    return kResultFalse;
}

Parameter* ProgramList::getParameter()
{
    // Creates a new parameter on each call and keeps no pointer to it, so the caller takes it
    // over. The list id doubles as the parameter id and must not clash with another parameter.
    auto* parameter = new StringListParameter(
        utf16ToUtf8(info.name, 128), static_cast<ParamID>(info.id), {},
        ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange, unitId);
    // Appended in index order so that a step of the parameter matches the program index. Programs
    // added later do not reach a parameter already made.
    for (const std::string& name : programNames)
        parameter->appendString(name);
    return parameter;
}

int32 ProgramListWithPitchNames::addProgram(std::string_view name)
{
    // Adds an empty pitch map for the new program, so the index that the base returns is valid
    // here as well.
    pitchNames.emplace_back();
    return ProgramList::addProgram(name);
}

// Pitches are MIDI notes 0 to 127. An empty name removes the entry instead of storing it, which
// keeps hasPitchNames truthful; that succeeds even if there was no entry.
bool ProgramListWithPitchNames::setPitchName(int32 programIndex, int16 pitch, std::string_view name)
{
    if (!validIndex(programIndex) || pitch < 0 || pitch > 127)
        return false;
    auto& names = pitchNames[static_cast<size_t>(programIndex)];
    if (name.empty())
        names.erase(pitch);
    else
        names[pitch] = std::string(name);
    return true;
}

bool ProgramListWithPitchNames::removePitchName(int32 programIndex, int16 pitch)
{
    if (!validIndex(programIndex))
        return false;
    // True only if a name was really stored for the pitch, since erase returns the number of
    // entries removed.
    return pitchNames[static_cast<size_t>(programIndex)].erase(pitch) > 0;
}

void ProgramListWithPitchNames::clearPitchNames(int32 programIndex)
{
    if (validIndex(programIndex))
        pitchNames[static_cast<size_t>(programIndex)].clear();
}

// Looks at the current entries, so a program whose last pitch name was removed answers
// kResultFalse again.
tresult ProgramListWithPitchNames::hasPitchNames(int32 programIndex)
{
    if (!validIndex(programIndex))
        return kResultFalse;
    return pitchNames[static_cast<size_t>(programIndex)].empty() ? kResultFalse : kResultTrue;
}

tresult ProgramListWithPitchNames::getPitchName(int32 programIndex, int16 midiPitch, String128 name)
{
    if (!validIndex(programIndex) || !name)
        return kResultFalse;
    const auto& names = pitchNames[static_cast<size_t>(programIndex)];
    const auto found = names.find(midiPitch);
    // A pitch without a name fails, with the buffer unwritten, even if the program has names for
    // other pitches.
    if (found == names.end())
        return kResultFalse;
    copyToUtf16Field(found->second, name, 128);
    return kResultTrue;
}

// --- EditControllerEx1 -----------------------------------------------------------------------------

EditControllerEx1::~EditControllerEx1()
{
    // Covers a controller destroyed without terminate. After terminate both vectors are empty and
    // this does nothing.
    releaseUnitsAndLists();
}

// Gives up the one reference held for each entry. Clearing the vectors afterwards makes a second
// call harmless.
void EditControllerEx1::releaseUnitsAndLists()
{
    for (Unit* unit : units)
        unit->release();
    units.clear();
    for (ProgramList* list : programLists)
        list->release();
    programLists.clear();
}

tresult EditControllerEx1::terminate()
{
    releaseUnitsAndLists();
    // The units are gone by now, so the selection falls back to the root unit for the next
    // initialize.
    selectedUnit = kRootUnitId;
    return EditController::terminate();
}

// Adds IUnitInfo to the interfaces the base controller offers; other ids are passed on.
void* EditControllerEx1::findInterface(const char* iid)
{
    if (IUnitInfo::iid.equals(iid))
        return static_cast<IUnitInfo*>(this);
    return EditController::findInterface(iid);
}

// Takes over the caller's reference without adding one. The caller must not release the unit after
// success, nor add the same pointer twice, as each entry is released once.
bool EditControllerEx1::addUnit(Unit* unit)
{
    if (!unit)
        return false;
    units.push_back(unit);
    return true;
}

// Ownership works as in addUnit. List ids should be unique, because getProgramList returns the
// first match.
bool EditControllerEx1::addProgramList(ProgramList* list)
{
    if (!list)
        return false;
    programLists.push_back(list);
    return true;
}

ProgramList* EditControllerEx1::getProgramList(ProgramListID listId) const
{
    for (ProgramList* list : programLists)
        if (list->getID() == listId)
            return list;
    return nullptr;
}

tresult EditControllerEx1::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    // Unit notifications go through a separate, optional interface of the component handler. It is
    // queried for each call and released on return; without it the result is kResultFalse.
    IPtr<IUnitHandler> handler = IPtr<IUnitHandler>::adopt(queryAs<IUnitHandler>(getComponentHandler()));
    return handler ? handler->notifyProgramListChange(listId, programIndex) : kResultFalse;
}

tresult EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    // Negative indices are rejected before the cast, which would turn -1 into a huge unsigned
    // value.
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kResultFalse;
    info = units[static_cast<size_t>(unitIndex)]->getInfo();
    return kResultTrue;
}

// Takes a position in the list of lists, while the program queries below take a list id. A host
// walks the positions from 0 to learn the ids.
tresult EditControllerEx1::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex < 0 || listIndex >= getProgramListCount())
        return kResultFalse;
    info = programLists[static_cast<size_t>(listIndex)]->getInfo();
    return kResultTrue;
}

// Two lookups, each with its own failure: an unknown list id ends here, and a bad program index is
// refused by the list.
tresult EditControllerEx1::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    ProgramList* list = getProgramList(listId);
    return list ? list->getProgramName(programIndex, name) : kResultFalse;
}

tresult EditControllerEx1::getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                          String128 attributeValue)
{
    ProgramList* list = getProgramList(listId);
    return list ? list->getProgramInfo(programIndex, attributeId, attributeValue) : kResultFalse;
}

tresult EditControllerEx1::hasProgramPitchNames(ProgramListID listId, int32 programIndex)
{
    ProgramList* list = getProgramList(listId);
    // Decided by the list's own type: a plain list answers kResultFalse, one with pitch names
    // checks its map.
    return list ? list->hasPitchNames(programIndex) : kResultFalse;
}

tresult EditControllerEx1::getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                               String128 name)
{
    ProgramList* list = getProgramList(listId);
    return list ? list->getPitchName(programIndex, midiPitch, name) : kResultFalse;
}

// Records the choice and leaves the units themselves untouched.
tresult EditControllerEx1::selectUnit(UnitID unitId)
{
    selectedUnit = unitId;
    return kResultTrue;
}

// No bus is tied to a unit by default, and unitId is left unwritten. A controller that maps
// channels to units overrides this.
tresult EditControllerEx1::getUnitByBus(MediaType /*type*/, BusDirection /*dir*/, int32 /*busIndex*/,
                                        int32 /*channel*/, UnitID& /*unitId*/)
{
    return kResultFalse;
}

tresult EditControllerEx1::setUnitProgramData(int32 /*listOrUnitId*/, int32 /*programIndex*/,
                                              IBStream* /*data*/)
{
    return kResultFalse;
}

}  // namespace vst3
