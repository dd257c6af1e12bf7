// A temporary home in which LumoHost starts as a user starts it: a link named after the plug-in
// beside a copy of its bundle, and the host's own settings with the first-start notice shown.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace lumohosthome {

// The folder of the host's settings files in a home.
inline std::filesystem::path settingsFolder(const std::filesystem::path& home)
{
    return home / ".config" / "Tarn";
}

// Copies the bundle into home/bin as "<name>.vst3", links the program beside it as "<name>" and
// writes the host's settings; returns the link's path.
inline std::filesystem::path installProgram(const std::filesystem::path& home,
                                            const std::filesystem::path& bundle, const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    fs::copy(bundle, bin / (name + ".vst3"), fs::copy_options::recursive);
    fs::create_symlink(LUMOHOST_PROGRAM, bin / name);
    fs::create_directories(settingsFolder(home));
    std::ofstream(settingsFolder(home) / "LumoHost.ini") << "[Settings]\nDonateShown=1.43\n";
    return bin / name;
}

// The programs started while this lives load the plug-in module, whose leaks at exit are not the
// host's: the sanitizer's leak check is off for them.
class HostLeakChecksOff
{
public:
    HostLeakChecksOff()
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        before_ = asan != nullptr ? std::optional<std::string>(asan) : std::nullopt;
        ::setenv("ASAN_OPTIONS", (before_.value_or("") + ":detect_leaks=0").c_str(), 1);
    }
    ~HostLeakChecksOff()
    {
        if (before_)
            ::setenv("ASAN_OPTIONS", before_->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }
    HostLeakChecksOff(const HostLeakChecksOff&) = delete;
    HostLeakChecksOff& operator=(const HostLeakChecksOff&) = delete;

private:
    std::optional<std::string> before_;
};

}  // namespace lumohosthome
