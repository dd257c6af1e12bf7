/*
 * Pins down the behaviour of the basic GUI value types: rectangles, transforms, colours, button
 * and modifier masks, UTF-8 helpers and reference-counted pointers. The tests are independent of
 * each other and mostly compare small hand-worked inputs with exact results, using tolerances
 * where trigonometry or inversion rounds. Several also fix conventions that callers can depend on,
 * such as half-open hit testing, the order in which transforms apply and the numeric values of
 * enumerators.
 */
#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/base/EventTypes.h"
#include "sdk/gui/base/UTF8.h"

#include <gtest/gtest.h>

using namespace vgui;

namespace {

// Compares edge by edge, so a failure names the edge that is off, and allows only a few units of
// rounding in the last place.
void expectRect(const CRect& actual, const CRect& expected)
{
    EXPECT_DOUBLE_EQ(actual.left, expected.left);
    EXPECT_DOUBLE_EQ(actual.top, expected.top);
    EXPECT_DOUBLE_EQ(actual.right, expected.right);
    EXPECT_DOUBLE_EQ(actual.bottom, expected.bottom);
}

}  // namespace

TEST(CRectTest, OperationsKeepOrMoveEdgesAsNamed)
{
    struct Case
    {
        const char* name;
        // The rectangle is passed by value, so an operation that edits in place changes a copy and
        // base stays intact for the next row. Lambdas without captures convert to this plain
        // function pointer.
        CRect (*op)(CRect);
        CRect expected;
    };
    const CRect base(10, 20, 110, 70);
    const Case cases[] = {
        {"inset", [](CRect r) { return r.inset(5, 10); }, {15, 30, 105, 60}},
        {"extend", [](CRect r) { return r.extend(5, 10); }, {5, 10, 115, 80}},
        {"offset", [](CRect r) { return r.offset(-10, 5); }, {0, 25, 100, 75}},
        {"moveTo",
         [](CRect r) {
             return r.moveTo({0, 0});
         },
         {0, 0, 100, 50}},
        {"bound overlapping",
         [](CRect r) {
             // The overlap takes the larger left and top and the smaller right and bottom: 50, 20,
             // 110, 40.
             return r.bound({50, 0, 200, 40});
         },
         {50, 20, 110, 40}},
        {"bound disjoint is empty",
         [](CRect r) {
             // With no overlap the result collapses to zero size at (200, 200) instead of having
             // its edges crossed.
             return r.bound({200, 200, 300, 300});
         },
         {200, 200, 200, 200}},
        {"unite",
         [](CRect r) {
             // The union takes the outermost edges. The next row shows that an empty rectangle is
             // skipped; otherwise its origin would pull the left and top edges to 0.
             return r.unite({0, 0, 5, 5});
         },
         {0, 0, 110, 70}},
        {"unite with empty", [](CRect r) { return r.unite({}); }, {10, 20, 110, 70}},
        {"centerInside", [](CRect r) { return CRect(0, 0, 10, 10).centerInside(r); }, {55, 40, 65, 50}},
        {"normalize", [](CRect) { return CRect(10, 10, 0, 0).normalize(); }, {0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.op(base), c.expected);
    }
    // The centre is ((10 + 110) / 2, (20 + 70) / 2). The centerInside row puts its 10 by 10 square
    // around the same point, giving 55 to 65 across and 40 to 50 down.
    EXPECT_EQ(base.getCenter(), CPoint(60, 45));
}

// Half-open edges mean that two rectangles sharing an edge never both claim a point on it.
TEST(CRectTest, PointInsideIncludesLeftTopAndExcludesRightBottom)
{
    const CRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.pointInside({0, 0}));
    EXPECT_TRUE(r.pointInside({9.99, 9.99}));
    EXPECT_FALSE(r.pointInside({10, 5}));
    EXPECT_FALSE(r.pointInside({5, 10}));
    EXPECT_FALSE(r.pointInside({-0.01, 5}));
}

TEST(CGraphicsTransformTest, InverseUndoesScaleTranslateAndRotate)
{
    CGraphicsTransform t;
    t.scale(1.5, 2.).translate(10, -4).rotate(30, {5, 5});
    const auto inv = t.inverse();
    for (const CPoint p : {CPoint(0, 0), CPoint(100, 37.5), CPoint(-3, 8)}) {
        const CPoint back = inv.transformed(t.transformed(p));
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    EXPECT_TRUE((t * inv).inverse().transformed(CPoint(3, 4)).x - 3. < 1e-9);
    // A matrix that flattens everything to one point cannot be undone, so inverse falls back to a
    // transform that changes nothing.
    EXPECT_TRUE(CGraphicsTransform(0, 0, 0, 0, 1, 1).inverse().isInvariant());  // singular
}

TEST(CGraphicsTransformTest, OperationsApplyInTheOrderCalled)
{
    CGraphicsTransform t;
    // (1, 1) moves to (11, 1) and then doubles to (22, 2). Scaling first would give (12, 2).
    t.translate(10, 0).scale(2, 2);  // translate first, then scale
    EXPECT_EQ(t.transformed(CPoint(1, 1)), CPoint(22, 2));
    // A y-mirror inside a rectangle swaps its top and bottom and keeps it in place.
    const CRect box(0, 10, 50, 30);
    // The mirror maps y to 10 + 30 - y, so 10 becomes 30.
    const auto mirror = makeVerticalMirror(box);
    EXPECT_EQ(mirror.transformed(CPoint(5, 10)), CPoint(5, 30));
    // Edges 10 and 15 map to 30 and 25, and the transformed rectangle must come back with top
    // above bottom.
    expectRect(mirror.transformed(CRect(0, 10, 50, 15)), {0, 25, 50, 30});
    // A 90° turn is clockwise on a y-down screen.
    const auto turned = CGraphicsTransform().rotate(90).transformed(CPoint(1, 0));
    EXPECT_NEAR(turned.x, 0., 1e-12);
    EXPECT_NEAR(turned.y, 1., 1e-12);
}

TEST(CColorTest, HslRoundTripsEveryPrimaryAndMixedColour)
{
    const CColor colours[] = {kRedCColor,   kGreenCColor,    kBlueCColor,     kWhiteCColor, kBlackCColor,
                              {18, 52, 86}, {250, 128, 114}, {127, 127, 127}, {1, 254, 3}};
    for (const auto& c : colours) {
        double h, s, l;
        c.toHSL(h, s, l);
        // The alpha of 77 is set beforehand and must survive, as fromHSL replaces only the colour
        // channels.
        CColor back(0, 0, 0, 77);
        back.fromHSL(h, s, l);
        // The comparison is exact, so the conversion back to 8-bit channels has to round rather
        // than lose a step.
        EXPECT_EQ(back, c.withAlpha(77)) << toColorString(c);
    }
    double h, s, l;
    // Pure blue has a largest channel of 1 and a smallest of 0, which gives lightness 0.5 and full
    // saturation.
    CColor(0, 0, 255).toHSL(h, s, l);
    EXPECT_DOUBLE_EQ(h, 240.);
    EXPECT_DOUBLE_EQ(s, 1.);
    EXPECT_DOUBLE_EQ(l, 0.5);
    CColor wrapped;
    wrapped.fromHSL(-120., 1., 0.5);  // hue wraps to 240
    EXPECT_EQ(wrapped, kBlueCColor);
}

TEST(CColorTest, ParsesAndWritesHexText)
{
    // Eight digits carry alpha last, 0x80 being 128. Six digits imply an opaque 255, and either
    // letter case is accepted.
    EXPECT_EQ(parseColorString("#ff000080"), CColor(255, 0, 0, 128));
    EXPECT_EQ(parseColorString("#0A0b0C"), CColor(10, 11, 12, 255));
    // Covers a missing hash, wrong digit counts, a non-hex letter, and a space in text that
    // otherwise has the right length.
    for (const char* bad : {"", "#", "ff0000", "#ff00", "#ff0000800", "#gg0000", "#ff 000"})
        EXPECT_FALSE(parseColorString(bad).has_value()) << bad;
    // Output is lower case and always includes alpha, with each channel padded to two digits: 16
    // becomes 10 and 1 becomes 01.
    EXPECT_EQ(toColorString({255, 0, 16, 1}), "#ff001001");
}

TEST(CButtonStateTest, MasksSplitButtonsFromModifiers)
{
    const CButtonState state(kLButton | kShift | kControl | kDoubleClick);
    EXPECT_EQ(state.getButtonState(), kLButton);
    EXPECT_EQ(state.getModifierState(), kShift | kControl);
    EXPECT_TRUE(state.isDoubleClick());
    // The modifiers and the double-click flag are enough to make this false, although the left
    // button is the only button held.
    EXPECT_FALSE(state.isLeftAlone());
    EXPECT_TRUE(CButtonState(kLButton).isLeftAlone());
    // The arithmetic the editor uses on raw masks.
    const int32_t b = kRButton | kShift | kAlt | kApple | kButton4 | kDoubleClick;
    // The two masks share no bits, so adding the parts equals combining them with or. The
    // double-click flag lies outside both and drops out.
    EXPECT_EQ((b & 0x30e) + (b & 0xf0), kRButton | kButton4 | kShift | kAlt | kApple);
    EXPECT_EQ(kMouseWheelInverted, 2048);
}

// has tests for one key among possibly several, while is demands exactly the given set, in any
// order.
TEST(ModifiersTest, HasAndIsDiffer)
{
    const Modifiers mods{ModifierKey::Shift, ModifierKey::Control};
    EXPECT_TRUE(mods.has(ModifierKey::Shift));
    EXPECT_FALSE(mods.is(ModifierKey::Shift));
    EXPECT_TRUE(mods.is({ModifierKey::Control, ModifierKey::Shift}));
    EXPECT_FALSE(mods.has(ModifierKey::Alt));
    // The numbers themselves are fixed here, so an enumerator inserted ahead of these that shifts
    // them is caught.
    EXPECT_EQ(static_cast<int>(VirtualKey::Delete), 22);
    EXPECT_EQ(static_cast<int>(VirtualKey::F1), 40);
    EXPECT_EQ(static_cast<int>(EventType::KeyDown), 10);
}

TEST(Utf8Test, CutsAndCountsByCodePoint)
{
    const std::string text = "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9F\x8E\xB9";  // "héllo €🎹"
    // The text is 14 bytes long but has 8 code points, the last two taking three and four bytes.
    EXPECT_EQ(utf8::codePointCount(text), 8u);
    EXPECT_EQ(utf8::substring(text, 1, 1), "\xC3\xA9");
    // Without a count the substring runs to the end. Index 6 is a code point position, not a byte
    // offset.
    EXPECT_EQ(utf8::substring(text, 6), "\xE2\x82\xAC\xF0\x9F\x8E\xB9");
    EXPECT_EQ(utf8::dropLast(text), "h\xC3\xA9llo \xE2\x82\xAC");
    EXPECT_EQ(utf8::dropLast(""), "");
    EXPECT_TRUE(utf8::isValid(text));
    // A truncated sequence and an overlong form are invalid; each bad byte counts as one.
    EXPECT_FALSE(utf8::isValid("\xE2\x82"));
    EXPECT_FALSE(utf8::isValid("\xC0\xAF"));
    EXPECT_EQ(utf8::codePointCount("a\xE2\x82"), 3u);
    // Dropping follows the same rule as counting, so only the final stray byte goes.
    EXPECT_EQ(utf8::dropLast("a\xE2\x82"), "a\xE2");
}

TEST(Utf8Test, UpperCasesLettersBeyondAscii)
{
    // The literals are split before d and b because a hex escape swallows every hex digit after
    // it, so B3 followed by d would be read as one escape. The sharp s at the end stays as it is,
    // its usual capital form being two letters.
    EXPECT_EQ(utf8::toUpper("norva \xC3\xA9t\xC3\xA9 \xC5\x82\xC3\xB3"
                            "d\xC5\xBA \xD1\x81\xD0\xB8\xD0\xBD\xD1\x82 \xCE\xB1\xCF\x89 1/4\xC3\x9F"),
              "NORVA \xC3\x89T\xC3\x89 \xC5\x81\xC3\x93"
              "D\xC5\xB9 \xD0\xA1\xD0\x98\xD0\x9D\xD0\xA2 \xCE\x91\xCE\xA9 1/4\xC3\x9F");
    EXPECT_EQ(utf8::toUpper("a\xFF"
                            "b"),
              "A\xFF"
              "B");  // invalid bytes pass through
}

namespace {
// Counts live objects, so a test can tell whether the last release really destroyed one.
struct Counted : CBaseObject
{
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};
}  // namespace

TEST(SharedPointerTest, ReleasesWithTheLastReference)
{
    {
        // The new object starts with a count of one, which the returned pointer takes over without
        // adding another.
        auto a = makeOwned<Counted>();
        EXPECT_EQ(a->getNbReference(), 1);
        SharedPointer<Counted> b = a;
        EXPECT_EQ(a->getNbReference(), 2);
        // A manual remember must be paired with a forget. Here the pair leaves the count at two.
        a->remember();
        a->forget();
        a = nullptr;
        EXPECT_EQ(Counted::alive, 1);
        // Wrapping the raw pointer adds a reference of its own, so the object outlives the reset
        // of b and is destroyed when c leaves the scope.
        auto c = shared(b.get());
        b.reset();
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

// Each bad byte becomes its own U+FFFD, written EF BF BD, so the truncated pair E2 82 yields two.
// This matches codePointCount, which also counts bad bytes singly.
TEST(Utf8Test, MakeValidReplacesOnlyBadBytes)
{
    EXPECT_EQ(utf8::makeValid("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(utf8::makeValid("a\xFF"
                              "b\xE2\x82"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
}
