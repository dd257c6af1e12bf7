/*
 * Answers the calls a VST3 plug-in makes to its host. Edits, restarts, menus and resizes go
 * through the adapter in plugIn_ to its CPlugIF, with parameter ids turned into the host's indices
 * on the way. Either link may be null, and most calls then report failure. The host name is the
 * one piece of state shared between host objects.
 */
#include "host/binding/vst3/Vst3Host.h"

#include "host/binding/PlugIF.h"
#include "host/binding/vst3/Vst3ContextMenu.h"
#include "host/binding/vst3/Vst3Message.h"
#include "host/binding/vst3/Vst3PlugIn.h"

#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivstmessage.h"
#include "sdk/vst3/stringconvert.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

using namespace vst3;

namespace {

// The plug-in interfaces the host uses, as isPlugInterfaceSupported reports them.
const Uid* const kSupported[] = {&IComponent::iid,         &IAudioProcessor::iid, &IEditController::iid,
                                 &IConnectionPoint::iid,   &IUnitInfo::iid,       &IUnitData::iid,
                                 &IProgramListData::iid,   &IMidiMapping::iid,    &IEditController2::iid,
                                 &IContextMenuTarget::iid, &IMidiLearn::iid};

// The host's name, taken from the first adapter asked and kept for the process.
std::mutex nameLock;
// Guarded by nameLock for both the first fill and later reads.
std::u16string hostName;

// A non-null answer also proves that the adapter itself is not null, which callers rely on when
// they use plugIn_ afterwards.
CPlugIF* InterfaceOf(CVST3PlugIn* plugIn)
{
    return plugIn ? plugIn->GetPlugIF() : nullptr;
}

}  // namespace

tresult CVST3Host::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    std::lock_guard<std::mutex> hold(nameLock);
    // While no adapter has supplied a name, each call asks its own again; the plug-in then gets an
    // empty name and still kResultOk.
    if (hostName.empty()) {
        char text[65] = {};
        if (plugIn_ && plugIn_->GetHostProductString(text))
            hostName = utf8ToUtf16(text);
    }
    copyToUtf16Field(utf16ToUtf8(hostName), name, 128);
    return kResultOk;
}

tresult CVST3Host::createInstance(TUID, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // Messages are the only objects made here; the class id in the first argument is not looked
    // at.
    if (!IMessage::iid.equals(iid))
        return kInvalidArgument;
    auto* message = new (std::nothrow) CMessage(plugIn_);
    // The cast fixes which interface address goes into the untyped pointer; with several bases it
    // can differ from the object's own address.
    if (!message)
        return kOutOfMemory;
    *obj = static_cast<IMessage*>(message);
    return kResultOk;
}

tresult CVST3Host::beginEdit(ParamID id)
{
    CPlugIF* plugIF = InterfaceOf(plugIn_);
    // A refusal by the interface and a missing interface give the same kInternalError.
    return plugIF && plugIF->BeginEdit(plugIn_->ParamIdToIndex(static_cast<int>(id))) ? kResultOk
                                                                                      : kInternalError;
}

tresult CVST3Host::endEdit(ParamID id)
{
    CPlugIF* plugIF = InterfaceOf(plugIn_);
    return plugIF && plugIF->EndEdit(plugIn_->ParamIdToIndex(static_cast<int>(id))) ? kResultOk
                                                                                    : kInternalError;
}

tresult CVST3Host::performEdit(ParamID id, ParamValue valueNormalized)
{
    if (!plugIn_)
        return kInvalidArgument;
    const int index = plugIn_->ParamIdToIndex(static_cast<int>(id));
    CPlugIF* plugIF = plugIn_->GetPlugIF();
    // Without an interface the change still reaches the processor queue below, and that queue
    // alone decides the result.
    if (plugIF) {
        // A program change can alter many values at once, so the whole display is refreshed before
        // the single change is reported.
        if (index == plugIn_->GetProgramChangeIndex())
            plugIF->UpdateDisplay();
        plugIF->ParameterChanged(index, valueNormalized);
    }
    // The queue takes the plug-in's own id, while the interface above was given the index.
    return plugIn_->QueueProcessorChange(id, valueNormalized) ? kResultOk : kInvalidArgument;
}

tresult CVST3Host::restartComponent(int32 flags)
{
    if (plugIn_ && (flags & kMidiCCAssignmentChanged))
        plugIn_->ReadMidiAssignments();
    if (!plugIn_ || (flags & (kReloadComponent | kMidiCCAssignmentChanged | kNoteExpressionChanged)) != 0)
        return kInvalidArgument;
    // The map is rebuilt before UpdateDisplay, so id lookups made during the refresh use the new
    // entries.
    if (flags & kParamTitlesChanged)
        plugIn_->RebuildParameterMap();
    CPlugIF* plugIF = plugIn_->GetPlugIF();
    if ((flags & (kParamValuesChanged | kParamTitlesChanged)) && plugIF)
        plugIF->UpdateDisplay();
    // These flags need the interface's consent: without one, or when IoChanged answers false, the
    // plug-in is refused.
    if (flags & (kIoChanged | kLatencyChanged | kIoTitlesChanged))
        return plugIF && plugIF->IoChanged() ? kResultOk : kInvalidArgument;
    return kResultOk;
}

IContextMenu* CVST3Host::createContextMenu(IPlugView* view, const ParamID* paramId)
{
    CPlugIF* plugIF = InterfaceOf(plugIn_);
    if (!plugIF)
        return nullptr;
    // The constructor already adds the host's items, so the plug-in receives a menu that may not
    // be empty. A failed allocation gives null.
    auto* menu = new (std::nothrow) CVST3ContextMenu(plugIF, view, paramId);
    return menu;
}

tresult CVST3Host::notifyUnitSelection(UnitID)
{
    // The unit id is not passed on; the whole display is refreshed instead.
    CPlugIF* plugIF = InterfaceOf(plugIn_);
    return plugIF && plugIF->UpdateDisplay() ? kResultOk : kInternalError;
}

tresult CVST3Host::notifyProgramListChange(ProgramListID, int32)
{
    CPlugIF* plugIF = InterfaceOf(plugIn_);
    return plugIF && plugIF->UpdateDisplay() ? kResultOk : kInternalError;
}

tresult CVST3Host::isPlugInterfaceSupported(const TUID iid)
{
    for (const Uid* supported : kSupported)
        if (supported->equals(iid))
            return kResultTrue;
    return kResultFalse;
}

// The window takes the size first; then the view is told, as it may resize its own window only
// when the host gives it the size.
tresult CVST3Host::resizeView(IPlugView* view, ViewRect* newSize)
{
    CPlugIF* plugIF = InterfaceOf(plugIn_);
    if (!newSize || !plugIF)
        return kInvalidArgument;
    // The window is given a size, not a position: left 10, right 410, top 20, bottom 320 ask for
    // 400 by 300. If it refuses, the view is not told.
    if (!plugIF->SizeWindow(newSize->right - newSize->left, newSize->bottom - newSize->top))
        return kInvalidArgument;
    if (view)
        view->onSize(newSize);
    return kResultOk;
}
