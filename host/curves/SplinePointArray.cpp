/*
 * Converts curve points to text and back, and flattens a polyline into a table with one value per
 * column. The text carries x one higher than stored, which FormatString adds and ParseString takes
 * off. ToTable moves the polyline out of the list, fills the list with start values and lets each
 * segment raise or lower the columns it crosses. The kind survives the text form but has no
 * influence on the table, whose entries are all of kind 0.
 */
#include "host/curves/SplinePointArray.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

// Points (0, 5, 1) and (10, 7, 0) with a semicolon give 1;5;1;11;7;0, without a separator at the
// end.
std::string CSplinePointArray::FormatString(char separator) const
{
    std::string text;
    for (size_t i = 0; i < size(); ++i) {
        const CSplinePoint& p = (*this)[i];
        if (i > 0)
            text += separator;
        text += std::to_string(static_cast<int64_t>(p.x) + 1);
        text += separator;
        text += std::to_string(p.y);
        text += separator;
        text += std::to_string(p.kind);
    }
    return text;
}

namespace {

// The leading decimal integer of a piece; 0 when there is none. Values beyond 32 bits saturate.
int32_t readInteger(std::string_view piece)
{
    // The view is not terminated at the end of the piece, so strtoll needs its own copy to stop
    // there.
    std::string copy(piece);
    char* end = nullptr;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

bool CSplinePointArray::ParseString(const char* text, int maximumPoints, char separator)
{
    clear();
    if (text == nullptr)
        return true;
    std::vector<int32_t> numbers;
    // Counted in numbers, three per point: a maximum of 2 stops after 6 numbers and ignores the
    // remaining text.
    const size_t limit = maximumPoints > 0 ? static_cast<size_t>(maximumPoints) * 3 : SIZE_MAX;
    std::string_view rest(text);
    while (numbers.size() < limit) {
        const size_t at = rest.find(separator);
        // The last piece has no separator after it. If only white space is left it adds no number,
        // so a closing separator does no harm, whereas an empty piece in the middle counts as 0.
        if (at == std::string_view::npos) {
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
                rest.remove_suffix(1);
            if (!rest.empty())
                numbers.push_back(readInteger(rest));
            break;
        }
        numbers.push_back(readInteger(rest.substr(0, at)));
        rest.remove_prefix(at + 1);
    }
    if (numbers.size() % 3 != 0)
        return false;
    reserve(numbers.size() / 3);
    for (size_t i = 0; i < numbers.size(); i += 3)
        push_back(CSplinePoint{static_cast<int32_t>(static_cast<int64_t>(numbers[i]) - 1), numbers[i + 1],
                               numbers[i + 2]});
    return true;
}

void CSplinePointArray::ToTable(int width, int height, bool horizontal, bool keepMaximum, bool noExtension)
{
    CSplinePointArray curve;
    // The list is empty after the swap and stays so when there are no columns.
    curve.swap(*this);
    const int columns = horizontal ? width : height;
    // Each start value is the end of the range that the first stored value can only improve on.
    // Columns the polyline never reaches keep it: 0 for the maximum, 99 for the minimum at a
    // height of 100.
    const int32_t initial = keepMaximum ? 0 : (horizontal ? height - 1 : width - 1);
    if (columns <= 0)
        return;
    resize(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        (*this)[static_cast<size_t>(c)] =
            horizontal ? CSplinePoint{c, initial, 0} : CSplinePoint{initial, c, 0};
    if (curve.empty())
        return;
    auto column = [horizontal](const CSplinePoint& p) { return horizontal ? p.x : p.y; };
    auto value = [horizontal](const CSplinePoint& p) { return horizontal ? p.y : p.x; };
    // Extends the curve level to both edges by repeating its end points: with 10 columns and
    // points at 3 and 6, copies are added at 0 and 9.
    if (!noExtension) {
        if (column(curve.front()) != 0) {
            CSplinePoint first = curve.front();
            (horizontal ? first.x : first.y) = 0;
            curve.insert(curve.begin(), first);
        }
        if (column(curve.back()) < columns - 1) {
            CSplinePoint last = curve.back();
            (horizontal ? last.x : last.y) = columns - 1;
            curve.push_back(last);
        }
    }
    // After this each column is a valid table index, which store relies on. The inner maximum
    // keeps the bounds in order when the other dimension is 0, as clamp requires.
    for (CSplinePoint& p : curve) {
        p.x = std::clamp(p.x, 0, std::max(0, width - 1));
        p.y = std::clamp(p.y, 0, std::max(0, height - 1));
    }
    auto store = [&](int c, int32_t v) {
        int32_t& entry = horizontal ? (*this)[static_cast<size_t>(c)].y : (*this)[static_cast<size_t>(c)].x;
        if (keepMaximum ? v > entry : v <= entry)
            entry = v;
    };
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        int64_t ca = column(curve[i]);
        int64_t cb = column(curve[i + 1]);
        int64_t va = value(curve[i]);
        int64_t vb = value(curve[i + 1]);
        // A polyline may run backwards; swapping both ends lets the loop below count upwards with
        // a positive divisor.
        if (ca > cb) {
            std::swap(ca, cb);
            std::swap(va, vb);
        }
        // A vertical piece leaves just its extreme value, and would otherwise divide by zero.
        if (ca == cb) {
            store(static_cast<int>(ca),
                  static_cast<int32_t>(keepMaximum ? std::max(va, vb) : std::min(va, vb)));
            continue;
        }
        // Interpolates in 64 bits, multiplying before dividing to keep precision. From (0, 0) to
        // (4, 10) the columns get 0, 2, 5, 7 and 10. Both ends are included, so a shared column is
        // offered twice and store keeps the better value.
        for (int64_t c = ca; c <= cb; ++c)
            store(static_cast<int>(c), static_cast<int32_t>(va + ((c - ca) * (vb - va)) / (cb - ca)));
    }
}
