// A scratch folder of its own per test program and prefix, made on use and removed at exit.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace testsupport {

// A suite may remove its own folder when it ends; the next call makes it again, and no other
// prefix's folder is touched by that.
inline std::filesystem::path scratchDir(const char* prefix = "norva_scratch_")
{
    struct Scratch
    {
        std::filesystem::path dir;
        explicit Scratch(const std::string& name)
            : dir(std::filesystem::temp_directory_path() / (name + std::to_string(::getpid())))
        {}
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static std::map<std::string, Scratch> folders;
    const auto& scratch = folders.try_emplace(prefix, prefix).first->second;
    std::filesystem::create_directories(scratch.dir);
    return scratch.dir;
}

}  // namespace testsupport
