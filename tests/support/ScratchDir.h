// A scratch folder of its own per test program, made on first use and removed at exit.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport {

inline std::filesystem::path scratchDir(const char* prefix = "norva_scratch_")
{
    struct Scratch
    {
        std::filesystem::path dir;
        explicit Scratch(const char* name)
            : dir(std::filesystem::temp_directory_path() / (name + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(dir);
        }
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static Scratch scratch(prefix);
    return scratch.dir;
}

}  // namespace testsupport
