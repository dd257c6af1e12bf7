// The speech entry of the wavetable editor's text box: the letter-to-sound rules, the phoneme
// rules, the entry's forms and bounds, and what the rendered speech sounds like to sox.

#include "source/GUI/WTEditor/FormulaEvaluator.h"
#include "source/GUI/WTEditor/SpeechEntry.h"
#include "source/GUI/WTEditor/SpeechRules.h"
#include "source/GUI/WTEditor/SpeechSynth.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SoxStats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct SpeechTableTarget : IFormulaTarget
{
    std::vector<std::string> calls;
    std::map<int, std::vector<float>> tables;

    void makeUndo(bool saveAll) override { calls.push_back(saveAll ? "undo all" : "undo"); }
    void clearTables() override { calls.push_back("clear"); }
    void writeTable(int table, std::span<const float, kFormulaFrameLength> frame) override
    {
        tables[table].assign(frame.begin(), frame.end());
    }
    void showBars(bool, std::span<const float, kFormulaHarmonics>) override {}
    void finishMultiTable() override { calls.push_back("finish"); }
};

// The phoneme string letter-to-sound makes of `text`, or "error".
std::string phonemesOf(const std::string& text)
{
    std::vector<uint8_t> buffer(speech::kTextBufferSize, 0);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
    speech::SpeechSynth synth({});
    if (synth.textToPhonemes(buffer) != 0)
        return "error";
    std::string phonemes;
    for (uint8_t c : buffer) {
        if (c == speech::kStringEnd)
            break;
        phonemes += char(c);
    }
    while (!phonemes.empty() && phonemes.back() == ' ')
        phonemes.pop_back();
    return phonemes;
}

// The names of the phoneme list `speak` renders, "-" for a breath, stress after a name.
std::string listOf(const std::string& phonemes)
{
    std::vector<uint8_t> text(phonemes.begin(), phonemes.end());
    text.push_back(speech::kStringEnd);
    std::vector<uint8_t> output(speech::kSpeechBufferSize, 0);
    speech::SpeechSynth synth({});
    int64_t positions = 0;
    if (synth.speak(output, positions, text) != 0)
        return "error";
    std::string names;
    for (const auto& entry : synth.phonemeList()) {
        if (!names.empty())
            names += ' ';
        if (entry.phoneme == speech::SpeechSynth::kBreath) {
            names += '-';
            continue;
        }
        names += std::string(speech::kPhonemes[entry.phoneme].name, 2);
        if (entry.stress != 0)
            names += std::to_string(entry.stress);
    }
    return names;
}

}  // namespace

TEST(SpeechRules, SetsHoldTheirRulesAndTheKnownRows)
{
    const int sizes[26] = {39, 8,  17, 14, 39, 6,  13, 7,  35, 2,  3, 7,  8,
                           11, 59, 10, 4,  4,  25, 32, 16, 3,  21, 3, 15, 2};
    for (int set = 0; set < 26; ++set)
        EXPECT_EQ(speech::ruleSet(set).size(), size_t(sizes[set])) << char('A' + set);
    const auto holds = [](int set, std::string_view text) {
        for (const auto& rule : speech::ruleSet(set))
            if (rule.text == text)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(0, " (A.)=EH4Y. "));
    EXPECT_TRUE(holds(0, "(A) =AH"));
    EXPECT_TRUE(holds(speech::kSignRuleSet, "(!)=."));
    EXPECT_TRUE(holds(speech::kSignRuleSet, " (1ST)=FER4ST"));
    // Every sign the class table names has a rule, and every rule parses into its four parts.
    for (int code = 33; code < 96; ++code) {
        if (!(speech::characterClass(code) & speech::kSignClass) || code == '.')
            continue;
        EXPECT_NE(phonemesOf(std::string(1, char(code)) + " "), "error") << char(code);
    }
}

TEST(SpeechRules, LetterToSound)
{
    const std::pair<const char*, const char*> cases[] = {
        {"A.", "EH4Y."},
        {"A", "AH"},
        {"!", "."},
        {"1ST", "FER4ST"},
        {"hello world", "/HEHLOW WERLD"},
        {"The dog.", "DHAX DAAG."},
        {"phone", "FOW5N"},
        {"night", "NAY4T"},
        {"1.5", " WAH4N POYNT FAY4V"},
        {"{lower}", " LOWER"},
    };
    for (const auto& [text, phonemes] : cases)
        EXPECT_EQ(phonemesOf(text), phonemes) << text;
    // Speech is cut at the first word break after 120 phoneme characters.
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "speech ";
    const std::string cut = phonemesOf(words);
    EXPECT_GT(cut.size(), 120u);
    EXPECT_LT(cut.size(), 135u);
}

TEST(SpeechRules, PhonemeRewritesAndLengths)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AY5", "AY5 YX5"},
        {"OW", "OW WX"},
        {"UL", "AX LX"},
        {"TRAY", "CH ** R* AY YX"},
        {"DRAY", "J* ** R* AY YX"},
        {"AAR", "AA RX"},
        {"SPAA", "S* B* ** ** AA"},
        {"GAA", "G* ** ** AA"},
        {"GUW", "GX ** ** UW WX"},
        {"AATAX", "AA DX AX"},
        {"DUW", "D* ** ** UX"},
        {"AA5 AA5", "AA5  * Q*6 AA5"},
        {"NIY", "N* IY"},
        {"XYZ", "error"},
    };
    for (const auto& [phonemes, list] : cases) {
        EXPECT_EQ(listOf(phonemes), list) << phonemes;
    }
}

TEST(SpeechRules, LengthsFollowStressPunctuationAndNeighbours)
{
    speech::SpeechSynth synth({});
    const auto lengths = [&](const std::string& phonemes) {
        std::vector<uint8_t> text(phonemes.begin(), phonemes.end());
        text.push_back(speech::kStringEnd);
        std::vector<uint8_t> output(speech::kSpeechBufferSize, 0);
        int64_t positions = 0;
        EXPECT_EQ(synth.speak(output, positions, text), 0);
        std::vector<int> values;
        for (const auto& entry : synth.phonemeList())
            values.push_back(entry.phoneme == speech::SpeechSynth::kBreath ? -1 : entry.length);
        return values;
    };
    // Stressed and unstressed IY (11 and 8 frames); before a period 8 + 4 + 1, then the breath.
    EXPECT_EQ(lengths("IY4"), (std::vector<int>{11}));
    EXPECT_EQ(lengths("IY"), (std::vector<int>{8}));
    EXPECT_EQ(lengths("IY."), (std::vector<int>{13, 18, -1}));
    // A vowel before a voiced consonant gains a quarter and one; M before P: 5 and 6.
    EXPECT_EQ(lengths("AAM")[0], 11 + 11 / 4 + 1);
    EXPECT_EQ(lengths("MP")[0], 5);
    EXPECT_EQ(lengths("MP")[1], 6);
    // Past 232 frames of one phrase a glottal stop and a breath end it.
    std::string longPhrase;
    for (int i = 0; i < 30; ++i)
        longPhrase += "AA";
    const auto cut = lengths(longPhrase);
    ASSERT_GE(cut.size(), 2u);
    EXPECT_NE(std::find(cut.begin(), cut.end(), -1), cut.end());
}

TEST(SpeechEntryText, FormsOfTheEntry)
{
    const auto spoken = [](const std::string& text) {
        SpeechTableTarget target;
        const bool handled = renderSpeechText(text, target);
        return std::make_pair(handled, target.tables);
    };
    const auto plain = spoken("\"hello");
    ASSERT_TRUE(plain.first);
    ASSERT_FALSE(plain.second.empty());
    EXPECT_EQ(spoken("\"hello\"").second, plain.second);
    EXPECT_EQ(spoken("\"hello\" world").second, plain.second);
    EXPECT_EQ(spoken("\"[1,33,255,104,128,128]hello").second, plain.second);
    EXPECT_NE(spoken("\"[0,33,200,90,160,100]hello").second, plain.second);
    // Not speech: the formula evaluator takes these.
    for (const char* text : {"", "hello", "\"", "\"\"", "\"[1,2]hello", "\"[1,2,3,4,5,6]"})
        EXPECT_FALSE(spoken(text).first) << text;
    // A speech entry of spaces is handled and sends nothing.
    SpeechTableTarget target;
    EXPECT_TRUE(renderSpeechText("\"   ", target));
    EXPECT_TRUE(target.calls.empty());
}

TEST(SpeechEntryText, WhatASpokenEntrySends)
{
    SpeechTableTarget target;
    ASSERT_TRUE(renderSpeechText("\"hello world", target));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"undo all", "clear"}));
    const int tables = int(target.tables.size());
    EXPECT_GT(tables, 10);
    EXPECT_LE(tables, 256);
    EXPECT_EQ(tables % 2, 0);
    // Each byte is used twice, as a level around the centre.
    for (const auto& [index, frame] : target.tables) {
        ASSERT_EQ(frame.size(), size_t(kFormulaFrameLength));
        for (size_t k = 0; k < frame.size(); k += 2) {
            EXPECT_EQ(frame[k], frame[k + 1]);
            EXPECT_GE(frame[k], -1.0f);
            EXPECT_LT(frame[k], 1.0f);
        }
    }
    // Speech shorter than two tables sends nothing, not even the clearing.
    SpeechTableTarget shortTarget;
    EXPECT_TRUE(renderSpeechText("\"[1,1000000,255,104,128,128]hi", shortTarget));
    EXPECT_TRUE(shortTarget.calls.empty());
    EXPECT_TRUE(shortTarget.tables.empty());
}

// Long texts at the smallest divisor, settings out of range and control characters stay within
// the buffers.
TEST(SpeechEntryText, BadInputStaysInBounds)
{
    std::string longText = "\"[1,1,255,104,128,128]";
    while (longText.size() < 2048)
        longText += "the quick brown fox jumps over the lazy dog. ";
    for (const std::string& text :
         {longText, std::string("\"[-9,0,999,0,0,0]hello"), std::string("\"a\x01\x02\x7f b\tc"),
          std::string("\"\xc3\xa9t\xc3\xa9"), std::string(3000, 'a').insert(0, "\"")}) {
        SpeechTableTarget target;
        EXPECT_TRUE(renderSpeechText(text, target)) << text.substr(0, 40);
        EXPECT_LE(target.tables.size(), 256u);
    }
}

// "hello world" as an 8-bit WAV file: it lasts, it is well above silence and never clips.
TEST(SpeechEntryText, SpokenWordsAsASoundFile)
{
    const auto entry = speech::parseSpeechEntry("\"hello world");
    ASSERT_TRUE(entry);
    const auto spoken = speech::speakEntry(*entry);
    ASSERT_TRUE(spoken);
    size_t end = 0;
    for (size_t i = 0; i < spoken->bytes.size(); ++i)
        if (spoken->written[i])
            end = i + 1;
    ASSERT_GT(end, 0u);
    const std::string path = (testsupport::scratchDir("norva_speech_") / "hello.raw").string();
    {
        std::ofstream raw(path, std::ios::binary);
        for (size_t i = 0; i < end; ++i)
            raw.put(char(spoken->written[i] ? spoken->bytes[i] : 128));
    }
    // The synthesis clock runs at about 1.13 MHz: 34,364 bytes a second at the divisor 33.
    const std::string wav = path + ".wav";
    ASSERT_EQ(std::system(("sox -t raw -r 34364 -e unsigned -b 8 -c 1 '" + path + "' '" + wav + "'").c_str()),
              0);
    const auto stats = testsupport::soxStats(wav);
    ASSERT_TRUE(stats.count("RMS lev dB"));
    EXPECT_GT(stats.at("RMS lev dB"), -20.0);
    EXPECT_LT(stats.at("Pk lev dB"), -0.5);
    EXPECT_GT(double(end) / 34364.0, 1.0);
    EXPECT_LT(double(end) / 34364.0, 4.0);
}
