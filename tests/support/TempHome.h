// A temporary folder that stands in for the user's home and configuration folders while a test
// runs; the environment is restored and the folder removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class TempHome
{
public:
    TempHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "norva-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        remember("HOME");
        remember("XDG_CONFIG_HOME");
        remember("XDG_DATA_HOME");
        remember("XDG_DOCUMENTS_DIR");
        remember("XDG_RUNTIME_DIR");
        ::setenv("HOME", path_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path_ / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path_ / ".local/share").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (path_ / "Documents").c_str(), 1);
        // The folder is the user's own (0700), as a session's runtime folder is.
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }

    ~TempHome()
    {
        for (int i = 0; i < count_; ++i) {
            if (saved_[i].value)
                ::setenv(saved_[i].name, saved_[i].value->c_str(), 1);
            else
                ::unsetenv(saved_[i].name);
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    struct Saved
    {
        const char* name;
        std::optional<std::string> value;
    };

    void remember(const char* name)
    {
        const char* value = std::getenv(name);
        saved_[count_++] = {name, value ? std::optional<std::string>(value) : std::nullopt};
    }

    std::filesystem::path path_;
    Saved saved_[5];
    int count_ = 0;
};

}  // namespace testsupport
