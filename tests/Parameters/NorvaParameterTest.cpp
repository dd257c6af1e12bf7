/*
 * Checks NorvaParameter's value texts, typed input, normalised range, construction and change
 * notices. Texts and typed input mostly pass through textOf and parsed, so they cross the UTF-16
 * interface a host uses. In the dependency tests a source is set first, its notice reaches the
 * follower's or watcher's update, and the result is read afterwards. The container test depends on
 * reference counts, so its order of calls matters.
 */
#include "ParamTestSupport.h"

#include "source/Parameters/Definitions/ModuleSpecRow.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TextCase
{
    int32_t stepCount;
    int32_t precision;
    int32_t digits;
    bool plusSign;
    double value;
    const char* text;
};

}  // namespace

TEST(NorvaParameterTest, ValueTextsFollowTheDigitBudget)
{
    // With a budget of 3, decimals give way to the integer part: 9.996 would round to the
    // four-digit 10.00 and becomes 10.0, and 99.96 becomes 100. A shorter text is padded on the
    // left. A budget of 0 sets no limit, so 0.5 keeps its four decimals. At precision 0 a half
    // goes away from zero, as 2.5 gives 3, while 0.25 at precision 1 gives 0.2.
    const TextCase cases[] = {
        {1, 4, 0, false, 0.5, "On"},     {1, 4, 0, false, 0.4999, "Off"}, {0, 2, 3, false, 1.2345, "1.23"},
        {0, 2, 3, false, 9.99, "9.99"},  {0, 2, 3, false, 9.996, "10.0"}, {0, 2, 3, false, 99.96, "100"},
        {0, 2, 3, false, 123.45, "123"}, {0, 0, 3, false, 5.0, "  5"},    {0, 0, 0, true, 0.0, "0"},
        {0, 0, 0, true, 3.0, "+3"},      {0, 0, 0, false, 2.5, "3"},      {0, 0, 0, false, -2.5, "-3"},
        {0, 1, 0, true, 0.25, "+0.2"},   {0, 4, 0, false, 0.5, "0.5000"},
    };
    for (const TextCase& c : cases) {
        // A step count of 1 selects the On and Off texts, which flip at 0.5.
        NorvaParameter param("P", 1, rangeSpec(0, 1, 1, c.stepCount));
        param.setPrecision(c.precision);
        param.setDisplayDigits(c.digits);
        param.setShowPlusSign(c.plusSign);
        EXPECT_EQ(textOf(param, c.value), c.text) << c.value << " p" << c.precision << " d" << c.digits;
    }
}

TEST(NorvaParameterTest, TypedTextIsReadLeniently)
{
    NorvaParameter param("P", 1, rangeSpec(0, 1));
    EXPECT_EQ(parsed(param, "50%"), 0.5);
    // The percentage is divided by 100 before the clamp, so this 1.5 ends at 1.0.
    EXPECT_EQ(parsed(param, "150 %"), 1.0);
    EXPECT_EQ(parsed(param, "-5%"), 0.0);
    EXPECT_EQ(parsed(param, "0,25"), 0.25);
    EXPECT_EQ(parsed(param, "NaN"), 0.0);
    EXPECT_EQ(parsed(param, "nan"), 0.0);
    EXPECT_EQ(parsed(param, "  0.75 units"), 0.75);
    EXPECT_EQ(parsed(param, "abc"), -7.0);  // accepted, value left as it was
    EXPECT_EQ(parsed(param, ""), std::nullopt);
    EXPECT_EQ(parsed(param, "   "), std::nullopt);
    double x = 0;
    EXPECT_FALSE(param.fromString(nullptr, x));
}

TEST(NorvaParameterTest, NormalisationHelpers)
{
    NorvaParameter param("P", 1, rangeSpec(0, 1));
    EXPECT_EQ(param.toNormalized(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(param.toNormalized(2.0), 1.0);
    EXPECT_EQ(param.toNormalized(-1.0), 0.0);
    EXPECT_EQ(param.toPlain(0.3), 0.3);
    // Infinity goes to 0.0 as NaN does, although the finite 2.0 above clamps to 1.0.
    EXPECT_EQ(NorvaParameter::clampNormalized(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(NorvaParameter::normalizeNumberText(u"1,5").text8(), "1.5");
    EXPECT_EQ(NorvaParameter::normalizeNumberText(u"NAN").text8(), "0");
}

TEST(NorvaParameterTest, ConstructionCopiesTheRangeRecord)
{
    ModuleParamSpec spec = rangeSpec(0, 1, 1, 4, 0.25, kParamFlagClaimable | kParamFlagModulatable);
    NorvaParameter param("Cutoff", 42, spec, "Hz", 3, vst3::ParameterInfo::kCanAutomate);
    const vst3::ParameterInfo& info = param.getInfo();
    EXPECT_EQ(info.id, 42u);
    EXPECT_EQ(vst3::utf16ToUtf8(info.title, 128), "Cutoff");
    EXPECT_EQ(vst3::utf16ToUtf8(info.shortTitle, 128), "Cutoff");  // empty short title: the title
    EXPECT_EQ(vst3::utf16ToUtf8(info.units, 128), "Hz");
    EXPECT_EQ(info.stepCount, 4);
    EXPECT_EQ(info.defaultNormalizedValue, 0.25);
    EXPECT_EQ(param.getNormalized(), 0.25);
    EXPECT_EQ(info.unitId, 3);
    EXPECT_TRUE(param.isLockable());
    EXPECT_TRUE(param.isModulatable());
    EXPECT_EQ(param.getValueNames(), nullptr);
    EXPECT_STREQ(param.isA(), "NorvaParameter");
    EXPECT_TRUE(param.isTypeOf("Parameter"));

    param.setLocked(true);
    EXPECT_TRUE(param.isLocked());
    NorvaParameter unlockable("Other", 43, rangeSpec(0, 1));
    // This range record carries no flags, so the lock request has no effect.
    unlockable.setLocked(true);
    EXPECT_FALSE(unlockable.isLocked());

    param.setNormalized(0.9);
    param.resetToDefault();
    EXPECT_EQ(param.getNormalized(), 0.25);

    NorvaParameter ui("Zoom", 400000001, TemplateParamSpec{0.5, 0, 1, 1, 0, 0, 0});
    EXPECT_EQ(ui.getInfo().flags, 18);
    EXPECT_EQ(ui.getInfo().stepCount, 0);
    EXPECT_EQ(ui.getNormalized(), 0.5);
    EXPECT_FALSE(ui.getSpec().has_value());
}

TEST(NorvaParameterTest, FollowsItsMidiControllerOnEveryChannel)
{
    NorvaParameter follower("Cutoff", 2000000, rangeSpec(0, 1));
    // The ID carries channel 3 and the controller number; setMidiCC later binds by number alone.
    NorvaParameter cc1Chan3("CC", makeMidiControllerParamID(3, 1), rangeSpec(0, 1));
    NorvaParameter cc2Chan3("CC", makeMidiControllerParamID(3, 2), rangeSpec(0, 1));
    NorvaParameter modWheelProxy("Mod Wheel Proxy", kModWheelProxyParamID, rangeSpec(0, 1));
    for (NorvaParameter* source : {&cc1Chan3, &cc2Chan3, &modWheelProxy})
        source->addDependent(&follower);

    cc1Chan3.setNormalized(0.4);  // not bound yet
    EXPECT_EQ(follower.getNormalized(), 0.0);

    follower.setMidiCC(1);
    cc1Chan3.setNormalized(0.6);
    EXPECT_EQ(follower.getNormalized(), 0.6);
    cc2Chan3.setNormalized(0.9);
    EXPECT_EQ(follower.getNormalized(), 0.6);
    // An update with kWillChange leaves the follower at 0.6, both for the bound controller and for
    // the other one, which stands at 0.9.
    follower.update(cc2Chan3.unknownCast(), vst3::IDependent::kWillChange);
    follower.update(cc1Chan3.unknownCast(), vst3::IDependent::kWillChange);
    EXPECT_EQ(follower.getNormalized(), 0.6);

    // The proxies above the controller block read as controllers 0 and 1.
    modWheelProxy.setNormalized(0.2);
    EXPECT_EQ(follower.getNormalized(), 0.6);
    // While bound to 1 the follower ignored this proxy; bound to 0 it follows, so the mod wheel
    // proxy is the one read as controller 0.
    follower.setMidiCC(0);
    modWheelProxy.setNormalized(0.3);
    EXPECT_EQ(follower.getNormalized(), 0.3);

    for (NorvaParameter* source : {&cc1Chan3, &cc2Chan3, &modWheelProxy})
        source->removeDependent(&follower);
}

namespace {

// Watches one parameter and records the notices it gets from it.
class Watcher : public NorvaParameter
{
public:
    explicit Watcher(vst3::Parameter* watched) : NorvaParameter("W", 9, rangeSpec(0, 1))
    {
        // link is a member of this class, so it exists in the constructor body but not yet while
        // the base is built.
        link.attach(watched, this);
    }
    void update(vst3::FUnknown* changedUnknown, int32_t message) override
    {
        // handles tells whether the notice belongs to the watched parameter. The base update runs
        // either way, so inherited handling is kept.
        if (link.handles(changedUnknown, message))
            ++notices;
        NorvaParameter::update(changedUnknown, message);
    }
    WatchedParameter link;
    int notices = 0;
};

}  // namespace

TEST(NorvaParameterTest, EmptyingAContainerTellsEveryParameterBeforeAnyIsReleased)
{
    vst3::ParameterContainer container;
    auto* source = new NorvaParameter("Switch", 1, rangeSpec(0, 1, 1, 1));
    container.addParameter(source);
    // The watcher holds a reference to its source; the notice makes it let go of it.
    auto* watcher = new Watcher(source);
    container.addParameter(watcher);
    watcher->addRef();  // the test keeps one reference to look at it afterwards
    // The two references are the container's, taken over from new by addParameter, and the one
    // held by the watcher's link.
    EXPECT_EQ(source->referenceCount(), 2u);
    source->setNormalized(1.0);
    EXPECT_EQ(watcher->notices, 1);

    // The destruction notice raises the count from 1 to 2 and empties the link. With the
    // container's and the link's references gone, source must not be used after this call; watcher
    // survives through the test's own reference.
    NorvaParameter::notifyParametersDestroying(container);
    EXPECT_EQ(container.getParameterCount(), 0);
    EXPECT_EQ(container.getParameter(1), nullptr);
    EXPECT_FALSE(watcher->link);
    EXPECT_EQ(watcher->notices, 2);
    watcher->release();
}

TEST(NorvaParameterTest, DisplayStringOfAnyParameter)
{
    NorvaParameter param("P", 1, rangeSpec(0, 1));
    param.setPrecision(1);
    EXPECT_EQ(NorvaParameter::getParamDisplayString(&param, 0.25), "0.2");
    EXPECT_EQ(NorvaParameter::getParamDisplayString(nullptr, 0.25), "");

    // A long text is cut at 255 bytes, before a character that would not fit whole.
    std::string euros = "a";
    // One byte plus 126 three-byte characters makes 379 bytes but just 127 UTF-16 units, which fit
    // a String128 with its terminator. The cut falls at 1 + 84 * 3 = 253, because the next
    // character would end at byte 256.
    for (int i = 0; i < 126; ++i)
        euros += "\xE2\x82\xAC";
    ListParameter list("L", 2, listRow(0.0, 1, 0));
    list.setItems({euros, "b"});
    const std::string shown = NorvaParameter::getParamDisplayString(&list, 0.0);
    EXPECT_EQ(shown.size(), 253u);
    EXPECT_EQ(shown, euros.substr(0, 253));
}
