/*
 * Splits the program entries text into preset paths and turns such a path into a short program
 * name.
 */
#include "source/Controller/ProgramEntries.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Core/Files/PathText.h"

namespace programentries {

std::vector<std::string> parse(std::string_view text)
{
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < text.size() && entries.size() < kMaxEntries) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        // After a last line without a line feed this lies one past the text's size, which ends the
        // loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            line.erase(0, 1);
        if (!line.empty() && line.back() == ']')
            line.pop_back();
        // Tested after the brackets are gone, so "[]" and "[;x]" are skipped too; skipped lines do
        // not count towards the limit.
        if (line.empty() || line.front() == ';')
            continue;
        entries.push_back(std::move(line));
    }
    return entries;
}

std::string displayName(const std::string& entry)
{
    const std::string name = getFileName(entry, true);
    vst3::String128 wide{};
    vst3::copyToUtf16Field(name, wide, 128);
    return vst3::utf16ToUtf8(wide, 128);
}

}  // namespace programentries
