// English letter-to-sound rules of the speech synthesizer: a rule is a text "prefix(match)suffix=
// phonemes"; the 27 sets hold the rules of the letters A to Z and of the signs and digits, each
// searched in order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace speech {

// Character classes of the codes 0-95 (none above).
inline constexpr uint8_t kLetterClass = 0x80;
inline constexpr uint8_t kVowelLetter = 0x40;
inline constexpr uint8_t kConsonantLetter = 0x20;
inline constexpr uint8_t kSibilantLetter = 0x10;  // C G J S X Z
inline constexpr uint8_t kVoicedLetter = 0x08;    // B D G J L M N R V W Z
inline constexpr uint8_t kFrontLetter = 0x04;     // D J L N R S T Z
inline constexpr uint8_t kSignClass = 0x02;
inline constexpr uint8_t kDigitClass = 0x01;
uint8_t characterClass(int code);

struct LetterRule
{
    std::string_view text;  // as written
    std::string_view prefix;
    std::string_view match;
    std::string_view suffix;
    std::string_view phonemes;
};

inline constexpr int kRuleSetCount = 27;
inline constexpr int kSignRuleSet = 26;
// Set 0-25: the letters A-Z; set 26: signs and digits.
std::span<const LetterRule> ruleSet(int set);

}  // namespace speech
