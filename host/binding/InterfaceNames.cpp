/*
 * Finds the name of an interface by comparing a 16-byte id with a constant table, entry by entry,
 * until one is equal. The lookup keeps no state between calls. GuidToDisplayString asks here first
 * and falls back to the registry form of the id when there is no match.
 */
#include "host/binding/InterfaceNames.h"

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/irunloop.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/ivsthostapplication.h"
#include "sdk/vst3/ivstmessage.h"
#include "sdk/vst3/ivstnoteexpression.h"
#include "sdk/vst3/ivstparameterchanges.h"
#include "sdk/vst3/ivstunits.h"
#include "sdk/vst3/ivstwrapper.h"

namespace {

// Pairs an interface id with the name shown for it. The id is held by reference, so its bytes are
// read where they are defined at the time of a lookup, not copied when the table is set up.
struct NamedInterface
{
    const vst3::Uid& iid;
    const char* name;
};

// The names are written out as text, so a prefix such as "Vst::" need not match the C++
// qualification: vst3::IComponent shows as "Vst::IComponent". Leaving an interface out is no
// error; its id then displays in the registry form.
const NamedInterface kInterfaces[] = {
    {vst3::FUnknown::iid, "FUnknown"},
    {vst3::IPluginBase::iid, "IPluginBase"},
    {vst3::IPluginFactory::iid, "IPluginFactory"},
    {vst3::IPluginFactory2::iid, "IPluginFactory2"},
    {vst3::IPluginFactory3::iid, "IPluginFactory3"},
    {vst3::IBStream::iid, "IBStream"},
    {vst3::ISizeableStream::iid, "ISizeableStream"},
    {vst3::IPlugView::iid, "IPlugView"},
    {vst3::IPlugFrame::iid, "IPlugFrame"},
    {vst3::IPlugViewContentScaleSupport::iid, "IPlugViewContentScaleSupport"},
    {vst3::Linux::IEventHandler::iid, "Linux::IEventHandler"},
    {vst3::Linux::ITimerHandler::iid, "Linux::ITimerHandler"},
    {vst3::Linux::IRunLoop::iid, "Linux::IRunLoop"},
    {vst3::IComponent::iid, "Vst::IComponent"},
    {vst3::IAudioProcessor::iid, "Vst::IAudioProcessor"},
    {vst3::IProcessContextRequirements::iid, "Vst::IProcessContextRequirements"},
    {vst3::IEditController::iid, "Vst::IEditController"},
    {vst3::IEditController2::iid, "Vst::IEditController2"},
    {vst3::IComponentHandler::iid, "Vst::IComponentHandler"},
    {vst3::IComponentHandler2::iid, "Vst::IComponentHandler2"},
    {vst3::IMidiMapping::iid, "Vst::IMidiMapping"},
    {vst3::IParameterFinder::iid, "Vst::IParameterFinder"},
    {vst3::IEventList::iid, "Vst::IEventList"},
    {vst3::IHostApplication::iid, "Vst::IHostApplication"},
    {vst3::IPlugInterfaceSupport::iid, "Vst::IPlugInterfaceSupport"},
    {vst3::IAttributeList::iid, "Vst::IAttributeList"},
    {vst3::IMessage::iid, "Vst::IMessage"},
    {vst3::IConnectionPoint::iid, "Vst::IConnectionPoint"},
    {vst3::INoteExpressionController::iid, "Vst::INoteExpressionController"},
    {vst3::INoteExpressionPhysicalUIMapping::iid, "Vst::INoteExpressionPhysicalUIMapping"},
    {vst3::IParamValueQueue::iid, "Vst::IParamValueQueue"},
    {vst3::IParameterChanges::iid, "Vst::IParameterChanges"},
    {vst3::IUnitInfo::iid, "Vst::IUnitInfo"},
    {vst3::IUnitHandler::iid, "Vst::IUnitHandler"},
    {vst3::IVst3ToAUWrapper::iid, "Vst::IVst3ToAUWrapper"},
    {vst3::IVst3ToAAXWrapper::iid, "Vst::IVst3ToAAXWrapper"},
};

}  // namespace

bool GetInterfaceName(const char* id, std::string& text)
{
    if (!id)
        return false;
    // The first equal entry wins, so an id entered twice would show the earlier name.
    for (const NamedInterface& known : kInterfaces) {
        if (known.iid.equals(id)) {
            text = known.name;
            return true;
        }
    }
    return false;
}
