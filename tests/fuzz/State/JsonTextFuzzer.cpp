// Feeds arbitrary text to the JSON text reader and, as a preferences file, to the preferences
// (read, then written and read again).

#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string scratchFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/norva_json_fuzz_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The preferences' own file lands in a scratch home, never the user's.
    setenv("HOME", scratchFolder().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    jsonFromText(text);

    const std::string path = scratchFolder() + "/Norva2Prefs.json";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    readJsonFile(path);
    static Prefs prefs;
    if (prefs.load(path)) {
        prefs.save(path);
        if (!prefs.load(path))
            __builtin_trap();  // what was written must read back
    }
    return 0;
}
