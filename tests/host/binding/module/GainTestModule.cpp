// A VST3 module with one class that is its own edit controller, built from our own VST3 layer for
// the binding tests: a stereo gain ("Gain", id 0: twice the normalised value, so 0.5 is unity),
// "Bypass" (id 1) and a read-only "Peak" (id 2) that the processor reports after every block as
// an output change at the block's last sample. Its state holds gain and bypass. It processes 32-
// and 64-bit samples, applies changes at their sample offsets and never allocates while
// processing.

#include "sdk/vst3/audioeffect.h"
#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstparameterchanges.h"
#include "sdk/vst3/pluginfactory.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One object answers as both processor and controller, but the two faces keep separate values.
// Parameter changes passed to process alter gain_ and bypass_, while setParamNormalized alters
// only shown_; setState is the one place that writes both. GetPluginFactory builds a factory on
// demand and shares it while it lives. Two module-wide variables record connections and input
// silence flags, so their values outlast any single instance.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace vst3;
using namespace vst3::SpeakerArr;

namespace {

const Uid kGainClass(0x0A0B0C0D, 0x10203040, 0x50607080, 0x90A0B0C0);

enum : ParamID
{
    kGain = 0,
    kBypass = 1,
    kPeak = 2,
    kParamCount = 3,
};

int connects = 0;
// All bits set means that no block with an input bus has been processed yet.
uint64 lastSilenceFlags = ~uint64{0};

class TestGain : public AudioEffect, public IEditController
{
public:
    TestGain()
    {
        addAudioInput("Stereo In", kStereo);
        addAudioOutput("Stereo Out", kStereo);
    }

    // Both base classes bring in FUnknown's methods. Overriding them here sends calls through
    // either face to the same AudioEffect implementation, and so to one reference count.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return AudioEffect::queryInterface(iid, obj);
    }
    uint32 addRef() override { return AudioEffect::addRef(); }
    uint32 release() override { return AudioEffect::release(); }

    // One initialize and terminate serve both faces.
    tresult initialize(FUnknown* context) override { return AudioEffect::initialize(context); }
    // Clearing the pointer after the release keeps a second terminate from releasing the handler
    // again.
    tresult terminate() override
    {
        if (handler_)
            handler_->release();
        handler_ = nullptr;
        return AudioEffect::terminate();
    }

    tresult connect(IConnectionPoint* other) override
    {
        ++connects;
        return AudioEffect::connect(other);
    }

    // IAudioProcessor
    tresult canProcessSampleSize(int32 size) override
    {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }
    // Holds one pending change at a time and applies it when the sample loop reaches its offset,
    // so a change can take effect in the middle of a block. A block without an input bus leaves
    // the recorded silence flags as they were.
    tresult process(ProcessData& data) override
    {
        if (data.numInputs > 0)
            lastSilenceFlags = data.inputs[0].silenceFlags;
        int32 changes = data.inputParameterChanges ? data.inputParameterChanges->getParameterCount() : 0;
        int32 next = 0;
        int32 nextOffset = 0;
        ParamValue nextValue = 0;
        ParamID nextId = 0;
        const auto readNext = [&] {
            // INT32_MAX means that nothing is pending: the sample index stays below it, and the
            // loop after the block stops at it. It is set again after a queue that gives no point,
            // because a failed getPoint may have written the offset.
            nextOffset = INT32_MAX;
            while (next < changes) {
                IParamValueQueue* queue = data.inputParameterChanges->getParameterData(next++);
                if (queue && queue->getPointCount() > 0 &&
                    queue->getPoint(0, nextOffset, nextValue) == kResultOk) {
                    nextId = queue->getParameterId();
                    return;
                }
                nextOffset = INT32_MAX;
            }
        };
        readNext();
        const bool wide = data.symbolicSampleSize == kSample64;
        double peak = 0;
        const bool hasAudio = data.numInputs > 0 && data.numOutputs > 0;
        for (int32 i = 0; i < data.numSamples; ++i) {
            // A loop, not a single test, so that changes sharing an offset all apply before that
            // sample is computed. If gain goes from 0.5 to 0.25 at offset 10, samples 0 to 9 use
            // factor 1.0 and sample 10 uses 0.5.
            while (i >= nextOffset) {
                if (nextId == kGain)
                    gain_ = nextValue;
                else if (nextId == kBypass)
                    bypass_ = nextValue >= 0.5;
                readNext();
            }
            // Skipping only the audio work lets changes still be applied in a block that lacks an
            // input or output bus.
            if (!hasAudio)
                continue;
            const double factor = bypass_ ? 1.0 : 2.0 * gain_;
            // Both buses are declared stereo, hence two channels. A null channel array counts as
            // silence on the input and is not written on the output.
            for (int32 c = 0; c < 2; ++c) {
                double in = 0;
                if (wide)
                    in = data.inputs[0].channelBuffers64 ? data.inputs[0].channelBuffers64[c][i] : 0;
                else
                    in = data.inputs[0].channelBuffers32 ? data.inputs[0].channelBuffers32[c][i] : 0;
                const double out = in * factor;
                if (wide && data.outputs[0].channelBuffers64)
                    data.outputs[0].channelBuffers64[c][i] = out;
                else if (!wide && data.outputs[0].channelBuffers32)
                    data.outputs[0].channelBuffers32[c][i] = static_cast<float>(out);
                peak = std::max(peak, std::abs(out));
            }
        }
        // Applies what the sample loop did not reach, such as a change in a block of zero samples,
        // so that it holds for the next block.
        while (nextOffset != INT32_MAX) {
            if (nextId == kGain)
                gain_ = nextValue;
            else if (nextId == kBypass)
                bypass_ = nextValue >= 0.5;
            readNext();
        }
        // An empty block has no last sample to attach a value to. The peak is capped to stay
        // normalised: an output of 1.2 is reported as 1.0.
        if (data.outputParameterChanges && data.numSamples > 0) {
            int32 index = 0;
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(kPeak, index))
                queue->addPoint(data.numSamples - 1, std::min(peak, 1.0), index);
        }
        return kResultOk;
    }

    // The state of both faces: gain and bypass.
    tresult getState(IBStream* stream) override
    {
        // Bypass is stored as a double too, which makes the state two doubles, gain first;
        // setState relies on this size and order.
        const double values[2] = {gain_, bypass_ ? 1.0 : 0.0};
        int32 written = 0;
        return stream && stream->write(const_cast<double*>(values), sizeof(values), &written) == kResultOk &&
                       written == static_cast<int32>(sizeof(values))
                   ? kResultOk
                   : kResultFalse;
    }
    tresult setState(IBStream* stream) override
    {
        // Reading into a local array first means that a failed or short read leaves the current
        // values untouched.
        double values[2] = {};
        int32 read = 0;
        if (!stream || stream->read(values, sizeof(values), &read) != kResultOk ||
            read != static_cast<int32>(sizeof(values)))
            return kResultFalse;
        // A stored gain of 1.7 becomes 1.0. The same values then go to shown_, so that the
        // controller face agrees with the processor.
        gain_ = std::clamp(values[0], 0.0, 1.0);
        bypass_ = values[1] >= 0.5;
        shown_[kGain] = gain_;
        shown_[kBypass] = bypass_ ? 1.0 : 0.0;
        return kResultOk;
    }

    // IEditController
    tresult setComponentState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return kParamCount; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= static_cast<int32>(kParamCount))
            return kInvalidArgument;
        static const char16_t* const titles[] = {u"Gain", u"Bypass", u"Peak"};
        info = ParameterInfo{};
        // The ids run from 0 without gaps, so an index is also its id; titles and shown_ depend on
        // this too.
        info.id = static_cast<ParamID>(index);
        // The copied length leaves out the terminator, so the title ends at the zeros left by
        // clearing info.
        std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(info.title), titles[index],
                                         std::char_traits<char16_t>::length(titles[index]));
        info.stepCount = index == kBypass ? 1 : 0;
        info.defaultNormalizedValue = index == kGain ? 0.5 : 0.0;
        info.flags = index == kGain     ? ParameterInfo::kCanAutomate
                     : index == kBypass ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass
                                        : ParameterInfo::kIsReadOnly;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 string) override
    {
        if (id >= kParamCount)
            return kInvalidArgument;
        char text[32];
        // Gain is shown as the factor applied to the audio: a normalised 0.5 reads "1.00".
        std::snprintf(text, sizeof(text), "%.2f", id == kGain ? 2 * value : value);
        copyToUtf16Field(text, string, 128);
        return kResultOk;
    }
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& value) override
    {
        if (id >= kParamCount || !string)
            return kInvalidArgument;
        // Reverses the display: "1.50" for Gain gives 0.75. Text that does not start with a number
        // reads as 0 and still succeeds.
        const double plain = std::atof(utf16ToUtf8(string, 128).c_str());
        value = id == kGain ? plain / 2 : plain;
        return kResultOk;
    }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue getParamNormalized(ParamID id) override { return id < kParamCount ? shown_[id] : 0.0; }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        if (id >= kParamCount)
            return kInvalidArgument;
        // Changes only what the controller face reports; the audio follows when the change arrives
        // through process.
        shown_[id] = value;
        return kResultOk;
    }
    // The new handler is referenced before the old one is released, so passing the same handler
    // again cannot drop its last reference in between. Null just lets go of the current one.
    tresult setComponentHandler(IComponentHandler* handler) override
    {
        if (handler)
            handler->addRef();
        if (handler_)
            handler_->release();
        handler_ = handler;
        return kResultOk;
    }
    IPlugView* createView(FIDString) override { return nullptr; }

protected:
    void* findInterface(const char* iid) override
    {
        // The cast matters because IEditController is the second base, whose address within the
        // object differs from that of the first.
        if (IEditController::iid.equals(iid))
            return static_cast<IEditController*>(this);
        return AudioEffect::findInterface(iid);
    }

private:
    double gain_ = 0.5;
    bool bypass_ = false;
    double shown_[kParamCount] = {0.5, 0.0, 0.0};
    IComponentHandler* handler_ = nullptr;
};

FUnknown* CreateGain(void*)
{
    // FUnknown is reachable through both bases, so the cast names the path to take.
    return static_cast<IComponent*>(new TestGain);
}

// Not an owning reference: the factory lives as long as its callers hold it, and its destructor
// resets this pointer.
IPluginFactory* factory = nullptr;

class GainFactory : public CPluginFactory
{
public:
    using CPluginFactory::CPluginFactory;
    ~GainFactory() override
    {
        // Without this, the next GetPluginFactory call would return a destroyed object instead of
        // building a new one.
        if (factory == static_cast<IPluginFactory*>(this))
            factory = nullptr;
    }
};

}  // namespace

TEST_EXPORT IPluginFactory* GetPluginFactory()
{
    // The first caller receives the reference the factory is created with, and later callers get
    // one added, so each owes one release.
    if (!factory) {
        auto* classes = new GainFactory(
            makeFactoryInfo("Test Maker", "https://example.org", "mail@example.org", PFactoryInfo::kUnicode));
        classes->registerClass(makeClassInfo2(kGainClass.data(), PClassInfo::kManyInstances,
                                              "Audio Module Class", "Test Gain", 0, "Fx|Dynamics",
                                              "Test Maker", "1.0.0", "VST 3.7.12"),
                               &CreateGain);
        factory = classes;
    } else {
        factory->addRef();
    }
    return factory;
}

TEST_EXPORT bool ModuleEntry(void*)
{
    return true;
}
TEST_EXPORT bool ModuleExit()
{
    return true;
}

// What the tests look at inside the module.
TEST_EXPORT int TestConnects()
{
    return connects;
}
TEST_EXPORT unsigned long long TestSilenceFlags()
{
    return lastSilenceFlags;
}
