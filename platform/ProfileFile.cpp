/*
 * Holds INI text as a list of sections, each a list of lines, and turns it back into text. Parsing
 * gives each key line both its split key and value and its original text; changing a value clears
 * the original text, and that empty field is what tells the writer to build the line anew. Lines
 * without a key carry only their original text and are passed over by lookups. Reads and edits go
 * through one section lookup that takes the first headed section of a name, while removing a
 * section takes them all. Pointers into the lists last only until the next insertion or removal.
 */
#include "platform/ProfileFile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace platform {
namespace {

// Folds only A to Z, so the result does not depend on the locale and the bytes of UTF-8 letters
// pass unchanged.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The line feed is left out on purpose: it separates the lines of a value and must survive
// trimming.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A value as the file gives it back: blanks around each line removed.
std::string storedForm(std::string_view value)
{
    // The value " a \n b" becomes "a\nb". An empty value runs the loop once and stays empty.
    std::string out;
    while (true) {
        size_t end = value.find('\n');
        out += trim(value.substr(0, end));
        if (end == std::string_view::npos)
            break;
        out += '\n';
        value.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

void ProfileFile::parse(std::string_view text)
{
    sections_.clear();
    // Both pointers aim into vectors that grow during the loop, so current is set again after each
    // new section and lastKey is dropped before another line is added.
    Section* current = nullptr;
    Line* lastKey = nullptr;  // the key line a continuation line extends
    auto rawLine = [&](std::string_view raw) {
        // The section without a header is made only when a line needs it, so empty text leaves no
        // sections at all.
        if (current == nullptr) {
            sections_.push_back({std::string(), false, {}});
            current = &sections_.back();
        }
        current->lines.push_back({std::string(), std::string(), std::string(raw)});
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // The line feed goes with its line, so text that ends in one does not yield an extra empty
        // line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Carriage returns end a line however many a writer put there, so that the text written
        // back (one line feed per line) reads as the same lines.
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = trim(raw);

        // An indented line after a key continues its value, as INI writers put multi-line values.
        if (lastKey != nullptr && !raw.empty() && isBlank(raw.front())) {
            lastKey->value += '\n';
            lastKey->value += line;
            // The original text covers only the first line of the value, so it is dropped and
            // text() writes the whole value from its parts. lastKey stays set, which lets further
            // indented lines join the same value.
            lastKey->raw.clear();
            continue;
        }
        lastKey = nullptr;
        // "[ Main ]" gives the name "Main". A repeated header starts a section of its own, which
        // keeps the file's order.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({std::string(trim(line.substr(1, line.size() - 2))), true, {}});
            current = &sections_.back();
            continue;
        }
        size_t equals = line.find('=');
        // A key line above the first header is kept as plain text too, so no lookup finds it.
        if (line.empty() || line.front() == ';' || line.front() == '#' || equals == std::string_view::npos ||
            current == nullptr || !current->headed) {
            rawLine(raw);
            continue;
        }
        // Only the first '=' splits the line: "a = b = c" gives key "a" and value "b = c".
        std::string_view key = trim(line.substr(0, equals));
        if (key.empty()) {
            rawLine(raw);
            continue;
        }
        current->lines.push_back(
            {std::string(key), std::string(trim(line.substr(equals + 1))), std::string(raw)});
        lastKey = &current->lines.back();
    }
}

std::string ProfileFile::text() const
{
    std::string out;
    for (const Section& section : sections_) {
        if (section.headed) {
            out += '[';
            out += section.name;
            out += "]\n";
        }
        for (const Line& line : section.lines) {
            // The key is tested first because a blank line has neither key nor original text and
            // must still be written as an empty line.
            if (line.key.empty() || !line.raw.empty()) {
                out += line.raw;
                out += '\n';
                continue;
            }
            out += line.key;
            out += " = ";
            for (char c : line.value) {
                // The tab makes parse() read the next line as a continuation: key "k" with value
                // "a\nb" is written as "k = a", then a tab and "b".
                if (c == '\n')
                    out += "\n\t";
                else
                    out += c;
            }
            out += '\n';
        }
    }
    return out;
}

std::vector<ProfileFile::Line>::iterator ProfileFile::placeForNewKeys(Section& section)
{
    // After the section's last key, before trailing blank lines and comments; but never right
    // before an indented line (a section that opens with an indented comment), which the written
    // text would read as a continuation of the new key's value.
    auto place = std::find_if(section.lines.rbegin(), section.lines.rend(), [](const Line& line) {
                     return !line.key.empty();
                 }).base();
    while (place != section.lines.end() && !place->raw.empty() && isBlank(place->raw.front()))
        ++place;
    return place;
}

// The lines before the first header never match, not even for an empty name. The pointer is good
// until sections_ changes.
ProfileFile::Section* ProfileFile::findSection(std::string_view name)
{
    for (Section& section : sections_)
        if (section.headed && equalsIgnoringCase(section.name, name))
            return &section;
    return nullptr;
}

const ProfileFile::Section* ProfileFile::findSection(std::string_view name) const
{
    // Casting const away is sound here because the other overload changes nothing and the result
    // is const again.
    return const_cast<ProfileFile*>(this)->findSection(name);
}

std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    // Only the first section of a name counts, like only the first key of a name.
    if (const Section* found = findSection(section))
        for (const Line& line : found->lines)
            if (!line.key.empty() && equalsIgnoringCase(line.key, key))
                return line.value;
    return std::nullopt;
}

// A missing section is added at the end of the file. An existing line keeps its place and the
// spelling of its key, and only the first of repeated keys changes, the one value() reads.
void ProfileFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    Section* found = findSection(section);
    if (found == nullptr) {
        sections_.push_back({std::string(section), true, {}});
        found = &sections_.back();
    }
    for (Line& line : found->lines) {
        if (!line.key.empty() && equalsIgnoringCase(line.key, key)) {
            line.value = storedForm(value);
            line.raw.clear();
            return;
        }
    }
    found->lines.insert(placeForNewKeys(*found), Line{std::string(key), storedForm(value), std::string()});
}

// Repeated keys go as well; if only the first went, value() would start to answer with the next
// one.
bool ProfileFile::removeValue(std::string_view section, std::string_view key)
{
    Section* found = findSection(section);
    if (found == nullptr)
        return false;
    auto removed = std::erase_if(found->lines, [&](const Line& line) {
        return !line.key.empty() && equalsIgnoringCase(line.key, key);
    });
    return removed > 0;
}

bool ProfileFile::removeSection(std::string_view section)
{
    auto removed = std::erase_if(
        sections_, [&](const Section& s) { return s.headed && equalsIgnoringCase(s.name, section); });
    return removed > 0;
}

std::vector<std::string> ProfileFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : sections_)
        if (section.headed)
            names.push_back(section.name);
    return names;
}

namespace {

// Two keys fold to the same string exactly when equalsIgnoringCase holds for them, so hashed
// lookups agree with the direct comparisons elsewhere.
std::string foldedKey(std::string_view key)
{
    std::string folded(key);
    for (char& c : folded)
        c = lower(c);
    return folded;
}

}  // namespace

// A repeated key is listed once, at its first place and in its first spelling, because insert
// reports true only for a new folded name.
std::vector<std::string> ProfileFile::keyNames(std::string_view section) const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    if (const Section* found = findSection(section))
        for (const Line& line : found->lines)
            if (!line.key.empty() && seen.insert(foldedKey(line.key)).second)
                names.push_back(line.key);
    return names;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> found;
    if (const Section* at = findSection(section))
        for (const Line& line : at->lines)
            if (!line.key.empty())
                found.emplace_back(line.key, line.value);
    return found;
}

// Existing lines are changed in place and new ones gathered for a single insertion at the end. The
// section is created even when the list of values is empty.
void ProfileFile::setValues(std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values)
{
    Section* found = findSection(section);
    if (found == nullptr) {
        sections_.push_back({std::string(section), true, {}});
        found = &sections_.back();
    }
    // Indexes of the existing keys; emplace does not overwrite, so a repeated key keeps the index
    // of its first line. They stay right because nothing is inserted until the loop is over.
    std::unordered_map<std::string, size_t> existing;
    for (size_t i = 0; i < found->lines.size(); ++i)
        if (!found->lines[i].key.empty())
            existing.emplace(foldedKey(found->lines[i].key), i);
    std::vector<Line> added;
    std::unordered_map<std::string, size_t> addedAt;
    for (const auto& [key, value] : values) {
        const std::string folded = foldedKey(key);
        if (auto at = existing.find(folded); at != existing.end()) {
            Line& line = found->lines[at->second];
            line.value = storedForm(value);
            line.raw.clear();
        } else if (auto again = addedAt.find(folded); again != addedAt.end()) {
            // A new key given twice makes one line with the last value: "A" 1 then "a" 2 adds "A =
            // 2".
            added[again->second].value = storedForm(value);
        } else {
            addedAt.emplace(folded, added.size());
            added.push_back(Line{key, storedForm(value), std::string()});
        }
    }
    found->lines.insert(placeForNewKeys(*found), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
}

size_t ProfileFile::removeValues(std::string_view section, const std::vector<std::string>& keys)
{
    Section* found = findSection(section);
    if (found == nullptr)
        return 0;
    std::unordered_set<std::string> folded;
    for (const std::string& key : keys)
        folded.insert(foldedKey(key));
    // Counts lines, not names, so a key that stands twice in the section adds two.
    return std::erase_if(found->lines, [&](const Line& line) {
        return !line.key.empty() && folded.count(foldedKey(line.key)) != 0;
    });
}

}  // namespace platform
