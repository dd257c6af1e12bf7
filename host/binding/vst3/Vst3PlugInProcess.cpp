// Block processing of the VST3 adapter: one VST3 process call per host block, the bus buffers and
// silence flags, the process context, and what the processor hands back (parameter changes,
// events). Everything here runs on the audio thread and only takes and returns slots of the
// rings made with the adapter.

#include "host/binding/vst3/Vst3PlugIn.h"

#include "host/audio/converters/ConverterTable.h"
#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/vst3/Vst3Midi.h"
#include "host/binding/vst3/Vst3Parms.h"

#include <type_traits>

using namespace vst3;

// Static, so all adapters share one context: the first to process in a block fills it and the
// others reuse it.
ProcessContext CVST3PlugIn::sharedContext_{};
bool CVST3PlugIn::sharedContextFilled_ = false;

namespace {

// Two overloads under one name let ProcessBuffers measure either sample type without a branch.
float Peak(const float* channel, int frames)
{
    return g_converters.PeakFloat(channel, frames);
}

double Peak(const double* channel, int frames)
{
    return g_converters.PeakDouble(channel, frames);
}

// Returns a reference, because the caller assigns the bus's channel pointer through it.
template <class Sample>
Sample**& ChannelsOf(AudioBusBuffers& bus)
{
    if constexpr (std::is_same_v<Sample, float>)
        return bus.channelBuffers32;
    else
        return bus.channelBuffers64;
}

}  // namespace

// Has to run once per host block before any adapter processes; otherwise they keep the time of an
// earlier block.
bool CVST3PlugIn::BeginBlock()
{
    sharedContextFilled_ = false;
    return true;
}

// Accepts a block only if the processor was set up for 32-bit samples; a mismatch returns 0
// without touching the buffers.
int CVST3PlugIn::ProcessReplacing(float** inputs, float** outputs, int frames)
{
    if (processSetup_.symbolicSampleSize != kSample32)
        return 0;
    return ProcessBuffers(inputs, outputs, frames);
}

int CVST3PlugIn::ProcessDoubleReplacing(double** inputs, double** outputs, int frames)
{
    if (processSetup_.symbolicSampleSize != kSample64)
        return 0;
    return ProcessBuffers(inputs, outputs, frames);
}

// Divides the host's flat channel arrays among the buses without copying. With buses of 2 and 1
// channels, the second bus starts at inputs[2], so each non-null array must hold as many pointers
// as its buses have channels together.
template <class Sample>
int CVST3PlugIn::ProcessBuffers(Sample** inputs, Sample** outputs, int frames)
{
    // The processor was set up for at most the block size, and is called only while active.
    if (!processor_ || !active_ || frames < 0 || frames > processSetup_.maxSamplesPerBlock)
        return 0;
    Sample** next = inputs;
    for (AudioBusBuffers& bus : inputs_.buffers) {
        ChannelsOf<Sample>(bus) = next;
        bus.silenceFlags = 0;
        // The flags are a 64-bit mask, hence the limit of 64: a larger shift would be undefined. A
        // missing channel counts as silent. If only channel 1 of a stereo bus is silent, the mask
        // is 2.
        for (int32 k = 0; k < bus.numChannels && k < 64; ++k)
            if (!next || !next[k] || Peak(next[k], frames) == 0)
                bus.silenceFlags |= uint64{1} << k;
        if (next)
            next += bus.numChannels;
    }
    next = outputs;
    for (AudioBusBuffers& bus : outputs_.buffers) {
        ChannelsOf<Sample>(bus) = next;
        if (next)
            next += bus.numChannels;
    }
    return ProcessBlock(frames);
}

int CVST3PlugIn::ProcessBlock(int frames)
{
    processData_.numSamples = frames;
    // The collected changes are held during process and given back by FreeCollected after it
    // returns.
    inputChanges_->Collect(CVST3Parms::kCapacity);
    if (!sharedContextFilled_) {
        FillProcessContext();
        sharedContextFilled_ = true;
    }
    const bool succeeded = processor_->process(processData_) == kResultOk;
    inputChanges_->FreeCollected();
    // From here on the cleanup also runs after a failed process call, so slots return to the rings
    // and this block's events are not played again in the next.
    inputEvents_->SetList(nullptr);
    PassOutputChanges();
    PassOutputEvents(frames);
    return succeeded ? 1 : -1;
}

void CVST3PlugIn::FillProcessContext()
{
    ProcessContext& context = sharedContext_;
    // Reset first: without a host or time info the context stays all zero, with no state flag
    // claiming a valid field.
    context = ProcessContext{};
    const TimeInfo* time = GetHost() ? GetHost()->GetTimeInfo() : nullptr;
    if (!time)
        return;
    // The other flags are copied bit for bit, so both flag sets must use the same bits. SMPTE is
    // masked out, as no frame rate is filled in below.
    context.state = static_cast<uint32>(time->flags) & ~uint32{TimeInfo::kSmpteValid};
    context.sampleRate = time->sampleRate;
    context.projectTimeSamples = static_cast<TSamples>(time->samplePos);
    context.systemTime = static_cast<int64>(time->nanoSeconds);
    context.projectTimeMusic = time->ppqPos;
    context.barPositionMusic = time->barStartPos;
    context.cycleStartMusic = time->cycleStartPos;
    context.cycleEndMusic = time->cycleEndPos;
    context.tempo = time->tempo;
    context.timeSigNumerator = time->timeSigNumerator;
    context.timeSigDenominator = time->timeSigDenominator;
    context.smpteOffsetSubframes = time->smpteOffset;
    context.samplesToNextClock = time->samplesToNextClock;
}

// Each change goes two ways: to the host under its parameter index, and into controllerChanges_
// for the controller, which is not called from here. ControllerParamsPending then tells the host
// side that this queue has entries.
void CVST3PlugIn::PassOutputChanges()
{
    if (outputChanges_->Waiting() == 0)
        return;
    CPlugIF* plugIF = GetPlugIF();
    const int count = outputChanges_->Collect(CVST3Parms::kCapacity);
    for (int i = 0; i < count; ++i) {
        const VstParameterChangeEvent* change = outputChanges_->GetCollected(i);
        if (!change)
            continue;
        if (plugIF)
            plugIF->ParameterChanged(ParamIdToIndex(static_cast<int>(change->id)), change->value);
        if (controller_)
            controllerChanges_->AddChange(change->id, change->deltaFrames, change->value);
    }
    if (controllerChanges_->Waiting() > 0 && plugIF)
        plugIF->ControllerParamsPending();
    // Comes after the loop, which still reads through pointers to the collected entries.
    outputChanges_->FreeCollected();
}

void CVST3PlugIn::PassOutputEvents(int frames)
{
    if (outputEvents_->CollectDue(frames) > 0)
        if (CPlugIF* plugIF = GetPlugIF())
            plugIF->SendEvents(outputEvents_->GetList());
    // Follows SendEvents, which needs the list intact, and runs even without a receiver, so due
    // events do not pile up.
    outputEvents_->FreeDue();
}
