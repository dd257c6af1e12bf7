// The module's exported entry points. Compiled into the module itself (not a library), so that
// exactly these symbols and GetPluginFactory are exported.
#include "sdk/vst3/moduleinit.h"

#define VST3_EXPORT extern "C" __attribute__((visibility("default")))

VST3_EXPORT bool ModuleEntry(void* handle)
{
    return vst3::enterModule(handle);
}

VST3_EXPORT bool ModuleExit()
{
    return vst3::exitModule();
}

VST3_EXPORT bool InitDll()
{
    return vst3::enterModule(nullptr);
}

VST3_EXPORT bool ExitDll()
{
    return vst3::exitModule();
}
