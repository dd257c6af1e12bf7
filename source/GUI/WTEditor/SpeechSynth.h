// A small formant speech synthesizer: English letters become a phoneme string by rules, the
// phonemes get stress, lengths and transitions, and a three-formant 4-bit voice with sampled noise
// consonants renders them into a byte buffer (levels x 16 around 128). All state lives in the
// object; one object speaks one entry.
#pragma once

#include "source/GUI/WTEditor/SpeechTables.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace speech {

inline constexpr uint8_t kStringEnd = 155;
inline constexpr size_t kTextBufferSize = 2048;
inline constexpr size_t kSpeechBufferSize = 524288;
// Letter-to-sound ends the phoneme string at the first word break past this many characters.
inline constexpr size_t kPhonemeTextCut = 120;

struct SpeechSettings
{
    int singMode = 1;  // 0: the pitch follows the first formant
    int divisor = 33;  // clock units per output byte
    uint8_t speed = 255;
    uint8_t pitch = 104;
    uint8_t mouth = 128;
    uint8_t throat = 128;
};

class SpeechSynth
{
public:
    explicit SpeechSynth(const SpeechSettings& settings);

    // Scales the first (mouth) and second (throat) formants of the vowels and voiced consonants.
    void setMouthThroat(uint8_t mouth, uint8_t throat);
    // In place: the text becomes a phoneme string ending in 155. 0, or -1 when a character has no
    // rule that can take it.
    int textToPhonemes(std::span<uint8_t> buffer);
    // Renders the phoneme string (up to 155) into `output`; `positions` gets the final clock
    // position. 0, or -1 (and 0 positions) when the string holds something that is no phoneme.
    int speak(std::span<uint8_t> output, int64_t& positions, std::span<const uint8_t> phonemes);
    // Which bytes `speak` wrote (the others are silence), handed over once.
    std::vector<bool> takeWrittenMask() { return std::move(written_); }

    struct Entry
    {
        uint8_t phoneme = 0;
        uint8_t stress = 0;
        uint8_t length = 0;
    };
    static constexpr uint8_t kBreath = 254;
    // The phoneme list after the rules, lengths and breaths, as `speak` renders it (for tests).
    const std::vector<Entry>& phonemeList() const { return list_; }

private:
    struct Frames;

    bool parsePhonemes(std::span<const uint8_t> text);
    void applyRewrites();
    void copyStress();
    void assignLengths();
    void adjustLengths();
    void expandPlosives();
    void insertBreaths();
    void renderChunk(const Entry* first, const Entry* last);
    void buildFrames(const Entry* first, const Entry* last, Frames& frames);
    void blendTransitions(Frames& frames);
    void synthesize(Frames& frames);
    void write(uint8_t value, int kind);
    void playUnvoiced(uint8_t code);
    void playVoiced(uint8_t code, int pitch);

    SpeechSettings settings_;
    std::array<uint8_t, kPhonemeCount> f1_{};
    std::array<uint8_t, kPhonemeCount> f2_{};
    std::vector<Entry> list_;
    std::span<uint8_t> output_;
    std::vector<bool> written_;
    int64_t clock_ = 0;
    int previousKind_ = 0;
    int voicedOffset_ = 0;
};

}  // namespace speech
