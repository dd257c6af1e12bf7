// Mapping rows between MIDI events and plug-in parameters: text form, decoding, matching,
// applying, sending back and ".vstmap" files.
#include "host/binding/ParametersStructure.h"
#include "host/binding/banks/FxImage.h"
#include "host/midi/mapping/Controllers.h"
#include "host/midi/mapping/MidiParameterArray.h"
#include "host/resources/HostResources.h"
#include "platform/SettingsStore.h"
#include "support/CommandOutput.h"
#include "support/ContainerBytes.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>

namespace {

// A list over eight parameters of its own that records what it sends.
class TestList : public CMidiParameterArray
{
public:
    // The lookup is checked, so a row that reached for a parameter beyond the eight would throw
    // instead of reading past the vector.
    double GetParameterValue(const CMidiParameter&, int parameter) override
    {
        return values.at(static_cast<size_t>(parameter));
    }
    bool SetParameterValue(const CMidiParameter&, int parameter, double value) override
    {
        values.at(static_cast<size_t>(parameter)) = value;
        ++sets;
        return true;
    }
    bool OutputMessage(const CMidiParameter&, CMidiMessage& message) override
    {
        // Kept in packed form, so the tests can compare with what cc() builds.
        sent.push_back(static_cast<uint32_t>(message.ShortValue()));
        return true;
    }
    const CVSTPDefParameter* GetParameterInfo(int parameter) override
    {
        // Only parameter 7 has a description to take step sizes from; for the others the list has
        // to manage with null.
        return parameter == 7 ? &info : nullptr;
    }

    // Text that cannot be parsed still adds a row, one of type kMapNone.
    CMidiParameter& AddRow(const char* text)
    {
        Add(std::make_unique<CMidiParameter>(text));
        return *GetAt(GetSize() - 1);
    }

    // Decodes and offers one short message; whether a row took it.
    bool Play(uint32_t packed)
    {
        CMidiMessage message(packed);
        CMidiParmEvent event;
        // Decoding can change the channel state and yet yield no event, as when a parameter number
        // is selected; the rows are then not asked and the result is false.
        return DecodeMessage(*this, message, event) && ProcessMessage(event);
    }

    std::vector<double> values = std::vector<double>(8, 0.0);
    std::vector<uint32_t> sent;
    CVSTPDefParameter info;
    int sets = 0;
};

// Packs the status in the lowest byte, then controller and value: cc(0, 7, 64) is 0x004007B0.
// Channels count from 0, and the arguments are not masked.
uint32_t cc(int channel, int controller, int value)
{
    return static_cast<uint32_t>(0xB0 | channel) | static_cast<uint32_t>(controller) << 8 |
           static_cast<uint32_t>(value) << 16;
}

TEST(MidiParameter, TextFormAndItsRefusals)
{
    // The fields are type, number, channel, low, high, 14-bit flag, parameter, from, to, kill,
    // chain and mode. A channel of -1 means any channel.
    CMidiParameter row("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
    std::string text;
    row.ToString(text);
    EXPECT_EQ(text, "2,7,-1,0,127,0,3,0.000,1.000,1,0,0");

    // Nine fields are the least a row may have; the last three then default to kill on, chain off
    // and mode set.
    CMidiParameter nine("2,7,-1,0,127,0,3,0.000,1.000");
    EXPECT_TRUE(nine.Kill());
    EXPECT_FALSE(nine.Chain());
    EXPECT_EQ(nine.Mode(), kModeSet);

    // Its last fields and its range differ from the defaults, so a refused text that had been
    // taken in part would show in the output.
    CMidiParameter kept("2,7,-1,0,127,0,3,0.250,0.750,0,1,5");
    const std::vector<const char*> refused = {
        "2,7,-1,0,127,0,3,0.0",                    // eight fields
        "2,7,-1,0,127,0,3,0.000,",                 // a final empty field does not count
        "2,x,-1,0,127,0,3,0.000,1.000",            // not a number
        "2,99999999999,-1,0,127,0,3,0.000,1.000",  // beyond 32 bits
        "2,7,-1,0,127,0,3,nan,1.000",              // not a finite decimal
        "2,7,-1,0,127,0,3,0.000,1.000,1,0,mode",
    };
    for (const char* bad : refused) {
        // Text is taken as a whole or not at all: one unreadable field leaves the earlier contents
        // of the row in place.
        EXPECT_FALSE(kept.FromString(bad)) << bad;
        kept.ToString(text);
        EXPECT_EQ(text, "2,7,-1,0,127,0,3,0.250,0.750,0,1,5") << bad;
    }
    CMidiParameter empty("garbage");
    EXPECT_EQ(empty.Type(), kMapNone);

    // A field out of range is refused by its setter; the rest is taken.
    CMidiParameter partly("2,200,16,0,500,1,4,1.500,0.500,1,0,9");
    EXPECT_EQ(partly.Number(), 200);  // numbers up to 16383 are taken
    EXPECT_EQ(partly.Channel(), -1);
    EXPECT_TRUE(partly.Fourteen());
    EXPECT_EQ(partly.High(), 500);
    EXPECT_EQ(partly.From(), 0.0);
    EXPECT_EQ(partly.To(), 0.5);
    EXPECT_EQ(partly.Mode(), kModeSet);
    // Both limits are refused, so the defaults 0 and 127 remain.
    CMidiParameter huge("2,7,-1,-5,99999,0,3,0.000,1.000");
    EXPECT_EQ(huge.Low(), 0);
    EXPECT_EQ(huge.High(), 127);

    CMidiParameter range;
    // The result is false because one end was refused, but the valid end, 0.7, has been taken.
    EXPECT_FALSE(range.SetRange(-0.5, 0.7));
    EXPECT_EQ(range.From(), 0.0);
    EXPECT_EQ(range.To(), 0.7);
    EXPECT_FALSE(range.SetType(27));
    EXPECT_TRUE(range.SetType(kMapCC));
    range.SetMode(kModeToggle);
    // For a controller in toggle mode the full range would let a release switch as well, so the
    // range becomes the upper half, 64 to 127.
    range.ResetValueRange();
    EXPECT_EQ(range.Low(), 64);
    EXPECT_EQ(range.High(), 127);
}

TEST(MidiParameterArray, DecodesNotesAndParameterNumbers)
{
    TestList list;
    CMidiParmEvent event;
    CMidiMessage zero(0x00003C90);
    ASSERT_TRUE(CMidiParameterArray::DecodeMessage(list, zero, event));
    EXPECT_EQ(event.kind, kMapNoteOffVelocity);

    // Each call goes through the same list, so the selection and data entry of one message carry
    // over to the next; the order of the lines below matters.
    auto decode = [&](uint32_t packed) {
        CMidiMessage message(packed);
        return CMidiParameterArray::DecodeMessage(list, message, event);
    };
    // Selecting a number yields no event of its own. Controller 101 gives the high half and 100
    // the low half: 1 × 128 + 5 = 133.
    EXPECT_FALSE(decode(cc(2, 100, 5)));
    EXPECT_FALSE(decode(cc(2, 101, 1)));
    EXPECT_TRUE(decode(cc(2, 38, 9)));
    EXPECT_EQ(event.kind, kMapRPN);
    EXPECT_EQ(event.number, 133);
    // The high half joins the low half that came before it: 3 × 128 + 9 = 393. Either half may
    // come first, and each yields an event.
    EXPECT_TRUE(decode(cc(2, 6, 3)));
    EXPECT_EQ(event.value, 3 * 128 + 9);
    EXPECT_FALSE(decode(cc(2, 100, 6)));  // another number: the data entry starts again
    EXPECT_EQ(list.ChannelState(2).dataEntry, 0);
    // A decrement from 0 wraps to 16383 and the increment brings it back to 0. Both are single
    // steps, whatever value byte comes with them.
    EXPECT_TRUE(decode(cc(2, 97, 0)));
    EXPECT_EQ(event.value, 16383);
    EXPECT_TRUE(decode(cc(2, 96, 77)));
    EXPECT_EQ(event.value, 0);
    EXPECT_FALSE(decode(cc(2, 99, 1)));  // NRPN select drops the RPN
    // Only the high half of the new number has been sent, so the low half counts as 0 and the
    // number is 1 × 128 = 128.
    EXPECT_TRUE(decode(cc(2, 6, 1)));
    EXPECT_EQ(event.kind, kMapNRPN);
    EXPECT_EQ(event.number, 128);

    const uint8_t sysex[4] = {0xF0, 1, 2, 0xF7};
    CMidiMessage dump(sysex, 4, true);
    // Neither dumps, notes that lack their velocity nor bytes without a status yield an event.
    EXPECT_FALSE(CMidiParameterArray::DecodeMessage(list, dump, event));
    const uint8_t truncated[2] = {0x90, 60};
    CMidiMessage shortNote(truncated, 2, true);
    EXPECT_FALSE(CMidiParameterArray::DecodeMessage(list, shortNote, event));
    const uint8_t data[2] = {0x40, 0x40};
    CMidiMessage statusless(data, 2, true);
    EXPECT_FALSE(CMidiParameterArray::DecodeMessage(list, statusless, event));
}

// Throws 20,000 random selections, entries and steps on three channels at the list and checks that
// data entry stays below 2^14 and that parameters stay within 0 and 1.
TEST(MidiParameterArray, SelectionsInAnyOrderStayInRange)
{
    TestList list;
    list.AddRow("3,-1,-1,0,16383,1,1,0.000,1.000,1,0,0");
    list.AddRow("4,-1,-1,0,16383,1,2,0.000,1.000,1,0,0");
    list.AddRow("11,-1,-1,0,8192,1,3,0.000,1.000,1,0,0");
    // A fixed seed, so a failure can be repeated.
    std::mt19937 random(85);
    // The data entry and selection controllers, with the plain pair 7 and 39 mixed in. The index
    // below is taken modulo 10, so that number must follow the length of this array.
    const int controllers[] = {6, 38, 96, 97, 98, 99, 100, 101, 7, 39};
    for (int i = 0; i < 20000; ++i) {
        list.Play(
            cc(static_cast<int>(random() % 3), controllers[random() % 10], static_cast<int>(random() % 128)));
        for (int c = 0; c < 16; ++c) {
            ASSERT_LT(list.ChannelState(c).dataEntry, 16384);
        }
    }
    for (double value : list.values) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
}

TEST(MidiParameterArray, MatchingRangesAndRelativeSteps)
{
    TestList list;
    // A 14-bit row takes controller 7 as the high half and 7 + 32 = 39 as the low half. 64 × 128 =
    // 8192 of 16383 comes first; then 39 raises it to 8319.
    CMidiParameter& fourteen = list.AddRow("2,7,-1,0,16383,1,0,0.000,1.000,1,0,0");
    EXPECT_TRUE(list.Play(cc(0, 7, 64)));
    EXPECT_DOUBLE_EQ(list.values[0], 64 * 128 / 16383.0);
    EXPECT_TRUE(list.Play(cc(0, 39, 127)));
    EXPECT_DOUBLE_EQ(list.values[0], (64 * 128 + 127) / 16383.0);
    (void)fourteen;

    TestList band;
    // Low above high makes a band that runs over the end: 100 to 127 and 0 to 20 are taken, 21 to
    // 99 are not.
    band.AddRow("2,1,-1,100,20,0,0,0.000,1.000,1,0,0");
    const std::vector<std::pair<int, bool>> bandRows = {{0, true},   {20, true},  {21, false},
                                                        {99, false}, {100, true}, {127, true}};
    for (const auto& [value, taken] : bandRows)
        EXPECT_EQ(band.Play(cc(0, 1, value)), taken) << value;
    EXPECT_DOUBLE_EQ(band.values[0], 1.0);  // 127 is the band's top

    // Relative steps: value (to - from) × position / (2 × span), added to the parameter.
    TestList relative;
    relative.values[0] = 0.5;
    relative.AddRow("10,16,-1,0,64,0,0,0.000,1.000,1,0,0");
    // The step is added to the value: 1 × 64 / (2 × 64) = 0.5, so 0.5 becomes 1.0. From 65 on the
    // value counts as negative: 65 - 128 = -63.
    relative.Play(cc(0, 16, 64));
    EXPECT_DOUBLE_EQ(relative.values[0], 1.0);  // +64 of 64: half the range
    relative.values[0] = 0.5;
    relative.Play(cc(0, 16, 65));
    EXPECT_DOUBLE_EQ(relative.values[0], 0.5 - 63 / 128.0);
    TestList relative14;
    relative14.values[0] = 0.75;
    relative14.AddRow("10,16,-1,0,8192,1,0,0.000,1.000,1,0,0");
    // Of a 14-bit pair only the second controller, 16 + 32 = 48, completes the value; the first is
    // stored and reported as not taken. The pair gives -8192 / (2 × 8192) = -0.5, and 0.75 falls
    // to 0.25.
    EXPECT_FALSE(relative14.Play(cc(0, 16, 64)));  // the first controller of the pair
    relative14.Play(cc(0, 48, 0));                 // 8192: -8192
    EXPECT_DOUBLE_EQ(relative14.values[0], 0.25);

    // Steps of the parameter: one detent moves it by whole steps.
    TestList stepped;
    // This type reads values around 64, so 65 is one step up, whereas the type of the rows above
    // takes 65 as -63.
    stepped.AddRow("11,16,-1,0,64,0,7,0.000,1.000,1,0,0");
    struct StepRow
    {
        int states;
        float floatStep;
        int intStep, intMin, intMax;
        int flags;
        double expected;
    };
    // Five states lie 1 / 4 apart; a float step is used as it is; an integer step of 2 over a
    // range of 10 is 0.2. Without a minimum and maximum the step of 2 is not scaled, and the value
    // ends at its top, 1.0.
    const std::vector<StepRow> steps = {
        {5, 0.f, 0, 0, 0, 0, 0.25},
        {-1, 0.1f, 0, 0, 0, CVSTPDefParameter::kFloatStepsSet, 0.1f},
        {-1, 0.f, 2, 0, 10, CVSTPDefParameter::kIntStepsSet | CVSTPDefParameter::kIntMinMaxSet, 0.2},
        {-1, 0.f, 2, 0, 0, CVSTPDefParameter::kIntStepsSet, 1.0},
    };
    for (const StepRow& row : steps) {
        stepped.info.numberOfStates = row.states;
        stepped.info.floatStepSmall = row.floatStep;
        stepped.info.intStep = row.intStep;
        stepped.info.intMin = row.intMin;
        stepped.info.intMax = row.intMax;
        stepped.info.flags = row.flags;
        // Steps add to the current value, so each row has to start from 0.
        stepped.values[7] = 0.0;
        stepped.Play(cc(0, 16, 65));  // one detent up
        EXPECT_NEAR(stepped.values[7], row.expected, 1e-6) << row.states;
    }
}

TEST(MidiParameterArray, ModesAndChains)
{
    TestList list;
    // In mode 5 a controller takes hold only when it passes the current value, which avoids a
    // jump. 0.5 corresponds to 63.5, so 20 and 40 do nothing, and 100 crosses it.
    list.AddRow("2,1,-1,0,127,0,0,0.000,1.000,1,0,5");
    list.values[0] = 0.5;
    list.Play(cc(0, 1, 20));
    list.Play(cc(0, 1, 40));
    EXPECT_DOUBLE_EQ(list.values[0], 0.5);  // the controller stays below the parameter
    list.Play(cc(0, 1, 100));               // and crosses it
    EXPECT_NEAR(list.values[0], 100 / 127.0, 1e-9);
    // The parameter has left the controller, so it must be caught again: 0.2 is about 25, which 90
    // does not cross from 100 but 10 does from 90.
    list.values[0] = 0.2;  // moved elsewhere
    list.Play(cc(0, 1, 90));
    EXPECT_DOUBLE_EQ(list.values[0], 0.2);
    list.Play(cc(0, 1, 10));
    EXPECT_NEAR(list.values[0], 10 / 127.0, 1e-9);

    TestList toggle;
    // Each press switches between the two ends of the range, 0.9 and 0.2. The release sends 0,
    // which lies below the row's low limit of 64 and is not taken.
    toggle.AddRow("2,64,-1,64,127,0,0,0.200,0.900,1,0,1");
    toggle.Play(cc(0, 64, 127));
    EXPECT_DOUBLE_EQ(toggle.values[0], 0.9);
    toggle.Play(cc(0, 64, 127));
    EXPECT_DOUBLE_EQ(toggle.values[0], 0.2);
    EXPECT_FALSE(toggle.Play(cc(0, 64, 0)));

    // The wheel drives parameter 5 only while key 36 is held.
    TestList chain;
    // A row with the chain field set acts as a condition for the row after it: it latches while
    // its event lies in range and lets the next row act only then.
    chain.AddRow("20,36,-1,1,127,0,0,0.000,1.000,1,1,0");
    chain.AddRow("2,1,-1,0,127,0,5,0.000,1.000,1,0,0");
    EXPECT_FALSE(chain.Play(cc(0, 1, 100)));
    chain.Play(0x00402490);  // key 36 down
    EXPECT_TRUE(chain.Play(cc(0, 1, 100)));
    EXPECT_NEAR(chain.values[5], 100 / 127.0, 1e-9);
    chain.Play(0x00002480);  // key 36 up
    EXPECT_FALSE(chain.Play(cc(0, 1, 10)));
    // Letting go of the key blocks the wheel but does not put the parameter back.
    EXPECT_NEAR(chain.values[5], 100 / 127.0, 1e-9);
}

TEST(MidiParameterArray, ParameterToMidiAndComputeValue)
{
    CMidiParameter window("2,1,0,0,127,0,0,0.200,0.800,1,0,0");
    int midi = 0;
    // The value is scaled over the row's window, not over 0 to 1: (0.5 - 0.2) / 0.6 × 127 = 63.5,
    // cut to 63. A value outside the window gives nothing to send.
    EXPECT_TRUE(window.ComputeValue(kMapCC, 0, 127, 0.5, midi));
    EXPECT_EQ(midi, 63);
    EXPECT_FALSE(window.ComputeValue(kMapCC, 0, 127, 0.1, midi));
    EXPECT_FALSE(window.ComputeValue(kMapCC, 0, 127, 0.5, midi));  // no change
    window.SetChain(true);
    // With chain set the same value is reported again although it has not changed.
    EXPECT_TRUE(window.ComputeValue(kMapCC, 0, 127, 0.5, midi));

    CMidiParameter relative("10,1,0,0,127,0,0,0.000,1.000,1,0,0");
    // A relative row sends differences, and the first value has nothing to differ from, so it only
    // sets the starting point.
    EXPECT_FALSE(relative.ComputeValue(kMapCCRelative2C, 0, 127, 0.5, midi));
    EXPECT_EQ(midi, 0);
    EXPECT_TRUE(relative.ComputeValue(kMapCCRelative2C, 0, 127, 0.4, midi));
    // (0.4 - 0.5) × 127 = -12.7, cut toward zero. The difference is taken before cutting; from the
    // cut values 50 and 63 it would be -13.
    EXPECT_EQ(midi, -12);

    CMidiParameter flat("2,1,0,0,127,0,0,0.500,0.500,1,0,0");
    // Scaling by this window would divide by zero.
    EXPECT_TRUE(flat.ComputeValue(kMapCC, 0, 127, 0.5, midi));
    EXPECT_EQ(midi, 0);  // a window of no width gives its low end

    TestList out;
    out.AddRow("2,7,0,0,127,0,3,0.000,1.000,1,0,0");
    out.AddRow("3,300,1,0,16383,1,3,0.000,1.000,1,0,0");
    out.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");  // any channel: never sends
    EXPECT_TRUE(out.ParameterChanged(3, 0.5));
    // Parameter number 300 is 2 × 128 + 44 and goes out first, high half before low. Then 0.5 ×
    // 16383 is cut to 8191 = 63 × 128 + 127.
    EXPECT_EQ(out.sent, (std::vector<uint32_t>{cc(0, 7, 63), cc(1, 101, 2), cc(1, 100, 44), cc(1, 6, 63),
                                               cc(1, 38, 127)}));
    out.sent.clear();
    // 0.501 still gives 63 of 127, so the controller row stays silent, while the 14-bit row moves
    // to 8207 = 64 × 128 + 15.
    EXPECT_TRUE(out.ParameterChanged(3, 0.501));  // the RPN row sends, its number is not sent again
    EXPECT_EQ(out.sent, (std::vector<uint32_t>{cc(1, 6, 64), cc(1, 38, 15)}));
    EXPECT_FALSE(out.ParameterChanged(4, 0.6));
}

// Three of six rows survive: the condition, the row it guards, and the one whose band runs over
// the end. Dropped are the row without a type, the one without a parameter, and the last
// condition, which has no row to guard.
TEST(MidiParameterArray, AssignValidKeepsCompleteRows)
{
    TestList source;
    source.AddRow("-1,-1,-1,-1,-1,1,0,0.000,1.000,1,0,0");
    source.AddRow("2,1,-1,0,127,0,-1,0.000,1.000,1,0,0");
    source.AddRow("20,36,-1,1,127,0,0,0.000,1.000,1,1,0");
    source.AddRow("2,1,-1,0,127,0,5,0.000,1.000,1,0,0");
    source.AddRow("2,2,-1,100,20,0,6,0.000,1.000,1,0,0");
    source.AddRow("20,37,-1,1,127,0,0,0.000,1.000,1,1,0");
    TestList copy;
    copy.AssignValid(source);
    ASSERT_EQ(copy.GetSize(), 3);
    EXPECT_TRUE(copy.GetAt(0)->Chain());
    EXPECT_EQ(copy.GetAt(2)->Low(), 100);
    // A count beyond the end is cut to what is there, which leaves one row. An index past the end
    // or a count of 0 deletes nothing.
    copy.DeleteAt(1, 10);
    EXPECT_EQ(copy.GetSize(), 1);
    copy.DeleteAt(5, 1);
    copy.DeleteAt(0, 0);
    EXPECT_EQ(copy.GetSize(), 1);
}

// Publish only hands a list over; the next Current swaps it in and carries the latches and channel
// state across. An edit made while a key is held therefore does not break the condition that
// depends on it.
TEST(MidiParameterArrayExchange, AdoptsPublishedListsWithTheirRunState)
{
    auto first = std::make_unique<TestList>();
    first->AddRow("20,36,-1,1,127,0,0,0.000,1.000,1,1,0");
    first->AddRow("2,1,-1,0,127,0,5,0.000,1.000,1,0,0");
    CMidiParameterArrayExchange exchange(std::move(first));
    // Current hands out the base type; the cast holds because every list published here is a
    // TestList.
    auto& used = static_cast<TestList&>(exchange.Current());
    used.Play(0x00402490);     // key 36 held: the condition row latches
    used.Play(cc(0, 100, 1));  // an RPN selection in the channel state
    auto edited = std::make_unique<TestList>();
    // A new row goes in at the front, so the condition moves from index 0 to 1. Its latch has to
    // follow the row, not the position.
    edited->AddRow("2,7,-1,0,127,0,1,0.000,1.000,1,0,0");
    edited->AddRow("20,36,-1,1,127,0,0,0.000,1.000,1,1,0");
    edited->AddRow("2,1,-1,0,127,0,5,0.000,1.000,1,0,0");
    // Noted before the move empties the pointer, so that the adopted list can be checked to be
    // this very object.
    TestList* published = edited.get();
    exchange.Publish(std::move(edited));
    CMidiParameterArray& now = exchange.Current();
    ASSERT_EQ(&now, published);
    EXPECT_TRUE(now.GetAt(1)->Latched());
    EXPECT_EQ(now.ChannelState(0).rpn, 1);
    EXPECT_TRUE(published->Play(cc(0, 1, 100)));  // the wheel still acts while the key is held
    // Publishing frees the list the walking thread retired; the next one comes in at once.
    exchange.Publish(std::make_unique<TestList>());
    EXPECT_EQ(exchange.Current().GetSize(), 0);
}

// The absolute path makes the tests independent of the search path.
std::string python()
{
    return "/usr/bin/python3";
}

TEST(MidiParameterMapFile, RoundTripsThroughConfigParser)
{
    const std::string path = (testsupport::scratchDir("norva_midi_mapping_") / "Synth.vstmap").string();
    {
        std::ofstream seed(path);
        // The old file has more rows than the new list will write, rows of the other direction,
        // and a foreign section. Saving must remove stale Midi2Parm2 and leave the last two alone.
        seed << "[Other]\nkeep = "
                "yes\n[Mapping]\nMidi2Parm0=stale\nMidi2Parm1=stale\nMidi2Parm2=stale\nParm2Midi0=2,7,0,0,"
                "127,0,3,0.000,1.000,1,0,0\n";
    }
    TestList list;
    list.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
    list.AddRow("-1,-1,-1,-1,-1,1,0,0.000,1.000,1,0,0");  // incomplete: not written
    list.AddRow("6,60,2,1,127,0,4,0.250,0.750,0,0,7");
    // The last argument picks the direction: true for the Midi2Parm rows, false for the Parm2Midi
    // rows, which this save must not touch.
    ASSERT_TRUE(SaveMidiParameterMap(path, list, true));

    // ConfigParser lowers the case of keys unless optionxform is replaced. The script prints what
    // was saved, then adds two rows and writes the file back in its own layout, which the loader
    // must be able to read.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\nc.optionxform=str\nc.read(sys.argv[1])\n"
        "m=c['Mapping']\nprint(sorted(m.keys()))\nprint(m['Midi2Parm1'])\nprint(c['Other']['keep'])\n"
        "m['Midi2Parm2']='2,1,3,0,127,0,1,0.100,0.900,1,1,2'\nm['Midi2Parm3']='2,2,3,0,127,0,1,0.100,0.900,1,"
        "0,0'\n"
        "c.write(open(sys.argv[1],'w'))\n";
    const std::string scriptPath = path + ".py";
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before it is run.
    std::ofstream(scriptPath) << script;
    const std::string output = testsupport::commandOutput(python() + " " + scriptPath + " " + path);
    // The incomplete row was skipped and the numbers closed up, so the third row of the list is
    // stored as Midi2Parm1.
    EXPECT_EQ(output,
              "['Midi2Parm0', 'Midi2Parm1', 'Parm2Midi0']\n6,60,2,1,127,0,4,0.250,0.750,0,0,7\nyes\n");

    TestList back;
    ASSERT_TRUE(LoadMidiParameterMap(path, back, true));
    // Two rows saved from the list and two added by the script.
    ASSERT_EQ(back.GetSize(), 4);
    std::string text;
    back.GetAt(2)->ToString(text);
    EXPECT_EQ(text, "2,1,3,0,127,0,1,0.100,0.900,1,1,2");
    TestList other;
    ASSERT_TRUE(LoadMidiParameterMap(path, other, false));
    EXPECT_EQ(other.GetSize(), 1);
    TestList none;
    // A missing file counts as an empty mapping, not as a failure.
    ASSERT_TRUE(LoadMidiParameterMap(path + ".missing", none, true));
    EXPECT_EQ(none.GetSize(), 0);
}

// A row that cannot be read keeps its place as an empty row when loading and is left out when
// saving.
TEST(MidiParameterMapFile, ManyRowsAndBadRows)
{
    const std::string path = (testsupport::scratchDir("norva_midi_mapping_") / "Many.vstmap").string();
    {
        std::ofstream file(path);
        file << "[Mapping]\n";
        // Every third row has only eight fields: 3,334 of the 10,000, which leaves 6,666 good
        // ones.
        for (int i = 0; i < 10000; ++i)
            file << "Midi2Parm" << i << "="
                 << (i % 3 == 0 ? "2,7,-1,0,127,0,3,0.0" : "2,7,-1,0,127,0,3,0.000,1.000") << "\n";
        // One value of 5,000 digits, to be refused like any other bad row without disturbing the
        // rest.
        file << "Midi2Parm10000=" << std::string(5000, '9') << "\n";
    }
    TestList list;
    ASSERT_TRUE(LoadMidiParameterMap(path, list, true));
    ASSERT_EQ(list.GetSize(), 10001);
    EXPECT_EQ(list.GetAt(0)->Type(), kMapNone);  // eight fields: an empty row
    EXPECT_EQ(list.GetAt(1)->Type(), kMapCC);
    EXPECT_EQ(list.GetAt(10000)->Type(), kMapNone);
    ASSERT_TRUE(SaveMidiParameterMap(path, list, true));
    TestList back;
    ASSERT_TRUE(LoadMidiParameterMap(path, back, true));
    EXPECT_EQ(back.GetSize(), 6666);
}

// A mapping section that opens with an indented comment keeps every row saved into it.
TEST(MidiParameterMapFile, RowsSavedBeforeAnIndentedCommentAllLoad)
{
    // An indented line below a key can be read as more of that key's value. The last row is
    // therefore compared in full, and the comment must still stand in the file with its indent.
    const std::string path = (testsupport::scratchDir("norva_midi_mapping_") / "Indented.vstmap").string();
    for (const char* indent : {" ", "\t", "\v", "\f"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(indent)));
        const std::string comment = std::string(indent) + "; knobs of the left controller";
        // Starts each round with a fresh file, as the previous round has saved rows into it.
        std::ofstream(path, std::ios::trunc) << "[Mapping]\n" << comment << "\n";
        TestList list;
        list.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
        list.AddRow("6,60,2,1,127,0,4,0.250,0.750,0,0,7");
        ASSERT_TRUE(SaveMidiParameterMap(path, list, true));
        TestList back;
        ASSERT_TRUE(LoadMidiParameterMap(path, back, true));
        ASSERT_EQ(back.GetSize(), 2);
        std::string last;
        back.GetAt(1)->ToString(last);
        EXPECT_EQ(last, "6,60,2,1,127,0,4,0.250,0.750,0,0,7");
        EXPECT_NE(testsupport::commandOutput("cat " + path).find("\n" + comment + "\n"), std::string::npos);
    }
}

// The files LumoHost keeps (its settings, banks, mappings) saved over a link: the link stays a
// link, through a chain of links too, and its target gets the new bytes; a link that leads nowhere
// usable is refused and left alone.
TEST(HostFilesThroughLinks, EachKindIsWrittenIntoTheLinksTarget)
{
    namespace fs = std::filesystem;
    const fs::path dir = testsupport::scratchDir("norva_host_links_");
    // Reads in binary and follows links, so it shows the bytes a reader of the link would get.
    const auto readAll = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Kind
    {
        const char* name;
        std::function<bool(const std::string&)> save;
        const char* written;  // a text the saved file holds
    };
    const Kind kinds[] = {
        {"LumoHost.ini",
         [&](const std::string& path) {
             // The store takes a name without its extension and a folder, so the path is split
             // into those two parts.
             platform::SettingsStore store(fs::path(path).stem().string(),
                                           fs::path(path).parent_path().string());
             return store.writeString("Settings", "Device", "JACK: default");
         },
         "Device = JACK: default"},
        {"Synth.fxb",
         [](const std::string& path) {
             CFxBank bank;
             return bank.CreateParamBank(2, 3) && bank.WriteBank(path.c_str(), false);
         },
         "FxBk"},
        {"Synth.vstmap",
         [](const std::string& path) {
             TestList list;
             list.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
             return SaveMidiParameterMap(path, list, true);
         },
         "Midi2Parm0 = 2,7,-1,0,127,0,3,0.000,1.000,1,0,0"},
    };
    for (const Kind& kind : kinds) {
        for (const bool chained : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (chained ? " through two links" : " through a link"));
            // Both folders are rebuilt for every round, so the entry counts below see only what
            // this round has left.
            fs::remove_all(dir / "shared");
            fs::remove_all(dir / "config");
            fs::create_directories(dir / "shared");
            fs::create_directories(dir / "config");
            const fs::path target = dir / "shared" / kind.name;
            const fs::path link = dir / "config" / kind.name;
            std::ofstream(target) << "old";
            if (chained) {
                // The chain mixes an absolute link with a relative one. The relative text is
                // resolved from the link's own folder, "config", not from the working folder.
                fs::create_symlink(target, dir / "shared/middle");
                fs::create_symlink("../shared/middle", link);
            } else {
                fs::create_symlink("../shared/" + std::string(kind.name), link);
            }
            ASSERT_TRUE(kind.save(link.string()));
            EXPECT_TRUE(fs::is_symlink(link));
            // symlink_status does not follow links, so this proves that the target itself is still
            // a plain file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_NE(readAll(target).find(kind.written), std::string::npos);
            // Nothing is left beside the link or the target.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config"), fs::directory_iterator()), 1);
            // The target alone, or the target and the middle link; a leftover temporary file would
            // raise the count.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator()),
                      chained ? 2 : 1);
        }
        SCOPED_TRACE(std::string(kind.name) + " through a loop");
        fs::remove_all(dir / "config");
        fs::create_directories(dir / "config");
        const fs::path loop = dir / "config" / kind.name;
        // The link names itself, so following it never reaches a file.
        fs::create_symlink(kind.name, loop);
        // A failed save may report to stderr; the text is captured to keep it out of the test's
        // output and is then discarded.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(kind.save(loop.string()));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::is_symlink(loop));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config"), fs::directory_iterator()), 1);
    }
}

// Paths that name no mapping file are refused at once, without reading (a FIFO without a writer,
// an endless device, a folder, a sparse file of gigabytes); a missing file is an empty mapping.
// A file the user made read-only is not replaced, and a saved file keeps its mode.
// Mapping files up to the largest the host reads (some 42,000 rows of a complete mapping each) load
// within a second; a byte more, and 15 MB, are refused at once, saying why, with the list kept.
TEST(MidiParameterMapFile, TheLargestMappingFileLoadsWithinASecondAndLargerOnesAreRefused)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_midi_mapping_");
    // Builds a file of exactly the given size: rows are added until the text is long enough, then
    // it is cut to one byte less and closed with a newline. The last row may be cut short.
    const auto fileOf = [&dir](const std::string& name, uint64_t bytes) {
        std::string text = "[Mapping]\n";
        for (int i = 0; text.size() < bytes; ++i)
            text += "Midi2Parm" + std::to_string(i) + "=2,7,-1,0,127,0,3,0.000,1.000,1,0,0\n";
        text.resize(size_t(bytes - 1));
        text += "\n";
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const struct
    {
        std::string path;
        bool loads;
    } rows[] = {
        {fileOf("largest.vstmap", kLargestMidiParameterMap), true},
        {fileOf("one byte more.vstmap", kLargestMidiParameterMap + 1), false},
        {fileOf("15 MB.vstmap", uint64_t(15) << 20), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        TestList list;
        // One row beforehand tells the outcomes apart: a successful load replaces it, a refused
        // one must leave it there.
        list.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = LoadMidiParameterMap(row.path, list, true, &failure);
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%s: %.3f s\n", row.path.c_str(), std::chrono::duration<double>(took).count());
        EXPECT_LT(took, testsupport::refusalLimit());
        EXPECT_EQ(loaded, row.loads);
        if (row.loads) {
            // A row with a five-digit number takes 50 bytes with its newline, so 2 MB hold more
            // than 40,000.
            EXPECT_GT(list.GetSize(), 40000);
        } else {
            EXPECT_EQ(failure, "larger than 2 MB, the most a mapping file may hold");
            EXPECT_EQ(list.GetSize(), 1);
        }
    }
}

TEST(MidiParameterMapFile, OnlyRegularFilesOfAMappingsSizeAreReadAndModesAreKept)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_midi_mapping_");
    const std::string fifo = (dir / "fifo.vstmap").string();
    // Opening a FIFO to read would block until someone opens it to write, so the kind of file has
    // to be checked before it is read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string huge = (dir / "huge.vstmap").string();
    std::ofstream(huge).close();
    // Sets the size to 3 GiB without writing any data.
    std::filesystem::resize_file(huge, uint64_t{3} << 30);
    TestList list;
    list.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
    // Loading and saving are both refused for each path; the checks below show that the FIFO and
    // the huge file were not replaced on the way.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.string(), huge}) {
        SCOPED_TRACE(path);
        TestList loaded;
        loaded.AddRow("2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
        EXPECT_FALSE(LoadMidiParameterMap(path, loaded, true));
        EXPECT_FALSE(SaveMidiParameterMap(path, list, true));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(std::filesystem::file_size(huge), uint64_t{3} << 30);

    const std::string kept = (dir / "kept.vstmap").string();
    std::ofstream(kept) << "[Mapping]\nMidi2Parm0=6,60,2,1,127,0,4,0.250,0.750,0,0,7\n";
    const std::string before = testsupport::commandOutput("cat " + kept);
    ::chmod(kept.c_str(), 0444);
    std::string failure;
    EXPECT_FALSE(SaveMidiParameterMap(kept, list, true, &failure));
    EXPECT_EQ(failure, "the file is read-only");
    EXPECT_FALSE(SaveMidiParameterMap((dir / "missing/map.vstmap").string(), list, true, &failure));
    EXPECT_EQ(failure, "the folder does not exist");
    EXPECT_FALSE(SaveMidiParameterMap(fifo, list, true, &failure));
    EXPECT_EQ(failure, "not a regular file");
    // Still the same bytes after the refused save.
    EXPECT_EQ(testsupport::commandOutput("cat " + kept), before);
    ::chmod(kept.c_str(), 0640);
    // The same save succeeds once the owner may write, so the mode alone caused the refusal.
    ASSERT_TRUE(SaveMidiParameterMap(kept, list, true));
    EXPECT_NE(testsupport::commandOutput("cat " + kept), before);
    struct stat status
    {};
    ASSERT_EQ(::stat(kept.c_str(), &status), 0);
    // The mask leaves out the bits for the file type. Replacing the file must carry over 0640
    // rather than give it a default mode.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(Controllers, Texts)
{
    // The controller names are looked up in the host's resources, so these must be registered
    // first.
    registerHostResources();
    EXPECT_EQ(CControllers::GetControllerText(0), "000: Bank Select");
    EXPECT_EQ(CControllers::GetControllerText(7), "007: Volume");
    // A controller without a name shows its number alone, padded to three digits. Negative numbers
    // give no text, and those above 127 are shown as they are.
    EXPECT_EQ(CControllers::GetControllerText(6), "006");
    EXPECT_EQ(CControllers::GetControllerText(127), "127: Poly");
    EXPECT_EQ(CControllers::GetControllerText(-1), "");
    EXPECT_EQ(CControllers::GetControllerText(300), "300");
}

}  // namespace
