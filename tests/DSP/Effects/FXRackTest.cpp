// The FX rack: band routing through splitters, sleep, meters, latency, chain changes and JSON.
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXSplit.h"
#include "source/DSP/Effects/FXSplitMS.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/RingPageQueue.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/DSP/Effects/VellDist.h"
#include "source/DSP/Effects/VellReverb.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/ParameterValueSets.h"

#include "source/Core/State/ReflectiveEnum.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// A plain effect with a fixed latency that scales by `gain` and adds `offset` while on; bypassed
// it only counts calls. Its tail is set by the test.
class FakeLatentEffect final : public VellFX
{
public:
    FakeLatentEffect(int32_t latency, float offset)
        : VellFX(fxLatentSpecs(), nullptr, 1, "FXFake", 0), latency_(latency), offset_(offset)
    {}
    void setSampleRate(float) override {}
    void clear() override {}
    void process(float* l, float* r, int32_t, const double*, const FXProcessContext&) override
    {
        *l = *l * gain + offset_;
        *r = *r * gain + offset_;
    }
    void processBypassed(float*, float*, int32_t, const double*) override { ++bypassedCalls; }
    int32_t getLatency() const override { return latency_; }
    int32_t tailSamples(double) const override { return tail; }

    int bypassedCalls = 0;
    int32_t tail = 0;
    float gain = 1.0f;

private:
    static const ModuleParamSpec* fxLatentSpecs()
    {
        static ModuleParamSpec enable = [] {
            ModuleParamSpec s;
            s.defaultNormalized = s.defaultPlain = 1.0;
            s.steps = 1;
            s.mapping = kMappingPower;
            return s;
        }();
        return &enable;
    }
    int32_t latency_;
    float offset_;
};

struct RackFixture
{
    FXRack rack{0};
    std::vector<VellModule*> modules;

    template <typename T>
    T* add(int32_t type)
    {
        auto module = rack.createModule(type, rack.entryCount(), nullptr);
        T* raw = static_cast<T*>(module.get());
        EXPECT_TRUE(rack.insertModule(std::move(module), type, rack.entryCount(), modules));
        return raw;
    }
    FakeLatentEffect* addFake(int32_t latency, float offset)
    {
        auto module = std::make_unique<FakeLatentEffect>(latency, offset);
        FakeLatentEffect* raw = module.get();
        EXPECT_TRUE(rack.insertModule(std::move(module), kFXConv, rack.entryCount(), modules));
        return raw;
    }
    std::pair<float, float> run(float l, float r, float* meters = nullptr)
    {
        FXProcessContext context;
        rack.process(&l, &r, context, meters);
        return {l, r};
    }
};

void setPlain(VellModule& module, int32_t index, double plain)
{
    module.setParamNormalized(index, plainToNormalized(plain, module.param(index).spec), 0);
}

// A filter entry that silences its signal (level 0).
void mute(VellFilter& filter)
{
    filter.setParamNormalized(VellFilter::kParamLevelOut, 0.0, 0);
}

}  // namespace

TEST(FXType, LookupsAndCounts)
{
    EXPECT_STREQ(fxTypeName(kFXFilter), "FXFilter");
    EXPECT_STREQ(fxTypeName(kFXSplitMS), "FXSplitMS");
    EXPECT_EQ(fxTypeName(16), nullptr);
    EXPECT_EQ(fxTypeName(-1), nullptr);
    EXPECT_EQ(fxTypeFromName("FXRack"), -1);
    EXPECT_EQ(fxTypeFromName("fxfilter"), -1);
    EXPECT_EQ(fxTypeFromName(nullptr), -1);
    EXPECT_EQ(fxParamCount(16), 0);
    EXPECT_EQ(fxParamEnum(16), nullptr);
    for (int32_t type = 0; type < kNumFXTypes; ++type) {
        EXPECT_EQ(fxTypeFromName(fxTypeName(type)), type);
        EXPECT_EQ(fxParamEnum(type)->paramCount(), fxParamCount(type)) << type;
    }
    FXRack rack(2);
    for (int32_t type = 0; type < kNumFXTypes; ++type) {
        auto module = rack.createModule(type, 5, nullptr);
        if (!module)
            continue;
        EXPECT_STREQ(module->typeName, fxTypeName(type));
        EXPECT_EQ(module->numParams(), fxParamCount(type));
        EXPECT_EQ(module->instanceIndex, 205);
    }
    EXPECT_EQ(rack.createModule(16, 0, nullptr), nullptr);
    EXPECT_EQ(rack.createModule(-1, 0, nullptr), nullptr);
}

// How a mid/side splitter routes: band 1 (mid) runs a muting filter, band 2 (side) passes.
TEST(FXRack, SplitterRoutesBands)
{
    struct Case
    {
        const char* name;
        bool splitterOn;
        bool midBypassed;
        int solo;
        float left;
        float right;
    };
    const Case cases[] = {
        {"mid muted", true, false, -1, 0.25f, -0.25f},   {"mid band bypassed", true, true, -1, 1.0f, 0.5f},
        {"splitter off", false, false, -1, 1.0f, 0.5f},  {"solo side", true, true, 1, 0.25f, -0.25f},
        {"solo mid, muted", true, false, 0, 0.0f, 0.0f}, {"solo out of range", true, true, 5, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackFixture f;
        auto* split = f.add<FXSplitMS>(kFXSplitMS);
        mute(*f.add<VellFilter>(kFXFilter));
        setPlain(*split, 4, 1.0);  // band 1 owns the filter
        setPlain(*split, 0, c.splitterOn ? 1.0 : 0.0);
        setPlain(*split, 1, c.midBypassed ? 1.0 : 0.0);
        split->param(3).plain = c.solo;
        const auto [l, r] = f.run(1.0f, 0.5f);
        EXPECT_NEAR(l, c.left, 1e-6f);
        EXPECT_NEAR(r, c.right, 1e-6f);
    }

    // Entries after the bands run on the summed signal; a band with no modules passes its split.
    RackFixture f;
    auto* split = f.add<FXSplit>(kFXSplit);
    f.addFake(0, 1.0f);   // the high band's only entry
    f.addFake(0, 10.0f);  // after the bands
    setPlain(*split, 6, 1.0);
    EXPECT_NEAR(f.run(0.0f, 0.0f).first, 11.0f, 1e-6f);
    setPlain(*split, 3, 1.0);  // high band bypassed: its entry does not run
    EXPECT_NEAR(f.run(0.0f, 0.0f).first, 10.0f, 1e-6f);
}

// Silence puts the rack to sleep after its tail (44,100 / 32 + 1 samples); input above the
// threshold wakes it. An empty rack passes samples and leaves meters alone.
TEST(FXRack, SleepsAfterTheTailAndWakes)
{
    RackFixture empty;
    float meters[64];
    std::fill(std::begin(meters), std::end(meters), 0.5f);
    EXPECT_EQ(empty.run(0.3f, -0.2f, meters), std::make_pair(0.3f, -0.2f));
    EXPECT_EQ(meters[0], 0.5f);

    RackFixture f;
    f.add<VellFilter>(kFXFilter);
    int slept = -1;
    for (int i = 0; i < 2000 && slept < 0; ++i) {
        FXProcessContext context;
        context.sampleRate = 44100.0;
        float l = 0.0f, r = 0.0f;
        f.rack.process(&l, &r, context, nullptr);
        if (f.rack.asleep())
            slept = i + 1;
    }
    EXPECT_EQ(slept, 1379);
    f.run(1e-8f, 0.0f);
    EXPECT_TRUE(f.rack.asleep());
    f.run(1e-7f, 0.0f);
    EXPECT_FALSE(f.rack.asleep());

    // A non-finite input sample enters as 0.
    const auto [l, r] =
        f.run(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));
}

// Delays and reverbs made with their ring pages left to a queue pass the signal unchanged until
// the queue's thread has taken them, then play; an effect without such rings plays at once; one
// that goes while it waits leaves the queue, and one added again waits again.
TEST(FXRack, EffectsWaitingForTheirRingPagesPassTheSignalUntilTheyAreTaken)
{
    for (const int32_t type : {kFXDelay, kFXReverb, kFXChorus}) {
        SCOPED_TRACE(type);
        const bool waits = type != kFXChorus;
        RackFixture f;
        RingPageQueue queue;
        const auto add = [&] {
            EXPECT_TRUE(
                f.rack.insertModule(f.rack.createModule(type, 0, nullptr, &queue), type, 0, f.modules));
            return f.rack.module(0);
        };
        // Each effect's wet signal departs from its input within this many samples of a constant.
        const auto departs = [&] {
            for (int i = 0; i < 30000; ++i)
                if (f.run(0.25f, -0.25f) != std::make_pair(0.25f, -0.25f))
                    return true;
            return false;
        };
        const VellFX* first = add();
        EXPECT_EQ(first->ringsReady(), !waits);
        EXPECT_EQ(queue.empty(), !waits);
        if (waits) {
            EXPECT_FALSE(departs());
        }
        queue.takeAll();
        EXPECT_TRUE(first->ringsReady());
        EXPECT_TRUE(departs());

        f.rack.removeModule(0, f.modules);
        const VellFX* second = add();
        EXPECT_EQ(second->ringsReady(), !waits);
        f.rack.removeModule(0, f.modules);
        EXPECT_TRUE(queue.empty());
        queue.takeAll();
    }
}

// The rack sleeps once its input and its output have both been silent for longer than its tail:
// the bare 44,100 / 32 samples plus every entry's silent stretch, in series adding up. Silent
// output while the input still sounds (a gate, a late first reflection) keeps it awake.
TEST(FXRack, SleepsAfterInputAndOutputOutlastTheTail)
{
    struct Case
    {
        std::vector<int32_t> tails;  // in rack order
        int loudInput;               // samples of input at 0.5 first
        float gain;                  // of the first entry
        int expectedSleep;
    };
    const std::vector<Case> cases = {
        {{500}, 0, 1.0f, 1378 + 500 + 1},        {{30000}, 0, 1.0f, 1378 + 30000 + 1},
        {{500, 1500}, 0, 1.0f, 1378 + 2000 + 1}, {{0}, 200, 1.0f, 200 + 1378 + 1},
        {{0}, 4000, 0.0f, 4000 + 1378 + 1},      {{2000, 0}, 300, 0.0f, 300 + 1378 + 2000 + 1},
    };
    for (const Case& c : cases) {
        RackFixture f;
        for (const int32_t samples : c.tails)
            f.addFake(0, 0.0f)->tail = samples;
        static_cast<FakeLatentEffect*>(f.rack.module(0))->gain = c.gain;
        int slept = -1;
        for (int i = 0; i < 40000 && slept < 0; ++i) {
            FXProcessContext context;
            context.sampleRate = 44100.0;
            float l = i < c.loudInput ? 0.5f : 0.0f, r = l;
            f.rack.process(&l, &r, context, nullptr);
            if (f.rack.asleep())
                slept = i + 1;
        }
        EXPECT_EQ(slept, c.expectedSleep) << "first tail " << c.tails[0] << ", loud " << c.loudInput;
    }
}

// Meters hold each entry's peak and decay by 0.9995 per sample; an entry that is off with latency
// runs bypassed and reads 0.
TEST(FXRack, MetersAndBypassedLatency)
{
    RackFixture f;
    FakeLatentEffect* first = f.addFake(3, 0.5f);
    f.addFake(0, 0.25f);
    float meters[64] = {};
    f.run(0.1f, 0.0f, meters);
    EXPECT_FLOAT_EQ(meters[0], 0.6f);
    EXPECT_FLOAT_EQ(meters[2], 0.85f);
    f.run(0.0f, 0.0f, meters);
    EXPECT_FLOAT_EQ(meters[0], 0.6f * 0.9995f);
    setPlain(*first, 0, 0.0);
    const auto [l, r] = f.run(0.0f, 0.0f, meters);
    EXPECT_FLOAT_EQ(l, 0.25f);
    EXPECT_EQ(first->bypassedCalls, 1);
    EXPECT_EQ(meters[0], 0.0f);
    (void)r;
}

// The rack's latency sums the chain; a splitter counts its slowest band and delays the others.
TEST(FXRack, LatencyAndBandDelays)
{
    RackFixture f;
    f.addFake(2, 0.0f);
    auto* split = f.add<FXSplit>(kFXSplit);
    f.addFake(7, 0.0f);
    f.addFake(0, 0.0f);
    setPlain(*split, 5, 2.0);  // band 1: latencies 7 and 0
    f.addFake(5, 0.0f);
    f.rack.updateLatency();
    EXPECT_EQ(f.rack.latency(), 2 + 7 + 5);
    EXPECT_EQ(split->bandDelay(0), 0);
    EXPECT_EQ(split->bandDelay(1), 7);

    // The delayed band really is 7 samples late: an impulse through band 2 (empty).
    RackFixture g;
    auto* s2 = g.add<FXSplitMS>(kFXSplitMS);
    g.addFake(7, 0.0f);
    setPlain(*s2, 4, 1.0);
    g.rack.updateLatency();
    EXPECT_EQ(s2->bandDelay(1), 7);
    std::vector<float> out;
    for (int i = 0; i < 10; ++i)
        out.push_back(g.run(i == 0 ? 1.0f : 0.0f, i == 0 ? -1.0f : 0.0f).first);
    EXPECT_NEAR(out[7], 1.0f, 1e-6f);  // all side, delayed
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
}

// Insert, remove and move keep ids equal to position + 100 x rack; a 33rd entry and positions out
// of range are refused.
TEST(FXRack, ChainChangesRenumber)
{
    FXRack rack(1);
    std::vector<VellModule*> modules;
    for (int i = 0; i < FXRack::kMaxEntries; ++i)
        ASSERT_TRUE(rack.insertModule(rack.createModule(kFXFilter, i, nullptr), kFXFilter, i, modules));
    EXPECT_FALSE(rack.insertModule(rack.createModule(kFXFilter, 0, nullptr), kFXFilter, 0, modules));
    EXPECT_EQ(modules.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(rack.module(i)->instanceIndex, 100 + i);
    // The rack's filters keep the scope's rings the rack meter reads.
    std::vector<const void*> meters;
    rack.getMeterDataPointers(meters);
    ASSERT_EQ(meters.size(), 32u);
    EXPECT_NE(meters[0], nullptr);

    std::vector<VellFX*> before;
    for (int i = 0; i < 32; ++i)
        before.push_back(rack.module(i));
    before[6]->instanceIndex = 999;  // outside the moved range: left alone
    rack.moveModule(5, 1);
    EXPECT_EQ(rack.module(1), before[5]);
    EXPECT_EQ(rack.module(2), before[1]);
    EXPECT_EQ(rack.module(5), before[4]);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(rack.module(i)->instanceIndex, 100 + i);
    EXPECT_EQ(before[6]->instanceIndex, 999);
    rack.moveModule(0, 40);
    rack.moveModule(-1, 3);
    EXPECT_EQ(rack.module(0), before[0]);

    std::unique_ptr<VellFX> removed = rack.removeModule(0, modules);
    EXPECT_EQ(removed.get(), before[0]);
    EXPECT_EQ(rack.module(0)->instanceIndex, 100);
    EXPECT_EQ(std::count(modules.begin(), modules.end(), removed.get()), 0);
    EXPECT_EQ(rack.removeModule(31, modules), nullptr);
    EXPECT_EQ(rack.removeModule(-1, modules), nullptr);

    FXRack main(0), bus2(2);
    std::array<FXRack*, 3> racks = {&main, &rack, &bus2};
    VellFX* moved = rack.module(3);
    FXRack::moveModuleBetweenRacks(racks, 1, 3, 2, 0);
    EXPECT_EQ(bus2.module(0), moved);
    EXPECT_EQ(moved->instanceIndex, 200);
    EXPECT_EQ(rack.entryCount(), 30);
    EXPECT_EQ(rack.module(3)->instanceIndex, 103);
    EXPECT_EQ(FXRack::moduleById(racks, 200), moved);
    EXPECT_EQ(FXRack::moduleById(racks, 300), nullptr);
    EXPECT_EQ(FXRack::moduleById(racks, 150), nullptr);
    FXRack::moveModuleBetweenRacks(racks, 3, 0, 0, 0);
    EXPECT_EQ(main.entryCount(), 0);
    rack.removeAllModules(modules);
    EXPECT_EQ(modules, std::vector<VellModule*>{moved});  // a moved module stays in the engine's list
}

// Two sets of values for some modules: 64 doubles per module and set.
class FakeParameterSets final : public ParameterValueSets
{
public:
    void add(const VellModule* module, double fill)
    {
        for (int32_t set = 0; set < 2; ++set)
            slices_[{set, module}].assign(64, fill + set);
    }
    double* moduleValues(int32_t set, const VellModule* module) override
    {
        const auto it = slices_.find({set, module});
        return it == slices_.end() ? nullptr : it->second.data();
    }

private:
    std::map<std::pair<int32_t, const VellModule*>, std::vector<double>> slices_;
};

struct CountingListener final : VellModuleListener
{
    void paramChanged(double, int32_t, int32_t) override { ++calls; }
    int calls = 0;
};

// The rack and every effect read their slice of the bound set, or their own values where the set
// has none; an effect taken out of the rack reads its own values again and reports to no one.
TEST(FXRack, ParameterSetBindingAndRemoval)
{
    RackFixture f;
    VellFilter* known = f.add<VellFilter>(kFXFilter);
    VellFilter* unknown = f.add<VellFilter>(kFXFilter);
    FakeParameterSets sets;
    sets.add(&f.rack, 0.25);
    sets.add(known, 0.5);
    struct Case
    {
        const VellModule* module;
        int32_t set;
        const double* expected;
    };
    for (int32_t set : {0, 1, 7}) {
        f.rack.bindParameterSet(sets, set);
        for (const Case& c : {Case{&f.rack, set, sets.moduleValues(set, &f.rack)},
                              Case{known, set, sets.moduleValues(set, known)}, Case{unknown, set, nullptr}}) {
            const double* own = c.module->values.data();
            EXPECT_EQ(c.module->valuesData, c.expected != nullptr ? c.expected : own) << set;
        }
    }
    f.rack.bindParameterSet(sets, 1);
    EXPECT_EQ(known->liveValues()[VellFilter::kParamFreq], 1.5);

    CountingListener listener;
    known->moduleListener = &listener;
    known->setParamNormalized(VellFilter::kParamFreq, 0.25, 1);
    EXPECT_EQ(listener.calls, 1);
    std::unique_ptr<VellFX> removed = f.rack.removeModule(0, f.modules);
    ASSERT_EQ(removed.get(), known);
    EXPECT_EQ(removed->valuesData, removed->values.data());
    // Its values go on following its own parameters, heard by no one.
    removed->setParamNormalized(VellFilter::kParamFreq, 0.125, 1);
    EXPECT_EQ(removed->liveValues()[VellFilter::kParamFreq], 0.125);
    EXPECT_EQ(listener.calls, 1);
}

// JSON: a round trip of the chain (read back by jq as well); an element of the wrong member type
// throws before the chain changes; a locked rack keeps its chain; unknown types are skipped.
TEST(FXRack, JsonRoundTrip)
{
    RackFixture f;
    auto* filter = f.add<VellFilter>(kFXFilter);
    filter->setParamNormalized(VellFilter::kParamReso, 0.75, 0);
    VellFilterPZData set;
    set.gain = 0.3f;
    filter->setPZData(2, set);
    auto* split = f.add<FXSplit>(kFXSplit);
    setPlain(*split, 5, 1.0);
    nlohmann::json doc;
    f.rack.toJson(doc, false);

    const std::string path = ::testing::TempDir() + "fx_rack_round_trip.json";
    std::ofstream(path) << doc.dump();
    const std::string jq =
        "jq -e '.FXRack0.FX | length == 2 and .[0].type == 8 and .[1].type == 13 and "
        "(.[0].FXFilter.PZs | length) == 4 and .[1].FXSplit.plainParams.kParamModuleCount1 == 1' " +
        path + " > /dev/null";
    EXPECT_EQ(std::system(jq.c_str()), 0);
    std::remove(path.c_str());

    RackFixture g;
    g.rack.loadFromJson(nlohmann::json::parse(doc.dump()), g.modules);
    ASSERT_EQ(g.rack.entryCount(), 2);
    EXPECT_EQ(g.modules.size(), 2u);
    EXPECT_EQ(g.rack.typeAt(0), kFXFilter);
    auto* loaded = static_cast<VellFilter*>(g.rack.module(0));
    EXPECT_NEAR(loaded->param(VellFilter::kParamReso).normalized, 0.75, 1e-9);
    EXPECT_EQ(loaded->pzSet(2), set);
    EXPECT_EQ(static_cast<FXSplit*>(g.rack.module(1))->moduleCount(0), 1);
    nlohmann::json again;
    g.rack.toJson(again, false);
    EXPECT_EQ(again, doc);

    nlohmann::json withUnknown = doc;
    withUnknown["FXRack0"]["FX"].push_back({{"type", 99}});
    withUnknown["FXRack0"]["FX"].push_back({{"FXFilter", nlohmann::json::object()}});
    g.rack.loadFromJson(withUnknown, g.modules);
    EXPECT_EQ(g.rack.entryCount(), 2);

    // An effect type this build has no class for keeps its place and its JSON: it passes the
    // signal, adds no latency and is saved as it was read.
    int32_t unbuilt = -1;
    for (int32_t type = 0; type < kNumFXTypes && unbuilt < 0; ++type)
        if (!g.rack.createModule(type, 0, nullptr))
            unbuilt = type;
    if (unbuilt >= 0) {
        nlohmann::json withUnbuilt = doc;
        const nlohmann::json kept = {{"type", unbuilt}, {"Future", {{"plainParams", {{"kParamWet", 42}}}}}};
        withUnbuilt["FXRack0"]["FX"].insert(withUnbuilt["FXRack0"]["FX"].begin() + 1, kept);
        RackFixture h;
        h.rack.loadFromJson(withUnbuilt, h.modules);
        ASSERT_EQ(h.rack.entryCount(), 3);
        EXPECT_EQ(h.modules.size(), 2u);
        EXPECT_EQ(h.rack.typeAt(1), unbuilt);
        EXPECT_EQ(h.rack.module(1), nullptr);
        EXPECT_EQ(h.rack.module(2)->instanceIndex, 2);
        nlohmann::json saved;
        h.rack.toJson(saved, false);
        EXPECT_EQ(saved, withUnbuilt);
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(std::isfinite(h.run(0.5f, -0.5f).first));
        h.rack.setSampleRate(48000.0);
        h.rack.reset(1);
        std::vector<const void*> meters;
        h.rack.getMeterDataPointers(meters);
        EXPECT_EQ(meters.size(), 3u);
        h.rack.moveModule(1, 0);
        EXPECT_EQ(h.rack.typeAt(0), unbuilt);
        EXPECT_EQ(h.rack.removeModule(0, h.modules), nullptr);
        EXPECT_EQ(h.rack.entryCount(), 2);
    }

    for (const nlohmann::json& bad : {nlohmann::json{{"type", "8"}}, nlohmann::json::array({8})}) {
        nlohmann::json broken = doc;
        broken["FXRack0"]["FX"].insert(broken["FXRack0"]["FX"].begin(), bad);
        broken["FXRack0"]["FX"].push_back({{"type", kFXSplitMS}});
        EXPECT_THROW(g.rack.loadFromJson(broken, g.modules), nlohmann::json::type_error);
        EXPECT_EQ(g.rack.entryCount(), 2);
    }

    nlohmann::json empty = doc;
    empty["FXRack0"]["FX"] = nlohmann::json::array();
    g.rack.setParamOwner(3, false);
    g.rack.loadFromJson(empty, g.modules);
    EXPECT_EQ(g.rack.entryCount(), 2);
    g.rack.setParamOwner(0, false);
    g.rack.loadFromJson(empty, g.modules);
    EXPECT_EQ(g.rack.entryCount(), 0);
    EXPECT_TRUE(g.modules.empty());
}

// A distortion entry's shaper curves: an edit renders into the module's table and flags the curve
// for the controller; the curves travel in "flex" (read back by jq), with the entry between
// racks and out of the rack on removal; a rack reset brings back the straight lines.
TEST(FXRack, DistortionCurvesTravelWithTheEntry)
{
    RackFixture f;
    auto* dist = f.add<VellDist>(kFXDistortion);
    DistortionCurves* curves = f.rack.distortionCurves(0);
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(f.rack.distortionCurves(1), nullptr);
    const float lineMiddle = dist->shaperTable(0)[32768];
    EXPECT_NEAR(lineMiddle, 0.5f, 1e-3f);

    LFOCurveData bent;
    bent.resetToTriangle(false);
    curves->changed[0].store(0);
    f.rack.setDistortionCurve(0, 0, bent);
    EXPECT_EQ(curves->changed[0].load(), 1);
    EXPECT_FALSE(curves->curves[0].differsFrom(bent));
    EXPECT_NEAR(dist->shaperTable(0)[32768], 1.0f, 1e-3f);  // the triangle's top
    EXPECT_NEAR(dist->shaperTable(1)[32768], lineMiddle, 1e-6f);
    f.rack.sendCurveEdit(nullptr, 0, 0, false);
    EXPECT_EQ(curves->changed[0].load(), 0);
    for (int32_t shape : {-1, 2})
        f.rack.setDistortionCurve(0, shape, bent);  // ignored
    f.rack.setDistortionCurve(5, 0, bent);

    nlohmann::json doc;
    f.rack.toJson(doc, false);
    const std::string path = ::testing::TempDir() + "fx_rack_flex.json";
    std::ofstream(path) << doc.dump();
    const std::string jq = "jq -e '.FXRack0.FX[0] | .type == 0 and (.flex | length) == 2 and "
                           ".flex[1] == {} and (.flex[0].xVals | length) > 2' " +
                           path + " > /dev/null";
    EXPECT_EQ(std::system(jq.c_str()), 0);
    std::remove(path.c_str());

    RackFixture g;
    g.rack.loadFromJson(doc, g.modules);
    ASSERT_NE(g.rack.distortionCurves(0), nullptr);
    EXPECT_FALSE(g.rack.distortionCurves(0)->curves[0].differsFrom(bent));
    auto* loaded = static_cast<VellDist*>(g.rack.module(0));
    EXPECT_EQ(loaded->shaperTable(0)[12345], dist->shaperTable(0)[12345]);
    nlohmann::json again;
    g.rack.toJson(again, false);
    EXPECT_EQ(again, doc);

    FXRack bus(1);
    FXRack::moveModuleBetweenRacks({&f.rack, &bus, &g.rack}, 0, 0, 1, 0);
    ASSERT_NE(bus.distortionCurves(0), nullptr);
    EXPECT_FALSE(bus.distortionCurves(0)->curves[0].differsFrom(bent));
    bus.reset(1);
    EXPECT_NEAR(dist->shaperTable(0)[32768], lineMiddle, 1e-6f);
    std::unique_ptr<DistortionCurves> taken;
    std::vector<VellModule*> busModules{dist};
    EXPECT_EQ(bus.removeModule(0, busModules, &taken).get(), dist);
    EXPECT_NE(taken, nullptr);
}

// The editor's clip reset reaches a compressor entry only.
TEST(FXRack, CompressorClipReset)
{
    RackFixture f;
    f.add<VellFilter>(kFXFilter);
    auto* comp = f.add<VellComp>(kFXComp);
    comp->setParamNormalized(VellComp::kParamMakeup, 1.0, 0);
    for (int i = 0; i < 2000; ++i)
        f.run(0.9f, -0.9f);
    const auto* meters = static_cast<const CompMeterData*>(comp->getMeterData());
    ASSERT_EQ(meters->clip, 1.0f);
    for (int32_t position : {0, 2, -1})
        f.rack.resetCompressorState(position);
    EXPECT_EQ(meters->clip, 1.0f);
    f.rack.resetCompressorState(1);
    EXPECT_EQ(meters->clip, 0.0f);
}
