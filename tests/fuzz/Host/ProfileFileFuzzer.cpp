// Feeds arbitrary bytes as an INI settings file (LumoHost's and the plug-in's settings): the text
// reads without failing, writes back what it read, and a value set into it (one with a line
// break too) reads back from the written text.

#include "platform/ProfileFile.h"

#include <string>
#include <string_view>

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

    const std::vector<std::string> sections = file.sectionNames();
    const std::string section = sections.empty() ? std::string("Settings") : sections.front();
    const std::vector<std::string> keys = file.keyNames(section);
    const std::string key = keys.empty() ? std::string("Value") : keys.back();
    const std::string value = "first\nsecond";
    file.setValue(section, key, value);
    platform::ProfileFile changed;
    changed.parse(file.text());
    if (changed.value(section, key) != value)
        __builtin_trap();  // a set value survives its file's text
    return 0;
}
