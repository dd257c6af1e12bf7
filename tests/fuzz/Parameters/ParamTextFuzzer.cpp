// Feeds arbitrary typed text to every parameter's text entry: the first two bytes choose the
// parameter, the rest is the text (UTF-8 bytes widened to the host's UTF-16). The value read is
// shown as text again.

#include "sdk/vst3/parameter.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/Definitions/VoicePanelParams.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {
const std::vector<vst3::Parameter*>& allParameters()
{
    static vst3::ParameterContainer hostParams;
    static vst3::ParameterContainer privateParams;
    static const std::vector<vst3::Parameter*> all = [] {
        createGlobalParams(&hostParams, &privateParams);
        createVoiceParams(&hostParams, &privateParams);
        for (int32_t t = 0; t < 71; ++t)
            createTemplateParameters(&privateParams, getUITemplateParams(t), 0);
        std::vector<vst3::Parameter*> list = hostParams.parameters();
        list.insert(list.end(), privateParams.parameters().begin(), privateParams.parameters().end());
        return list;
    }();
    return all;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/norva_param_fuzz_XXXXXX";
    if (const char* made = mkdtemp(folder))
        setenv("HOME", made, 1);  // the preferences some defaults read
    unsetenv("XDG_CONFIG_HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& parameters = allParameters();
    if (size < 2 || parameters.empty())
        return 0;
    vst3::Parameter* parameter = parameters[(size_t(data[0]) << 8 | data[1]) % parameters.size()];
    std::u16string text(data + 2, data + size);
    double value = 0.5;
    if (parameter->fromString(reinterpret_cast<const vst3::TChar*>(text.c_str()), value)) {
        vst3::String128 shown{};
        parameter->toString(value, shown);
    }
    vst3::String128 shown{};
    parameter->toString(double(data[0]) / 255.0, shown);
    return 0;
}
