// Runs a shell command of a test (a real tool such as sox, zstd or md5sum) and returns what it
// printed on standard output; empty when the command cannot be started.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string commandOutput(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}

}  // namespace testsupport
