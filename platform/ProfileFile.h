// A settings file in the INI form: "[section]" lines, "key = value" lines, comments. Section and
// key names compare without case. Everything the file held that is not touched (other sections,
// other keys, comments, lines that do not read, later duplicates of a key) is written back as it
// was, so a program that owns only a few keys of a shared file loses nothing of the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// True when a and b are equal without regard to ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

class ProfileFile
{
public:
    // Reads INI text. Never fails: lines that do not read are kept as they are.
    void parse(std::string_view text);
    // The file's text; values that hold line breaks are written as indented continuation lines.
    std::string text() const;

    // The value of the first key of that name in the first section of that name.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Replaces the first such key's value (blanks around each of its lines are not kept) or appends the key (and the section) when missing.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every key of that name from the section; false when there was none.
    bool removeValue(std::string_view section, std::string_view key);
    // Removes every section of that name with its keys.
    bool removeSection(std::string_view section);

    // Every key of the first section of that name with its value, in file order (a repeated key
    // too); one pass over the section.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;
    // setValue for many keys in one pass over the section.
    void setValues(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values);
    // removeValue for many keys in one pass over the section; how many lines went.
    size_t removeValues(std::string_view section, const std::vector<std::string>& keys);

    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    bool empty() const { return sections_.empty(); }

private:
    struct Line
    {
        std::string key;  // empty for a line kept as it is (comment, blank, unreadable)
        std::string value;
        std::string raw;
    };
    struct Section
    {
        std::string name;
        bool headed = true;  // false for lines before the first header
        std::vector<Line> lines;
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    static std::vector<Line>::iterator placeForNewKeys(Section& section);

    std::vector<Section> sections_;
};

}  // namespace platform
