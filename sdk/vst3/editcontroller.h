// The controller side's base: host context, peer connection, the component handler and the
// host-visible parameters; EditControllerEx1 adds units and program lists.
#pragma once

#include "sdk/vst3/componentbase.h"
#include "sdk/vst3/fobject.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstunits.h"
#include "sdk/vst3/parameter.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vst3 {

class EditController
    : public ImplementsInterfaces<IEditController, IEditController2, IConnectionPoint, IDependent>,
      public ComponentBase
{
public:
    // IPluginBase
    tresult initialize(FUnknown* context) override;
    // Releases the parameters and the component handlers, then the host context.
    tresult terminate() override;

    // IEditController
    tresult setComponentState(IBStream* state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // IEditController2
    tresult setKnobMode(KnobMode mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    // IDependent: nothing by default.
    void update(FUnknown* changedUnknown, int32 message) override;

    // Gesture calls to the host's component handler; kResultFalse without one.
    virtual tresult beginEdit(ParamID id);
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized);
    virtual tresult endEdit(ParamID id);
    // The second component handler's operations; kResultFalse without one.
    tresult setDirty(bool state);
    tresult requestOpenEditor(FIDString name = "editor");
    tresult startGroupEdit();
    tresult finishGroupEdit();

    // The parameter of an id, or null; the host-visible container by default.
    virtual Parameter* getParameterObject(ParamID id);

    IComponentHandler* getComponentHandler() const { return componentHandler_.get(); }
    IComponentHandler2* getComponentHandler2() const { return componentHandler2_.get(); }
    KnobMode getHostKnobMode() const { return knobMode_; }
    ParameterContainer& getParameters() { return parameters; }

protected:
    ParameterContainer parameters;

private:
    IPtr<IComponentHandler> componentHandler_;
    IPtr<IComponentHandler2> componentHandler2_;
    KnobMode knobMode_ = kCircularMode;
};

// A unit: a named group of parameters with an optional program list.
class Unit : public FObject
{
    VST3_CLASS_ID("Unit", FObject)
public:
    Unit(std::string_view name, UnitID unitId, UnitID parentUnitId = kRootUnitId,
         ProgramListID programListId = kNoProgramListId);
    explicit Unit(const UnitInfo& unitInfo) : info(unitInfo) {}

    const UnitInfo& getInfo() const { return info; }
    UnitID getID() const { return info.id; }
    void setID(UnitID newID) { info.id = newID; }
    void setName(std::string_view name);
    ProgramListID getProgramListID() const { return info.programListId; }
    void setProgramListID(ProgramListID id) { info.programListId = id; }

protected:
    UnitInfo info{};
};

// A list of programs: names and, per program, attributes; its program-change parameter.
class ProgramList : public FObject
{
    VST3_CLASS_ID("ProgramList", FObject)
public:
    ProgramList(std::string_view name, ProgramListID listId, UnitID unitId);

    const ProgramListInfo& getInfo() const { return info; }
    ProgramListID getID() const { return info.id; }
    UnitID getUnitID() const { return unitId; }
    int32 getCount() const { return info.programCount; }

    // Answers the new program's index.
    virtual int32 addProgram(std::string_view name);
    virtual bool setProgramInfo(int32 programIndex, CString attributeId, std::string_view value);
    virtual tresult getProgramInfo(int32 programIndex, CString attributeId, String128 value);
    virtual tresult getProgramName(int32 programIndex, String128 name);
    virtual tresult setProgramName(int32 programIndex, std::string_view name);
    virtual tresult hasPitchNames(int32 programIndex);
    virtual tresult getPitchName(int32 programIndex, int16 midiPitch, String128 name);

    // A new program-change parameter (a list over the program names, id = the list id); the
    // caller owns the returned reference.
    virtual Parameter* getParameter();

protected:
    bool validIndex(int32 index) const { return index >= 0 && index < info.programCount; }

    ProgramListInfo info{};
    UnitID unitId;
    std::vector<std::string> programNames;
    std::vector<std::map<std::string, std::string>> programInfos;
};

// A program list whose programs name the notes of their key map.
class ProgramListWithPitchNames : public ProgramList
{
    VST3_CLASS_ID("ProgramListWithPitchNames", ProgramList)
public:
    using ProgramList::ProgramList;

    int32 addProgram(std::string_view name) override;
    // Names a pitch (0..127) of a program; an empty name removes it. False for a bad index.
    bool setPitchName(int32 programIndex, int16 pitch, std::string_view name);
    bool removePitchName(int32 programIndex, int16 pitch);
    void clearPitchNames(int32 programIndex);

    tresult hasPitchNames(int32 programIndex) override;
    tresult getPitchName(int32 programIndex, int16 midiPitch, String128 name) override;

private:
    std::vector<std::map<int16, std::string>> pitchNames;
};

class EditControllerEx1 : public EditController, public IUnitInfo
{
public:
    EditControllerEx1() = default;
    ~EditControllerEx1() override;

    // Releases the units and program lists, then terminates the base.
    tresult terminate() override;

    // Takes over the caller's reference.
    bool addUnit(Unit* unit);
    // Takes over the caller's reference and becomes nothing more than its owner.
    bool addProgramList(ProgramList* list);
    ProgramList* getProgramList(ProgramListID listId) const;
    // Tells the host (through its unit handler) that a list's programs changed.
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex = kAllProgramInvalid);

    // IUnitInfo
    int32 getUnitCount() override { return static_cast<int32>(units.size()); }
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 getProgramListCount() override { return static_cast<int32>(programLists.size()); }
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                           String128 attributeValue) override;
    tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                String128 name) override;
    UnitID getSelectedUnit() override { return selectedUnit; }
    tresult selectUnit(UnitID unitId) override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                         UnitID& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

    // FUnknown, resolved to the edit controller's.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return EditController::queryInterface(iid, obj);
    }
    uint32 addRef() override { return EditController::addRef(); }
    uint32 release() override { return EditController::release(); }

protected:
    void* findInterface(const char* iid) override;
    void releaseUnitsAndLists();

    std::vector<Unit*> units;
    std::vector<ProgramList*> programLists;
    UnitID selectedUnit = kRootUnitId;
};

}  // namespace vst3
