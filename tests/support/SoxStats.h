// sox's "stats" figures for a sound file, optionally after an effect chain.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace testsupport {

// "DC offset", "Pk lev dB" and "RMS lev dB" of the file (of its first channel after "remix 1"
// and so on); missing keys when sox is not there or fails.
inline std::map<std::string, double> soxStats(const std::string& path, const std::string& effects = "")
{
    const std::string command = "sox '" + path + "' -n " + effects + " stats 2>&1";
    std::map<std::string, double> figures;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return figures;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text(line);
        for (const char* key : {"DC offset", "Pk lev dB", "RMS lev dB"}) {
            if (text.rfind(key, 0) == 0)
                figures[key] = std::atof(text.c_str() + std::string(key).size());
        }
    }
    pclose(pipe);
    return figures;
}

}  // namespace testsupport
