// The audio-processing interface and the records of one process call.
#pragma once

#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/ivstparameterchanges.h"
#include "sdk/vst3/ivstprocesscontext.h"

#include <cstddef>

namespace vst3 {

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
// Three int32 make 12 bytes, 4 bytes of padding align the sample rate, and its 8 bytes bring the
// total to 24.
static_assert(sizeof(ProcessSetup) == 24);

struct AudioBusBuffers
{
    int32 numChannels;
    uint64 silenceFlags;
    // Both pointers share the same bytes, and nothing in this record tells which is meant.
    // ProcessData::symbolicSampleSize decides it for all buses of the call, so reading the other
    // member would misinterpret the samples.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24);

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
// Holds for 8-byte pointers: five int32 take 20 bytes, padding brings them to 24, and seven
// pointers add 56 for 80. The context is the last pointer and so starts at 72.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, processContext) == 72);

class IAudioProcessor : public FUnknown
{
public:
    // The counts give the lengths of the two arrays, which carry no length of their own.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};
};

// The answer is one mask of these bits; a processor that needs tempo and time signature returns 64
// + 128 = 192.
class IProcessContextRequirements : public FUnknown
{
public:
    enum Flags : uint32
    {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };
    virtual uint32 getProcessContextRequirements() = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0};
};

}  // namespace vst3
