// Host edits with their undo steps, linked parameters, parameter lookup and the routing between
// ids, modules and the proxies the host sees.
#include "source/Controller/NorvaController.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ProxyParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace vst3;

namespace {

// Carries parameter edits from the begin, perform and end calls to the host, the message sender,
// the undo manager and the linked controllers. Ids below kPrivateParamOffset reach the host as
// they are; a higher one goes out under the id of the proxy that targets it, or through sender_
// when it has none. beginEdit collects old values in currentEdit_ and endEdit adds the new ones,
// handing over one undo step when the last open gesture closes, so the calls must be paired. The
// lookup methods turn an id into a parameter object or a module name, instance and index,
// following proxies to their present targets.
constexpr ParamID kPrivateEnd = 200000000;
constexpr ParamID kOscBlockEnd = 207000000;
constexpr ParamID kUIEnd = 500000000;
// A proxy id is this base plus 1000 per oscillator plus the index. The last one, 1004054, is
// oscillator 4 at index 54, which is 33 + 21, the last of 22 proxies.
constexpr ParamID kOscProxyFirst = 1000000;
constexpr ParamID kOscProxyLast = 1004054;
constexpr ParamID kOscProxyFirstIndex = 33;

struct OscTypeRow
{
    const char* name;
    ParamID firstId;
    // How many of an oscillator's 22 proxies this type uses; the rest are left without a target.
    int32_t proxies;
};

// The row number is the value oscillatorType returns, so the order must not change. No row may
// pass 22, or its last parameters would get no proxy.
constexpr OscTypeRow kOscTypeRows[7] = {
    {"WTOsc", 200000000, 10},       {"MultiSampleOsc", 201000000, 17}, {"SampleOsc", 202000000, 6},
    {"GranularOsc", 203000000, 22}, {"SpectralOsc", 204000000, 10},    {"NoiseOsc", 205000000, 4},
    {"SubOsc", 206000000, 3},
};

// The FX template numbers and the FX type each stands for.
constexpr std::pair<int32_t, int32_t> kFXTemplateTypes[] = {
    {11, kFXBode},    {12, kFXChorus},     {13, kFXCompressor}, {14, kFXConv},
    {15, kFXDelay},   {16, kFXDistortion}, {17, kFXEQ},         {18, kFXFilter},
    {19, kFXFlanger}, {20, kFXHyper},      {22, kFXPhaser},     {23, kFXReverb},
    {26, kFXSplit},   {27, kFXSplit3},     {28, kFXSplitMS},    {29, kFXUtils},
};

// Gives -1 for a number not in the table, such as 21, and getParameterObject uses that to tell
// effect templates from the others.
int32_t fxTypeOfTemplate(int32_t templ)
{
    for (const auto& [number, type] : kFXTemplateTypes)
        if (number == templ)
            return type;
    return -1;
}

// Pairs a template number with an index into oscTypeParams_: 60 leads to block 4, whose ids start
// at 204000000.
constexpr std::pair<int32_t, int32_t> kOscTypeTemplateBlocks[] = {
    {31, 3}, {48, 1}, {58, 2}, {60, 4}, {67, 0}};

}  // namespace

// One undoable gesture of parameter edits.
class NorvaController::ParamEditAction : public UndoManager::Action
{
public:
    explicit ParamEditAction(NorvaController& owner) : controller(owner) {}

    // Both directions replay through gesture, so the host and the linked controllers see an undo
    // or redo as an ordinary edit.
    void perform() override { apply(newValues); }
    void undo() override { apply(oldValues); }

    int32_t find(ParamID id) const
    {
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : static_cast<int32_t>(it - ids.begin());
    }

    NorvaController& controller;
    // The three vectors run in parallel: entry i of each belongs to the same parameter, so they
    // must grow and shrink together.
    std::vector<ParamID> ids;
    std::vector<double> oldValues;
    std::vector<double> newValues;
    // The number of beginEdit calls still open, over all the ids of this action.
    int32_t nesting = 0;

private:
    void apply(const std::vector<double>& values)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            controller.gesture(ids[i], values[i]);
    }
};

void NorvaController::dropOpenEdit()
{
    // The open action is a raw owning pointer until endEditGuarded moves it into a unique_ptr.
    // Deleting null does nothing, so a call with no open edit is fine.
    delete currentEdit_;
    currentEdit_ = nullptr;
}

void NorvaController::gesture(ParamID id, double value)
{
    // The order matters: setParamNormalized passes a linked value on only while the edit is open,
    // and endEdit reads the parameter's value as the new value of the undo step.
    beginEdit(id);
    setParamNormalized(id, value);
    performEdit(id, value);
    endEdit(id);
}

void NorvaController::takeBackPress(ParamID id, double valueBeforePress)
{
    Parameter* parameter = getParameterObject(id);
    auto* step = dynamic_cast<ParamEditAction*>(undoManager_.lastStep());
    // The press can be removed from the history only if it is the whole last step: no edit open,
    // this id alone, and the value unchanged since. The exact comparison works because endEdit
    // copied the value from the same parameter.
    if (parameter && step && !currentEdit_ && step->ids.size() == 1 && step->ids[0] == id &&
        step->newValues[0] == parameter->getNormalized()) {
        // Copied out first, because the step must not be touched once dropLastStep has run.
        const double before = step->oldValues[0];
        undoManager_.dropLastStep();
        // beginEditGuarded records nothing while the undo manager is busy, so going back leaves no
        // step of its own.
        const UndoManager::BusyScope unrecorded(undoManager_);
        gesture(id, before);
        return;
    }
    // When the last step is something else, the value still goes back, but as a new undoable
    // gesture.
    gesture(id, valueBeforePress);
}

bool NorvaController::isParamBeingEdited(ParamID id) const
{
    return std::find(beingEdited_.begin(), beingEdited_.end(), id) != beingEdited_.end();
}

ParamID NorvaController::hostIdFor(ParamID id)
{
    if (id < kPrivateParamOffset)
        return id;
    // A private parameter without a proxy has no id the host knows, hence kNoParamID.
    ProxyParameter* proxy = findProxyForParam(id);
    return proxy ? proxy->getInfo().id : kNoParamID;
}

// The step is 0 for begin, 1 for perform and 2 for end. Controllers that have the parameter locked
// are passed over.
void NorvaController::forwardLinkedGesture(ParamID id, int step, double value)
{
    LinkedParamTable::Entry* entry = LinkedParamTable::instance().find(id);
    if (!entry || !entry->isLinked())
        return;
    // A perform or end without an open begin stays in this controller, so the others get no
    // unpaired calls.
    if (step != 0 && !isParamBeingEdited(id))
        return;
    for (NorvaController* other : liveControllers()) {
        if (other == this || other->isParamLocked(id))
            continue;
        IComponentHandler* handler = other->getComponentHandler();
        if (step == 0 && handler)
            handler->beginEdit(id);
        else if (step == 1) {
            if (handler)
                handler->performEdit(id, value);
            // Sent even when that controller has no handler. Its parameter object is not written
            // here; setParamNormalized does that.
            other->sendPrivateParamChange(id, value);
        } else if (step == 2 && handler)
            handler->endEdit(id);
    }
}

tresult NorvaController::beginEdit(ParamID id)
{
    // No exception may cross the plug-in interface into the host, so the public edit calls turn
    // one into kInternalError.
    try {
        noteActivity();
        return beginEditGuarded(id);
    } catch (...) {
        return kInternalError;
    }
}

// A private parameter without a proxy returns kResultFalse although its edit was opened and
// recorded, so that result does not mean the edit was refused.
tresult NorvaController::beginEditGuarded(ParamID id)
{
    // Outside initialize and terminate no parameter exists to edit.
    if (id == kNoParamID || !initialized_)
        return kResultFalse;
    // Noted before anything else, because setParamNormalized and the later forwarding steps check
    // this list.
    beingEdited_.push_back(id);
    forwardLinkedGesture(id, 0, 0.0);
    // Edits of editor template parameters, and those made while the undo manager is busy, leave no
    // undo step.
    if (id < kUITemplateParamBase && !undoManager_.isBusy()) {
        if (!currentEdit_)
            currentEdit_ = new ParamEditAction(*this);
        // Only the first begin of an id stores the old value. Later ones in the same action keep
        // it, so undo goes back to the start of the whole gesture.
        if (currentEdit_->find(id) < 0) {
            Parameter* parameter = getParameterObject(id);
            currentEdit_->ids.push_back(id);
            currentEdit_->oldValues.push_back(parameter ? parameter->getNormalized() : 0.0);
            // NaN holds the place until endEdit knows the value; it equals nothing, not even
            // itself.
            currentEdit_->newValues.push_back(std::numeric_limits<double>::quiet_NaN());
        }
        ++currentEdit_->nesting;
    }
    const ParamID hostId = hostIdFor(id);
    if (hostId == kNoParamID)
        return kResultFalse;
    return EditControllerEx1::beginEdit(hostId);
}

tresult NorvaController::performEdit(ParamID id, ParamValue value)
{
    try {
        noteActivity();
        return performEditGuarded(id, value);
    } catch (...) {
        return kInternalError;
    }
}

tresult NorvaController::performEditGuarded(ParamID id, ParamValue value)
{
    // Outside initialize and terminate no parameter exists to edit.
    if (id == kNoParamID || !initialized_)
        return kResultFalse;
    forwardLinkedGesture(id, 1, value);
    // Any edit that gets this far discards the kept state, since it no longer matches the
    // parameters.
    restoredControllerState_.reset();
    // These three go to the host under their own id and leave the preset's edited flag alone.
    const bool unmarked = id == kPitchBendAutoParamID || id == kProgramParamID || id == kBypassParamID;
    ParamID hostId = id;
    if (!unmarked && id < kUITemplateParamBase)
        setPresetEdited();
    if (!unmarked) {
        // Editor template parameters stop here: linked controllers have been told, but neither the
        // host nor sender_ gets the value.
        if (id >= kUITemplateParamBase)
            return kResultFalse;
        if (id >= kPrivateParamOffset) {
            ProxyParameter* proxy = findProxyForParam(id);
            if (!proxy) {
                // With no proxy the host sees no edit at all, so a successful send calls setDirty
                // to report that the state has changed.
                const tresult sent = sendPrivateParamEdit(id, value);
                if (sent == kResultOk)
                    setDirty(true);
                return sent;
            }
            hostId = proxy->getInfo().id;
        }
    }
    return EditControllerEx1::performEdit(hostId, value);
}

tresult NorvaController::endEdit(ParamID id)
{
    try {
        return endEditGuarded(id);
    } catch (...) {
        return kInternalError;
    }
}

tresult NorvaController::endEditGuarded(ParamID id)
{
    // Outside initialize and terminate no parameter exists to edit.
    if (id == kNoParamID || !initialized_)
        return kResultFalse;
    // Forwarded before the id leaves beingEdited_, since forwardLinkedGesture ignores an end for
    // an id that is not in that list.
    forwardLinkedGesture(id, 2, 0.0);
    beingEdited_.erase(std::remove(beingEdited_.begin(), beingEdited_.end(), id), beingEdited_.end());
    if (id < kUITemplateParamBase && currentEdit_) {
        const int32_t index = currentEdit_->find(id);
        if (index >= 0) {
            Parameter* parameter = getParameterObject(id);
            const double now = parameter ? parameter->getNormalized() : 0.0;
            const auto at = static_cast<size_t>(index);
            // A parameter that ends where it began is dropped: 0.5 moved to 0.8 and back to 0.5
            // leaves no undo step.
            if (now == currentEdit_->oldValues[at]) {
                currentEdit_->ids.erase(currentEdit_->ids.begin() + index);
                currentEdit_->oldValues.erase(currentEdit_->oldValues.begin() + index);
                currentEdit_->newValues.erase(currentEdit_->newValues.begin() + index);
            } else {
                currentEdit_->newValues[at] = now;
                // A clip slot's parameter that ends changed marks its clip modified.
                if (ControllerClipBase* clip = clipEditedBySlotParam(id))
                    clip->markModified();
            }
        }
        // Beginning A and B, then ending A and B, counts 1, 2, 1, 0 and gives one step with both
        // ids. The count falls even when the id has already been dropped from the action.
        if (--currentEdit_->nesting <= 0) {
            currentEdit_->nesting = 0;
            // An action left empty is not handed over; it stays in currentEdit_ for the next
            // beginEdit to fill.
            if (!currentEdit_->ids.empty()) {
                std::unique_ptr<UndoManager::Action> action(currentEdit_);
                // Cleared before addAction, so an edit started from there opens a new action and
                // does not write into the one given away.
                currentEdit_ = nullptr;
                undoManager_.addAction(std::move(action));
            }
        }
    }
    // The key names depend on these octaves. They are refreshed once as the gesture ends, not on
    // each performEdit.
    if (id == kClipTriggerOctaveParamID || id == kArpTriggerOctaveParamID)
        updatePitchNames();
    if (id < kPrivateParamOffset)
        return EditControllerEx1::endEdit(id);
    // Mirrors beginEditGuarded: the host gets an end only under the proxy id that it could also
    // have got a begin for.
    if (ProxyParameter* proxy = findProxyForParam(id))
        return EditControllerEx1::endEdit(proxy->getInfo().id);
    return kResultFalse;
}

ControllerClipBase* NorvaController::clipEditedBySlotParam(ParamID id) const
{
    constexpr int32_t kMidiClipOffsetIndex = 12;
    const ParamIdParts parts = decodeParamID(id);
    if (!parts.type || parts.index < 0)
        return nullptr;
    // A change at index 12 of a MIDI clip slot does not count as a change to the clip, while in an
    // arp clip slot each index does.
    if (std::strcmp(parts.type, ControllerMidiClip::kKindName) == 0 && parts.index != kMidiClipOffsetIndex)
        return midiClipBank_->clip(parts.instance);
    if (std::strcmp(parts.type, ControllerArpClip::kKindName) == 0)
        return arpClipBank_->clip(parts.instance);
    return nullptr;
}

void NorvaController::applyCouplings(ParamID id, double value)
{
    // Routing slots 5 and 6 never both leave their filter input at 0.
    if (id == 109005003 || id == 109006003) {
        const ParamID other = id == 109005003 ? 109006003 : 109005003;
        Parameter* self = getParameterObject(id);
        Parameter* partner = getParameterObject(other);
        // The incoming value is tested because the parameter itself is written only after this
        // call. If slot 6 is at 0 and slot 5 goes to 0, slot 6 moves to 1. That gesture comes back
        // here with a plain value of 1, so it sets off no further one.
        if (self && partner && std::lround(self->toPlain(value)) == 0 &&
            std::lround(partner->toPlain(partner->getNormalized())) == 0)
            gesture(other, partner->toNormalized(1.0));
    }
    if (id == 100000027 || id == 100000028) {
        const ParamID other = id == 100000027 ? 100000028 : 100000027;
        Parameter* self = getParameterObject(id);
        Parameter* partner = getParameterObject(other);
        if (self && partner && std::lround(self->toPlain(value)) == 2 &&
            std::lround(partner->toPlain(value)) == 2)
            gesture(other, partner->toNormalized(0.0));
    }
}

ParamValue NorvaController::getParamNormalized(ParamID id)
{
    try {
        // A failure while catching up is swallowed, so the host still gets the stored value.
        catchUpTick();
    } catch (...) {
    }
    return EditControllerEx1::getParamNormalized(id);
}

tresult NorvaController::setParamNormalized(ParamID id, ParamValue value)
{
    try {
        noteActivity();
        catchUpTick();
        applyCouplings(id, value);
        LinkedParamTable::Entry* entry = LinkedParamTable::instance().find(id);
        // Only an open edit spreads a linked value. A plain set, such as one from automation or a
        // loaded state, stays in this controller.
        if (entry && entry->isLinked() && isParamBeingEdited(id)) {
            entry->store(value);
            for (NorvaController* other : liveControllers())
                if (other != this && !other->isParamLocked(id))
                    if (Parameter* parameter = other->getParameterObject(id))
                        parameter->setNormalized(value);
        }
        Parameter* parameter = getParameterObject(id);
        if (!parameter)
            return kResultFalse;
        parameter->setNormalized(value);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult NorvaController::setParamAndPerformEdit(ParamID id, ParamValue value)
{
    const tresult result = setParamNormalized(id, value);
    // Passes on the value as the parameter stored it, not as it was asked for. No gesture is
    // opened here, so a caller that wants an undo step must put beginEdit and endEdit around the
    // call.
    if (result == kResultOk)
        performEdit(id, EditControllerEx1::getParamNormalized(id));
    return result;
}

tresult NorvaController::getParamStringByValue(ParamID id, ParamValue value, String128 string)
{
    try {
        // The same id that announcePresetName edits; the text is the preset name and the value is
        // ignored. The limit of 128 is the length of String128.
        if (id == 0x7FFFFFFF && context_.wrapperKind == kWrapperAU && string) {
            copyToUtf16Field(context_.presetName->getText(), string, 128);
            return kResultOk;
        }
        return EditControllerEx1::getParamStringByValue(id, value, string);
    } catch (...) {
        return kInternalError;
    }
}

Parameter* NorvaController::findFXRackParameter(int32_t rack, int32_t slot, ParamID id)
{
    if (rack < 0 || rack >= kNumRacks || slot < 0)
        return nullptr;
    auto& slots = racks_[static_cast<size_t>(rack)]->slots();
    // A slot without params holds no effect, so its ids lead nowhere until one is loaded.
    if (static_cast<size_t>(slot) >= slots.size() || !slots[static_cast<size_t>(slot)].params)
        return nullptr;
    return slots[static_cast<size_t>(slot)].params->byId(id);
}

Parameter* NorvaController::findFXTemplateParameter(ParamID id, int32_t templ)
{
    const UITemplateParams* fxTemplate = getFXTemplateParams(fxTypeOfTemplate(templ));
    if (!fxTemplate)
        return nullptr;
    const int32_t position = fxTemplate->instanceOfParamID(id);
    if (position < 0)
        return nullptr;
    // The position packs rack and slot: 203 is rack 2, slot 3.
    return findFXRackParameter(position / 100, position % 100, id);
}

// Parameters live in several containers, and the id range picks the one to ask. Only the last line
// reads the list the host sees; an id that fits nowhere gives null.
Parameter* NorvaController::getParameterObject(ParamID id)
{
    if (id == kNoParamID)
        return nullptr;
    if (id >= kUITemplateParamBase && id < kUIEnd) {
        // The millions of the offset give the template number. Effect templates lead to the effect
        // in a rack slot, five others to an oscillator type block, and the remainder to uiParams_.
        const auto templ = static_cast<int32_t>((id - kUITemplateParamBase) / 1000000);
        if (fxTypeOfTemplate(templ) >= 0)
            return findFXTemplateParameter(id, templ);
        for (const auto& [number, block] : kOscTypeTemplateBlocks)
            if (number == templ)
                return oscTypeParams_[static_cast<size_t>(block)].getParameter(id);
        return uiParams_.getParameter(id);
    }
    if (id >= kFXRackEffectParamBase && id < kUITemplateParamBase) {
        const ParamID offset = id - kFXRackEffectParamBase;
        // An offset of 203007 splits into rack 2, slot 3 and index 7.
        return findFXRackParameter(static_cast<int32_t>(offset / 100000),
                                   static_cast<int32_t>((offset / 1000) % 100), id);
    }
    if (id >= kPrivateEnd && id < kOscBlockEnd) {
        // For 203002014 this gives block 3, oscillator 2 and index 14.
        const auto block = static_cast<int32_t>((id - kPrivateEnd) / 1000000);
        const auto osc = static_cast<int32_t>((id % 1000000) / 1000);
        const auto index = static_cast<int32_t>(id % 1000);
        // Blocks 0 to 4 exist for oscillators 0 to 2, block 5 for oscillator 3 alone, and block 6
        // for oscillator 4 with indices up to 3. So 200003000, which is block 0 of oscillator 3,
        // gives null.
        const bool inBlock =
            (block < 5 && osc <= 2) || (block == 5 && osc == 3) || (block == 6 && osc == 4 && index <= 3);
        return inBlock ? oscTypeParams_[static_cast<size_t>(block)].getParameter(id) : nullptr;
    }
    if (id >= kPrivateParamOffset && id < kPrivateEnd)
        return privateParams_.getParameter(id);
    return parameters.getParameter(id);
}

NorvaParameter* NorvaController::getNorvaParameter(ParamID id)
{
    // Null also when the parameter exists but is of another class, such as a plain host parameter.
    return dynamic_cast<NorvaParameter*>(getParameterObject(id));
}

void NorvaController::update(FUnknown* changedUnknown, int32 message)
{
    auto* parameter = dynamic_cast<Parameter*>(FObject::unknownToObject(changedUnknown));
    if (!parameter)
        return;
    const ParamID id = std::as_const(*parameter).getInfo().id;
    // The parameter is about to go, so its pointer must leave watched_ or it would dangle.
    if (message == IDependent::kWillDestroy) {
        parameter->removeDependent(this);
        watched_.erase(std::remove(watched_.begin(), watched_.end(), parameter), watched_.end());
        return;
    }
    if (message == 4) {
        raiseRestartFlags(kParamTitlesChanged);
        return;
    }
    if (message != IDependent::kChanged)
        return;
    if (id == kProgramParamID) {
        applyProgramChange(static_cast<int32_t>(std::lround(parameter->toPlain(parameter->getNormalized()))));
        return;
    }
    // Matches the base id and the ones 1000 and 2000 above it, one for each oscillator with a
    // selectable type. The host is asked to read values and titles again only if a proxy got
    // another target.
    if (id >= kOscTypeParamBase && id <= kOscTypeParamBase + 2000 && (id - kOscTypeParamBase) % 1000 == 0) {
        if (rebindOscillatorProxies())
            raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
        return;
    }
    if (id >= kOscTypeParamBase + 1 && id <= kOscTypeParamBase + 2001 &&
        (id - kOscTypeParamBase - 1) % 1000 == 0) {
        raiseRestartFlags(kParamTitlesChanged);
        return;
    }
    if (id >= kMidiControllerParamBase && id < kModWheelProxyParamID) {
        // The remainder drops the millions of the offset and leaves the controller number.
        const auto controller = static_cast<int32_t>((id - kMidiControllerParamBase) % 1000000);
        const double value = parameter->toPlain(parameter->getNormalized());
        if (controller == 0)
            bankSelectValue_ = static_cast<int8_t>(std::lround(value));
        // A controller handled here is used up and is not forwarded as well.
        if (applyRockerController(controller, value))
            return;
        forwardMidiController(*parameter, controller);
        return;
    }
    if (id >= kBoolPrefParamBase && id < kBoolPrefParamBase + Prefs::kNumBools) {
        Prefs& prefs = Prefs::instance();
        const bool value = parameter->toPlain(parameter->getNormalized()) != 0.0;
        const auto pref = static_cast<Prefs::Bool>(id - kBoolPrefParamBase);
        // An equal value is neither saved nor announced, so a parameter that merely follows the
        // preference causes no second round.
        if (prefs.getBool(pref) != value) {
            prefs.setBool(pref, value);
            prefs.saveAndNotify();
        }
        return;
    }
    if (id >= kIntPrefParamBase && id < kIntPrefParamBase + Prefs::kNumInts) {
        Prefs& prefs = Prefs::instance();
        const auto value = static_cast<int>(std::lround(parameter->toPlain(parameter->getNormalized())));
        const auto pref = static_cast<Prefs::Int>(id - kIntPrefParamBase);
        if (prefs.getInt(pref) != value) {
            prefs.setInt(pref, value);
            prefs.saveAndNotify();
        }
    }
}

// --- Routing -----------------------------------------------------------------------------------

int32_t NorvaController::oscillatorType(int32_t osc)
{
    // Oscillators 3 and 4 have fixed types. For the others the clamp to 0..6 keeps the result a
    // valid row of kOscTypeRows.
    if (osc == 3)
        return 5;
    if (osc == 4)
        return 6;
    Parameter* type = privateParams_.getParameter(kOscTypeParamBase + static_cast<ParamID>(osc) * 1000);
    if (!type)
        return 0;
    return std::clamp(static_cast<int32_t>(std::lround(type->toPlain(type->getNormalized()))), 0, 6);
}

// Points each oscillator's 22 proxies at the parameters of its current type. With type 2 on
// oscillator 1, proxies 1001033 to 1001038 target 202001000 to 202001005 and the other 16 get
// none. The result tells whether any target changed.
bool NorvaController::rebindOscillatorProxies()
{
    bool changed = false;
    for (int32_t osc = 0; osc < kNumOscillators; ++osc) {
        const OscTypeRow& row = kOscTypeRows[static_cast<size_t>(oscillatorType(osc))];
        // During an edit of the type the copy keeps the old type for the edit's type change.
        if (osc < 3 && !isParamBeingEdited(kOscTypeParamBase + static_cast<ParamID>(osc) * 1000))
            oscTypes_[static_cast<size_t>(osc)] = oscillatorType(osc);
        for (int32_t j = 0; j < 22; ++j) {
            auto* proxy = dynamic_cast<ProxyParameter*>(
                parameters.getParameter(1000033 + static_cast<ParamID>(osc) * 1000 + j));
            if (!proxy)
                continue;
            NorvaParameter* target = nullptr;
            if (j < row.proxies)
                target = getNorvaParameter(row.firstId + static_cast<ParamID>(osc) * 1000 +
                                           static_cast<ParamID>(j));
            // Proxies already on the right target are skipped, so a repeated call sends nothing
            // and returns false.
            if (target == proxy->getTarget())
                continue;
            changed = true;
            proxy->setTarget(target);
            proxy->updateInfo();
            const auto id = static_cast<int32_t>(std::as_const(*proxy).getInfo().id);
            // The receiver is told which parameter now stands behind the proxy id, and its current
            // value. A proxy without a target is reported with -1 for oscillator, index and value.
            if (target)
                sender_->sendAutomatableParamAssign(row.name, osc, id, j,
                                                    static_cast<float>(target->getNormalized()));
            else
                sender_->sendAutomatableParamAssign("", -1, id, -1, -1.0f);
        }
    }
    return changed;
}

ProxyParameter* NorvaController::findProxyForParam(ParamID id)
{
    if (id < kPrivateEnd || id >= kUITemplateParamBase)
        return nullptr;
    if (id >= kFXRackEffectParamBase) {
        int32_t rack = 0, slot = 0, index = 0;
        if (!splitFXRackEffectParamID(id, rack, slot, index) || rack < 0 || rack >= kNumRacks)
            return nullptr;
        // Each rack keeps its own proxies, so the search goes on there by slot and index.
        return racks_[static_cast<size_t>(rack)]->findProxyForParam(slot, index);
    }
    const auto osc = static_cast<int32_t>((id % 1000000) / 1000);
    if (osc < 0 || osc >= kNumOscillators)
        return nullptr;
    // The search goes by current targets, so a parameter of a type the oscillator is not set to
    // has no proxy.
    for (int32_t j = 0; j < 22; ++j) {
        auto* proxy = dynamic_cast<ProxyParameter*>(
            parameters.getParameter(1000033 + static_cast<ParamID>(osc) * 1000 + j));
        if (proxy && proxy->getTarget() && proxy->getTarget()->getInfo().id == id)
            return proxy;
    }
    return nullptr;
}

ParamID NorvaController::resolveProxyParamID(ParamID id)
{
    // An id the host already knows stands for itself; others become their proxy's id, or
    // kNoParamID without one.
    if (parameters.getParameter(id))
        return id;
    ProxyParameter* proxy = findProxyForParam(id);
    return proxy ? proxy->getInfo().id : kNoParamID;
}

int32_t NorvaController::getFXModuleSlot(ParamID id)
{
    int32_t rack = 0;
    int32_t slot = 0;
    int32_t index = 0;
    if (!splitFXRackEffectParamID(id, rack, slot, index) || rack < 0 || rack >= kNumRacks)
        return -1;
    const auto& slots = racks_[static_cast<size_t>(rack)]->slots();
    if (slot < 0 || static_cast<size_t>(slot) >= slots.size() || !slots[static_cast<size_t>(slot)].params)
        return -1;
    // Rack and slot in one number, 203 for rack 2 and slot 3. The other routing methods use it as
    // the module index of an effect.
    return rack * 100 + slot;
}

static ParamID fxSlotTarget(ControllerFXRack* const* racks, ParamID id)
{
    int32_t rack = 0;
    int32_t n = 0;
    if (!splitFXRackProxyParamID(id, rack, n))
        return id;
    ProxyParameter* proxy = racks[rack]->proxy(n);
    // A proxy without a target keeps its own id, as does an id that is no rack proxy at all.
    return proxy && proxy->getTarget() ? proxy->getTarget()->getInfo().id : id;
}

// The oscillators' proxies of their type blocks' parameters: ids from index 33 of each
// oscillator's block; the indices below are the "Oscillator" module's own parameters.
static bool isOscProxyID(ParamID id)
{
    // 1002040 leaves 40 and is a proxy; 1002010 leaves 10 and is the oscillator's own parameter.
    return id >= kOscProxyFirst && id <= kOscProxyLast && (id - kOscProxyFirst) % 1000 >= kOscProxyFirstIndex;
}

const char* NorvaController::getModuleTypeName(ParamID id)
{
    if (isOscProxyID(id)) {
        const auto osc = static_cast<int32_t>((id - kOscProxyFirst) / 1000);
        if (osc < kNumOscillators)
            return kOscTypeRows[static_cast<size_t>(oscillatorType(osc))].name;
    }
    ControllerFXRack* racks[kNumRacks] = {racks_[0].get(), racks_[1].get(), racks_[2].get()};
    // From here on the id is the target's, so a rack proxy is named after the effect it controls
    // at the moment.
    id = fxSlotTarget(racks, id);
    if (const char* type = moduleTypeFromParamID(id))
        return type;
    const int32_t position = getFXModuleSlot(id);
    if (position < 0)
        return nullptr;
    // Needs no further check: getFXModuleSlot returns a position only for an existing slot with an
    // effect in it.
    const auto& slot =
        racks_[static_cast<size_t>(position / 100)]->slots()[static_cast<size_t>(position % 100)];
    const char* name = fxModuleTypeName(slot.fxType);
    return name && *name ? name : nullptr;
}

int32_t NorvaController::getModuleIndex(ParamID id)
{
    // Covers the oscillator's own parameters as well as its proxies: 1003033 and 1003005 both give
    // 3.
    if (id >= kOscProxyFirst && id <= kOscProxyLast)
        return static_cast<int32_t>((id - kOscProxyFirst) / 1000);
    ControllerFXRack* racks[kNumRacks] = {racks_[0].get(), racks_[1].get(), racks_[2].get()};
    id = fxSlotTarget(racks, id);
    if (id >= kFXRackEffectParamBase && id < kUITemplateParamBase)
        return getFXModuleSlot(id);
    return moduleInstanceFromParamID(id);
}

int32_t NorvaController::getModuleParamIndex(ParamID id)
{
    if (isOscProxyID(id)) {
        auto* proxy = dynamic_cast<ProxyParameter*>(parameters.getParameter(id));
        // Gives the index inside the type's own module, not the proxy's: proxy 1001035 on target
        // 202001002 does not give 35. Without a target it is -1.
        return proxy && proxy->getTarget() ? moduleParamIndexFromID(proxy->getTarget()->getInfo().id) : -1;
    }
    ControllerFXRack* racks[kNumRacks] = {racks_[0].get(), racks_[1].get(), racks_[2].get()};
    id = fxSlotTarget(racks, id);
    if (id >= kFXRackEffectParamBase && id < kUITemplateParamBase)
        return static_cast<int32_t>((id - kFXRackEffectParamBase) % 1000);
    return moduleParamIndexFromID(id);
}

ParamID NorvaController::getParamIDFor(const char* moduleType, int32_t index, int32_t paramIndex)
{
    if (!moduleType || index < 0 || paramIndex < 0)
        return kNoParamID;
    const ParamID id = makeParamID(moduleType, index, paramIndex);
    if (id != kNoParamID)
        return id;
    // Effects may sit in any slot, so their id is built from the position: index 203 and parameter
    // 7 give offset 203007. The limit of 300 stands for three racks of 100 positions, and "FXRack"
    // is left out because it is the rack, not an effect.
    if (std::strncmp(moduleType, "FX", 2) == 0 && std::strcmp(moduleType, "FXRack") != 0 &&
        paramIndex < 1000 && index < 300)
        return kFXRackEffectParamBase + static_cast<ParamID>(index) * 1000 + static_cast<ParamID>(paramIndex);
    return kNoParamID;
}

// The editor template that holds a module page's controls: module types by name, effect types
// by their effect's template.
static const UITemplateParams* moduleTemplateFor(const char* moduleType)
{
    static constexpr std::pair<const char*, const char*> kPages[] = {
        {"ArpClip", "ArpClipSlot"}, {"GranularOsc", "GranularOsc"},       {"MidiClip", "MidiClipSlot"},
        {"ModSlot", "ModSlot"},     {"MultiSampleOsc", "MultiSampleOsc"}, {"Oscillator", "Osc"},
        {"SampleOsc", "SampleOsc"}, {"SpectralOsc", "SpectralOsc"},       {"WTOsc", "WTOsc"},
    };
    for (const auto& [type, page] : kPages) {
        if (std::strcmp(type, moduleType) != 0)
            continue;
        // Templates are found by name, so a page whose name is not in the list gives null without
        // trying the effects.
        const char* const* names = uiTemplateNames();
        for (int32_t t = 0; t < kNumUITemplates; ++t)
            if (std::strcmp(names[t], page) == 0)
                return getUITemplateParams(t);
        return nullptr;
    }
    for (int32_t fxType = 0; fxType < kNumFXModuleTypes; ++fxType)
        if (std::strcmp(fxModuleTypeName(fxType), moduleType) == 0)
            return getFXTemplateParams(fxType);
    return nullptr;
}

ParamID NorvaController::getTemplateParamIDFor(const char* moduleType, int32_t index, int32_t tag)
{
    constexpr int32_t kFirstTag = 1000;
    constexpr int32_t kLastTag = 1999;
    if (!moduleType || index < 0 || tag < kFirstTag || tag > kLastTag)
        return kNoParamID;
    const UITemplateParams* page = moduleTemplateFor(moduleType);
    // Tags count from 1000, so tag 1012 asks for index 12 of the page, for the module instance
    // given by `index`.
    return page ? page->paramIDOfIndex(tag - kFirstTag, index) : kNoParamID;
}

bool NorvaController::sendPrivateParamChange(ParamID id, double value)
{
    const char* type = getModuleTypeName(id);
    if (!type)
        return false;
    return sender_->sendPrivateParamChange(type, getModuleIndex(id), getModuleParamIndex(id),
                                           static_cast<float>(value), 0);
}

// Sends an edit that has no proxy to carry it. It returns kResultOk only when the id names an
// existing parameter and the message went out, and performEditGuarded sets the dirty flag on that
// result.
tresult NorvaController::sendPrivateParamEdit(ParamID id, double value)
{
    const char* type = nullptr;
    int32_t index = -1;
    int32_t paramIndex = -1;
    if (id >= kFXRackEffectParamBase && id < kUITemplateParamBase) {
        index = getFXModuleSlot(id);
        // The slot must hold an effect that has this very parameter, or nothing is sent.
        if (index < 0 || !findFXRackParameter(index / 100, index % 100, id))
            return kResultFalse;
        type = getModuleTypeName(id);
        paramIndex = static_cast<int32_t>((id - kFXRackEffectParamBase) % 1000);
    } else {
        const ParamIdParts parts = decodeParamID(id);
        type = parts.type;
        index = parts.instance;
        paramIndex = parts.index;
    }
    if (!type || index < 0 || paramIndex < 0)
        return kResultFalse;
    const int32_t count = getModuleParamCount(type, false);
    // A negative count sets no upper limit, so the index then goes through unchecked.
    if (count >= 0 && paramIndex >= count)
        return kResultFalse;
    if (!sender_->sendPrivateParamChange(type, index, paramIndex, static_cast<float>(value), 1))
        return kResultFalse;
    if (std::strcmp(type, "Oscillator") == 0 && paramIndex == 33 && index >= 0 && index < 3) {
        // rebindOscillatorProxies leaves this copy alone while the type is being edited, so it
        // still holds the old type. The new one is read from the parameter, so setParamNormalized
        // must have run before performEdit, as it does in gesture.
        const int32_t oldType = oscTypes_[static_cast<size_t>(index)];
        const int32_t newType = oscillatorType(index);
        onOscillatorTypeChanged(index, oldType, newType, true);
        oscTypes_[static_cast<size_t>(index)] = newType;
    }
    return kResultOk;
}
