// A VST3 module built from our own VST3 layer alone, for the binding tests. Compile definitions
// pick its entry points (TEST_ENTRY: 0 none, 1 ModuleEntry and ModuleExit, 2 an InitDll that
// answers false, 3 InitDll and ExitDll) and whether its factory offers IPluginFactory2
// (TEST_FACTORY2) and how its editor behaves (TEST_VIEW: 0 a 400 x 300 view, 1 a view that refuses
// to attach, 2 a view that asks its frame for 900 x 650 from the host's run loop once attached and
// for 1000 x 560 when it is given the K key), and whether the instrument sounds (TEST_TONE 1: a sine
// of amplitude 0.5 at the pitch of the last note held, on both channels of its first bus).
// Its classes: an instrument with a separate controller, an effect without controller, and the
// controller.

#include "SeenBlock.h"

#include "sdk/vst3/audioeffect.h"
#include "sdk/vst3/editcontroller.h"
#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/irunloop.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/ivstparameterchanges.h"
#include "sdk/vst3/ivstprocesscontext.h"
#include "sdk/vst3/pluginfactory.h"

#include <climits>
#include <cmath>
#include <numbers>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

#ifndef TEST_VIEW
#define TEST_VIEW 0
#endif
#ifndef TEST_TONE
#define TEST_TONE 0
#endif

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace vst3;
using namespace vst3::SpeakerArr;

namespace {

const Uid kSynthClass(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const Uid kEffectClass(0x55555555, 0x66666666, 0x77777777, 0x88888888);
const Uid kControllerClass(0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC);

std::string entryFolder;
int lastKnobMode = -1;
int liveViews = 0;

SeenBlock seen;

[[maybe_unused]] void RememberFolder()
{
    char path[PATH_MAX];
    entryFolder = ::getcwd(path, sizeof(path)) ? path : "";
}

// The instrument: three output buses (stereo, mono, stereo with a 62-character name), an event
// input of 16 channels and one stored number as its state.
class TestSynth : public AudioEffect
{
public:
    TestSynth()
    {
        setControllerClass(kControllerClass);
        addAudioOutput("Stereo Out", kSpeakerL | kSpeakerR);
        addAudioOutput("Out", kSpeakerM);
        addAudioOutput(std::string(62, 'B'), kSpeakerL | kSpeakerR);
        addEventInput("Events", 16);
    }

    tresult getState(IBStream* stream) override
    {
        int32 written = 0;
        return stream->write(&value_, sizeof(value_), &written) == kResultOk && written == sizeof(value_)
                   ? kResultOk
                   : kResultFalse;
    }
    tresult setState(IBStream* stream) override
    {
        double value = 0;
        int32 read = 0;
        if (stream->read(&value, sizeof(value), &read) != kResultOk || read != sizeof(value))
            return kResultFalse;
        value_ = value;
        return kResultOk;
    }
    // Records the block's changes and events; every note-on comes back as an output event 600
    // samples later, and every change of "Gain" (id 100) as an output change of "Program" (id 200)
    // at the same offset with half the value. Outputs are silent.
    tresult process(ProcessData& data) override
    {
        ++seen.calls;
        seen.frames = data.numSamples;
        seen.changes = 0;
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* queue = changes->getParameterData(i);
                for (int32 p = 0; queue && p < queue->getPointCount() && seen.changes < 16; ++p) {
                    SeenChange& change = seen.change[seen.changes++];
                    change.id = queue->getParameterId();
                    queue->getPoint(p, change.offset, change.value);
                    if (change.id == 100 && data.outputParameterChanges) {
                        int32 index = 0;
                        if (IParamValueQueue* out = data.outputParameterChanges->addParameterData(200, index))
                            out->addPoint(change.offset, change.value / 2, index);
                    }
                }
            }
        }
        seen.events = 0;
        if (IEventList* events = data.inputEvents) {
            for (int32 i = 0; i < events->getEventCount() && seen.events < 16; ++i) {
                Event e{};
                if (events->getEvent(i, e) != kResultOk)
                    continue;
                SeenEvent& record = seen.event[seen.events++];
                record.type = e.type;
                record.offset = e.sampleOffset;
                record.noteId = e.type == Event::kNoteOnEvent    ? e.noteOn.noteId
                                : e.type == Event::kNoteOffEvent ? e.noteOff.noteId
                                                                 : -2;
                record.pitch = e.type == Event::kNoteOnEvent ? e.noteOn.pitch : -1;
                if (TEST_TONE && e.type == Event::kNoteOnEvent && e.noteOn.velocity > 0)
                    toneChanges_[toneChangeCount_ < 16 ? toneChangeCount_++ : 15] = {e.sampleOffset,
                                                                                     e.noteOn.pitch};
                else if (TEST_TONE && (e.type == Event::kNoteOffEvent || e.type == Event::kNoteOnEvent))
                    toneChanges_[toneChangeCount_ < 16 ? toneChangeCount_++ : 15] = {
                        e.sampleOffset,
                        -1 - (e.type == Event::kNoteOffEvent ? e.noteOff.pitch : e.noteOn.pitch)};
                if (e.type == Event::kNoteOnEvent && data.outputEvents) {
                    Event echo = e;
                    echo.sampleOffset += 600;
                    data.outputEvents->addEvent(echo);
                }
            }
        }
        seen.hadContext = data.processContext != nullptr;
        if (data.processContext)
            seen.context = *data.processContext;
        for (int32 b = 0; b < data.numOutputs; ++b) {
            AudioBusBuffers& bus = data.outputs[b];
            for (int32 c = 0; c < bus.numChannels; ++c)
                if (bus.channelBuffers32 && bus.channelBuffers32[c])
                    std::memset(bus.channelBuffers32[c], 0,
                                sizeof(float) * static_cast<size_t>(data.numSamples));
            bus.silenceFlags = (uint64{1} << bus.numChannels) - 1;
        }
        if (TEST_TONE && data.numOutputs > 0)
            playTone(data.outputs[0], data.numSamples);
        return kResultOk;
    }

    tresult notify(IMessage* message) override
    {
        // A "Set" message from the controller carries the new state value.
        double value = 0;
        if (message && std::strcmp(message->getMessageID(), "Set") == 0 &&
            message->getAttributes()->getFloat("value", value) == kResultOk)
            value_ = value;
        return kResultOk;
    }

private:
    // The sine of the block's held note, its pitch changing at the events' offsets.
    void playTone(AudioBusBuffers& bus, int32 frames)
    {
        const double rate = processSetup().sampleRate > 0 ? processSetup().sampleRate : 44100.0;
        int32 change = 0;
        for (int32 i = 0; i < frames; ++i) {
            for (; change < toneChangeCount_ && toneChanges_[change].offset <= i; ++change) {
                const int32 pitch = toneChanges_[change].pitch;
                if (pitch >= 0)
                    tonePitch_ = pitch;
                else if (-1 - pitch == tonePitch_)
                    tonePitch_ = -1;
            }
            if (tonePitch_ < 0)
                continue;
            const double frequency = 440.0 * std::exp2((tonePitch_ - 69) / 12.0);
            tonePhase_ = std::fmod(tonePhase_ + frequency / rate, 1.0);
            const auto sample = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * tonePhase_));
            for (int32 c = 0; c < bus.numChannels && c < 2; ++c)
                if (bus.channelBuffers32 && bus.channelBuffers32[c])
                    bus.channelBuffers32[c][i] = sample;
            bus.silenceFlags = 0;
        }
        for (; change < toneChangeCount_; ++change)
            if (toneChanges_[change].pitch >= 0)
                tonePitch_ = toneChanges_[change].pitch;
        toneChangeCount_ = 0;
    }

    struct ToneChange
    {
        int32 offset;
        int32 pitch;  // a note that starts, or -1 - the note that ends
    };
    double value_ = 0.25;
    ToneChange toneChanges_[16] = {};
    int32 toneChangeCount_ = 0;
    int32 tonePitch_ = -1;
    double tonePhase_ = 0;
};

// An effect whose controller cannot be created: its controller class id is all zeros.
class TestEffect : public AudioEffect
{
public:
    TestEffect()
    {
        addAudioInput("Stereo In", kSpeakerL | kSpeakerR);
        addAudioOutput("Stereo Out", kSpeakerL | kSpeakerR);
    }
};

class TestView : public ImplementsInterfaces<IPlugView, Linux::ITimerHandler>
{
public:
    TestView()
    {
        ++liveViews;
        openView = this;
    }
    ~TestView() override
    {
        --liveViews;
        if (openView == this)
            openView = nullptr;
    }

    tresult isPlatformTypeSupported(FIDString type) override
    {
        return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kResultFalse;
    }
    tresult attached(void*, FIDString type) override
    {
        if (TEST_VIEW == 1 || isPlatformTypeSupported(type) != kResultOk)
            return kResultFalse;
        if (auto loop = runLoop(); TEST_VIEW == 2 && loop)
            loop->registerTimer(this, 300);
        return kResultOk;
    }
    tresult removed() override
    {
        if (auto loop = runLoop())
            loop->unregisterTimer(this);
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultOk; }
    // The resizing view also asks for 1000 x 560 when it is given the K key.
    tresult onKeyDown(char16 key, int16, int16) override
    {
        if (TEST_VIEW == 2 && (key == u'k' || key == u'K'))
            AskForSize(1000, 560);
        return kResultOk;
    }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override
    {
        *size = size_;
        return kResultOk;
    }
    // The view takes a size only when the host gives it one.
    tresult onSize(ViewRect* size) override
    {
        if (!size)
            return kInvalidArgument;
        size_ = *size;
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* frame) override
    {
        frame_ = frame;
        return kResultOk;
    }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

    void onTimer() override
    {
        if (auto loop = runLoop())
            loop->unregisterTimer(this);
        AskForSize(900, 650);
    }
    tresult AskForSize(int32 width, int32 height)
    {
        ViewRect wanted(0, 0, width, height);
        return frame_ ? frame_->resizeView(this, &wanted) : kResultFalse;
    }

    static inline TestView* openView = nullptr;

private:
    IPtr<Linux::IRunLoop> runLoop() const
    {
        return IPtr<Linux::IRunLoop>::adopt(queryAs<Linux::IRunLoop>(frame_));
    }

    ViewRect size_{0, 0, 400, 300};
    IPlugFrame* frame_ = nullptr;
};

// The controller: "Gain" (id 100), "Program" (id 200, 127 steps, program change), "Bypass"
// (id 300, a switch), and "Shadow" reusing id 100.
class TestController : public EditController
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult result = EditController::initialize(context);
        if (result != kResultOk)
            return result;
        add(100, u"Gain", 0, 0, ParameterInfo::kCanAutomate, 0.5);
        add(200, u"Program", 127, 0, ParameterInfo::kCanAutomate | ParameterInfo::kIsProgramChange, 0);
        add(300, u"Bypass", 1, 0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 0);
        add(100, u"Shadow", 0, 0, ParameterInfo::kIsReadOnly, 0.1);
        return kResultOk;
    }
    tresult setComponentState(IBStream* stream) override
    {
        double value = 0;
        int32 read = 0;
        if (!stream || stream->read(&value, sizeof(value), &read) != kResultOk || read != sizeof(value))
            return kResultFalse;
        return setParamNormalized(100, value);
    }
    // A value below 0 stands for a controller that fails inside the call.
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        if (value < 0)
            throw std::runtime_error("value out of range");
        return EditController::setParamNormalized(id, value);
    }
    IPlugView* createView(FIDString name) override
    {
        return name && std::strcmp(name, ViewType::kEditor) == 0 ? new TestView : nullptr;
    }
    tresult setKnobMode(KnobMode mode) override
    {
        lastKnobMode = mode;
        return EditController::setKnobMode(mode);
    }

private:
    void add(ParamID id, const char16_t* title, int32 steps, UnitID unit, int32 flags, double value)
    {
        ParameterInfo info{};
        info.id = id;
        std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(info.title), title,
                                         std::char_traits<char16_t>::length(title));
        info.stepCount = steps;
        info.unitId = unit;
        info.flags = flags;
        info.defaultNormalizedValue = value;
        getParameters().addParameter(info);
    }
};

template <class T>
FUnknown* Create(void*)
{
    return static_cast<IComponent*>(new T);
}

FUnknown* CreateController(void*)
{
    return static_cast<IEditController*>(new TestController);
}

IPluginFactory* factory = nullptr;

#if !TEST_FACTORY2
// A factory that answers only the first factory interface.
class PlainFactory : public ImplementsInterfaces<IPluginFactory>
{
public:
    explicit PlainFactory(IPluginFactory* inner) : inner_(inner) {}
    ~PlainFactory() override
    {
        inner_->release();
        factory = nullptr;
    }
    tresult getFactoryInfo(PFactoryInfo* info) override { return inner_->getFactoryInfo(info); }
    int32 countClasses() override { return inner_->countClasses(); }
    tresult getClassInfo(int32 index, PClassInfo* info) override { return inner_->getClassInfo(index, info); }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        return inner_->createInstance(cid, iid, obj);
    }

private:
    IPluginFactory* inner_;
};
#endif

// The factory forgets itself when the host releases its last reference.
class TestFactory : public CPluginFactory
{
public:
    using CPluginFactory::CPluginFactory;
    ~TestFactory() override
    {
        if (factory == static_cast<IPluginFactory*>(this))
            factory = nullptr;
    }
};

}  // namespace

TEST_EXPORT IPluginFactory* GetPluginFactory()
{
    if (!factory) {
        auto* classes = new TestFactory(
            makeFactoryInfo("Test Maker", "https://example.org", "mail@example.org", PFactoryInfo::kUnicode));
        classes->registerClass(makeClassInfo2(kSynthClass.data(), PClassInfo::kManyInstances,
                                              "Audio Module Class", " Test Synth ", 0, "Instrument|Synth",
                                              "Test Maker", "2.0.19", "VST 3.7.12"),
                               &Create<TestSynth>);
        classes->registerClass(makeClassInfo2(kControllerClass.data(), PClassInfo::kManyInstances,
                                              "Component Controller Class", "Test Controller", 0, "",
                                              "Test Maker", "2.0.19", "VST 3.7.12"),
                               &CreateController);
        classes->registerClass(makeClassInfo2(kEffectClass.data(), PClassInfo::kManyInstances,
                                              "Audio Module Class", "Test Reverb", 0, "Fx|Reverb",
                                              "Test Maker", "1.2.3.4", "VST 3.7.12"),
                               &Create<TestEffect>);
#if TEST_FACTORY2
        factory = classes;
#else
        factory = new PlainFactory(classes);
#endif
    } else {
        factory->addRef();
    }
    return factory;
}

#if TEST_ENTRY == 1
TEST_EXPORT bool ModuleEntry(void*)
{
    RememberFolder();
    return true;
}
TEST_EXPORT bool ModuleExit()
{
    return true;
}
#elif TEST_ENTRY == 2
TEST_EXPORT bool InitDll()
{
    RememberFolder();
    return false;
}
#elif TEST_ENTRY == 3
TEST_EXPORT bool InitDll()
{
    RememberFolder();
    return true;
}
TEST_EXPORT bool ExitDll()
{
    return true;
}
#endif

// What the tests look at inside the module.
TEST_EXPORT const char* TestEntryFolder()
{
    return entryFolder.c_str();
}
TEST_EXPORT int TestKnobMode()
{
    return lastKnobMode;
}
TEST_EXPORT int TestLiveViews()
{
    return liveViews;
}
// The newest view asks its frame for a size; the size the view was given.
TEST_EXPORT int TestViewAskForSize(int width, int height)
{
    return TestView::openView ? TestView::openView->AskForSize(width, height) : kResultFalse;
}
TEST_EXPORT int TestViewWidth()
{
    ViewRect size;
    return TestView::openView && TestView::openView->getSize(&size) == kResultOk ? size.getWidth() : 0;
}
TEST_EXPORT const SeenBlock* TestSeenBlock()
{
    return &seen;
}
