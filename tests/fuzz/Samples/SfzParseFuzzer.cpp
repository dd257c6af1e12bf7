// Feeds arbitrary text to the SFZ reader, once without a file (no includes or sample folder are
// searched) and once as a file in a scratch folder, where it may include itself; then writes the
// instrument, reads the written text again and checks that writing it gives the same text.

#include "source/Modules/Samples/SfzSound.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string scratchFile()
{
    std::string folder = "/tmp/norva_sfz_fuzz_" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    return folder + "/self.sfz";
}

// SFZ text has no escapes: a path with a tab, line end or quote, with a '=' after a blank or
// with trailing blanks cannot be written so that it reads back the same.
bool writablePaths(const libsfz::Sound& sound)
{
    for (const auto& [path, sample] : sound.samples()) {
        if (path.find_first_of("\t\r\n\"") != std::string::npos || path.ends_with(" "))
            return false;
        const size_t blank = path.find(' ');
        if (blank != std::string::npos && path.find('=', blank) != std::string::npos)
            return false;
    }
    return true;
}

bool hasTinyReal(const std::string& written)
{
    // "%f" writes reals below a millionth as 0.000000, which reads back as another value.
    return written.find("=0.000000") != std::string::npos || written.find("=-0.000000") != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    libsfz::Sound sound;
    sound.parse(text, size);
    const std::string written = sound.write();

    libsfz::Sound reread;
    reread.parse(written);
    if (writablePaths(sound) && !hasTinyReal(written)) {
        if (!reread.errors().empty() || reread.write() != written)
            std::abort();
    }

    static const std::string path = scratchFile();
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    libsfz::Sound fromFile;
    fromFile.setSfzPath(path);
    fromFile.parse(text, size);
    fromFile.write();
    return 0;
}
