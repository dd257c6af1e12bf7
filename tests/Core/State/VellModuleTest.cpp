/*
 * Exercises a parameter module through its public interface: the mapping between normalised and
 * plain values, the adjustments made when a parameter is initialised, and then a six-parameter
 * module built from a static table of rows. The fixture attaches a recording listener, so a test
 * can drive setters, ownership, copying or JSON and check three things together: the stored value,
 * its mirror in the module's value array, and the notices sent. Ownership decides whether a write
 * lands, and deferral decides whether a landed write reaches the mirror and the listener at once
 * or waits for a full notice. The JSON tests build on both, since reading a document obeys claims
 * and ends in a full notice unless the node itself is rejected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "source/Core/State/VellModule.h"

namespace {

using nlohmann::json;

// ---- mappings -------------------------------------------------------------------------------

struct MappingCase
{
    double minValue, maxValue, curve;
    int32_t steps, mapping;
    double normalized, plain;
    // False for inputs that share their plain value with others: those inside a step's share, such
    // as 0.99 for 24, and those clamped or replaced, such as 1.5 for 1.0. The inverse can return
    // just one normalised value for each plain value, so only that one can round-trip.
    bool invertible;  // plainToNormalized(plain) gives normalized back
};

class ParamMappingTable : public ::testing::TestWithParam<MappingCase>
{};

// The forward direction is checked for all rows, the inverse only where the row says it is
// defined. Members that a row does not carry, such as flags and names, stay at their defaults
// because the mapping depends on these five alone.
TEST_P(ParamMappingTable, MapsBothWays)
{
    const MappingCase& c = GetParam();
    ModuleParamSpec spec;
    spec.minValue = c.minValue;
    spec.maxValue = c.maxValue;
    spec.curve = c.curve;
    spec.steps = c.steps;
    spec.mapping = c.mapping;
    // The tolerance grows with the expected value but never falls below 1e-9, so 632.46 may differ
    // by about 6.3e-7 while an expected 0 still has a usable margin.
    EXPECT_NEAR(mapNormalizedToPlain(c.normalized, spec), c.plain, 1e-9 * std::max(1.0, std::fabs(c.plain)));
    if (c.invertible) {
        // An absolute tolerance is enough here, because normalised values lie between 0 and 1.
        EXPECT_NEAR(plainToNormalized(c.plain, spec), c.normalized, 1e-12);
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Worked values: the inverted range gives 10 + (0 - 10) * 0.25 = 7.5; with 49 equal shares, 0.99 *
// 49 = 48.51 falls in share 48, hence -24 + 48 = 24; curve 3 gives 100 * 0.5^3 = 12.5; the
// exponential midpoint is 20 * 1000^0.5 = 632.46; the reciprocal midpoint is 1 / ((1 + 0.01) / 2)
// = 1.98. Finite values outside 0..1 clamp to the nearer end, but infinity and NaN both become 0,
// so infinity does not end up at the maximum.
INSTANTIATE_TEST_SUITE_P(Cases, ParamMappingTable,
                         ::testing::Values(
                             // inverted range
                             MappingCase{10, 0, 1, 0, kMappingPower, 0.0, 10, true},
                             MappingCase{10, 0, 1, 0, kMappingPower, 1.0, 0, true},
                             MappingCase{10, 0, 1, 0, kMappingPower, 0.25, 7.5, true},
                             // stepped: each of the 49 values owns an equal share
                             MappingCase{-24, 24, 1, 48, kMappingPower, 0.541667, 2, false},
                             MappingCase{-24, 24, 1, 48, kMappingPower, 26.0 / 48.0, 2, true},
                             MappingCase{-24, 24, 1, 48, kMappingPower, 1.0, 24, true},
                             MappingCase{-24, 24, 1, 48, kMappingPower, 0.99, 24, false},
                             MappingCase{-24, 24, 1, 48, kMappingPower, 0.0, -24, true},
                             MappingCase{0, 2, 1, 2, kMappingPower, 0.5, 1, true},
                             // power curve
                             MappingCase{0, 1, 2, 0, kMappingPower, 0.5, 0.25, true},
                             MappingCase{0, 100, 3, 0, kMappingPower, 0.5, 12.5, true},
                             // exponential and reciprocal
                             MappingCase{20, 20000, 1, 0, kMappingExponential, 0.5, 632.455532033676, true},
                             MappingCase{1, 100, 1, 0, kMappingReciprocal, 0.5, 100.0 / 50.5, true},
                             MappingCase{1, 100, 1, 0, kMappingReciprocal, 1.0, 100, true},
                             MappingCase{100, 1, 1, 0, kMappingReciprocal, 1.0, 1, true},
                             // identity, clamping of out-of-range normalised values
                             MappingCase{0, 1, 1, 0, kMappingIdentity, 0.3, 0.3, true},
                             MappingCase{0, 1, 1, 0, kMappingIdentity, 1.5, 1.0, false},
                             MappingCase{0, 1, 1, 0, kMappingIdentity, -2.0, 0.0, false},
                             MappingCase{0, 1, 1, 0, kMappingIdentity, kNaN, 0.0, false},
                             MappingCase{0, 1, 1, 0, kMappingIdentity, kInf, 0.0, false},
                             MappingCase{0, 10, 1, 0, kMappingPower, kNaN, 0.0, false},
                             // unknown mapping
                             MappingCase{0, 10, 1, 0, 9, 0.5, 0.0, false}));

// init works on its own copy of the row and normalises it to what the mapping can use, so code
// that reads p.spec later may see other numbers than the table holds. The same object is
// initialised three times, which also shows that nothing from an earlier row survives.
TEST(ModuleParamInit, AdjustsTheCopiedRowByMapping)
{
    ModuleParam p;
    // Identity discards the row's range, curve and step count in favour of 0..1, curve 1 and steps
    // 1. The default of 1.7 is clamped to 1.0 before the plain value is derived, so both end at
    // 1.0.
    p.init(nullptr, {.defaultNormalized = 1.7,
                     .minValue = 5,
                     .maxValue = 9,
                     .curve = 3,
                     .steps = 4,
                     .mapping = kMappingIdentity});
    EXPECT_EQ(p.spec.minValue, 0);
    EXPECT_EQ(p.spec.maxValue, 1);
    EXPECT_EQ(p.spec.curve, 1);
    EXPECT_EQ(p.spec.steps, 1);
    EXPECT_EQ(p.normalized, 1.0);
    EXPECT_EQ(p.plain, 1.0);

    // The exponential mapping drops steps and curve but keeps the range. With no default given,
    // the normalised value starts at 0, which maps to the minimum of 20.
    p.init(nullptr,
           {.minValue = 20, .maxValue = 200, .curve = 3, .steps = 5, .mapping = kMappingExponential});
    EXPECT_EQ(p.spec.steps, 0);
    EXPECT_EQ(p.spec.curve, 1);
    EXPECT_DOUBLE_EQ(p.plain, 20);

    // A negative curve is raised to 0 and a NaN default becomes 0, so no NaN gets into the stored
    // state.
    p.init(nullptr, {.defaultNormalized = kNaN, .curve = -2, .mapping = kMappingPower});
    EXPECT_EQ(p.spec.curve, 0);
    EXPECT_EQ(p.normalized, 0);
}

// A request to defer survives only if the parameter is modulatable and has no steps; otherwise
// init clears it and changes are announced at once. The claimable flag is what sets ownerLock, the
// mark that lets an owner claim the parameter.
TEST(ModuleParamInit, DefersNoticesOnlyForModulatableContinuousParameters)
{
    struct Case
    {
        int32_t flags, steps, expectedDefer;
    };
    for (const Case c : {Case{kParamFlagModulatable, 0, 1}, Case{kParamFlagModulatable, 4, 0},
                         Case{kParamFlagClaimable, 0, 0}}) {
        ModuleParam p;
        p.init(
            nullptr,
            {.maxValue = 10, .steps = c.steps, .mapping = kMappingPower, .flags = c.flags, .deferNotify = 1});
        EXPECT_EQ(p.spec.deferNotify, c.expectedDefer) << c.flags << " " << c.steps;
        EXPECT_EQ(p.ownerLock, (c.flags & kParamFlagClaimable) ? 1 : 0);
    }
}

// ---- a module with continuous, stepped and list parameters ------------------------------------

const ReflectiveEnum kOutputNames("Off = 0, ClipPlayer, Synth, kCount");
const ReflectiveEnum kShapeNames("Sine = 0, Saw, Square");  // values 3.. have no names
// The position of a name must equal the index of its row in kTestSpecs, as these names become the
// JSON keys. kNumAutomatableParams takes the value 5 and is the marker that
// getNumAutomatableParams looks up; kParamSmooth then reuses 5 as its own index, so it is the
// first parameter outside the automatable range.
const ReflectiveEnum kTestParamNames(
    "kParamVolume = 0, kParamBendUp, kParamMidiOut, kParamCutoff, kParamShape, kNumAutomatableParams",
    "kParamSmooth = kNumAutomatableParams, kNumParams, kNumPrivateParams = kNumParams - "
    "kNumAutomatableParams");

// Rows stand in index order. Each default is given in both forms and the two must agree under the
// row's mapping: 0.5 with curve 2 is 0.25, and 26/48 over -24..24 is 2. Between them the rows
// cover claimable, stepped, named, exponential and deferred parameters, which the tests below rely
// on.
const ModuleParamSpec kTestSpecs[] = {
    {.defaultNormalized = 0.5,
     .defaultPlain = 0.25,
     .minValue = 0,
     .maxValue = 1,
     .curve = 2,
     .mapping = kMappingPower,
     .flags = kParamFlagClaimable},
    {.defaultNormalized = 26.0 / 48.0,
     .defaultPlain = 2,
     .minValue = -24,
     .maxValue = 24,
     .steps = 48,
     .mapping = kMappingPower,
     .flags = kParamFlagClaimable},
    {.defaultPlain = 0,
     .maxValue = 2,
     .steps = 2,
     .mapping = kMappingPower,
     .flags = kParamFlagNamedValues,
     .valueNames = &kOutputNames},
    {.defaultNormalized = 0.5,
     .defaultPlain = 632.455532033676,
     .minValue = 20,
     .maxValue = 20000,
     .mapping = kMappingExponential},
    {.defaultPlain = 0,
     .maxValue = 7,
     .steps = 7,
     .mapping = kMappingPower,
     .flags = kParamFlagNamedValues | kParamFlagClaimable,
     .valueNames = &kShapeNames},
    {.defaultNormalized = 0.25,
     .defaultPlain = 0.25,
     .minValue = 0,
     .maxValue = 1,
     .mapping = kMappingPower,
     .flags = kParamFlagModulatable,
     .deferNotify = 1},
};
// These must follow the order of kTestSpecs and kTestParamNames; a new row needs a change in all
// three places and in kNumTestParams.
constexpr int32_t kVolume = 0, kBendUp = 1, kMidiOut = 2, kCutoff = 3, kShape = 4, kSmooth = 5;
constexpr int32_t kNumTestParams = 6;

// The name and instance number together form the JSON key, so the default instance is stored as
// "Test0" and instance 2 as "Test2".
class TestModule : public VellModule
{
public:
    explicit TestModule(int32_t instance = 0)
        : VellModule(kTestSpecs, &kTestParamNames, kNumTestParams, "Test", instance)
    {}
};

// Keeps the notices in the order they arrive, duplicates included, so tests can tell a repeated
// notice from a missing one.
struct RecordingListener : VellModuleListener
{
    struct Call
    {
        double value;
        int32_t tag, index;
    };
    std::vector<Call> calls;
    void paramChanged(double value, int32_t tag, int32_t index) override
    {
        calls.push_back({value, tag, index});
    }
    // Counts the notices for one parameter, which lets a test ignore those sent for others.
    int countFor(int32_t index) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c.index == index;
        return n;
    }
};

// The listener is attached in the constructor body, after the module has been built with its
// defaults, so each test starts with an empty list of calls. The tag 42 is arbitrary and only has
// to come back in each notice.
class VellModuleTest : public ::testing::Test
{
protected:
    VellModuleTest()
    {
        module.moduleListener = &listener;
        module.listenerTag = 42;
    }
    TestModule module;
    RecordingListener listener;
};

// Pins the links that the rest of the module depends on: valuesData points into the storage of
// values, so the vector must not be reallocated without refreshing that pointer, and paramPtrs
// holds the addresses of the parameters themselves.
TEST_F(VellModuleTest, ConstructionBuildsParametersWithoutNotices)
{
    ASSERT_EQ(module.numParams(), kNumTestParams);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(module.values.size(), 6u);
    EXPECT_EQ(module.valuesData, module.values.data());
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        EXPECT_EQ(module.paramPtrs[i], &module.param(i));
        EXPECT_EQ(module.values[i], module.param(i).normalized);
    }
    EXPECT_DOUBLE_EQ(module.param(kVolume).plain, 0.25);
    EXPECT_DOUBLE_EQ(module.param(kBendUp).plain, 2);
    EXPECT_EQ(module.getNumAutomatableParams(), 5);
}

// The return value says whether the stored value changed, not whether a notice was sent: the
// second identical write returns false and is still announced.
TEST_F(VellModuleTest, SetNormalizedNotifiesEvenWhenUnchangedAndMirrorsTheValue)
{
    EXPECT_TRUE(module.setParamNormalized(kCutoff, 0.75, 0));
    EXPECT_FALSE(module.setParamNormalized(kCutoff, 0.75, 0));
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[1].tag, 42);
    EXPECT_EQ(listener.calls[1].index, kCutoff);
    EXPECT_EQ(module.valuesData[kCutoff], 0.75);
    EXPECT_EQ(module.param(kCutoff).notified, 0.75);

    // NaN is stored as 0, which differs from 0.75, so the write counts as a change and the plain
    // value drops to the minimum of 20.
    EXPECT_TRUE(module.setParamNormalized(kCutoff, kNaN, 0));
    EXPECT_EQ(module.param(kCutoff).normalized, 0.0);
    EXPECT_DOUBLE_EQ(module.param(kCutoff).plain, 20.0);
}

// A deferred parameter has two states at once: normalized and plain move with the write, while
// notified and the mirrored value keep the last announced 0.25. Code that reads the mirror
// therefore sees the new value only after notifyAllParams.
TEST_F(VellModuleTest, DeferredParametersReachTheListenerOnlyThroughTheFullNotice)
{
    EXPECT_TRUE(module.setParamNormalized(kSmooth, 0.9, 0));
    EXPECT_EQ(module.param(kSmooth).plain, 0.9);
    EXPECT_EQ(module.param(kSmooth).notified, 0.25);
    EXPECT_EQ(module.values[kSmooth], 0.25);
    EXPECT_EQ(listener.countFor(kSmooth), 0);

    module.notifyAllParams();
    EXPECT_EQ(module.param(kSmooth).notified, 0.9);
    EXPECT_EQ(module.values[kSmooth], 0.9);
    // Six calls in total means one for each parameter from the full notice and none from the
    // earlier write.
    EXPECT_EQ(listener.calls.size(), size_t(kNumTestParams));
}

// A claim is not a check for the matching owner. It turns away writer 0 only, so writer 5 may
// change a parameter that owner 3 has claimed.
TEST_F(VellModuleTest, ClaimedParametersRefuseAnonymousWritesOnly)
{
    module.setParamOwner(3, true);
    EXPECT_EQ(module.owner, 3);
    EXPECT_EQ(module.param(kVolume).owner, 3);
    EXPECT_EQ(module.param(kCutoff).owner, 0);  // not claimable

    listener.calls.clear();
    EXPECT_FALSE(module.setParamNormalized(kVolume, 0.9, 0));
    EXPECT_EQ(module.param(kVolume).normalized, 0.5);
    EXPECT_TRUE(listener.calls.empty());
    // setParamPlain takes no writer and counts as anonymous, so the claimed parameter stays at its
    // default of 2.
    module.setParamPlain(kBendUp, 12);
    EXPECT_DOUBLE_EQ(module.param(kBendUp).plain, 2);

    EXPECT_TRUE(module.setParamNormalized(kVolume, 0.9, 5));  // any named writer passes
    EXPECT_EQ(module.param(kVolume).normalized, 0.9);

    // A reset by writer 0 skips claimed parameters silently; the 0.9 goes back to 0.5 only once
    // owner 0 has released the claim.
    module.setAllToDefault(0);
    EXPECT_EQ(module.param(kVolume).normalized, 0.9);

    module.setParamOwner(0, true);
    module.setAllToDefault(0);
    EXPECT_EQ(module.param(kVolume).normalized, 0.5);
}

// With false, the owner is recorded on the module but not passed on to the parameters, so even
// writer 0 can still change them.
TEST_F(VellModuleTest, OwnerWithoutApplyingLeavesParametersFree)
{
    module.setParamOwner(2, false);
    EXPECT_EQ(module.owner, 2);
    EXPECT_TRUE(module.setParamNormalized(kVolume, 0.1, 0));
}

// isParamNonZero judges the plain value. At -24 the normalised value is 0 and the answer is true;
// at plain 0 the normalised value is 24/48 = 0.5 and the answer is false.
TEST_F(VellModuleTest, PlainValueHelpers)
{
    module.setParamPlain(kBendUp, -24);
    EXPECT_EQ(module.param(kBendUp).normalized, 0.0);
    EXPECT_TRUE(module.isParamNonZero(kBendUp));
    module.setParamPlain(kBendUp, 0);
    EXPECT_FALSE(module.isParamNonZero(kBendUp));
    EXPECT_DOUBLE_EQ(module.toPlainValue(kCutoff, 1.0), 20000);
    EXPECT_DOUBLE_EQ(module.param(kCutoff).plain, 632.455532033676);  // toPlainValue stores nothing

    // The vector starts with eight elements to show that getNormalizedValues also shrinks its
    // target to the parameter count.
    std::vector<double> values{7, 7, 7, 7, 7, 7, 7, 7};
    module.getNormalizedValues(values);
    ASSERT_EQ(values.size(), size_t(kNumTestParams));
    EXPECT_EQ(values[kVolume], 0.5);
}

// Unlike the anonymous setters, a copy writes through claims. It also ends in a full notice, which
// is why the deferred 0.6 appears in the mirrored values at once.
TEST_F(VellModuleTest, CopyParamsFromOverridesClaimsAndNotifiesAll)
{
    TestModule source(1);
    source.setParamNormalized(kVolume, 0.8, 0);
    source.setParamNormalized(kSmooth, 0.6, 0);
    module.setParamOwner(3, true);
    listener.calls.clear();
    module.copyParamsFrom(source);
    EXPECT_EQ(module.param(kVolume).normalized, 0.8);
    EXPECT_EQ(module.values[kSmooth], 0.6);

    listener.calls.clear();
    // Copying a module onto itself returns without sending notices.
    module.copyParamsFrom(module);
    EXPECT_TRUE(listener.calls.empty());
}

// The base class works without a subclass. A missing marker name gives an automatable count of 0
// rather than an error, and null tables are accepted when the parameter count is 0.
TEST(VellModuleBase, AutomatableCountIsZeroWithoutItsMarker)
{
    const ReflectiveEnum names("kParamA, kParamB");
    const ModuleParamSpec specs[2] = {};
    VellModule m(specs, &names, 2, "Bare", 0);
    EXPECT_EQ(m.getNumAutomatableParams(), 0);
    VellModule empty(nullptr, nullptr, 0, "Empty", 0);
    EXPECT_EQ(empty.numParams(), 0);
    EXPECT_EQ(empty.getNumAutomatableParams(), 0);
}

// ---- module JSON ------------------------------------------------------------------------------

TEST_F(VellModuleTest, DefaultModuleWritesDefaultAndReadsBack)
{
    json parent = json::object();
    module.toJson(parent, false);
    EXPECT_EQ(parent, json::parse(R"({"Test0": {"plainParams": "default"}})"));

    // Passing true leaves the instance number out of the key. The parent is extended, not
    // replaced, so it now holds both "Test0" and "Test".
    module.toJson(parent, true);
    EXPECT_EQ(parent["Test"], json::parse(R"({"plainParams": "default"})"));

    TestModule other;
    // Moves the second module to the top of each range first, so the check below passes only if
    // "default" really writes the defaults back.
    for (int32_t i = 0; i < kNumTestParams; ++i)
        other.setParamNormalized(i, 1.0, 0);
    EXPECT_TRUE(other.fromJson(parent));
    for (int32_t i = 0; i < kNumTestParams; ++i)
        EXPECT_EQ(other.param(i).normalized, kTestSpecs[i].defaultNormalized) << i;
}

// Only parameters that differ from their defaults are written, four here, and as plain values:
// kBendUp at 12, not at 36/48 = 0.75. Reading fills the gaps with defaults, so leaving a parameter
// out loses nothing.
TEST_F(VellModuleTest, ChangedParametersRoundTripAsPlainValuesAndNames)
{
    module.setParamPlain(kBendUp, 12);
    module.setParamNormalized(kMidiOut, 1.0, 0);  // "Synth"
    module.setParamNormalized(kCutoff, 0.3, 0);
    module.setParamPlain(kShape, 5);                      // a value without a name stays a number
    // Doubles near 0.25 are 2^-54, about 5.6e-17, apart, so this sum rounds to exactly 0.25.
    module.setParamNormalized(kSmooth, 0.25 + 1e-17, 0);  // below the tolerance: default

    json parent = json::object();
    module.toJson(parent, false);
    const json& pp = parent["Test0"]["plainParams"];
    EXPECT_EQ(pp.size(), 4u);
    EXPECT_EQ(pp["kParamBendUp"], 12.0);
    EXPECT_EQ(pp["kParamMidiOut"], "Synth");
    EXPECT_TRUE(pp["kParamShape"].is_number_float());
    EXPECT_EQ(pp["kParamShape"], 5.0);
    EXPECT_DOUBLE_EQ(pp["kParamCutoff"].get<double>(), 20.0 * std::pow(1000.0, 0.3));
    // Members are written in ascending byte order of their keys.
    EXPECT_LT(parent.dump().find("kParamBendUp"), parent.dump().find("kParamCutoff"));
    EXPECT_LT(parent.dump().find("kParamMidiOut"), parent.dump().find("kParamShape"));

    TestModule restored(0);
    restored.setParamNormalized(kVolume, 0.9, 0);  // missing from the JSON: back to default
    // Passing through text also covers number formatting, which must keep enough digits for the
    // second write to equal the first.
    EXPECT_TRUE(restored.fromJson(json::parse(parent.dump())));
    for (int32_t i = 0; i < kNumTestParams; ++i)
        EXPECT_NEAR(restored.param(i).plain, module.param(i).plain, 1e-9) << i;
    EXPECT_EQ(restored.param(kVolume).normalized, 0.5);

    json again = json::object();
    restored.toJson(again, false);
    EXPECT_EQ(again, parent);
}

// 0x1p-52 is the double epsilon, about 2.2e-16, and 0.25 plus it is exactly representable. The
// tolerance is therefore exclusive: a difference of exactly this size already counts as changed
// and must be saved.
TEST_F(VellModuleTest, DifferenceOfOneToleranceIsWritten)
{
    module.setParamNormalized(kSmooth, 0.25 + 0x1p-52, 0);
    json parent = json::object();
    module.toJson(parent, false);
    EXPECT_TRUE(parent["Test0"]["plainParams"].contains("kParamSmooth"));
}

// An unknown value name or an unknown key does not make the read fail. Both list parameters start
// at their maximum, so a result of 0 for kMidiOut shows that the default was written and not that
// the old value was kept.
TEST_F(VellModuleTest, ReadingUnknownNamesAndKeys)
{
    module.setParamNormalized(kMidiOut, 1.0, 0);
    module.setParamNormalized(kShape, 1.0, 0);
    const json doc = json::parse(R"({"Test0": {"plainParams": {
        "kParamMidiOut": "Nowhere", "kParamShape": "Saw", "kParamUnknown": 3, "kParamCutoff": 20000}}})");
    EXPECT_TRUE(module.fromJson(doc));
    EXPECT_EQ(module.param(kMidiOut).plain, 0);  // name not in the list: default
    EXPECT_EQ(module.param(kShape).plain, 1);
    EXPECT_DOUBLE_EQ(module.param(kCutoff).normalized, 1.0);
}

// A number is taken as the plain value even where no name exists for it, as with 6 in kShapeNames.
// This is the counterpart of writing unnamed values as numbers.
TEST_F(VellModuleTest, ListParametersAcceptNumbers)
{
    EXPECT_TRUE(module.fromJson(
        json::parse(R"({"Test0": {"plainParams": {"kParamMidiOut": 1, "kParamShape": 6}}})")));
    EXPECT_EQ(module.param(kMidiOut).plain, 1);
    EXPECT_EQ(module.param(kShape).plain, 6);
}

TEST_F(VellModuleTest, OlderParametersFormHoldsNormalisedValues)
{
    module.setParamNormalized(kBendUp, 1.0, 0);
    EXPECT_TRUE(module.fromJson(
        json::parse(R"({"Test": {"parameters": {"kParamVolume": 0.2, "kParamMidiOut": 0.5}}})")));
    EXPECT_EQ(module.param(kVolume).normalized, 0.2);
    EXPECT_EQ(module.param(kMidiOut).plain, 1);
    EXPECT_EQ(module.param(kBendUp).normalized, 26.0 / 48.0);

    module.setParamNormalized(kVolume, 0.9, 0);
    EXPECT_TRUE(module.fromJson(json::parse(R"({"Test0": {"parameters": {}}})")));
    for (int32_t i = 0; i < kNumTestParams; ++i)
        EXPECT_EQ(module.param(i).normalized, kTestSpecs[i].defaultNormalized) << i;

    module.setParamNormalized(kVolume, 0.9, 0);
    EXPECT_TRUE(module.fromJson(json::parse(R"({"Test0": {"parameters": "default"}})")));
    EXPECT_EQ(module.param(kVolume).normalized, 0.5);
}

// Instance 2 takes "Test2" although "Test" is there as well. Instance 0 finds no "Test0" and falls
// back to the bare name. A document that is not an object, or lacks both keys, yields null.
TEST_F(VellModuleTest, FindJsonNodePrefersTheIndexedKey)
{
    TestModule second(2);
    const json doc = json::parse(R"({"Test": {"a": 1}, "Test2": {"b": 2}})");
    EXPECT_EQ(second.findJsonNode(doc), json::parse(R"({"b": 2})"));
    EXPECT_EQ(module.findJsonNode(doc), json::parse(R"({"a": 1})"));
    EXPECT_TRUE(module.findJsonNode(json::array({1, 2})).is_null());
    EXPECT_TRUE(module.findJsonNode(json::object()).is_null());
}

// The shape of the node is checked before the first parameter is touched, so a rejected document
// resets nothing and sends no notices. The string "default" counts only beneath one of the two
// parameter keys, not in place of the module's object.
TEST_F(VellModuleTest, MalformedNodesChangeNothing)
{
    module.setParamNormalized(kVolume, 0.9, 0);
    for (const char* text :
         {R"({})", R"({"Other0": {"plainParams": "default"}})", R"({"Test0": {"plainParams": "nothing"}})",
          R"({"Test0": {"plainParams": [1, 2]}})", R"({"Test0": {"parameters": 3}})", R"({"Test0": {}})",
          R"({"Test0": "default"})"}) {
        listener.calls.clear();
        EXPECT_FALSE(module.fromJson(json::parse(text))) << text;
        EXPECT_EQ(module.param(kVolume).normalized, 0.9) << text;
        EXPECT_TRUE(listener.calls.empty()) << text;
    }
}

// Once the node is accepted, a bad member no longer stops the read: that parameter goes to its
// default, the others are still read, and the false result only reports the problem. A string for
// a parameter without value names is the wrong kind, whereas an unknown name for a list parameter
// is not a failure.
TEST_F(VellModuleTest, WrongKindOfMemberFailsButStillNotifiesEveryParameter)
{
    struct Case
    {
        const char* text;
        int32_t badIndex;
    };
    for (const Case c :
         {Case{R"({"Test0": {"plainParams": {"kParamVolume": "loud", "kParamCutoff": 20000}}})", kVolume},
          Case{R"({"Test0": {"plainParams": {"kParamMidiOut": [1], "kParamCutoff": 20000}}})", kMidiOut},
          Case{R"({"Test0": {"parameters": {"kParamBendUp": null, "kParamCutoff": 1.0}}})", kBendUp}}) {
        TestModule m;
        RecordingListener l;
        m.moduleListener = &l;
        // Moves kVolume and kBendUp off their defaults, so that the later comparison proves a
        // reset.
        m.setParamNormalized(c.badIndex, 0.0, 0);
        EXPECT_FALSE(m.fromJson(json::parse(c.text))) << c.text;
        EXPECT_DOUBLE_EQ(m.param(kCutoff).normalized, 1.0) << c.text;  // read although after the bad one
        EXPECT_NEAR(m.param(c.badIndex).normalized, kTestSpecs[c.badIndex].defaultNormalized, 1e-12)
            << c.text;
        // Shows that the closing notice is the full one, since a plain write would have left the
        // mirror of this deferred parameter behind.
        EXPECT_DOUBLE_EQ(m.values[kSmooth], m.param(kSmooth).normalized);
        for (int32_t i = 0; i < kNumTestParams; ++i)
            EXPECT_EQ(m.param(i).notified, m.param(i).normalized) << c.text << " " << i;
    }
}

// Reading acts as an anonymous writer: claimed parameters keep their values, free ones are
// updated, and the result is still true because a refusal is no error. The values are set before
// the claim, as writer 0 could not set them afterwards.
TEST_F(VellModuleTest, ClaimedParametersAndLockedModuleKeepTheirState)
{
    module.setParamNormalized(kVolume, 0.9, 0);
    module.setParamNormalized(kShape, 1.0, 0);
    module.setParamNormalized(kCutoff, 0.1, 0);
    module.setParamOwner(1, true);

    const json doc = json::parse(
        R"({"Test0": {"plainParams": {"kParamVolume": 0.04, "kParamShape": "Saw", "kParamCutoff": 20000}}})");
    EXPECT_TRUE(module.fromJson(doc));
    EXPECT_EQ(module.param(kVolume).normalized, 0.9);
    EXPECT_EQ(module.param(kShape).plain, 7);
    EXPECT_DOUBLE_EQ(module.param(kCutoff).normalized, 1.0);  // not claimable

    EXPECT_TRUE(module.fromJson(json::parse(R"({"Test0": {"plainParams": "default"}})")));
    EXPECT_EQ(module.param(kVolume).normalized, 0.9);
    EXPECT_EQ(module.param(kShape).plain, 7);

    // A locked module's own state written and read back is unchanged.
    json parent = json::object();
    module.toJson(parent, false);
    TestModule locked;
    locked.setParamOwner(1, true);
    // The claim is already in place here, so the writes need a writer other than 0.
    locked.setParamNormalized(kVolume, 0.9, 1);
    locked.setParamNormalized(kShape, 1.0, 1);
    EXPECT_TRUE(locked.fromJson(parent));
    for (int32_t i = 0; i < kNumTestParams; ++i)
        EXPECT_NEAR(locked.param(i).normalized, module.param(i).normalized, 1e-12) << i;
}

}  // namespace

// Elements are matched to parameters by position, and the claimed kVolume, kBendUp and kShape are
// skipped without shifting the rest.
TEST_F(VellModuleTest, SetAllFromVectorWritesAsOwnerZero)
{
    module.setParamOwner(3, true);  // claimed parameters refuse the anonymous writer
    module.setAllFromVector({0.9, 0.25, 1.0, 0.75, 0.5, 0.1, 0.3});  // one element too many is ignored
    EXPECT_EQ(module.param(kVolume).normalized, 0.5);
    EXPECT_EQ(module.param(kMidiOut).normalized, 1.0);
    EXPECT_EQ(module.param(kCutoff).normalized, 0.75);
    EXPECT_EQ(module.param(kSmooth).normalized, 0.1);

    // A vector that is too short leaves the remaining parameters as they are instead of resetting
    // them, so kMidiOut keeps its 1.0. The single element is meant for kVolume, which is still
    // claimed and refuses it.
    module.setAllFromVector({0.2});
    EXPECT_EQ(module.param(kVolume).normalized, 0.5);
    EXPECT_EQ(module.param(kMidiOut).normalized, 1.0);
}
