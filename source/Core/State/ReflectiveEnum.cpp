/*
 * Turns enumerator text into two lists of named values and answers lookups on them. parse() cuts
 * the text at commas, evaluates an optional expression after '=', and files each entry by its
 * name's prefix. Expressions can use names already in either list, so the order of items and of
 * parse() calls matters. The lookups scan in definition order, so the first of several duplicates
 * wins.
 */
#include "source/Core/State/ReflectiveEnum.h"

#include <limits>
#include <stdexcept>

namespace {

// Printable characters other than the space; everything else is trimmed from the ends.
bool isSignificant(char c)
{
    // Bytes from 0x7F up count as insignificant too, so a name loses any non-ASCII characters at
    // its ends, though not inside it.
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && !isSignificant(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && !isSignificant(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isParamName(std::string_view name)
{
    return name.starts_with("kParam") || name.starts_with("kUIParam");
}

// Decimal conversion with the rules of the standard string-to-int: optional leading blanks
// and sign, then at least one digit; characters after the digits are ignored.
int32_t toInt32(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        throw std::invalid_argument("invalid stoi argument");
    // The limit is 2147483648, a magnitude that is valid only with a minus sign; without one it is
    // rejected after the loop.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > limit) {
            overflow = true;
            magnitude = limit + 1;  // keeps consuming digits without growing
        }
    }
    if (overflow || (!negative && magnitude == limit))
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

ReflectiveEnum::ReflectiveEnum(const char* definition, const char* continuation)
{
    // The definition goes first so that the continuation can refer to its names.
    parse(definition);
    parse(continuation);
}

// Unlike valueOf(), this searches the parameter list as well, and searches it first, so
// expressions can use parameter names.
const ReflectiveEnum::Entry* ReflectiveEnum::findByName(std::string_view name) const
{
    for (const auto& e : paramList)
        if (e.name == name)
            return &e;
    for (const auto& e : otherList)
        if (e.name == name)
            return &e;
    return nullptr;
}

void ReflectiveEnum::parse(const char* definition)
{
    if (definition == nullptr)
        return;
    std::string_view rest(definition);
    // Counter arithmetic wraps like the 32-bit value it stands for.
    uint32_t counter = 0;
    // For "kParamEnable = 0, kParamFreq, kNumAutomatableParams" the entries get 0, 1 and 2; the
    // last goes to the other list, and its value equals the number of parameters before it.
    while (true) {
        const size_t comma = rest.find(',');
        std::string_view piece = trim(rest.substr(0, comma));
        if (!piece.empty()) {
            std::string_view name = piece;
            const size_t eq = piece.find('=');
            if (eq != std::string_view::npos) {
                std::string_view rhs = trim(piece.substr(eq + 1));
                // With nothing after '=', the counter simply carries on.
                if (!rhs.empty()) {
                    int64_t sum = 0;
                    int sign = 1;
                    while (!rhs.empty()) {
                        if (rhs.front() == '+' || rhs.front() == '-') {
                            // A sign is only remembered here and applied to the term that follows:
                            // "5 - 2 + 1" adds 5, -2 and 1, giving 4.
                            sign = rhs.front() == '+' ? 1 : -1;
                            rhs = trim(rhs.substr(1));
                            continue;
                        }
                        // Terms end at the next '+' or '-', so a name containing either character
                        // can be defined but not referred to in an expression.
                        const size_t op = rhs.find_first_of("+-");
                        const std::string_view term = trim(rhs.substr(0, op));
                        const Entry* known = findByName(term);
                        const int64_t termValue = known ? known->value : toInt32(term);
                        sum += sign * termValue;
                        rhs = op == std::string_view::npos ? std::string_view() : rhs.substr(op);
                    }
                    counter = static_cast<uint32_t>(sum);
                }
                name = trim(piece.substr(0, eq));
            }
            // The entry is added only after its expression has been evaluated, so an item cannot
            // refer to itself and a failing one leaves no entry.
            Entry entry{static_cast<int32_t>(counter), std::string(name)};
            (isParamName(entry.name) ? paramList : otherList).push_back(std::move(entry));
            ++counter;
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
}

int32_t ReflectiveEnum::valueOf(const char* name) const
{
    return name == nullptr ? -1 : valueOf(std::string_view(name));
}

int32_t ReflectiveEnum::valueOf(std::string_view name) const
{
    for (const auto& e : otherList)
        if (e.name == name)
            return e.value;
    // Parameter names also end here, as only the other list is searched; an entry whose value is
    // -1 gives the same answer as a missing one.
    return -1;
}

const char* ReflectiveEnum::paramNameAt(int32_t i) const
{
    if (i < 0 || i >= paramCount())
        return nullptr;
    // The index is the position in the list, whatever value the entry holds. The pointer belongs
    // to the table, and a later parse() may invalidate it.
    return paramList[static_cast<size_t>(i)].name.c_str();
}

const char* ReflectiveEnum::nameOfValue(int32_t v) const
{
    for (const auto& e : otherList)
        if (e.value == v)
            return e.name.c_str();
    return nullptr;
}
