#pragma once

// A temporary home (see support/TempHome.h) with helpers that make files and folders in it by
// relative path.

#include "support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <string>

class HomeFiles
{
public:
    std::string path(const std::string& relative) const { return (home.path() / relative).string(); }

    // Writes a file, creating its folders.
    std::string write(const std::string& relative, const std::string& contents) const
    {
        std::filesystem::path file = path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }

    std::string mkdir(const std::string& relative) const
    {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }

private:
    testsupport::TempHome home;
};
