#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A table of {value, name} entries built from an enumerator list written as text, such as
// "kParamEnable = 0, kParamFreq, kNumAutomatableParams". Names that begin with "kParam" or
// "kUIParam" go to the parameter list (addressed by position); every other name goes to the
// other list (option names, counts and markers, looked up by name or by value).
//
// Grammar: items separated by ','; an item is a name, optionally '=' and an expression of
// terms joined by '+' or '-' (a leading sign is allowed). A term is a name already in the
// table or a decimal integer. Empty items are skipped without advancing the counter.
//
// parse() throws std::invalid_argument("invalid stoi argument") for a term that is neither a
// known name nor starts with a decimal digit, and std::out_of_range("stoi argument out of
// range") for a number outside the 32-bit signed range. Entries appended before the failing
// item stay.
class ReflectiveEnum
{
public:
    struct Entry
    {
        int32_t value = 0;
        std::string name;
    };

    ReflectiveEnum() = default;
    // Parses the definition and then the continuation (either may be null).
    explicit ReflectiveEnum(const char* definition, const char* continuation = nullptr);

    // Appends the enumerators of one definition; a null text does nothing. Each call starts
    // its counter at 0, and may refer to names of earlier calls.
    void parse(const char* definition);

    // Value of the first other-list entry named `name`; -1 when absent or when name is null.
    int32_t valueOf(const char* name) const;
    int32_t valueOf(std::string_view name) const;
    // Name of the i-th parameter entry; null when i is out of range.
    const char* paramNameAt(int32_t i) const;
    // Name of the first other-list entry whose value is v; null when there is none.
    const char* nameOfValue(int32_t v) const;

    const std::vector<Entry>& params() const { return paramList; }
    const std::vector<Entry>& others() const { return otherList; }
    int32_t paramCount() const { return static_cast<int32_t>(paramList.size()); }

private:
    const Entry* findByName(std::string_view name) const;

    std::vector<Entry> paramList;
    std::vector<Entry> otherList;
};
