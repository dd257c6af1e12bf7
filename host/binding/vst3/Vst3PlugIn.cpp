/*
 * Drives one VST3 plug-in for the host, from picking a class in the module to tearing it down.
 * Load creates the component and its controller, joins them through connection proxies and reads
 * buses and MIDI assignments; Resume then sets up the processor and activates the component, and
 * StartProcess turns processing on. Parameter changes take two ways: into the input queue for the
 * processor, and into a second queue that ApplyControllerParamChanges empties into the controller.
 * Unload undoes Load in an order that keeps each object alive while others still refer to it.
 */
#include "host/binding/vst3/Vst3PlugIn.h"

#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/UniqueId.h"
#include "host/binding/vst3/MemBStream.h"
#include "host/binding/vst3/Vst3ConnPt.h"
#include "host/binding/vst3/Vst3Host.h"
#include "host/binding/vst3/Vst3Message.h"
#include "host/binding/vst3/Vst3Midi.h"
#include "host/binding/vst3/Vst3Parms.h"

#include "sdk/vst3/presetfile.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

using namespace vst3;

namespace {

// Unload gives back the references kept from these queries, one Release for each member.
template <class I>
I* Ask(FUnknown* object)
{
    return queryAs<I>(object);
}

// Clearing the pointer makes a second call do nothing, which matters because Unload can run again
// from the destructor.
template <class I>
void Release(I*& pointer)
{
    if (pointer)
        pointer->release();
    pointer = nullptr;
}

// The plug-in category its sub-categories name; `fallback` when none of the rules holds.
int32_t CategoryOf(const std::string& sub, int32_t fallback)
{
    // The first rule that holds wins, so a text naming both Instrument and Spatial counts as a
    // synth. Most rules want the whole text: "Fx|Delay" is a room effect, while "Fx|Delay|Stereo"
    // matches nothing and gets the fallback.
    const auto contains = [&](const char* part) { return sub.find(part) != std::string::npos; };
    if (contains("Instrument"))
        return kPlugCategSynth;
    if (sub == "Fx|Analyzer" || contains("Analyzer"))
        return kPlugCategAnalysis;
    if (sub == "Fx|Delay")
        return kPlugCategRoomFx;
    if (sub == "Fx|Dynamics" || sub == "Fx|EQ" || sub == "Fx|Filter")
        return kPlugCategMastering;
    if (sub == "Fx|Spatial" || sub == "Spatial|Fx" || contains("Spatial"))
        return kPlugCategSpacializer;
    if (sub == "Fx|Generator")
        return kPlugCategGenerator;
    if (sub == "Fx|Mastering")
        return kPlugCategMastering;
    if (sub == "Fx|Restoration")
        return kPlugCategRestoration;
    if (sub == "Fx|Reverb")
        return kPlugCategRoomFx;
    if (sub == "Fx|Surround" || contains("Surround"))
        return kPlugSurroundFx;
    return fallback;
}

// Tells whether the id is the one made from unique id 0, which Load treats as no choice of class.
bool IsDefaultClassId(const char* classId)
{
    char defaultId[16];
    UniqueIdToGuid(0, defaultId);
    return classId && std::memcmp(classId, defaultId, 16) == 0;
}

// A plug-in that does not implement an optional state call must not make the whole restore fail.
bool Succeeded(tresult result)
{
    return result == kResultOk || result == kNotImplemented;
}

}  // namespace

CVST3PlugIn::CVST3PlugIn(CPlugInHost* host, CVSTMADll::EntryRule rule)
    : CVSTMABasePlugIn(host, rule), hostObject_(new CVST3Host(this)),
      inputChanges_(new CVST3Parms(this, true)), outputChanges_(new CVST3Parms(this, false)),
      controllerChanges_(new CVST3Parms(this, false)), inputEvents_(new CVST3Midi(this, true)),
      outputEvents_(new CVST3Midi(this, false)), componentProxy_(new CVST3ConnPt(this)),
      controllerProxy_(new CVST3ConnPt(this))
{
    // The context lives in the adapter, so its address is set once and stays right across Unload
    // and the next Load.
    processData_.processContext = &sharedContext_;
}

CVST3PlugIn::~CVST3PlugIn()
{
    // Unload still needs the proxies and the host object, so it comes before their release.
    Unload();
    if (chunkStream_)
        chunkStream_->release();
    componentProxy_->release();
    controllerProxy_->release();
    inputChanges_->release();
    outputChanges_->release();
    controllerChanges_->release();
    inputEvents_->release();
    outputEvents_->release();
    {
        // Unload returns early when there is no host, so messages still listed are detached here
        // too; otherwise their destructors would call into a destroyed adapter.
        std::lock_guard<std::mutex> hold(messagesLock_);
        for (CMessage* message : messages_)
            message->Detach();
        messages_.clear();
    }
    // The plug-in may hold its own reference to the host object, which then outlives this adapter;
    // it has to lose its pointer first.
    hostObject_->Detach();
    hostObject_->RunLoop().Clear();
    hostObject_->release();
}

// Loads the module and, if one class can be settled on, builds the plug-in from it. With several
// audio classes and no class id it succeeds as a shell without a component, and the classes are
// then listed by ShellGetNextPlugin.
bool CVST3PlugIn::Load(const char* path, const char* classId)
{
    if (IsDefaultClassId(classId))
        classId = nullptr;
    if (!hostObject_ || !CVSTMABasePlugIn::Load(path, classId))
        return false;

    const auto& classes = GetClasses();
    const int audioClasses =
        static_cast<int>(std::count_if(classes.begin(), classes.end(), [](const auto& info) {
            return info->kind == VSTMAClassInfo::kAudioModule;
        }));
    if (audioClasses == 0)
        category_ = kPlugCategUnknown;
    else if (audioClasses > 1) {
        category_ = kPlugCategShell;
        shellIndex_ = 0;
    }
    // Without an id only a sole audio class can be chosen. None or several end the load here,
    // successfully, with only the category set.
    if (audioClasses != 1 && !classId)
        return true;
    category_ = audioClasses > 0 ? kPlugCategEffect : kPlugCategSynth;

    selectedClass_ = -1;
    // The search runs from the end, so the last match is taken. An id may pick a class of any
    // kind; without an id it is the one audio class.
    for (int i = static_cast<int>(classes.size()) - 1; i >= 0; --i) {
        const VSTMAClassInfo& info = *classes[static_cast<size_t>(i)];
        if (classId ? std::memcmp(info.classId, classId, 16) == 0
                    : info.kind == VSTMAClassInfo::kAudioModule) {
            selectedClass_ = i;
            break;
        }
    }
    if (selectedClass_ < 0)
        return false;
    const VSTMAClassInfo& chosen = *classes[static_cast<size_t>(selectedClass_)];
    if (audioClasses > 0)
        category_ = CategoryOf(chosen.subCategories, category_);

    void* object = nullptr;
    if (GetFactory()->createInstance(chosen.classId, IComponent::iid.data(), &object) != kResultOk || !object)
        return false;
    component_ = static_cast<IComponent*>(object);
    std::memcpy(classId_, chosen.classId, 16);
    component_->initialize(hostObject_->unknown());

    // The component may be its own controller. Otherwise it names a controller class, which is
    // created and initialized as a second object; separateController_ records this so that Unload
    // terminates that object by itself.
    controller_ = Ask<IEditController>(component_);
    if (!controller_) {
        TUID controllerId = {};
        if (component_->getControllerClassId(controllerId) == kResultOk &&
            std::any_of(std::begin(controllerId), std::end(controllerId), [](char c) { return c != 0; })) {
            object = nullptr;
            if (GetFactory()->createInstance(controllerId, IEditController::iid.data(), &object) ==
                    kResultOk &&
                object) {
                controller_ = static_cast<IEditController*>(object);
                separateController_ = true;
                controller_->initialize(hostObject_->unknown());
            }
        }
    }
    processor_ = Ask<IAudioProcessor>(component_);
    componentConnection_ = Ask<IConnectionPoint>(component_);
    unitData_ = Ask<IUnitData>(component_);
    programListData_ = Ask<IProgramListData>(component_);
    if (controller_) {
        controllerConnection_ = Ask<IConnectionPoint>(controller_);
        // A component that is its own controller has one connection point: it is joined once.
        if (controllerConnection_ && controllerConnection_ == componentConnection_)
            Release(controllerConnection_);
        controller_->setComponentHandler(hostObject_);
        unitInfo_ = Ask<IUnitInfo>(controller_);
        controller2_ = Ask<IEditController2>(controller_);
        midiMapping_ = Ask<IMidiMapping>(controller_);
        midiLearn_ = Ask<IMidiLearn>(controller_);
    }
    // Each side is joined to a proxy instead of to the other side, and both directions are
    // connected. RouteMessage later recognises the sender by these same connection pointers.
    if (componentConnection_) {
        componentProxy_->connect(componentConnection_);
        componentConnection_->connect(componentProxy_);
    }
    if (controllerConnection_) {
        controllerProxy_->connect(controllerConnection_);
        controllerConnection_->connect(controllerProxy_);
    }
    // A separate controller knows nothing of the component's state, so it is handed a copy. The
    // stream must go back to its start, because writing left the position at the end.
    if (controller_ && separateController_) {
        IPtr<CMemBStream> state = IPtr<CMemBStream>::adopt(new CMemBStream(this));
        if (component_->getState(state.get()) == kResultOk) {
            state->seek(0, IBStream::kIBSeekSet, nullptr);
            controller_->setComponentState(state.get());
        }
    }
    // The counts are asked for their side effects: pins and bus buffers are filled in, audio buses
    // activated and MIDI input noted, all before Resume activates the component.
    GetNumInputs();
    GetNumOutputs();
    GetNumMidiInputChannels();
    RebuildParameterMap();
    ReadMidiAssignments();
    return true;
}

// Asks the controller for the parameter behind each controller number on the 16 channels of event
// bus 0. Entries are stored by channel * kMappedControllers + controller, so that constant must
// also cover kAfterTouch and kPitchBend, which ProcessEvents uses as numbers. The 64-bit entries
// leave room for -1, no parameter, beside every 32-bit id.
void CVST3PlugIn::ReadMidiAssignments()
{
    if (!midiMapping_)
        return;
    if (!midiAssignments_) {
        // Allocated once and refilled in place, so a reader that already has the table keeps a
        // valid one while the assignments are read again.
        midiAssignments_.reset(new std::atomic<int64_t>[16 * kMappedControllers]);
        for (int i = 0; i < 16 * kMappedControllers; ++i)
            midiAssignments_[static_cast<size_t>(i)].store(-1, std::memory_order_relaxed);
    }
    for (int16 channel = 0; channel < 16; ++channel) {
        for (int controller = 0; controller < kMappedControllers; ++controller) {
            ParamID id = 0;
            const bool mapped = midiMapping_->getMidiControllerAssignment(
                                    0, channel, static_cast<CtrlNumber>(controller), id) == kResultOk;
            midiAssignments_[static_cast<size_t>(channel * kMappedControllers + controller)].store(
                mapped ? static_cast<int64_t>(id) : -1, std::memory_order_relaxed);
        }
    }
}

// Sends a change both to the processor and, if there is a controller, to the queue for the
// interface thread. The result depends on the processor's queue alone: a full controller queue
// still gives 1.
int CVST3PlugIn::QueueParameter(int index, double value)
{
    const ParamID id = static_cast<ParamID>(ParamIndexToId(index));
    if (!QueueProcessorChange(id, value))
        return -1;
    if (controller_ && controllerChanges_->AddChange(id, 0, value))
        if (CPlugIF* plugIF = GetPlugIF())
            plugIF->ControllerParamsPending();
    return 1;
}

bool CVST3PlugIn::Unload()
{
    if (!GetHost())
        return false;
    Release(unitData_);
    Release(programListData_);
    // The view belongs to the controller and goes before it. An open editor is told it is removed
    // first, then loses its frame, and only then is the reference dropped.
    if (view_) {
        if (editorOpen_) {
            view_->removed();
            editorOpen_ = false;
        }
        view_->setFrame(nullptr);
        Release(view_);
    }
    // The proxies let go of both sides before the sides let go of the proxies, while component and
    // controller are both still alive.
    if (controllerConnection_)
        controllerProxy_->disconnect(controllerConnection_);
    if (componentConnection_)
        componentProxy_->disconnect(componentConnection_);
    if (controllerConnection_) {
        controllerConnection_->disconnect(controllerProxy_);
        Release(controllerConnection_);
    }
    Release(unitInfo_);
    Release(midiMapping_);
    Release(controller2_);
    Release(midiLearn_);
    // A component that is its own controller is terminated once, as the component below; here only
    // the reference from the query is returned.
    if (controller_) {
        if (separateController_)
            controller_->terminate();
        Release(controller_);
    }
    separateController_ = false;
    Release(processor_);
    if (componentConnection_) {
        componentConnection_->disconnect(componentProxy_);
        Release(componentConnection_);
    }
    if (component_) {
        component_->terminate();
        Release(component_);
    }
    // Handlers the plug-in left registered would call into an unloaded library.
    hostObject_->RunLoop().Clear();
    // Clearing the sides makes DiscoverPins ask again after the next Load. The process data
    // pointed into the buffers freed here, so its pointers are cleared with them.
    inputs_ = Direction{};
    outputs_ = Direction{};
    processData_.numInputs = processData_.numOutputs = 0;
    processData_.inputs = processData_.outputs = nullptr;
    active_ = processing_ = false;
    category_ = kPlugCategUnknown;
    structure_.reset();
    structureSize_ = 0;
    {
        // Messages the plug-in still holds outlive the module; they no longer belong to it.
        std::lock_guard<std::mutex> hold(messagesLock_);
        for (auto message = messages_.rbegin(); message != messages_.rend(); ++message)
            (*message)->Detach();
        messages_.clear();
    }
    // The base class comes last, since the terminate and release calls above run code of the
    // loaded library.
    return CVSTMABasePlugIn::Unload();
}

// A module without a factory or factory information may go; otherwise the factory's
// non-discardable flag decides.
bool CVST3PlugIn::CanUnload()
{
    const PFactoryInfo* info = GetFactoryInfo();
    return !GetFactory() || !info || (info->flags & PFactoryInfo::kComponentNonDiscardable) == 0;
}

bool CVST3PlugIn::IsUnicode()
{
    const PFactoryInfo* info = GetFactoryInfo();
    return GetFactory() && info && (info->flags & PFactoryInfo::kUnicode) != 0;
}

// Walks the module's classes one per call, with shellIndex_ as the place to go on from. The
// address of the class record serves as the result, and the end gives null and rewinds, so the
// next call starts over.
const void* CVST3PlugIn::ShellGetNextPlugin(char* name)
{
    if (category_ != kPlugCategShell)
        return nullptr;
    const auto& classes = GetClasses();
    for (int i = std::max(shellIndex_, 0); i < static_cast<int>(classes.size()); ++i) {
        const VSTMAClassInfo& info = *classes[static_cast<size_t>(i)];
        if (info.kind == VSTMAClassInfo::kAudioModule || info.kind == VSTMAClassInfo::kMidiModule) {
            CopyText(name, 65, info.name);
            shellIndex_ = i + 1;
            return &info;
        }
    }
    shellIndex_ = 0;
    return nullptr;
}

// Reads the audio buses of one direction, activates them and makes one pin per channel. The result
// is kept once it has channels; a side with none is asked again at each call.
int CVST3PlugIn::DiscoverPins(BusDirection direction, Direction& side)
{
    if (side.channels != 0)
        return side.channels;
    if (!component_)
        return 0;
    side.buses = std::max(component_->getBusCount(kAudio, direction), 0);
    side.buffers.assign(static_cast<size_t>(side.buses), AudioBusBuffers{});
    for (int i = 0; i < side.buses; ++i) {
        BusInfo info{};
        // A bus that gives no information keeps its place with a buffer of zero channels, so
        // buffer indexes still match the plug-in's bus indexes.
        if (component_->getBusInfo(kAudio, direction, i, info) != kResultOk)
            continue;
        side.buffers[static_cast<size_t>(i)].numChannels = std::max(info.channelCount, 0);
        side.buffers[static_cast<size_t>(i)].silenceFlags = 0;
        component_->activateBus(kAudio, direction, i, true);
        side.channels += std::max(info.channelCount, 0);
    }
    if (side.channels == 0)
        return 0;
    side.pins.assign(static_cast<size_t>(side.channels), VstPinProperties{});
    size_t pin = 0;
    for (int i = 0; i < side.buses && pin < side.pins.size(); ++i) {
        BusInfo info{};
        if (component_->getBusInfo(kAudio, direction, i, info) != kResultOk)
            continue;
        const std::string name = utf16ToUtf8(info.name, 128);
        for (int k = 1; k <= info.channelCount && pin < side.pins.size(); ++k, ++pin) {
            VstPinProperties& record = side.pins[pin];
            std::memset(&record, 0, sizeof(record));
            record.flags = VstPinProperties::kIsActive;
            // Pins of a bus with several channels are numbered from 1: a stereo bus "Main" gives
            // "Main 1" and "Main 2", a mono bus just "Main". The number is left off when it does
            // not fit: a 61-byte name makes 63 bytes and keeps it, a 62-byte name would make 64
            // and stays plain.
            std::string label = name.substr(0, utf8CutLength(name, 63));
            if (info.channelCount >= 2) {
                const std::string numbered = label + " " + std::to_string(k);
                if (numbered.size() < 64)
                    label = numbered;
            }
            CopyText(record.label, sizeof(record.label), label);
        }
    }
    return side.channels;
}

int CVST3PlugIn::GetNumInputs()
{
    const int channels = DiscoverPins(kInput, inputs_);
    // The process data points into the side's buffer vector, so it is set again after each
    // discovery, which may have reallocated it.
    processData_.numInputs = inputs_.buses;
    processData_.inputs = inputs_.buffers.empty() ? nullptr : inputs_.buffers.data();
    return channels;
}

int CVST3PlugIn::GetNumOutputs()
{
    const int channels = DiscoverPins(kOutput, outputs_);
    processData_.numOutputs = outputs_.buses;
    processData_.outputs = outputs_.buffers.empty() ? nullptr : outputs_.buffers.data();
    return channels;
}

int CVST3PlugIn::GetInputProperties(int index, VstPinProperties* pin)
{
    // The count comes first because it fills the pins if nothing has asked for them yet.
    const int count = GetNumInputs();
    if (!pin || index < 0 || index >= count || static_cast<size_t>(index) >= inputs_.pins.size())
        return 0;
    *pin = inputs_.pins[static_cast<size_t>(index)];
    return 1;
}

int CVST3PlugIn::GetOutputProperties(int index, VstPinProperties* pin)
{
    const int count = GetNumOutputs();
    if (!pin || index < 0 || index >= count || static_cast<size_t>(index) >= outputs_.pins.size())
        return 0;
    *pin = outputs_.pins[static_cast<size_t>(index)];
    return 1;
}

int CVST3PlugIn::SumEventChannels(BusDirection direction)
{
    if (!component_)
        return 0;
    int sum = 0;
    const int32 buses = component_->getBusCount(kEvent, direction);
    for (int32 i = 0; i < buses; ++i) {
        BusInfo info{};
        if (component_->getBusInfo(kEvent, direction, i, info) == kResultOk && info.channelCount > 0)
            sum += info.channelCount;
    }
    return sum;
}

int CVST3PlugIn::GetNumMidiInputChannels()
{
    const int sum = SumEventChannels(kInput);
    if (sum > 0)
        hasMidiInput_ = true;
    return sum;
}

int CVST3PlugIn::GetNumMidiOutputChannels()
{
    return SumEventChannels(kOutput);
}

// Only remembered here, as are block size and precision: the processor learns of them in Resume,
// so a change made while active waits for the next Suspend and Resume.
int CVST3PlugIn::SetSampleRate(double rate)
{
    sampleRate_ = rate;
    return 1;
}

int CVST3PlugIn::SetBlockSize(int frames)
{
    blockSize_ = static_cast<uint32_t>(std::max(frames, 0));
    return 1;
}

int CVST3PlugIn::SetBlockSizeAndSampleRate(int frames, float rate)
{
    SetBlockSize(frames);
    return SetSampleRate(rate);
}

int CVST3PlugIn::SetProcessPrecision(int precision)
{
    doublePrecision_ = precision != 0 ? 1 : 0;
    return 1;
}

int CVST3PlugIn::Suspend()
{
    if (!active_)
        return 1;
    active_ = false;
    if (component_)
        component_->setActive(false);
    return 0;
}

// Sets up the processor and then activates the component; VST3 wants the setup while the component
// is inactive. A refused setup gives 0, a refused activation -1, and active_ stays false in both
// cases. A component without a processor is only activated.
int CVST3PlugIn::Resume()
{
    if (active_)
        return 1;
    if (!component_)
        return 0;
    if (processor_) {
        // Mode and sample size stand in both the setup and the process data and must agree, so
        // they are assigned together.
        processSetup_.processMode = processData_.processMode = kRealtime;
        processSetup_.symbolicSampleSize = processData_.symbolicSampleSize =
            doublePrecision_ ? kSample64 : kSample32;
        processData_.inputParameterChanges = inputChanges_;
        processData_.outputParameterChanges = outputChanges_;
        processData_.inputEvents = inputEvents_;
        processData_.outputEvents = outputEvents_;
        processSetup_.maxSamplesPerBlock = static_cast<int32>(blockSize_);
        processSetup_.sampleRate = sampleRate_;
        if (processor_->setupProcessing(processSetup_) != kResultOk)
            return 0;
    }
    if (component_->setActive(true) != kResultOk)
        return -1;
    active_ = true;
    return 1;
}

// Gives 1 when processing runs, 0 when there is no processor or it does not implement the call,
// and -1 when it refuses. Only kResultOk sets processing_, so StopProcess has nothing to do after
// the other results.
int CVST3PlugIn::StartProcess()
{
    if (processing_)
        return 1;
    if (!processor_)
        return 0;
    const tresult result = processor_->setProcessing(true);
    processing_ = result == kResultOk;
    return processing_ ? 1 : result == kNotImplemented ? 0 : -1;
}

int CVST3PlugIn::StopProcess()
{
    if (!processing_)
        return 1;
    processing_ = false;
    if (!processor_)
        return 0;
    const tresult result = processor_->setProcessing(false);
    return result == kResultOk ? 1 : result == kNotImplemented ? 0 : -1;
}

int CVST3PlugIn::GetInitialDelay()
{
    return processor_ ? static_cast<int>(processor_->getLatencySamples()) : 0;
}

int CVST3PlugIn::GetTailSize()
{
    return processor_ ? static_cast<int>(processor_->getTailSamples()) : 0;
}

bool CVST3PlugIn::CanProcessFloat()
{
    return processor_ && processor_->canProcessSampleSize(kSample32) == kResultOk;
}

bool CVST3PlugIn::CanDoubleReplacing()
{
    return processor_ && processor_->canProcessSampleSize(kSample64) == kResultOk;
}

// Writes the state as a VST3 preset into a stream the adapter keeps. The returned pointer belongs
// to that stream, so it holds only until the next GetChunk or SetChunk, or until the adapter is
// destroyed.
int CVST3PlugIn::GetChunk(void** data, bool isPreset)
{
    if (!component_ || !data)
        return 0;
    if (!chunkStream_)
        chunkStream_ = new CMemBStream(this);
    else
        chunkStream_->Resize(0);
    PresetFile preset(chunkStream_);
    bool ok = preset.writeHeader(Uid::fromBytes(classId_));
    // A full bank also carries program data, taken from the first unit that supports it.
    if (ok && !isPreset && unitInfo_ && unitData_) {
        const int32 units = unitInfo_->getUnitCount();
        for (int32 i = 0; i < units; ++i) {
            UnitInfo unit{};
            if (unitInfo_->getUnitInfo(i, unit) == kResultOk &&
                unitData_->unitDataSupported(unit.id) == kResultOk) {
                ok = preset.storeProgramData(unitData_, unit.id);
                break;
            }
        }
    }
    // The chunk list goes last, because it records the chunks written before it.
    if (ok)
        ok = preset.storeComponentState(component_) &&
             (!controller_ || preset.storeControllerState(controller_)) && preset.writeChunkList();
    if (!ok)
        return 0;
    *data = chunkStream_->GetBytes();
    return static_cast<int>(chunkStream_->GetSize());
}

// Restores a preset made by GetChunk in a fixed order: program data, component state, then the
// controller, which gets the component's state before its own.
int CVST3PlugIn::SetChunk(const void* data, int size, bool isPreset)
{
    if (!component_ || !data || size <= 0)
        return 0;
    if (!chunkStream_)
        chunkStream_ = new CMemBStream(this);
    if (!chunkStream_->SetData(data, static_cast<size_t>(size)))
        return 0;
    PresetFile preset(chunkStream_);
    // The class id in the header must be that of the loaded class, so the state of another plug-in
    // is turned away before anything is restored.
    if (!preset.readChunkList() || !preset.classId().equals(classId_))
        return 0;
    if (!isPreset && preset.find(PresetFile::ChunkType::ProgramData)) {
        tresult restored = kResultOk;
        if (unitInfo_ && unitData_)
            restored = preset.restoreProgramData(unitData_);
        else if (unitInfo_ && programListData_)
            restored = preset.restoreProgramData(programListData_, 0);
        if (!Succeeded(restored))
            return 0;
    }
    if (!Succeeded(preset.restoreComponentState(component_)))
        return 0;
    if (controller_) {
        if (!Succeeded(preset.restoreComponentState(controller_)))
            return 0;
        // The controller's own state is optional, as GetChunk writes none for a plug-in without a
        // controller.
        if (preset.find(PresetFile::ChunkType::ControllerState) &&
            !Succeeded(preset.restoreControllerState(controller_)))
            return 0;
    }
    // The restored state may have changed which parameters the MIDI controllers are assigned to.
    ReadMidiAssignments();
    return 1;
}

// Returns the size of the XML text that lies beside the module and points the caller at it. The
// text is read on first use and stays with the adapter until Unload, so callers must not free it
// or keep it longer.
int CVST3PlugIn::GetParametersStructure(const char** text)
{
    if (text)
        *text = nullptr;
    if (!structure_) {
        std::string name = GetFileName();
        // One known extension is taken off whatever its case, so "Synth.VST3" leads to
        // "Synth.vstxml".
        for (const char* extension : {".vst3", ".dll"}) {
            const size_t length = std::strlen(extension);
            if (name.size() >= length && strcasecmp(name.c_str() + name.size() - length, extension) == 0) {
                name.resize(name.size() - length);
                break;
            }
        }
        // At most 252 bytes are left for the base name, which makes 259 with the 7 of the new
        // extension.
        if (name.empty() || name.size() >= 253)
            return 0;
        name += ".vstxml";
        // Only a regular file of a sensible size is read.
        struct stat info
        {};
        if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<size_t>(info.st_size) > kMaxStructureBytes)
            return 0;
        char* buffer = nullptr;
        const int size = LoadFile(name.c_str(), &buffer);
        if (size <= 0)
            return 0;
        structure_.reset(buffer);
        structureSize_ = size;
    }
    if (text)
        *text = structure_.get();
    return structureSize_;
}

tresult CVST3PlugIn::RouteMessage(IConnectionPoint* sender, IMessage* message)
{
    // An absent connection is null as well; without this test a null sender would match a missing
    // controller connection and reach the component.
    if (!sender)
        return kInvalidArgument;
    if (sender == componentConnection_ && controllerConnection_)
        return controllerConnection_->notify(message);
    if (sender == controllerConnection_ && componentConnection_)
        return componentConnection_->notify(message);
    return kInvalidArgument;
}

// The change is placed at the host's current sample offset within the block, or at 0 without a
// host.
bool CVST3PlugIn::QueueProcessorChange(ParamID id, double value)
{
    if (!processor_)
        return false;
    const int offset = GetHost() ? GetHost()->GetCurrentSampleOffset() : 0;
    return inputChanges_->AddChange(id, offset, value);
}

// The list holds plain pointers and no references. Each message takes itself out when it is
// destroyed, which needs this same lock, so no message may be released while the lock is held.
void CVST3PlugIn::RegisterMessage(CMessage* message)
{
    std::lock_guard<std::mutex> hold(messagesLock_);
    messages_.push_back(message);
}

void CVST3PlugIn::UnregisterMessage(CMessage* message)
{
    std::lock_guard<std::mutex> hold(messagesLock_);
    // Searches from the newest message. The base of a reverse iterator lies one element further
    // on, so it is advanced once to erase the element that was found. A message no longer listed
    // is ignored.
    const auto found = std::find(messages_.rbegin(), messages_.rend(), message);
    if (found != messages_.rend())
        messages_.erase(std::next(found).base());
}

int CVST3PlugIn::ProcessEvents(VstEvents* events)
{
    // Controller messages become parameter changes through the assignments read on the interface
    // thread; the controller hears of them (and of controllers to learn) on that thread.
    if (events && controller_ && (midiAssignments_ || midiLearn_)) {
        bool toController = false;
        VstEvent* const* entries = EventSlots(events);
        for (int i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = entries[i];
            if (!event || event->type != kHostMidiEventKind)
                continue;
            const uint8_t* data = reinterpret_cast<const VstMidiEvent*>(event)->midiData;
            const int channel = data[0] & 0x0F;
            int controller = 0;
            double value = 0;
            switch (data[0] & 0xF0) {
            case 0xB0:
                controller = data[1] & 0x7F;
                value = (data[2] & 0x7F) / 127.0;
                // Holds one controller at a time, packed as channel and number: channel 1 with
                // controller 7 becomes 263. A later one replaces it, and -1 means none.
                if (midiLearn_)
                    pendingLearn_.store(channel << 8 | controller, std::memory_order_relaxed);
                break;
            case 0xD0:
                controller = kAfterTouch;
                value = (data[1] & 0x7F) / 127.0;
                break;
            case 0xE0:
                controller = kPitchBend;
                // Joins two 7-bit halves, the low one first in the message. The centre position,
                // bytes 0 and 64, gives 8192 / 16383, just above 0.5, and the top gives exactly
                // 1.0.
                value = (((data[2] << 7) & 0x3FFF) | (data[1] & 0x7F)) / 16383.0;
                break;
            default:
                continue;
            }
            const int64_t id =
                midiAssignments_
                    ? midiAssignments_[static_cast<size_t>(channel * kMappedControllers + controller)].load(
                          std::memory_order_relaxed)
                    : -1;
            if (id >= 0) {
                inputChanges_->AddChange(static_cast<ParamID>(id), event->deltaFrames, value);
                // AddChange stands on the left of the "or" so that it runs for every event, even
                // when an earlier one has already set the flag.
                toController =
                    controllerChanges_->AddChange(static_cast<ParamID>(id), event->deltaFrames, value) ||
                    toController;
            }
        }
        if (toController || pendingLearn_.load(std::memory_order_relaxed) >= 0)
            if (CPlugIF* plugIF = GetPlugIF())
                plugIF->ControllerParamsPending();
    }
    if (!inputEvents_)
        return 0;
    if (!inputEvents_->IsInput())
        return -1;
    // The whole list goes to the plug-in, including the controller messages turned into changes
    // above. Setting it also restarts the note ids for the block.
    inputEvents_->SetList(events);
    return 1;
}

// Brings the controller up to date with what ProcessEvents and QueueParameter left for it. Changes
// arrive in offset order but are applied at once, so of several for one parameter the last one
// stands.
void CVST3PlugIn::ApplyControllerParamChanges()
{
    // Taking the value and resetting it is one atomic step, so a controller stored by
    // ProcessEvents in the meantime is not wiped out.
    const int32_t learn = pendingLearn_.exchange(-1, std::memory_order_relaxed);
    if (learn >= 0 && midiLearn_)
        midiLearn_->onLiveMIDIControllerInput(0, static_cast<int16>(learn >> 8),
                                              static_cast<CtrlNumber>(learn & 0xFF));
    const int count = controllerChanges_->Collect();
    if (count > 0 && controller_)
        for (int i = 0; i < count; ++i)
            if (const VstParameterChangeEvent* change = controllerChanges_->GetCollected(i))
                controller_->setParamNormalized(change->id, change->value);
    // Runs even when no controller took the changes, since their slots would otherwise stay
    // occupied and the ring would fill up.
    controllerChanges_->FreeCollected();
}
