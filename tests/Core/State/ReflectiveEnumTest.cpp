/*
 * Feeds enum definitions as text to ReflectiveEnum and compares the two ordered lists it builds:
 * names starting with kParam or kUIParam go to params(), the remaining ones to others(). A running
 * counter gives an item without an expression its value, and an expression resets that counter.
 * The grammar cases cover accepted text, the error cases the exceptions of parse() and what it has
 * stored by then, and the lookup tests how names and values are found in the finished lists.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "source/Core/State/ReflectiveEnum.h"

namespace {

using Entries = std::vector<std::pair<std::string, int32_t>>;

// Turning entries into pairs lets whole lists be compared with == and printed when they differ.
Entries toPairs(const std::vector<ReflectiveEnum::Entry>& list)
{
    Entries out;
    for (const auto& e : list)
        out.emplace_back(e.name, e.value);
    return out;
}

struct GrammarCase
{
    const char* definition;
    const char* continuation;
    Entries params;
    Entries others;
};

class ReflectiveEnumGrammar : public ::testing::TestWithParam<GrammarCase>
{};

TEST_P(ReflectiveEnumGrammar, ParsesIntoBothLists)
{
    const GrammarCase& c = GetParam();
    // The continuation sees the names of the first text but counts from 0 again. With
    // kNumAutomatableParams at 1 from the first text, kParamB = kNumAutomatableParams takes 1 and
    // kNumParams 2, while a plain kParamB would repeat the 0 of kParamA.
    const ReflectiveEnum e(c.definition, c.continuation);
    EXPECT_EQ(toPairs(e.params()), c.params);
    EXPECT_EQ(toPairs(e.others()), c.others);
}

// Terms are added from left to right, each with the last operator before it as its sign: in Y = 1
// - + 2 the plus replaces the minus, giving 3. An empty expression, as in K =, leaves the counter
// alone: after A = 4 and B at 5, K gets 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReflectiveEnumGrammar,
    ::testing::Values(
        GrammarCase{
            "kParamA = 0, kParamB, kParamC", nullptr, {{"kParamA", 0}, {"kParamB", 1}, {"kParamC", 2}}, {}},
        GrammarCase{"kParamEnable=0", nullptr, {{"kParamEnable", 0}}, {}},
        GrammarCase{" kParamEnable = 0 ", nullptr, {{"kParamEnable", 0}}, {}},
        // Empty items are skipped without advancing the counter.
        GrammarCase{"A, , B", nullptr, {}, {{"A", 0}, {"B", 1}}},
        GrammarCase{"A, B,", nullptr, {}, {{"A", 0}, {"B", 1}}},
        GrammarCase{"X = 5, Y", nullptr, {}, {{"X", 5}, {"Y", 6}}},
        GrammarCase{"X = 5 + 2 - 1", nullptr, {}, {{"X", 6}}},
        GrammarCase{"X = - 3 + 1", nullptr, {}, {{"X", -2}}},
        // An operator sets the sign rather than flipping it.
        GrammarCase{"A = 10, X = - - A, Y = 1 - + 2", nullptr, {}, {{"A", 10}, {"X", -10}, {"Y", 3}}},
        GrammarCase{"A = 4, B, K =", nullptr, {}, {{"A", 4}, {"B", 5}, {"K", 6}}},
        GrammarCase{"NumModes = 7, NumModes1=NumModes-1", nullptr, {}, {{"NumModes", 7}, {"NumModes1", 6}}},
        GrammarCase{"Bypass = -1, MgL6 = 0, MgL12", nullptr, {}, {{"Bypass", -1}, {"MgL6", 0}, {"MgL12", 1}}},
        GrammarCase{"X = 12abc", nullptr, {}, {{"X", 12}}},
        // Control characters and white space around items are insignificant; inner spaces stay.
        GrammarCase{"\tkParamA\n,\r\nTwo Words\t", nullptr, {{"kParamA", 0}}, {{"Two Words", 1}}},
        // Aliases take the named value and the counter continues from there.
        GrammarCase{"kNoWarp = 0, kSync, kBend, kNum, kFirst = kSync, kAfter",
                    nullptr,
                    {},
                    {{"kNoWarp", 0}, {"kSync", 1}, {"kBend", 2}, {"kNum", 3}, {"kFirst", 1}, {"kAfter", 2}}},
        // Parameter names are also terms of expressions.
        GrammarCase{"kParamA = 3, kNext = kParamA + 1", nullptr, {{"kParamA", 3}}, {{"kNext", 4}}},
        GrammarCase{"kUIParamsVULeft, kCount, kNumParams, Off",
                    nullptr,
                    {{"kUIParamsVULeft", 0}},
                    {{"kCount", 1}, {"kNumParams", 2}, {"Off", 3}}},
        // A second definition continues the same table and starts its counter at 0.
        GrammarCase{"kParamA, kNumAutomatableParams",
                    "kParamB = kNumAutomatableParams, kNumParams",
                    {{"kParamA", 0}, {"kParamB", 1}},
                    {{"kNumAutomatableParams", 1}, {"kNumParams", 2}}},
        GrammarCase{"kNumAutomatableParams = 0",
                    "kParamValue = kNumAutomatableParams, kNumParams, kNumPrivateParams = kNumParams - "
                    "kNumAutomatableParams",
                    {{"kParamValue", 0}},
                    {{"kNumAutomatableParams", 0}, {"kNumParams", 1}, {"kNumPrivateParams", 1}}},
        GrammarCase{"kParamA", "kParamB, kX", {{"kParamA", 0}, {"kParamB", 0}}, {{"kX", 1}}},
        GrammarCase{nullptr, nullptr, {}, {}}, GrammarCase{"", "  ,  ", {}, {}}));

struct ErrorCase
{
    const char* definition;
    const char* message;
    // True expects std::out_of_range, false std::invalid_argument.
    bool outOfRange;
    // Compared with others() alone, so the definitions here use names without the parameter
    // prefix.
    Entries keptBeforeFailure;
};

class ReflectiveEnumErrors : public ::testing::TestWithParam<ErrorCase>
{};

TEST_P(ReflectiveEnumErrors, RaisesStandardErrorsAndKeepsEarlierItems)
{
    const ErrorCase& c = GetParam();
    ReflectiveEnum e;
    try {
        e.parse(c.definition);
        // FAIL returns from the test, so the check of the kept entries runs only after an
        // exception.
        FAIL() << "no error for " << c.definition;
    } catch (const std::out_of_range& ex) {
        EXPECT_TRUE(c.outOfRange);
        EXPECT_STREQ(ex.what(), c.message);
    } catch (const std::invalid_argument& ex) {
        EXPECT_FALSE(c.outOfRange);
        EXPECT_STREQ(ex.what(), c.message);
    }
    // The failing item is not stored, not even with a partial sum: X = 1 + a number too large
    // leaves only the A before it.
    EXPECT_EQ(toPairs(e.others()), c.keptBeforeFailure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReflectiveEnumErrors,
    ::testing::Values(ErrorCase{"A, X = abc, B", "invalid stoi argument", false, {{"A", 0}}},
                      // A name defined only later is not found and is read as a number.
                      ErrorCase{"X = Later, Later", "invalid stoi argument", false, {}},
                      ErrorCase{"X = 99999999999", "stoi argument out of range", true, {}},
                      ErrorCase{"X = 2147483648", "stoi argument out of range", true, {}},
                      ErrorCase{"A = 1, X = 1 + 123456789012345678901234567890",
                                "stoi argument out of range",
                                true,
                                {{"A", 1}}}));

TEST(ReflectiveEnumBounds, Int32LimitsParse)
{
    // 2147483648 is too large for one term, so the minimum has to be written as -2147483647 - 1.
    const ReflectiveEnum e("Max = 2147483647, Min = -2147483647 - 1");
    EXPECT_EQ(e.valueOf("Max"), 2147483647);
    EXPECT_EQ(e.valueOf("Min"), -2147483647 - 1);
}

TEST(ReflectiveEnumLookups, SearchTheRightListAndTakeTheFirstMatch)
{
    // Off = 0 restarts the counter, so option values overlap those of the parameters: On is 1 like
    // kParamDry, and the first Dup is 1 like On.
    const ReflectiveEnum e("kParamWet = 0, kParamDry, Off = 0, On, Dup = 1, Dup = 9, kNumParams = 2");
    EXPECT_EQ(e.valueOf("kParamWet"), -1);  // parameter names are not searched
    EXPECT_EQ(e.valueOf("kNumParams"), 2);
    EXPECT_EQ(e.valueOf("Dup"), 1);
    EXPECT_EQ(e.valueOf("Missing"), -1);
    EXPECT_EQ(e.valueOf(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(e.valueOf(std::string("On")), 1);
    EXPECT_EQ(e.valueOf("Of"), -1);  // exact length

    EXPECT_STREQ(e.paramNameAt(1), "kParamDry");
    // paramNameAt takes a position, and with two parameters 2 is just past the end; the answer is
    // null, not an empty text.
    EXPECT_EQ(e.paramNameAt(2), nullptr);
    EXPECT_EQ(e.paramNameAt(-1), nullptr);

    EXPECT_STREQ(e.nameOfValue(1), "On");   // first of On, Dup
    EXPECT_STREQ(e.nameOfValue(0), "Off");  // kParamWet is not an option name
    EXPECT_EQ(e.nameOfValue(5), nullptr);
}

TEST(ReflectiveEnumLookups, OnlyCountDefinitionAnswersZero)
{
    // The counter starts at 0, so a marker with nothing before it reads as a count of 0, distinct
    // from the -1 of a missing name.
    const ReflectiveEnum e("kNumParams");
    EXPECT_EQ(e.valueOf("kNumParams"), 0);
    EXPECT_EQ(e.paramCount(), 0);
}

}  // namespace
