/*
 * Reads and writes the marker text that tells a wavetable's frame size and flags. Parsing is
 * lenient: without the marker the defaults come back, and an unusable size still lets the flags be
 * read.
 */
#include "source/Modules/Wavetable/WavetableComment.h"

#include "source/Core/ProductInfo.h"

namespace {

constexpr std::string_view kMarker = "<!>";
constexpr int32_t kMinFrameSize = 8;
constexpr int32_t kMaxFrameSize = 16384;
constexpr size_t kFlagDigits = 8;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

WavetableComment parseWavetableComment(std::string_view text)
{
    WavetableComment comment;
    if (text.substr(0, kMarker.size()) != kMarker)
        return comment;
    comment.marked = true;
    const size_t blank = text.find(' ', kMarker.size());
    const std::string_view size = text.substr(
        kMarker.size(), blank == std::string_view::npos ? std::string_view::npos : blank - kMarker.size());
    int64_t value = 0;
    // At most six digits are accepted, which keeps the sum small; a sign or a trailing letter
    // makes the size unusable.
    bool digits = !size.empty() && size.size() <= 6;
    for (char c : size) {
        if (!digits || !isDigit(c)) {
            digits = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (digits && value >= kMinFrameSize && value <= kMaxFrameSize)
        comment.frameSize = int32_t(value);
    if (blank == std::string_view::npos)
        return comment;
    // When the blank ends the text, the start equals the length, which substr allows, and the
    // flags come out empty.
    const std::string_view flags = text.substr(blank + 1, kFlagDigits);
    if (!flags.empty() && isDigit(flags[0]))
        comment.interpolation = flags[0] - '0';
    comment.factory = flags.size() > 1 && flags[1] == '1';
    return comment;
}

std::string makeWavetableComment(int32_t interpolationMode, bool factory, int32_t frameSize)
{
    std::string size = std::to_string(frameSize);
    // Padding 512 to "0512" keeps the flags starting at index 8. A five-digit size moves them by
    // one, which the parser handles by searching for the blank.
    if (size.size() < 4)
        size.insert(0, 4 - size.size(), '0');
    std::string text(kMarker);
    text += size;
    text += ' ';
    // A mode outside 0..9 is written as 0, so the field stays one digit wide.
    text += char('0' + (interpolationMode >= 0 && interpolationMode <= 9 ? interpolationMode : 0));
    text += factory ? '1' : '0';
    text += std::string(kFlagDigits - 2, '0');
    text += " wavetable (";
    text += product::kVendorUrl;
    text += ')';
    return text;
}
