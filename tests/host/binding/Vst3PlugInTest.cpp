/*
 * Checks what a host sees of a VST3 plug-in through the wrapper's own calls: pins, parameters,
 * programs, the editor, the object the plug-in calls back, saved state and unloading. Each test
 * loads a class of one test module through the fixture's engine and then drives the wrapper
 * directly. Calls that travel towards the host are read from a recording interface, and the
 * module's inner state from functions it exports. No audio block is processed here, so a parameter
 * change is checked in the controller or in the queue where it waits for the processor.
 */
#include "BindingFixture.h"

#include "host/audio/dll/AutoDll.h"
#include "host/binding/vst3/Vst3Host.h"
#include "host/binding/vst3/Vst3Parms.h"

#include "sdk/vst3/ivstmessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace bindingtest;
using namespace vst3;

namespace {

// googletest builds a new fixture for each test, so the engine, its plug-ins and the recorded
// calls start afresh and the tests don't depend on their order.
class Vst3PlugIn : public ::testing::Test
{
protected:
    // A null class id passes no choice to the engine. For this module of two audio classes that
    // yields the shell, so a test of a real plug-in has to name its class.
    CPlugIF* Load(const Uid* classId)
    {
        return engine.Load(ModulePath("BindingModule").c_str(), classId ? classId->data() : nullptr);
    }
    CSpecVst3PlugIn* LoadSynth()
    {
        CPlugIF* plugIF = Load(&kSynthClass);
        // The unchecked cast relies on the engine creating RecordingPlugIF objects. A failed load
        // gives a null recorder and a null wrapper, which is why callers assert on the wrapper
        // before they touch the recorder.
        recorder = static_cast<RecordingPlugIF*>(plugIF);
        return WrapperOf(plugIF);
    }

    TestEngine engine;
    // Set by LoadSynth only. A plug-in loaded later through Load leaves it pointing at the synth's
    // interface.
    RecordingPlugIF* recorder = nullptr;
};

std::string Label(CPlugIn* plugIn, int pin)
{
    VstPinProperties properties{};
    return plugIn->GetOutputProperties(pin, &properties) ? properties.label : "<none>";
}

}  // namespace

TEST_F(Vst3PlugIn, AModuleOfTwoAudioClassesIsAShell)
{
    CSpecVst3PlugIn* shell = WrapperOf(Load(nullptr));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetPlugCategory(), kPlugCategShell);
    EXPECT_FALSE(shell->IsOpen());
    // The null that ends the first round must also rewind the enumeration: the second round
    // expects the same two names in the same order.
    for (int round = 0; round < 2; ++round) {
        char name[65] = {};
        const void* first = shell->ShellGetNextPlugin(name);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(name, "Test Synth");
        // The returned pointer is read as the raw bytes of the class id, the same form in which
        // Load hands an id to the engine.
        EXPECT_TRUE(kSynthClass.equals(static_cast<const char*>(first)));
        ASSERT_NE(shell->ShellGetNextPlugin(name), nullptr);
        EXPECT_STREQ(name, "Test Reverb");
        EXPECT_EQ(shell->ShellGetNextPlugin(name), nullptr);
    }
}

TEST_F(Vst3PlugIn, TheInstrumentLoadsWithItsControllerBusesAndPins)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetPlugCategory(), kPlugCategSynth);
    EXPECT_TRUE(synth->HasSeparateController());
    EXPECT_EQ(synth->GetKind(), 4);
    EXPECT_EQ(synth->GetVersion(), 2090);
    EXPECT_EQ(synth->GetVstVersion(), 3720);
    ASSERT_EQ(synth->GetNumOutputs(), 5);
    EXPECT_EQ(synth->GetNumInputs(), 0);
    EXPECT_EQ(Label(synth, 0), "Stereo Out 1");
    EXPECT_EQ(Label(synth, 1), "Stereo Out 2");
    EXPECT_EQ(Label(synth, 2), "Out");
    // Pins 0 and 1 show the pattern of a name followed by a blank and a number. With 62 characters
    // that makes 62 + 2 = 64, one too many, so pins 3 and 4 share the bare name.
    EXPECT_EQ(Label(synth, 3), std::string(62, 'B')) << "a number would not fit below 64";
    EXPECT_EQ(Label(synth, 4), std::string(62, 'B'));
    // Index 5 is one past the last of the five outputs and is refused.
    EXPECT_EQ(Label(synth, 5), "<none>");
    EXPECT_EQ(synth->GetNumMidiInputChannels(), 16);
    EXPECT_TRUE(synth->HasMidiInput());
    char name[33] = {};
    synth->GetEffectName(name);
    EXPECT_STREQ(name, "Test Synth");

    // Repeated calls are part of the contract. A second Resume answers 1 like the first, whereas
    // Suspend answers 0 while the plug-in is resumed and 1 when it is already suspended.
    EXPECT_EQ(synth->Resume(), 1);
    EXPECT_EQ(synth->Resume(), 1);
    EXPECT_TRUE(synth->IsResumed());
    EXPECT_EQ(synth->StartProcess(), 0) << "the processor does not implement setProcessing";
    EXPECT_FALSE(synth->IsProcessing());
    EXPECT_EQ(synth->StopProcess(), 1);
    EXPECT_EQ(synth->Suspend(), 0);
    EXPECT_EQ(synth->Suspend(), 1);
}

TEST_F(Vst3PlugIn, SubCategoriesChooseTheCategory)
{
    CSpecVst3PlugIn* effect = WrapperOf(Load(&kEffectClass));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPlugCategory(), kPlugCategRoomFx);
    EXPECT_EQ(Label(effect, 0), "Stereo Out 1");
    VstPinProperties input{};
    EXPECT_EQ(effect->GetInputProperties(1, &input), 1);
    EXPECT_STREQ(input.label, "Stereo In 2");
    // Compared for equality, not masked, so an extra flag on the second pin of the pair would fail
    // here.
    EXPECT_EQ(input.flags, VstPinProperties::kIsActive);
}

TEST_F(Vst3PlugIn, WithoutAControllerEverythingAnswersNeutrally)
{
    CSpecVst3PlugIn* effect = WrapperOf(Load(&kEffectClass));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetController(), nullptr);
    EXPECT_FALSE(effect->HasEditor());
    EXPECT_FALSE(effect->HasEditor()) << "asked again, still no";
    EXPECT_EQ(effect->GetNumParams(), 0);
    EXPECT_EQ(effect->GetNumPrograms(), 0);
    EXPECT_EQ(effect->EditOpen(nullptr), 0);
    EXPECT_EQ(effect->CanDo("progChg"), 0);
    EXPECT_EQ(effect->SetParameter(3, 0.5), 1) << "the change still goes to the processor";
    // Without a controller there is no parameter list to search, so ids and indices map onto
    // themselves: 77 stays 77 and 5 stays 5.
    EXPECT_EQ(effect->ParamIdToIndex(77), 77);
    EXPECT_EQ(effect->ParamIndexToId(5), 5);
}

TEST_F(Vst3PlugIn, ParametersAnswerFromTheController)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->GetNumParams(), 4);
    EXPECT_EQ(synth->ParamIndexToId(1), 200);
    // Index 0 also carries id 100, as the queued change further down shows. Going from index to id
    // and back is therefore no round trip here: 0 gives 100, and 100 gives 3.
    EXPECT_EQ(synth->ParamIdToIndex(100), 3) << "the later of two parameters with one id";
    char text[129] = {};
    EXPECT_EQ(synth->GetParamName(0, text), 1);
    EXPECT_STREQ(text, "Gain");
    EXPECT_EQ(synth->GetParamName(9, text), 0);
    EXPECT_DOUBLE_EQ(synth->GetParamDefault(0), 0.5);
    // An index out of range has no default value; -1.0 lies outside the normalised range of 0 to 1
    // and can't be mistaken for one.
    EXPECT_EQ(synth->GetParamDefault(9), -1.0);
    EXPECT_TRUE(synth->CanBeAutomated(0));
    EXPECT_FALSE(synth->CanBeAutomated(3));

    // The one record serves indices 1, 2 and 0 in turn. The exact flag comparisons thus also prove
    // that the integer flags of index 1 don't linger in the later answers.
    ParameterPropertiesRecord record{};
    ASSERT_EQ(synth->GetParameterProperties(1, &record), 1);
    EXPECT_EQ(record.flags,
              ParameterPropertiesRecord::kUsesIntegerMinMax | ParameterPropertiesRecord::kUsesIntegerStep);
    EXPECT_EQ(record.maxInteger, 127);
    synth->GetParameterProperties(2, &record);
    EXPECT_EQ(record.flags, ParameterPropertiesRecord::kIsSwitch);
    synth->GetParameterProperties(0, &record);
    EXPECT_EQ(record.flags, ParameterPropertiesRecord::kCanRamp);
    EXPECT_STREQ(record.label, "Gain");

    engine.sampleOffset = 17;
    EXPECT_EQ(synth->SetParameter(0, 0.25), 1);
    // No block has run yet, so the new value comes from the controller. SetParameter serves both
    // sides: the controller at once, the processor through the queue examined next.
    EXPECT_DOUBLE_EQ(synth->GetParameter(0), 0.25);
    CVST3Parms* queued = synth->GetInputChanges();
    ASSERT_EQ(queued->Collect(), 1);
    EXPECT_EQ(queued->GetCollected(0)->id, 100u);
    // The offset is the engine's sample position at the moment of SetParameter, not at the time of
    // collecting.
    EXPECT_EQ(queued->GetCollected(0)->deltaFrames, 17);
    queued->FreeCollected();
    // Counts on an empty queue, hence the collecting and freeing above: exactly kCapacity changes
    // fit and the next one gets -1.
    for (int i = 0; i < CVST3Parms::kCapacity; ++i)
        ASSERT_EQ(synth->SetParameter(0, 0.5), 1);
    EXPECT_EQ(synth->SetParameter(0, 0.5), -1) << "a full queue refuses";
}

TEST_F(Vst3PlugIn, ProgramsFollowTheProgramChangeParameter)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetNumPrograms(), 1);
    EXPECT_FALSE(synth->HasPrograms());
    char name[25] = {};
    // The answer is 0, yet the buffer is filled with a generic name, so a caller that ignores the
    // result still has text to show.
    EXPECT_EQ(synth->GetProgramNameIndexed(-1, 0, name), 0);
    EXPECT_STREQ(name, "VST3 Program");
    EXPECT_EQ(synth->SetProgram(5), 1);
    // Programs 0 to 127 are spread over the normalised range, so program 5 is stored as 5/127 and
    // 1.0 reads back as 127. Program 128 would lie above 1.0 and is refused.
    EXPECT_DOUBLE_EQ(synth->GetParameter(1), 5.0 / 127);
    EXPECT_EQ(synth->GetProgram(), 5);
    EXPECT_EQ(synth->SetProgram(128), 0);
    EXPECT_DOUBLE_EQ(synth->GetParameter(1), 5.0 / 127) << "a refused program changes nothing";
    synth->SetParameter(1, 1.0);
    // SetProgram was not called for 127: the current program is derived from the parameter's
    // value.
    EXPECT_EQ(synth->GetProgram(), 127);
    EXPECT_EQ(synth->SetBypass(true), 1);
    EXPECT_DOUBLE_EQ(synth->GetParameter(2), 1.0);
}

TEST_F(Vst3PlugIn, CanDoAnswers)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    // Three kinds of answer: 1 for yes, -1 for a definite no and 0 for a text that isn't known.
    // The comparison respects case, so "Bypass" is unknown although "bypass" is supported.
    const std::pair<const char*, int> answers[] = {
        {"progChg", 1},          {"bypass", 1},           {"receiveVstTimeInfo", 1},
        {"sendVstMidiEvent", 1}, {"midiProgramNames", 1}, {"offline", -1},
        {"Bypass", 0},           {"anything", 0}};
    for (const auto& [text, answer] : answers)
        EXPECT_EQ(synth->CanDo(text), answer) << text;
}

TEST_F(Vst3PlugIn, TheEditorOpensOnceAndClosesOnce)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    auto liveViews = ModuleSymbol<int (*)()>(synth, "TestLiveViews");
    // Finding out whether there is an editor takes a real view from the controller. The live count
    // of 0 afterwards shows that the probe doesn't keep it.
    EXPECT_TRUE(synth->HasEditor());
    EXPECT_EQ(liveViews(), 0) << "the probe view is released at once";
    ERect* rect = nullptr;
    ASSERT_EQ(synth->EditGetRect(&rect), 1);
    EXPECT_EQ(rect->right, 400);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(synth->EditOpen(reinterpret_cast<void*>(0x1234)), 1);
    // Opening an open editor and closing a closed one both answer -1, which differs from the 0
    // that a plug-in without an editor gives.
    EXPECT_EQ(synth->EditOpen(reinterpret_cast<void*>(0x1234)), -1);
    EXPECT_TRUE(synth->IsEditorOpen());
    EXPECT_EQ(synth->EditWheel(1.0f), 1);
    VstKeyCode key{'a', 0, 0};
    EXPECT_EQ(synth->EditKeyDown(key), 1);
    EXPECT_EQ(synth->EditKeyUp(key), -1);
    EXPECT_EQ(synth->EditClose(), 1);
    EXPECT_EQ(synth->EditClose(), -1);
    EXPECT_EQ(liveViews(), 0) << "a closed view is released";
    EXPECT_EQ(synth->EditOpen(reinterpret_cast<void*>(0x1234)), 1) << "a new view opens";
    EXPECT_EQ(liveViews(), 1);
}

// The view's request goes to the window (the interface's rectangle) and back to the view, which
// takes a size only from the host.
TEST_F(Vst3PlugIn, TheViewsSizeRequestReachesTheWindowAndTheView)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    auto askForSize = ModuleSymbol<int (*)(int, int)>(synth, "TestViewAskForSize");
    auto viewWidth = ModuleSymbol<int (*)()>(synth, "TestViewWidth");
    ASSERT_EQ(synth->EditOpen(reinterpret_cast<void*>(0x1234)), 1);
    EXPECT_EQ(askForSize(500, 350), kResultOk);
    ASSERT_FALSE(recorder->calls.empty());
    EXPECT_EQ(recorder->calls.back(), "size 500x350");
    EXPECT_EQ(viewWidth(), 500);
    ERect* rect = nullptr;
    ASSERT_EQ(synth->EditGetRect(&rect), 1);
    // Taken as differences of the edges, so the check holds wherever the rectangle starts.
    EXPECT_EQ(rect->right - rect->left, 500);
    EXPECT_EQ(rect->bottom - rect->top, 350);
    EXPECT_EQ(synth->EditClose(), 1);
}

TEST_F(Vst3PlugIn, KnobModesMapOntoTheControllersModes)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    auto knobMode = ModuleSymbol<int (*)()>(synth, "TestKnobMode");
    // The numbers differ between the two sides: 4 arrives at the controller as 2, while 1 stays 1.
    // Mode 6 has no counterpart and must leave the earlier mode in place.
    EXPECT_EQ(synth->SetEditKnobMode(4), 1);
    EXPECT_EQ(knobMode(), 2);
    EXPECT_EQ(synth->SetEditKnobMode(1), 1);
    EXPECT_EQ(knobMode(), 1);
    EXPECT_EQ(synth->SetEditKnobMode(6), 0);
    EXPECT_EQ(knobMode(), 1) << "no call for an unknown mode";
}

TEST_F(Vst3PlugIn, RestartFlagsAreAnsweredByTheHostObject)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    IComponentHandler* handler = synth->GetHostObject();
    // Loading may already have left calls in the recorder; they would spoil the comparison of the
    // complete list below.
    recorder->calls.clear();
    EXPECT_EQ(handler->restartComponent(0x30), kInvalidArgument);
    EXPECT_TRUE(recorder->calls.empty());
    // Two bits are set, yet the interface gets a single display update. The bit 0x10 is also part
    // of the refused 0x30, so one accepted bit doesn't carry the whole call.
    EXPECT_EQ(handler->restartComponent(0x14), kResultOk);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"display"});
    recorder->calls.clear();
    EXPECT_EQ(handler->restartComponent(0x8), kInvalidArgument) << "the interface's IoChanged says no";
    // The interface's answer decides the result that the plug-in receives, so the recorder has to
    // agree before an IO change succeeds.
    recorder->ioAnswer = true;
    EXPECT_EQ(handler->restartComponent(0x2), kResultOk);
    EXPECT_EQ(handler->beginEdit(100), kInternalError);
}

TEST_F(Vst3PlugIn, AnEditOfTheProgramParameterUpdatesTheDisplayFirst)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->CanDo("progChg"), 1);
    recorder->calls.clear();
    // The plug-in speaks in ids and the interface in indices: id 200 has to arrive as index 1.
    EXPECT_EQ(synth->GetHostObject()->performEdit(200, 0.5), kResultOk);
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0], "display");
    // Searching backwards from position 0 makes this a test for a prefix; the text of the value
    // behind it isn't compared.
    EXPECT_EQ(recorder->calls[1].rfind("changed 1 ", 0), 0u);
}

TEST_F(Vst3PlugIn, TheHostObjectNamesItselfAndKnowsItsInterfaces)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    CVST3Host* host = synth->GetHostObject();
    String128 first = {};
    String128 second = {};
    ASSERT_EQ(host->getName(first), kResultOk);
    ASSERT_EQ(host->getName(second), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(first)), u"Default Marrow");
    // Compares the whole arrays, including what follows the terminator. Both start zeroed, so they
    // match only if each call writes the same.
    EXPECT_EQ(std::memcmp(first, second, sizeof(first)), 0);
    EXPECT_EQ(host->isPlugInterfaceSupported(IPlugView::iid.data()), kResultFalse);
    EXPECT_EQ(host->isPlugInterfaceSupported(IUnitData::iid.data()), kResultTrue);
    for (const Uid* iid :
         {&IPlugFrame::iid, &Linux::IRunLoop::iid, &IComponentHandler2::iid, &IUnitHandler2::iid}) {
        void* face = nullptr;
        ASSERT_EQ(host->queryInterface(iid->data(), &face), kResultOk);
        // A successful queryInterface hands over a reference, which the caller must release.
        static_cast<FUnknown*>(face)->release();
    }
    void* message = nullptr;
    TUID any = {};
    ASSERT_EQ(host->createInstance(any, const_cast<char*>(IMessage::iid.data()), &message), kResultOk);
    static_cast<IMessage*>(message)->release();
    // The requested interface decides: the same call that made an IMessage refuses an IBStream.
    EXPECT_EQ(host->createInstance(any, const_cast<char*>(IBStream::iid.data()), &message), kInvalidArgument);
}

TEST_F(Vst3PlugIn, AChunkCarriesAnEditToANewInstanceButNotToAnotherClass)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    // The controller tells the processor a new value, as an edit in the editor would.
    IPtr<IMessage> message;
    {
        void* made = nullptr;
        TUID any = {};
        ASSERT_EQ(synth->GetHostObject()->createInstance(any, const_cast<char*>(IMessage::iid.data()), &made),
                  kResultOk);
        // The new object already carries one reference for its creator. Adopting takes that one
        // over without adding another, so the message is released when the pointer goes.
        message = IPtr<IMessage>::adopt(static_cast<IMessage*>(made));
    }
    message->setMessageID("Set");
    message->getAttributes()->setFloat("value", 0.8);
    IPtr<IConnectionPoint> component =
        IPtr<IConnectionPoint>::adopt(queryAs<IConnectionPoint>(synth->GetComponent()));
    ASSERT_TRUE(component);
    // Goes straight to the processor and past SetParameter, so the 0.8 can reach the copy only
    // through the saved component state.
    component->notify(message.get());

    void* data = nullptr;
    const int size = synth->GetChunk(&data, false);
    // The damage at byte 40 and the cut at 20 bytes below both presuppose an image at least this
    // long.
    ASSERT_GT(size, 48);
    // The test doesn't own the memory behind data, so it keeps its own copy before making further
    // calls.
    const std::vector<char> image(static_cast<char*>(data), static_cast<char*>(data) + size);
    EXPECT_EQ(std::string(image.data(), 4), "VST3");

    CSpecVst3PlugIn* copy = WrapperOf(Load(&kSynthClass));
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->GetParameter(3), 0.25) << "a new instance starts from its own state";
    ASSERT_EQ(copy->SetChunk(image.data(), size, false), 1);
    EXPECT_DOUBLE_EQ(copy->GetParameter(3), 0.8) << "the controller received the carried state";

    CSpecVst3PlugIn* effect = WrapperOf(Load(&kEffectClass));
    ASSERT_NE(effect, nullptr);
    // The image names the class it came from, and a different class must refuse it.
    EXPECT_EQ(effect->SetChunk(image.data(), size, false), 0);

    std::vector<char> damaged = image;
    damaged[40] = 0x7F;  // the list's offset points outside the image
    EXPECT_EQ(copy->SetChunk(damaged.data(), size, false), 0);
    EXPECT_EQ(copy->SetChunk(image.data(), 20, false), 0);
}

TEST_F(Vst3PlugIn, UnloadingClosesTheEditorAndReleasesEverything)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    auto liveViews = ModuleSymbol<int (*)()>(synth, "TestLiveViews");
    ASSERT_EQ(synth->EditOpen(reinterpret_cast<void*>(0x1234)), 1);
    EXPECT_EQ(liveViews(), 1);
    // The editor is left open on purpose: Unload has to close it itself. Don't call liveViews
    // after this point, since it points into the module's code, which may be gone.
    EXPECT_TRUE(synth->Unload());
    EXPECT_FALSE(synth->IsEditorOpen());
    EXPECT_FALSE(synth->IsOpen());
    EXPECT_EQ(synth->GetNumOutputs(), 0);
    // Unloading what is already unloaded counts as success.
    EXPECT_TRUE(synth->Unload());
}

TEST_F(Vst3PlugIn, AFailingParameterCallDisablesThePlugInWithAReport)
{
    CSpecVst3PlugIn* synth = LoadSynth();
    ASSERT_NE(synth, nullptr);
    // Enabled explicitly, so that the check below sees the failing call switch it off.
    synth->SetEnabled(true);
    EXPECT_EQ(synth->SetParameter(0, -1.0), -1);
    EXPECT_FALSE(synth->IsEnabled());
    // The report names the call with its arguments, the value with six decimals, and puts the
    // error's own text on a second line.
    EXPECT_EQ(synth->GetErrorText(), "setParameter(0, -1.000000)\nvalue out of range\n");
    EXPECT_EQ(synth->SetParameter(0, 0.5), 1) << "later calls reach the plug-in again";
}
