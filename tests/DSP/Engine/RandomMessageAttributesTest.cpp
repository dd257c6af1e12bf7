// Every message id of notify's table with random attributes: random keys among those the controller
// sends, random types, sizes and values. notify answers its result and never crashes; a message
// whose attributes are all of the wrong type or size is refused like one without them and leaves
// the sound as it was.
#include "tests/DSP/State/StateTestSupport.h"
#include "tests/support/TempHomeEnvironment.h"

#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace vst3;
using statetest::ConnectedProcessor;

namespace {

const auto* const workingHomeEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment(/*workInHome=*/true));

enum class AttrType
{
    Int,
    Float,
    String,
    Binary,
};

struct Key
{
    const char* name;
    AttrType type;
};

// The attribute keys of the controller's messages with the type each is read as ("Value" is also
// read as a float, "Data" also as an address).
const Key kKeys[] = {
    {"IConnectionPoint", AttrType::Int},
    {"ModuleTypeString", AttrType::String},
    {"ModuleID", AttrType::Int},
    {"ShapeID", AttrType::Int},
    {"OscID", AttrType::Int},
    {"JsonPtr", AttrType::Int},
    {"DataType", AttrType::String},
    {"EmbedContent", AttrType::Int},
    {"AutomatableParamID", AttrType::Int},
    {"ModuleParamID", AttrType::Int},
    {"ParamValue", AttrType::Float},
    {"SetLearnTag", AttrType::Int},
    {"ParamID", AttrType::Int},
    {"CCNum", AttrType::Int},
    {"NoteNum", AttrType::Int},
    {"OldNoteNum", AttrType::Int},
    {"VelocityNormalized", AttrType::Float},
    {"Destination", AttrType::Int},
    {"MPEEnabled", AttrType::Int},
    {"MPEConfig", AttrType::Int},
    {"MPEBendRange", AttrType::Int},
    {"Action", AttrType::Int},
    {"Value", AttrType::Int},
    {"Data", AttrType::Binary},
    {"FilePath", AttrType::String},
    {"LFOID", AttrType::Int},
    {"CurveData", AttrType::Binary},
    {"LFOPathData", AttrType::Binary},
    {"ModSlotID", AttrType::Int},
    {"SrcID", AttrType::Int},
    {"AuxID", AttrType::Int},
    {"DestID", AttrType::Int},
    {"DoMove", AttrType::Int},
    {"DoSort", AttrType::Int},
    {"Init", AttrType::Int},
    {"CurveID", AttrType::Int},
    {"Legato", AttrType::Int},
    {"UpdateGraph", AttrType::Int},
    {"OtherID", AttrType::Int},
    {"ClearTuning", AttrType::Int},
    {"LockTuning", AttrType::Int},
    {"RecordingClipID", AttrType::Int},
    {"RecordingParamDest", AttrType::Int},
    {"ClipRecordEvent", AttrType::Binary},
    {"Learning", AttrType::Int},
    {"Assign", AttrType::Int},
    {"LockMessage", AttrType::Binary},
    {"FXRackMessage", AttrType::Binary},
    {"PrivateParamChange", AttrType::Binary},
    {"LFOPointModAssignmentAction", AttrType::Binary},
    {"ClipEditAction", AttrType::Binary},
    {"ClipEvent", AttrType::Binary},
    {"ClipLoadData", AttrType::Binary},
    {"WTEditorSelection", AttrType::Binary},
};

// The sizes of the records, so that random blocks reach past the size checks.
const size_t kRecordSizes[] = {8, 24, 32, 40, 48, 144, 160, 164, 200, 256, 472, 1440, 8192, 11528};

// Sizes that no record has, one byte off most of them.
const size_t kOddSizes[] = {0,   1,   23,  25,  31,  39,  41,  47,  143,  145,  159,
                            161, 163, 165, 199, 201, 255, 471, 473, 1439, 11527};

class RandomAttributes
{
public:
    explicit RandomAttributes(uint32_t seed) : rng_(seed) {}

    uint32_t below(size_t n) { return static_cast<uint32_t>(rng_() % n); }

    int64_t integer()
    {
        // Small values reach the handlers' ranges; the rest are anything at all.
        switch (below(4)) {
        case 0:
            return static_cast<int64_t>(below(8)) - 1;
        case 1:
            return static_cast<int64_t>(below(200)) - 100;
        case 2:
            return static_cast<int64_t>(below(1u << 31)) * (below(2) ? 1 : -1);
        default:
            return static_cast<int64_t>((uint64_t{rng_()} << 32) | rng_());
        }
    }
    double number()
    {
        switch (below(4)) {
        case 0:
            return std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
        case 1:
            return std::numeric_limits<double>::quiet_NaN();
        case 2:
            return (below(2) ? 1 : -1) * std::numeric_limits<double>::infinity();
        default:
            return std::uniform_real_distribution<double>(-1e12, 1e12)(rng_);
        }
    }
    std::u16string text()
    {
        static const char16_t* const kNames[] = {u"Global",   u"LFO",   u"Oscillator",   u"VoiceFilter",
                                                 u"ModSlot",  u"WTOsc", u"FXDistortion", u"FXFilter",
                                                 u"NoiseOsc", u""};
        if (below(2))
            return kNames[below(std::size(kNames))];
        // Up to 1,100 units, surrogate halves and all.
        std::u16string out(below(4) == 0 ? 1100 : below(40), u'\0');
        for (char16_t& c : out)
            c = static_cast<char16_t>(1 + below(0xFFFF));
        return out;
    }
    std::vector<uint8_t> block(size_t size)
    {
        std::vector<uint8_t> out(size);
        const bool zeros = below(3) == 0;
        for (uint8_t& b : out)
            b = zeros ? 0 : static_cast<uint8_t>(rng_());
        return out;
    }

    void set(IAttributeList& list, const char* key, AttrType type)
    {
        switch (type) {
        case AttrType::Int:
            list.setInt(key, integer());
            break;
        case AttrType::Float:
            list.setFloat(key, number());
            break;
        case AttrType::String:
            list.setString(key, text().c_str());
            break;
        case AttrType::Binary: {
            const size_t size = below(4) ? kRecordSizes[below(std::size(kRecordSizes))] : below(600);
            const std::vector<uint8_t> bytes = block(size);
            list.setBinary(key, bytes.data(), static_cast<uint32_t>(bytes.size()));
            break;
        }
        }
    }
    // A value that its reader takes for a missing one: another type, or a block of no record's size.
    void setWrong(IAttributeList& list, const Key& key)
    {
        const auto readAs = [&key](AttrType type) {
            return type == key.type || (std::string_view(key.name) == "Value" && type == AttrType::Float) ||
                   (key.type == AttrType::Binary && type == AttrType::Int);
        };
        AttrType type = static_cast<AttrType>(below(4));
        while (readAs(type))
            type = static_cast<AttrType>(below(4));
        if (type == AttrType::Binary) {
            const std::vector<uint8_t> bytes = block(kOddSizes[below(std::size(kOddSizes))]);
            list.setBinary(key.name, bytes.data(), static_cast<uint32_t>(bytes.size()));
            return;
        }
        set(list, key.name, type);
    }

private:
    std::mt19937 rng_;
};

bool presetEdited(const messagetest::TestSide& controller)
{
    for (const messagetest::Received& r : controller.received)
        if (r.id == "PresetEdited")
            return true;
    return false;
}

IPtr<HostMessage> message(const char* id)
{
    auto out = IPtr<HostMessage>::adopt(new HostMessage);
    out->setMessageID(id);
    return out;
}

TEST(RandomMessageAttributes, EveryIdAnswersOneOfItsResultsAndTheSoundStillLoads)
{
    ConnectedProcessor p;
    RandomAttributes random(20261214);
    for (int round = 0; round < 12; ++round) {
        for (const char* id : NorvaDSP::messageIds()) {
            SCOPED_TRACE(std::string(id) + " round " + std::to_string(round));
            IPtr<HostMessage> m = message(id);
            for (uint32_t n = random.below(7); n > 0; --n) {
                const Key& key = kKeys[random.below(std::size(kKeys))];
                random.set(*m->getAttributes(), key.name,
                           random.below(4) ? key.type : static_cast<AttrType>(random.below(4)));
            }
            const tresult result = p.dsp->notify(m.get());
            if (std::string_view(id) == "SwapModules") {
                int64_t a = 0;
                int64_t b = 0;
                const bool both = m->getAttributes()->getInt("ModuleID", a) == kResultOk &&
                                  m->getAttributes()->getInt("OtherID", b) == kResultOk;
                EXPECT_EQ(result, both ? kResultOk : kInvalidArgument);
            } else {
                // Refusals of missing attributes answer kInvalidArgument where the row says so;
                // kResultFalse would mean a handler gave up half-way.
                EXPECT_TRUE(result == kResultOk || result == kInvalidArgument) << result;
            }
        }
        p.dsp->answerPollForMessages();
    }
    // Whatever the messages did, the sound they left is one the processor saves and loads again.
    const std::vector<uint8_t> saved = p.state();
    EXPECT_EQ(p.load(saved), kResultOk);
}

TEST(RandomMessageAttributes, AttributesOfTheWrongTypeOrSizeAreRefusedLikeMissingOnes)
{
    ConnectedProcessor p;
    RandomAttributes random(7);
    for (const char* id : NorvaDSP::messageIds()) {
        if (std::string_view(id) == "Connected" || std::string_view(id) == "PollForMessages")
            continue;  // answers to the sender, not changes of the sound
        SCOPED_TRACE(id);
        // What the message does without attributes, applied once: a refusal must change no more.
        p.controller->received.clear();
        const tresult bare = p.dsp->notify(message(id).get());
        const bool bareEdited = presetEdited(*p.controller);
        p.dsp->answerPollForMessages();
        const nlohmann::json before = p.payload();
        for (int attempt = 0; attempt < 6; ++attempt) {
            IPtr<HostMessage> m = message(id);
            for (const Key& key : kKeys)
                if (random.below(3) == 0)
                    random.setWrong(*m->getAttributes(), key);
            p.controller->received.clear();
            EXPECT_EQ(p.dsp->notify(m.get()), bare);
            EXPECT_EQ(presetEdited(*p.controller), bareEdited);
        }
        p.dsp->answerPollForMessages();
        EXPECT_EQ(p.payload(), before);
    }
}

}  // namespace
