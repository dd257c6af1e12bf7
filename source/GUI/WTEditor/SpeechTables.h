// The speech synthesizer's fixed data: the 81 phonemes with their classes, lengths, formants,
// sampled consonants and blend rules, and the small tables of the 4-bit voice.
#pragma once

#include <array>
#include <cstdint>

namespace speech {

inline constexpr int kPhonemeCount = 81;

// Phoneme indices the rules refer to by name.
enum Phoneme : uint8_t
{
    kPause = 0,
    kPeriod = 1,
    kQuestion = 2,
    kComma = 3,
    kDash = 4,
    kIY = 5,
    kAX = 13,
    kUX = 16,
    kRX = 18,
    kLX = 19,
    kWX = 20,
    kYX = 21,
    kR = 23,
    kL = 24,
    kM = 27,
    kN = 28,
    kDX = 30,
    kQ = 31,
    kS = 32,
    kSlashH = 36,
    kSlashX = 37,
    kZ = 38,
    kCH = 42,
    kCHRelease = 43,
    kJ = 44,
    kJRelease = 45,
    kUW = 53,
    kB = 54,
    kD = 57,
    kG = 60,
    kGX = 63,
    kP = 66,
    kT = 69,
    kK = 72,
    kKX = 75,
    kUL = 78,
    kUM = 79,
    kUN = 80,
};

// Class flags A.
inline constexpr uint8_t kVowel = 0x80;
inline constexpr uint8_t kConsonant = 0x40;
inline constexpr uint8_t kKeepsVelar = 0x20;
inline constexpr uint8_t kDiphthong = 0x10;
inline constexpr uint8_t kStopLike = 0x08;
inline constexpr uint8_t kVoiced = 0x04;
inline constexpr uint8_t kPlosive = 0x02;
inline constexpr uint8_t kUnvoicedPlosive = 0x01;
// Class flags B.
inline constexpr uint8_t kPauseFlag = 0x80;
inline constexpr uint8_t kPunctuationOrGlottal = 0x40;
inline constexpr uint8_t kFricative = 0x20;
inline constexpr uint8_t kLiquid = 0x10;
inline constexpr uint8_t kNasal = 0x08;
inline constexpr uint8_t kAlveolar = 0x04;
inline constexpr uint8_t kPhraseEnd = 0x01;

struct PhonemeRow
{
    char name[3];
    uint8_t flagsA;
    uint8_t flagsB;
    uint8_t unstressedLength;
    uint8_t stressedLength;
    uint8_t f1, f2, f3;
    uint8_t a1, a2, a3;
    // 0: none; bits 0-2 the sample (1-5); the upper five bits, when set, an unvoiced sample's
    // length.
    uint8_t sample;
    uint8_t blendPriority;
    uint8_t inBlend;
    uint8_t outBlend;
};

// F1 and F2 here are the values at mouth and throat 128; `SpeechSynth` works on its own copy.
extern const std::array<PhonemeRow, kPhonemeCount> kPhonemes;

// Indexed by stress + 1.
extern const std::array<int8_t, 11> kStressPitch;
extern const std::array<uint8_t, 16> kAmplitudeRescale;
extern const std::array<uint8_t, 5> kSampleLevels;
// Clock units by the previous and the current output kind.
extern const uint8_t kOutputSteps[5][5];

// The mouth (F1) and throat (F2) base values of phonemes 5-29 and 48-53.
inline constexpr int kFirstFormantPhoneme = 5;
inline constexpr int kLastFormantPhoneme = 29;
inline constexpr int kFirstDiphthongPhoneme = 48;
inline constexpr int kLastDiphthongPhoneme = 53;
extern const std::array<uint8_t, 25> kMouthBase;
extern const std::array<uint8_t, 6> kMouthBaseDiphthongs;
extern const std::array<uint8_t, 25> kThroatBase;
extern const std::array<uint8_t, 6> kThroatBaseDiphthongs;

// The waveform tables of the voice, built once.
struct VoiceTables
{
    std::array<uint8_t, 256> sine;       // high nibble: round(7 sin), low nibble 0
    std::array<uint8_t, 256> rectangle;  // 0x90 then 0x70
    std::array<uint8_t, 256> product;    // [16 s + a]: floor(s' a / 2)
    std::array<std::array<uint8_t, 256>, 5> noise;
};
const VoiceTables& voiceTables();

}  // namespace speech
