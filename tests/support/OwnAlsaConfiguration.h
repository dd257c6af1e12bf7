// Gives ALSA a configuration of the test's own while it lives: a top file in `folder` that defines
// the "null" PCM and the sequencer and loads `folder`/.asoundrc, so that neither the machine's
// plugins (pulse, jack, rate converters...), its sound cards nor its asound.conf add devices.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace testsupport {

class OwnAlsaConfiguration
{
public:
    explicit OwnAlsaConfiguration(const std::filesystem::path& folder)
    {
        if (const char* value = std::getenv("ALSA_CONFIG_PATH"))
            previous_ = value;
        const std::filesystem::path top = folder / "alsa.conf";
        std::ofstream file(top);
        file << "@hooks [ { func load files [ \"" << (folder / ".asoundrc").string()
             << "\" ] errors false } ]\n"
             << "defaults.pcm.file_format raw\n"
             << "defaults.pcm.file_truncate true\n"
             << "defaults.namehint.showall on\n"
             << "defaults.namehint.basic on\n"
             << "defaults.namehint.extended on\n"
             << "pcm.null {\n type null\n hint { show on description \"Discard all samples (playback) or "
                "generate zero samples (capture)\" }\n}\n"
             << "seq.default { type hw }\n"
             << "seq.hw { type hw }\n";
        file.close();
        ::setenv("ALSA_CONFIG_PATH", top.c_str(), 1);
        snd_config_update_free_global();
    }

    ~OwnAlsaConfiguration()
    {
        if (previous_)
            ::setenv("ALSA_CONFIG_PATH", previous_->c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }

    OwnAlsaConfiguration(const OwnAlsaConfiguration&) = delete;
    OwnAlsaConfiguration& operator=(const OwnAlsaConfiguration&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace testsupport
