// Feeds arbitrary bytes as a ".vstmap" file (an INI text) in both directions: a map that loads
// saves again, and the saved file loads back every valid row.

#include "tests/support/ScratchDir.h"

#include "host/midi/mapping/MidiParameterArray.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path folder = testsupport::scratchDir("lumo_vstmap_fuzz_");
    const fs::path path = folder / "map.vstmap";
    const fs::path saved = folder / "saved.vstmap";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    for (const bool midiToParameter : {true, false}) {
        CMidiParameterArray list;
        if (!LoadMidiParameterMap(path.string(), list, midiToParameter))
            continue;
        fs::remove(saved);
        if (!SaveMidiParameterMap(saved.string(), list, midiToParameter))
            __builtin_trap();  // a map that loaded saves into a new file
        CMidiParameterArray valid;
        valid.AssignValid(list);
        CMidiParameterArray again;
        if (!LoadMidiParameterMap(saved.string(), again, midiToParameter) ||
            again.GetSize() != valid.GetSize())
            __builtin_trap();  // every valid row that was saved loads back
    }
    return 0;
}
