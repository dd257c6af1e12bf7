// Feeds arbitrary bytes as an INI settings file (LumoHost's and the plug-in's settings): the text
// reads without failing, its written text reads back to the same keys and values, and a value set
// into it (one with a line break too) reads back from the written text with every other key kept.

#include "platform/ProfileFile.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every key and value of the first section of each name, but those of `key` in `section`.
std::vector<Entries> entriesBut(const platform::ProfileFile& file, std::string_view section,
                                std::string_view key)
{
    std::vector<Entries> all;
    for (const std::string& name : file.sectionNames()) {
        Entries entries = file.entries(name);
        if (platform::equalsIgnoringCase(name, section))
            std::erase_if(entries,
                          [&](const auto& entry) { return platform::equalsIgnoringCase(entry.first, key); });
        all.push_back(std::move(entries));
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::ProfileFile file;
    file.parse(text);
    const std::string written = file.text();
    platform::ProfileFile reread;
    reread.parse(written);
    if (reread.text() != written)
        __builtin_trap();  // a written file reads back to the same text
    if (entriesBut(reread, {}, {}) != entriesBut(file, {}, {}))
        __builtin_trap();  // and to the same values

    const std::vector<std::string> sections = file.sectionNames();
    const std::string section = sections.empty() ? std::string("Settings") : sections.front();
    const std::vector<std::string> keys = file.keyNames(section);
    for (const std::string& key :
         {keys.empty() ? std::string("Value") : keys.back(), std::string("NewKey")}) {
        for (const std::string value : {"first\nsecond", "single"}) {
            file.setValue(section, key, value);
            platform::ProfileFile changed;
            changed.parse(file.text());
            if (changed.value(section, key) != value)
                __builtin_trap();  // a set value survives its file's text
            if (entriesBut(changed, section, key) != entriesBut(file, section, key))
                __builtin_trap();  // and so does every other value
        }
    }
    return 0;
}
