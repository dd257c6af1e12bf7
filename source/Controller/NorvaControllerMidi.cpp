// MIDI controller mapping, note expressions, preference changes and the editor's close.
#include "source/Controller/NorvaController.h"

#include "source/Controller/DefaultValueGesture.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Controller/RestartComponentScope.h"

#include "source/Parameters/Definitions/UITemplateParams.h"

#include <cmath>

using namespace vst3;

namespace {

// Answers the host's questions about MIDI controllers and note expressions, carries changed
// preferences into parameters, and forwards FX rack edits. mpeEnabled_ decides how expression
// reaches the plug-in: with it off, the note expression queries are answered from
// noteExpressionTypes_; with it on, they report nothing, and pitch bend and mod wheel get separate
// parameters on channels above 0. Rack edits check their arguments, run inside a
// RestartComponentScope, and on a successful insert, removal or move clear the rack's stored name.
constexpr int32_t kWTOscTemplate = 67;
constexpr int32_t kWTOscOverviewIndex = 3;

}  // namespace

// Leaves id untouched unless it returns kResultOk. Without MPE, pitch bend and mod wheel of every
// channel lead to one shared proxy parameter each. With MPE only channel 0 keeps the proxies: a
// bend on channel 3 then maps to makeMidiControllerParamID(3, kPitchBend), so notes on different
// channels can bend apart.
tresult NorvaController::getMidiControllerAssignment(int32 /*busIndex*/, int16 channel, CtrlNumber controller,
                                                     ParamID& id)
{
    if (channel < 0 || channel >= kNumMidiChannels || controller < 0 || controller >= kCountCtrlNumber)
        return kResultFalse;
    ParamID candidate = kNoParamID;
    if (controller == kCtrlModWheel && (!mpeEnabled_ || channel == 0))
        candidate = kModWheelProxyParamID;
    else if (controller == kPitchBend && (!mpeEnabled_ || channel == 0))
        candidate = kPitchBendProxyParamID;
    else
        candidate = makeMidiControllerParamID(channel, controller);
    // An id is only handed out if a parameter is registered under it, so the host never gets an
    // assignment to a parameter it cannot find.
    if (candidate == kNoParamID || !parameters.getParameter(candidate))
        return kResultFalse;
    id = candidate;
    return kResultOk;
}

namespace {

// The single gate for all note expression queries below. They have to agree, or the host would see
// a count without matching infos. Only bus 0, channel 0 offers expressions, and none are offered
// in MPE mode.
bool offersNoteExpression(bool mpe, int32 busIndex, int16 channel)
{
    return !mpe && busIndex == 0 && channel == 0;
}

}  // namespace

int32 NorvaController::getNoteExpressionCount(int32 busIndex, int16 channel)
{
    return offersNoteExpression(mpeEnabled_, busIndex, channel)
               ? noteExpressionTypes_.getNoteExpressionCount()
               : 0;
}

tresult NorvaController::getNoteExpressionInfo(int32 busIndex, int16 channel, int32 index,
                                               NoteExpressionTypeInfo& info)
{
    if (!offersNoteExpression(mpeEnabled_, busIndex, channel))
        return kResultFalse;
    return noteExpressionTypes_.getNoteExpressionInfo(index, info);
}

tresult NorvaController::getNoteExpressionStringByValue(int32 busIndex, int16 channel,
                                                        NoteExpressionTypeID id, NoteExpressionValue value,
                                                        String128 string)
{
    if (!offersNoteExpression(mpeEnabled_, busIndex, channel))
        return kResultFalse;
    return noteExpressionTypes_.getNoteExpressionStringByValue(id, value, string);
}

tresult NorvaController::getNoteExpressionValueByString(int32 busIndex, int16 channel,
                                                        NoteExpressionTypeID id, const TChar* string,
                                                        NoteExpressionValue& value)
{
    if (!offersNoteExpression(mpeEnabled_, busIndex, channel))
        return kResultFalse;
    return noteExpressionTypes_.getNoteExpressionValueByString(id, string, value);
}

tresult NorvaController::getPhysicalUIMapping(int32 busIndex, int16 channel, PhysicalUIMapList& list)
{
    if (!offersNoteExpression(mpeEnabled_, busIndex, channel))
        return kResultFalse;
    return noteExpressionTypes_.getPhysicalUIMapping(list);
}

// Brings everything that mirrors a preference up to date. Each part compares before it writes, or
// writes a value that is the same when repeated, so a call without real changes sends no edits and
// no restart.
void NorvaController::prefsChanged(Prefs& prefs)
{
    default_value_gesture::setControlClickResets(prefs.getBool(Prefs::Bool::DoubleClickForTextEntry));
    const bool overview3D = prefs.getBool(Prefs::Bool::DefaultOverviewTypeIs3D);
    // Only the default value is replaced for the three oscillators. The view shown now stays as it
    // is, and the new choice takes effect when something falls back to the default.
    if (const UITemplateParams* wtTemplate = getUITemplateParams(kWTOscTemplate))
        for (int32_t osc = 0; osc < 3; ++osc)
            if (Parameter* overview =
                    oscTypeParams_[0].getParameter(wtTemplate->paramIDOfIndex(kWTOscOverviewIndex, osc)))
                overview->getInfo().defaultNormalizedValue = overview3D ? 1.0 : 0.0;
    for (size_t n = 0; n < Prefs::kNumBools; ++n) {
        // Parameter ids are the base plus the enum's number, so reordering the preference enum
        // would tie the parameters to other preferences. Numbers without a parameter are skipped.
        Parameter* parameter = uiParams_.getParameter(kBoolPrefParamBase + static_cast<ParamID>(n));
        if (!parameter)
            continue;
        const bool value = prefs.getBool(static_cast<Prefs::Bool>(n));
        // Comparing first keeps the host from receiving an edit for every preference on each call.
        if ((parameter->toPlain(parameter->getNormalized()) != 0.0) != value)
            setParamAndPerformEdit(parameter->getInfo().id, value ? 1.0 : 0.0);
    }
    for (size_t n = 0; n < Prefs::kNumInts; ++n) {
        Parameter* parameter = uiParams_.getParameter(kIntPrefParamBase + static_cast<ParamID>(n));
        if (!parameter)
            continue;
        const int value = prefs.getInt(static_cast<Prefs::Int>(n));
        // Rounding absorbs the error of the normalized form: a stored 3 that reads back as 2.9999
        // still counts as equal.
        if (std::lround(parameter->toPlain(parameter->getNormalized())) != value)
            setParamAndPerformEdit(parameter->getInfo().id, parameter->toNormalized(value));
    }
    if (exprY_) {
        const bool bipolar = prefs.getBool(Prefs::Bool::ExprYActsBiDirectional);
        const bool isBipolar = (exprY_->getInfo().flags & NoteExpressionTypeInfo::kIsBipolar) != 0;
        // The flag in the expression's own info serves as the record of the current state, so
        // range and flags must change together.
        if (bipolar != isBipolar) {
            if (bipolar) {
                exprY_->setRange(-100.0, 100.0, 0.0);
                exprY_->getInfo().flags =
                    NoteExpressionTypeInfo::kIsBipolar | NoteExpressionTypeInfo::kIsAbsolute;
            } else {
                exprY_->setRange(0.0, 100.0, 0.0);
                exprY_->getInfo().flags = NoteExpressionTypeInfo::kIsAbsolute;
            }
            // In MPE mode the host is offered no note expressions, so there is nothing for it to
            // query again.
            if (sharedData_.get() && !mpeEnabled_)
                raiseRestartFlags(kNoteExpressionChanged);
        }
    }
    updatePitchNames();
    // The preset database follows the content folder, wherever it was chosen (another instance's
    // first run, the settings page).
    if (context_.presetManager && prefs.isPresetsFolderValid()) {
        // The path is derived from the content folder and set only if it differs from the one in
        // use, so unrelated preference changes leave the database alone.
        const std::string database =
            PresetManager::databasePathForContent(prefs.getString(Prefs::Text::NorvaPresetsPath));
        if (database != context_.presetManager->databasePath())
            context_.presetManager->setDatabasePath(database);
    }
}

// Reports the closing through a parameter edit, if that parameter exists, before the controller's
// own open flag drops.
void NorvaController::willClose()
{
    if (Parameter* parameter = uiParams_.getParameter(kEditorClosedParamID))
        setParamAndPerformEdit(kEditorClosedParamID, parameter->toNormalized(0.0));
    editorOpen_ = false;
}

// Sends a complete edit gesture to the host, which expects performEdit between beginEdit and
// endEdit. The controller's own parameter object is not set here.
void NorvaController::reportParamValue(ParamID id, double value)
{
    beginEdit(id);
    performEdit(id, value);
    endEdit(id);
}

void NorvaController::announceTitlesChanged()
{
    raiseRestartFlags(kParamTitlesChanged);
}

// The tuning reference is the parameter registered under id 0; the result is null if there is
// none.
Parameter* NorvaController::tuningReference()
{
    return parameters.getParameter(0);
}

void NorvaController::moduleParamsCreated(FXParamList& list)
{
    applyRateAndTempo(list);
}

// Returns false for an unknown rack or when the rack refuses the module; the rack's name is kept
// in both cases.
bool NorvaController::insertFXModule(int32_t rack, int32_t position, int32_t fxType, bool updateLatency,
                                     const nlohmann::json* moduleState)
{
    if (rack < 0 || rack >= kNumRacks)
        return false;
    RestartComponentScope scope(*this);
    if (!racks_[static_cast<size_t>(rack)]->insertModule(position, fxType, updateLatency, moduleState))
        return false;
    // The rack no longer is the file it was loaded from.
    context_.fxRackNames[static_cast<size_t>(rack)].clear();
    return true;
}

bool NorvaController::removeFXModule(int32_t rack, int32_t position, bool updateLatency)
{
    if (rack < 0 || rack >= kNumRacks)
        return false;
    RestartComponentScope scope(*this);
    if (!racks_[static_cast<size_t>(rack)]->removeModule(position, updateLatency))
        return false;
    // As after an insert, the name goes only once the removal has succeeded.
    context_.fxRackNames[static_cast<size_t>(rack)].clear();
    return true;
}

bool NorvaController::moveFXModule(int32_t fromRack, int32_t fromPosition, int32_t toRack, int32_t toPosition,
                                   bool updateLatency)
{
    RestartComponentScope scope(*this);
    if (!ControllerFXRack::moveModule({racks_[0].get(), racks_[1].get(), racks_[2].get()}, fromRack,
                                      fromPosition, toRack, toPosition, updateLatency))
        return false;
    // Both racks now differ from their files. For a move within one rack the two lines clear the
    // same entry.
    context_.fxRackNames[static_cast<size_t>(fromRack)].clear();
    context_.fxRackNames[static_cast<size_t>(toRack)].clear();
    return true;
}

bool NorvaController::isFXParamMappedToProxy(int32_t rack, int32_t position, int32_t index) const
{
    return rack >= 0 && rack < kNumRacks &&
           racks_[static_cast<size_t>(rack)]->findProxyForParam(position, index) != nullptr;
}

// Accepts slots 0 to 15. Every negative slot is passed on as -1, so -5 and -1 have the same
// effect, while 16 is refused.
bool NorvaController::mapFXParamToProxy(int32_t rack, int32_t position, int32_t index, int32_t proxySlot)
{
    if (rack < 0 || rack >= kNumRacks || proxySlot > 15)
        return false;
    RestartComponentScope scope(*this);
    return racks_[static_cast<size_t>(rack)]->mapParamToProxy(position, index,
                                                              proxySlot < 0 ? -1 : proxySlot);
}
