/*
 * Turns English text into phonemes and phonemes into 8-bit sound. textToPhonemes rewrites its
 * buffer in place, and speak then parses that string into list_. Passes in a fixed order rewrite
 * phonemes, copy stress, set and adjust lengths, split plosives and put in breaths. Each stretch
 * between breaths becomes a table of frames, is smoothed at its phoneme borders and is played into
 * output_. clock_ and previousKind_ run on across the stretches, so the sound continues where the
 * last one stopped. output_ is the caller's memory and has to stay alive while speak runs.
 */
#include "source/GUI/WTEditor/SpeechSynth.h"

#include "source/GUI/WTEditor/SpeechRules.h"

#include <algorithm>
#include <string_view>

namespace speech {

namespace {

constexpr size_t kMaxPhonemes = 512;
// Frames one chunk can hold; buildFrames drops what goes beyond them.
constexpr int kMaxFrames = 256;
constexpr int kBreathLimit = 232;
constexpr int kFirstFrameSteps = 72;
constexpr int kRampFrames = 30;

const PhonemeRow& rowOf(uint8_t phoneme)
{
    // A code outside the table reads row 0. This lets 255 stand for a missing neighbour without a
    // test at each call.
    return kPhonemes[phoneme < kPhonemeCount ? phoneme : 0];
}

bool isVowel(uint8_t phoneme)
{
    return (rowOf(phoneme).flagsA & kVowel) != 0;
}

bool hasA(uint8_t phoneme, uint8_t flag)
{
    return (rowOf(phoneme).flagsA & flag) != 0;
}

bool hasB(uint8_t phoneme, uint8_t flag)
{
    return (rowOf(phoneme).flagsB & flag) != 0;
}

// The eight plosives themselves (their release phases carry the same flags).
bool isPlosive(uint8_t phoneme)
{
    return hasA(phoneme, kPlosive) && std::string_view(rowOf(phoneme).name, 2) != "**";
}

// ---- letter to sound ----

class LetterLine
{
public:
    explicit LetterLine(std::span<const uint8_t> text)
    {
        // The blank at index 0 lets word-start rules fit the first letter. Text takes indices 1 to
        // 254, and longer text is cut.
        line_[0] = ' ';
        for (size_t i = 1; i < 255; ++i) {
            uint8_t c = i - 1 < text.size() ? uint8_t(text[i - 1] & 0x7F) : 0;
            // Folds lower case into codes below 96: 'a' 0x61 becomes 0x41 and 'z' 0x7A becomes
            // 0x5A.
            if (c >= 0x70)
                c &= 0x5F;
            else if (c >= 0x60)
                c &= 0x4F;
            line_[i] = c;
        }
        line_[255] = kEndMark;
    }

    static constexpr uint8_t kEndMark = 27;

    uint8_t at(int p) const { return p >= 0 && p < 256 ? line_[size_t(p)] : 0; }
    void blank(int p) { line_[size_t(p)] = ' '; }

    enum class Fit
    {
        No,
        Yes,
        Error,
    };

    // Tests the match first, then the prefix from right to left, then the suffix from left to
    // right, so each context is read moving away from the match. No lets the next rule try,
    // whereas Error means the rule itself has a symbol that cannot be used there and ends the
    // conversion.
    Fit fits(const LetterRule& rule, int pos) const
    {
        for (size_t k = 0; k < rule.match.size(); ++k)
            if (at(pos + int(k)) != uint8_t(rule.match[k]) || pos + int(k) > 254)
                return Fit::No;
        int p = pos - 1;
        for (auto symbol = rule.prefix.rbegin(); symbol != rule.prefix.rend(); ++symbol) {
            const Fit fit = context(*symbol, p, -1);
            if (fit != Fit::Yes)
                return fit;
        }
        p = pos + int(rule.match.size());
        for (char symbol : rule.suffix) {
            const Fit fit = context(symbol, p, +1);
            if (fit != Fit::Yes)
                return fit;
        }
        return Fit::Yes;
    }

private:
    bool has(int p, uint8_t bits) const { return (characterClass(at(p)) & bits) != 0; }

    bool ending(int p, std::string_view text) const
    {
        for (size_t k = 0; k < text.size(); ++k)
            if (at(p + int(k)) != uint8_t(text[k]))
                return false;
        return true;
    }

    // One context symbol at `p`, moving it by `step` over what it consumed.
    Fit context(char symbol, int& p, int step) const
    {
        const auto take = [&](bool ok, int count = 1) {
            if (!ok)
                return Fit::No;
            p += step * count;
            return Fit::Yes;
        };
        switch (symbol) {
        case ' ':
            return take(!has(p, kLetterClass));
        case '#':
            return take(has(p, kVowelLetter));
        case '.':
            return take(has(p, kVoicedLetter));
        case '@':
            return take(has(p, kFrontLetter));
        case '^':
            return take(has(p, kConsonantLetter));
        case '+':
            return take(at(p) == 'E' || at(p) == 'I' || at(p) == 'Y');
        case ':':
            // Takes as many consonants as there are and never gives one back to the next symbol.
            while (p >= 0 && p < 256 && has(p, kConsonantLetter))
                p += step;
            return Fit::Yes;
        case '&':
            if (has(p, kSibilantLetter))
                return take(true);
            // CH and SH count as one sibilant of two letters; read backwards in a prefix, the H
            // comes first.
            if (at(p) == 'H' && (at(p + step) == 'C' || at(p + step) == 'S'))
                return take(true, 2);
            return Fit::No;
        case '%':
            // Endings are spelled forwards, so this symbol has a meaning in a suffix and none in a
            // prefix.
            if (step < 0)
                return Fit::Error;
            for (std::string_view text : {"EFUL", "ING", "ELY", "ED", "ER", "ES"})
                if (ending(p, text))
                    return take(true, int(text.size()));
            return take(at(p) == 'E' && !has(p + 1, kLetterClass));
        default:
            if ((characterClass(uint8_t(symbol)) & kLetterClass) == 0)
                return Fit::Error;
            return take(at(p) == uint8_t(symbol));
        }
    }

    std::array<uint8_t, 256> line_{};
};

}  // namespace

SpeechSynth::SpeechSynth(const SpeechSettings& settings) : settings_(settings)
{
    if (settings_.divisor < 1)
        settings_.divisor = 50;
    setMouthThroat(settings_.mouth, settings_.throat);
}

void SpeechSynth::setMouthThroat(uint8_t mouth, uint8_t throat)
{
    settings_.mouth = mouth;
    settings_.throat = throat;
    // Starts again from the table, since the phonemes outside the two ranges below must keep their
    // own values.
    for (int p = 0; p < kPhonemeCount; ++p) {
        f1_[size_t(p)] = kPhonemes[size_t(p)].f1;
        f2_[size_t(p)] = kPhonemes[size_t(p)].f2;
    }
    // A setting of 128 leaves the base almost unchanged: for base 19, 128 * 19 = 2432 is shifted
    // down to 9 and doubled to 18.
    const auto scale = [](uint8_t setting, uint8_t base) { return uint8_t(((setting * base) >> 8) * 2); };
    for (int p = kFirstFormantPhoneme; p <= kLastFormantPhoneme; ++p) {
        f1_[size_t(p)] = scale(mouth, kMouthBase[size_t(p - kFirstFormantPhoneme)]);
        f2_[size_t(p)] = scale(throat, kThroatBase[size_t(p - kFirstFormantPhoneme)]);
    }
    for (int p = kFirstDiphthongPhoneme; p <= kLastDiphthongPhoneme; ++p) {
        f1_[size_t(p)] = scale(mouth, kMouthBaseDiphthongs[size_t(p - kFirstDiphthongPhoneme)]);
        f2_[size_t(p)] = scale(throat, kThroatBaseDiphthongs[size_t(p - kFirstDiphthongPhoneme)]);
    }
}

int SpeechSynth::textToPhonemes(std::span<uint8_t> buffer)
{
    if (buffer.empty())
        return -1;
    // The copy is taken first, because the output overwrites the buffer that holds the text.
    LetterLine line(buffer);
    size_t out = 0;
    // The string always keeps room for its end.
    const auto put = [&](uint8_t c) {
        if (out + 1 < buffer.size())
            buffer[out++] = c;
    };
    const auto finish = [&] {
        buffer[std::min(out, buffer.size() - 1)] = kStringEnd;
        return 0;
    };
    int pos = 1;
    while (pos < 256) {
        const uint8_t c = line.at(pos);
        if (c == LetterLine::kEndMark)
            return finish();
        const uint8_t cls = characterClass(c);
        // A full stop before a digit goes on to the sign rules and is read as POYNT, as in 3.5;
        // elsewhere it is kept as punctuation.
        if (c == '.' && !(characterClass(line.at(pos + 1)) & kDigitClass)) {
            put('.');
            ++pos;
            continue;
        }
        if (cls & (kSignClass | kLetterClass)) {
            // The sign bit is tested first because the apostrophe has both bits. Letters find
            // their set by the distance from 'A'.
            const int set = (cls & kSignClass) ? kSignRuleSet : c - 'A';
            bool matched = false;
            for (const LetterRule& rule : ruleSet(set)) {
                const LetterLine::Fit fit = line.fits(rule, pos);
                if (fit == LetterLine::Fit::Error)
                    return -1;
                if (fit == LetterLine::Fit::No)
                    continue;
                for (char p : rule.phonemes)
                    put(uint8_t(p));
                // Advances over the match alone; letters seen as suffix context are still to be
                // read by rules of their own.
                pos += int(rule.match.size());
                matched = true;
                break;
            }
            if (!matched)
                return -1;
            continue;
        }
        if (cls != 0)
            return -1;
        line.blank(pos);
        // The length is tested at gaps, so the cut falls between words and the rest of the text is
        // dropped.
        if (out > kPhonemeTextCut)
            return finish();
        put(' ');
        ++pos;
    }
    return finish();
}

// ---- the phoneme list ----

bool SpeechSynth::parsePhonemes(std::span<const uint8_t> text)
{
    list_.clear();
    for (size_t i = 0; i < text.size() && text[i] != kStringEnd;) {
        const uint8_t c0 = text[i];
        const uint8_t c1 = i + 1 < text.size() ? text[i + 1] : 0;
        if (c0 >= '1' && c0 <= '8') {
            // A digit belongs to the phoneme before it, so EH4 gives EH the stress 4. A leading
            // digit has no owner and is skipped.
            if (!list_.empty())
                list_.back().stress = uint8_t(c0 - '0');
            ++i;
            continue;
        }
        int found = -1;
        int width = 0;
        // Two-letter names go first, or the first letter of such a name could be taken as a
        // one-letter phoneme. A * in second place marks the one-letter names. Rows named ** fit
        // neither loop, so release phases cannot be spelled in the string.
        for (int p = 0; p < kPhonemeCount && found < 0; ++p) {
            const char* name = kPhonemes[size_t(p)].name;
            if (name[1] != '*' && uint8_t(name[0]) == c0 && uint8_t(name[1]) == c1)
                found = p, width = 2;
        }
        for (int p = 0; p < kPhonemeCount && found < 0; ++p) {
            const char* name = kPhonemes[size_t(p)].name;
            if (name[1] == '*' && name[0] != '*' && uint8_t(name[0]) == c0)
                found = p, width = 1;
        }
        if (found < 0)
            return false;
        if (list_.size() < kMaxPhonemes)
            list_.push_back({uint8_t(found), 0, 0});
        i += size_t(width);
    }
    return true;
}

void SpeechSynth::applyRewrites()
{
    // Inserting can move the list's memory, so the reference e must not be used after this call.
    // The loop visits the new entry next and may rewrite it too, as the L split off from UL can
    // become LX.
    const auto insertAfter = [this](size_t i, uint8_t phoneme) {
        if (list_.size() < kMaxPhonemes)
            list_.insert(list_.begin() + std::ptrdiff_t(i + 1), Entry{phoneme, list_[i].stress, 0});
    };
    for (size_t i = 0; i < list_.size(); ++i) {
        Entry& e = list_[i];
        const uint8_t next = i + 1 < list_.size() ? list_[i + 1].phoneme : 255;
        const uint8_t previous = i > 0 ? list_[i - 1].phoneme : 255;
        // After an alveolar the vowel of "do" is the fronted one, no diphthong.
        if (e.phoneme == kUW && i > 0 && hasB(previous, kAlveolar))
            e.phoneme = kUX;
        const uint8_t p = e.phoneme;
        if (hasA(p, kDiphthong)) {
            insertAfter(i, hasA(p, kKeepsVelar) ? kYX : kWX);
            continue;
        }
        if (p == kUL || p == kUM || p == kUN) {
            e.phoneme = kAX;
            insertAfter(i, p == kUL ? kL : p == kUM ? kM : kN);
            continue;
        }
        // A pause between two stressed vowels gets a Q after it. The extra ++i steps over that Q.
        if (p == kPause && i > 0 && isVowel(previous) && list_[i - 1].stress != 0 && next != 255 &&
            isVowel(next) && list_[i + 1].stress != 0 && list_.size() < kMaxPhonemes) {
            list_.insert(list_.begin() + std::ptrdiff_t(i + 1), Entry{kQ, 0, 0});
            ++i;
            continue;
        }
        // A T or D before R is the affricate; its release follows below.
        if ((p == kT || p == kD) && next == kR)
            e.phoneme = p == kT ? kCH : kJ;
        // Read again, since T or D may just have become an affricate. As such it escapes the S
        // rule below: in STR the T is already CH.
        const uint8_t q = e.phoneme;
        if (q == kR && i > 0 && isVowel(previous))
            e.phoneme = kRX;
        else if (q == kL && i > 0 && isVowel(previous))
            e.phoneme = kLX;
        else if (q == kS && previous == kG)
            e.phoneme = kZ;
        else if (q == kG && !hasA(next, kKeepsVelar))
            e.phoneme = kGX;
        else if (q == kK && !hasA(next, kKeepsVelar))
            e.phoneme = kKX;
        // The replacement sits 12 rows lower in the phoneme table, so this depends on the order of
        // the rows.
        if ((e.phoneme == kP || e.phoneme == kT || e.phoneme == kK || e.phoneme == kKX) && previous == kS)
            e.phoneme = uint8_t(e.phoneme - 12);
        // After a vowel, T or D becomes DX when an unstressed vowel follows, directly or across
        // one pause.
        if ((e.phoneme == kT || e.phoneme == kD) && i > 0 && isVowel(previous)) {
            const bool unstressedNext = next != 255 && isVowel(next) && list_[i + 1].stress == 0;
            const bool overPause = next == kPause && i + 2 < list_.size() && isVowel(list_[i + 2].phoneme) &&
                                   list_[i + 2].stress == 0;
            if (unstressedNext || overPause)
                e.phoneme = kDX;
        }
        if (e.phoneme == kCH)
            insertAfter(i, kCHRelease);
        else if (e.phoneme == kJ)
            insertAfter(i, kJRelease);
    }
}

void SpeechSynth::copyStress()
{
    for (size_t i = 0; i + 1 < list_.size(); ++i) {
        // The consonant right before a stressed vowel gets one more than the vowel's stress, so 4
        // gives 5. In a cluster the consonant next to the vowel is the one raised.
        const uint8_t stress = list_[i + 1].stress;
        if (hasA(list_[i].phoneme, kConsonant) && isVowel(list_[i + 1].phoneme) && stress >= 1 &&
            stress <= 127)
            list_[i].stress = uint8_t(stress + 1);
    }
}

void SpeechSynth::assignLengths()
{
    for (Entry& e : list_) {
        const PhonemeRow& row = rowOf(e.phoneme);
        e.length = e.stress >= 1 && e.stress <= 127 ? row.stressedLength : row.unstressedLength;
    }
}

void SpeechSynth::adjustLengths()
{
    const size_t n = list_.size();
    const auto phoneme = [this](size_t i) { return list_[i].phoneme; };
    // Phrase-final lengthening.
    for (size_t i = 0; i < n; ++i) {
        if (!hasB(phoneme(i), kPhraseEnd))
            continue;
        // Stops one past the last vowel before the mark; 0 means there is none. From that vowel up
        // to the mark, lengths grow by half plus one, 8 to 13, except for unvoiced fricatives.
        size_t vowel = i;
        while (vowel > 0 && !isVowel(phoneme(vowel - 1)))
            --vowel;
        if (vowel == 0)
            continue;
        for (size_t j = vowel - 1; j < i; ++j)
            if (!hasB(phoneme(j), kFricative) || hasA(phoneme(j), kVoiced))
                list_[j].length = uint8_t(std::min(255, list_[j].length + list_[j].length / 2 + 1));
    }
    // Lengths written ahead to later entries are the starting point when the loop gets there, so
    // the order of these rules affects the result.
    for (size_t i = 0; i + 1 < n; ++i) {
        const uint8_t p = phoneme(i);
        const uint8_t next = phoneme(i + 1);
        uint8_t& length = list_[i].length;
        // A vowel of 16 frames becomes 15 before RX or LX with a consonant behind it, 21 before a
        // voiced consonant and 14 before an unvoiced plosive.
        if (isVowel(p)) {
            if ((next == kRX || next == kLX) && i + 2 < n && hasA(phoneme(i + 2), kConsonant))
                length = uint8_t(std::max(0, length - 1));
            else if (hasA(next, kConsonant) && hasA(next, kVoiced))
                length = uint8_t(std::min(255, length + length / 4 + 1));
            else if (hasA(next, kUnvoicedPlosive))
                length = uint8_t(length - length / 8);
        }
        if (hasB(p, kNasal) && isPlosive(next)) {
            length = 5;
            list_[i + 1].length = 6;
        }
        if (isPlosive(p)) {
            size_t j = i + 1;
            while (j < n && phoneme(j) == kPause)
                ++j;
            if (j < n && isPlosive(phoneme(j))) {
                // Two plosives in a row, pauses aside, are both cut to half plus one, 6 to 4.
                length = uint8_t(length / 2 + 1);
                list_[j].length = uint8_t(list_[j].length / 2 + 1);
            }
        }
        if (isPlosive(p) && hasB(next, kLiquid))
            list_[i + 1].length = uint8_t(std::max(0, list_[i + 1].length - 2));
    }
}

void SpeechSynth::expandPlosives()
{
    for (size_t i = 0; i < list_.size(); ++i) {
        const uint8_t p = list_[i].phoneme;
        if (!isPlosive(p))
            continue;
        // An unvoiced plosive stays a single entry when the next sound, pauses aside, is stop-like
        // or one of the two slash phonemes.
        if (hasA(p, kUnvoicedPlosive)) {
            size_t j = i + 1;
            while (j < list_.size() && list_[j].phoneme == kPause)
                ++j;
            const uint8_t next = j < list_.size() ? list_[j].phoneme : 255;
            if (next != 255 && (hasA(next, kStopLike) || next == kSlashH || next == kSlashX))
                continue;
        }
        // The two release phases are the next two rows of the table. Lengths were assigned in an
        // earlier pass, so each release brings its own.
        for (uint8_t k = 1; k <= 2 && list_.size() < kMaxPhonemes; ++k) {
            const uint8_t release = uint8_t(p + k);
            list_.insert(list_.begin() + std::ptrdiff_t(i + k),
                         Entry{release, list_[i].stress, rowOf(release).unstressedLength});
        }
        i += 2;
    }
}

void SpeechSynth::insertBreaths()
{
    int sum = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
        sum += list_[i].length;
        if (hasB(list_[i].phoneme, kPhraseEnd)) {
            // The ++i places the breath after the mark and leaves i on it, so the loop goes on
            // behind the breath.
            if (list_.size() < kMaxPhonemes)
                list_.insert(list_.begin() + std::ptrdiff_t(++i), Entry{kBreath, 0, 0});
            sum = 0;
        } else if (sum >= kBreathLimit) {
            list_[i] = Entry{kQ, 0, 4};
            if (list_.size() < kMaxPhonemes)
                list_.insert(list_.begin() + std::ptrdiff_t(i + 1), Entry{kBreath, 0, 0});
            return;
        }
    }
}

int SpeechSynth::speak(std::span<uint8_t> output, int64_t& positions, std::span<const uint8_t> phonemes)
{
    positions = 0;
    setMouthThroat(settings_.mouth, settings_.throat);
    output_ = output;
    written_.assign(output.size(), false);
    clock_ = 0;
    previousKind_ = 0;
    if (!parsePhonemes(phonemes)) {
        list_.clear();
        return -1;
    }
    applyRewrites();
    copyStress();
    assignLengths();
    // Runs before expandPlosives, as its neighbour tests expect no release phases between a
    // plosive and the next sound.
    adjustLengths();
    expandPlosives();
    insertBreaths();
    // These pointers go into list_, so nothing may be inserted from here on. A breath ends a chunk
    // and is not rendered itself.
    const Entry* chunk = list_.data();
    const Entry* end = list_.data() + list_.size();
    for (const Entry* e = chunk; e != end; ++e)
        if (e->phoneme == kBreath) {
            renderChunk(chunk, e);
            chunk = e + 1;
        }
    renderChunk(chunk, end);
    // This is a count of clock steps and not of bytes; dividing by the divisor gives the byte
    // position.
    positions = clock_;
    return 0;
}

// ---- rendering ----

struct SpeechSynth::Frames
{
    int count = 0;
    std::array<int, kMaxFrames> f1{}, f2{}, f3{}, a1{}, a2{}, a3{}, pitch{};
    std::array<uint8_t, kMaxFrames> sample{};
    struct Segment
    {
        uint8_t phoneme;
        int start;
        int length;
    };
    std::vector<Segment> segments;
};

void SpeechSynth::renderChunk(const Entry* first, const Entry* last)
{
    Frames frames;
    buildFrames(first, last, frames);
    if (frames.count == 0)
        return;
    blendTransitions(frames);
    synthesize(frames);
}

void SpeechSynth::buildFrames(const Entry* first, const Entry* last, Frames& frames)
{
    for (const Entry* e = first; e != last; ++e) {
        if (e->phoneme == kPause || e->phoneme >= kPhonemeCount)
            continue;
        const PhonemeRow& row = rowOf(e->phoneme);
        const int start = frames.count;
        // Stress 0 reads entry 1 of the table, and the clamp covers stress values past its end.
        const int stressIndex = std::clamp(int(e->stress) + 1, 0, int(kStressPitch.size()) - 1);
        const int pitch = settings_.pitch + kStressPitch[size_t(stressIndex)];
        for (int k = 0; k < e->length && frames.count < kMaxFrames; ++k) {
            const size_t f = size_t(frames.count++);
            frames.f1[f] = f1_[e->phoneme];
            frames.f2[f] = f2_[e->phoneme];
            frames.f3[f] = row.f3;
            frames.a1[f] = row.a1;
            frames.a2[f] = row.a2;
            frames.a3[f] = row.a3;
            frames.sample[f] = row.sample;
            frames.pitch[f] = pitch;
        }
        // A falling contour before a period, a rising one before a question, from the pitch of
        // the first ramped frame.
        if (e->phoneme == kPeriod || e->phoneme == kQuestion) {
            int from = std::max(0, start - kRampFrames);
            while (from < start && frames.pitch[size_t(from)] == 127)
                ++from;
            const int base = from < start ? frames.pitch[size_t(from)] : 0;
            // pitch is the length of a voice period, so counting up lowers the tone: starting at
            // 64, a full stop ramps to 93 over 30 frames.
            const int direction = e->phoneme == kPeriod ? 1 : -1;
            for (int j = from; j < start; ++j)
                if (frames.pitch[size_t(j)] != 255)
                    frames.pitch[size_t(j)] = base + direction * (j - from);
        }
        if (frames.count > start)
            frames.segments.push_back({e->phoneme, start, frames.count - start});
    }
}

namespace {

// Linear steps in whole numbers: the whole step each frame and one more unit whenever the
// accumulated remainder reaches the span (a value at 0 is not raised).
void interpolate(std::array<int, 256>& values, int from, int to)
{
    const int span = to - from;
    if (span <= 0)
        return;
    // Both end values stay as they are. From 10 to 20 over a span of 4 the step is 2 with
    // remainder 2, which gives 12, 15 and 17 between them.
    const int start = values[size_t(from)];
    const int target = values[size_t(to)];
    const int difference = target - start;
    const int step = difference / span;
    const int remainder = difference < 0 ? -difference % span : difference % span;
    const int unit = difference < 0 ? -1 : 1;
    int value = start;
    int accumulated = 0;
    for (int k = 1; k < span; ++k) {
        value += step;
        accumulated += remainder;
        if (accumulated >= span) {
            accumulated -= span;
            if (!(unit > 0 && value == 0))
                value += unit;
        }
        values[size_t(from + k)] = value;
    }
}

}  // namespace

void SpeechSynth::blendTransitions(Frames& frames)
{
    const int last = frames.count - 1;
    for (size_t s = 0; s + 1 < frames.segments.size(); ++s) {
        const auto& current = frames.segments[s];
        const auto& next = frames.segments[s + 1];
        const PhonemeRow& a = rowOf(current.phoneme);
        const PhonemeRow& b = rowOf(next.phoneme);
        int before = 0;
        int after = 0;
        // The phoneme of higher priority sets the whole transition: its outBlend counts on its own
        // side and its inBlend on the neighbour's. With equal priority each uses its outBlend on
        // its own side.
        if (a.blendPriority == b.blendPriority) {
            before = a.outBlend;
            after = b.outBlend;
        } else if (b.blendPriority > a.blendPriority) {
            before = b.inBlend;
            after = b.outBlend;
        } else {
            before = a.outBlend;
            after = a.inBlend;
        }
        const int boundary = next.start;
        const int from = std::max(0, boundary - before);
        const int to = std::min(last, boundary + after);
        for (auto* values : {&frames.f1, &frames.f2, &frames.f3, &frames.a1, &frames.a2, &frames.a3})
            interpolate(*values, from, to);
        // Pitch glides from the middle of one phoneme to the middle of the next, not just around
        // their border.
        const int middle = current.start + current.length / 2;
        const int nextMiddle = std::min(last, next.start + next.length / 2);
        interpolate(frames.pitch, middle, nextMiddle);
    }
    // Runs after all blending, so amplitudes are interpolated before kAmplitudeRescale converts
    // them. With sing mode off the first formant bends the pitch: 64 with f1 at 20 becomes 54. The
    // clamp keeps the period at 1 or more.
    for (int f = 0; f < frames.count; ++f) {
        int& pitch = frames.pitch[size_t(f)];
        if (settings_.singMode == 0)
            pitch -= frames.f1[size_t(f)] / 2;
        pitch = std::clamp(pitch, 1, 255);
        for (auto* values : {&frames.a1, &frames.a2, &frames.a3})
            (*values)[size_t(f)] = kAmplitudeRescale[size_t((*values)[size_t(f)] & 15)];
    }
}

void SpeechSynth::write(uint8_t value, int kind)
{
    // The time a write takes depends on the kind before it and on its own kind. Five bytes are set
    // from the new place, 5 to 9 for clock 250 and divisor 50, and a later write may cover some of
    // them. Past the end of output_ the clock goes on counting.
    clock_ += kOutputSteps[previousKind_][kind];
    previousKind_ = kind;
    const int64_t at = clock_ / settings_.divisor;
    for (int64_t k = 0; k < 5; ++k) {
        const int64_t index = at + k;
        if (index >= 0 && index < int64_t(output_.size())) {
            output_[size_t(index)] = value;
            written_[size_t(index)] = true;
        }
    }
}

void SpeechSynth::playUnvoiced(uint8_t code)
{
    const int sample = (code & 7) - 1;
    if (sample < 0 || sample >= 5)
        return;
    const auto& pattern = voiceTables().noise[size_t(sample)];
    // The low three bits of code pick the pattern and the others its length. Code 27 gives pattern
    // index 2 and 25 bytes, taken from the end of the 256.
    const int bytes = (code & 0xF8) + 1;
    const uint8_t quiet = uint8_t((kSampleLevels[size_t(sample)] & 15) << 4);
    for (int i = 256 - bytes; i < 256; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            if ((pattern[size_t(i)] >> bit) & 1)
                write(0x50, 2);
            else
                write(quiet, 1);
        }
}

void SpeechSynth::playVoiced(uint8_t code, int pitch)
{
    const int sample = (code & 7) - 1;
    if (sample < 0 || sample >= 5)
        return;
    const auto& pattern = voiceTables().noise[size_t(sample)];
    // Longer periods get more noise: pitch 64 plays 5 bytes, or 40 bits.
    const int bytes = (pitch >> 4) + 1;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t byte = pattern[size_t(voicedOffset_)];
        // The place in the pattern carries over to the next burst in the chunk and wraps at 256.
        voicedOffset_ = (voicedOffset_ + 1) & 255;
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1)
                write(0xA0, 3);
            else
                write(0x60, 4);
        }
    }
}

void SpeechSynth::synthesize(Frames& frames)
{
    const VoiceTables& tables = voiceTables();
    // Speed is the number of samples per frame, so a larger value speaks more slowly; 0 stands for
    // 256.
    const int speedSteps = settings_.speed == 0 ? 256 : settings_.speed;
    voicedOffset_ = 0;
    int frame = 0;
    int remaining = frames.count;
    int steps = kFirstFrameSteps;
    uint8_t phase1 = 0;
    uint8_t phase2 = 0;
    uint8_t phase3 = 0;
    int period = frames.pitch[0];
    int second = period - period / 4;
    // A changed pitch takes effect when the next period starts, and all three waves begin again at
    // phase 0.
    const auto restart = [&] {
        period = frames.pitch[size_t(frame)];
        second = period - period / 4;
        phase1 = phase2 = phase3 = 0;
    };
    while (remaining > 0 && frame < frames.count) {
        const size_t f = size_t(frame);
        const uint8_t code = frames.sample[f];
        if (code >= 8) {
            // Unvoiced noise replaces two whole frames and leaves the phases and the period
            // counters alone.
            playUnvoiced(code);
            frame += 2;
            remaining -= 2;
            steps = speedSteps;
            continue;
        }
        const int b1 = tables.product[size_t(tables.sine[phase1] | frames.a1[f])];
        const int b2 = tables.product[size_t(tables.sine[phase2] | frames.a2[f])];
        const int b3 = tables.product[size_t(tables.rectangle[phase3] | frames.a3[f])];
        // Adds as 8-bit arithmetic would, with the carry of the first sum going into the third
        // value. The offset 136 centres the result: three zeros give 136 >> 4 = 8, written as 128,
        // the level of silence.
        const int carry = b1 + b2 > 255 ? 1 : 0;
        const int level = ((b1 + b2 + ((carry + b3) & 255) + 136) >> 4) & 15;
        write(uint8_t(level << 4), 0);
        // The 8-bit phases wrap, so an f1 of 16 completes a cycle in 16 samples.
        phase1 = uint8_t(phase1 + frames.f1[f]);
        phase2 = uint8_t(phase2 + frames.f2[f]);
        phase3 = uint8_t(phase3 + frames.f3[f]);
        --period;
        --second;
        // A voiced noise code cuts in at about three quarters of the period: pitch 64 gives second
        // 48, which is down to 1 after 47 samples. The burst then stands in for the rest of the
        // period.
        if (second == 1 && code >= 1 && code <= 7) {
            playVoiced(code, frames.pitch[f]);
            restart();
        } else if (period <= 0) {
            restart();
        }
        // Comes after the restart above, which reads the pitch while frame still names a valid
        // frame.
        if (--steps <= 0) {
            ++frame;
            --remaining;
            steps = speedSteps;
        }
    }
}

}  // namespace speech
