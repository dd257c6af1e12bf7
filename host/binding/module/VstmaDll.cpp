/*
 * Opens a VST3 module library and ties its entry and exit calls to loading and unloading. Load
 * resolves a bundle folder to the library inside, opens it through CAutoDll, checks the exports
 * under the strict rule and, when automatic_ is set, runs InitDll.
 */
#include "host/binding/module/VstmaDll.h"

#include "sdk/vst3/hosting/vst3module.h"
#include "sdk/vst3/ipluginbase.h"

#include <sys/stat.h>

std::string CVSTMADll::LibraryPath(const std::string& name)
{
    struct stat info
    {};
    // When stat fails, the name goes on unchanged and CAutoDll::Load decides.
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return vst3::hosting::Vst3Module::libraryPathOf(name);
    return name;
}

bool CVSTMADll::Load(const char* name, int flags)
{
    error_.clear();
    if (!name) {
        error_ = "no module name";
        return false;
    }
    const std::string library = LibraryPath(name);
    if (!CAutoDll::Load(library.c_str(), flags)) {
        error_ = "cannot open " + library;
        return false;
    }
    if (rule_ == EntryRule::Strict && !vst3::hosting::Vst3Module::hasEntryPoints(GetHandle())) {
        error_ = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        // CVSTMADll::Unload would run the exit of a module whose entry was never called, so the
        // base version is used.
        CAutoDll::Unload();
        return false;
    }
    return !automatic_ || InitDll();
}

void CVSTMADll::Unload()
{
    // The exit function lives in the library, so it must run before the library is unloaded.
    if (automatic_ && GetHandle())
        ExitDll();
    CAutoDll::Unload();
}

bool CVSTMADll::InitDll()
{
    if (auto* entry = reinterpret_cast<bool (*)(void*)>(Symbol("ModuleEntry")))
        return entry(GetHandle());
    if (auto* init = reinterpret_cast<bool (*)()>(Symbol("InitDll")))
        return init();
    return true;
}

bool CVSTMADll::ExitDll()
{
    if (auto* moduleExit = reinterpret_cast<bool (*)()>(Symbol("ModuleExit")))
        return moduleExit();
    if (auto* exitDll = reinterpret_cast<bool (*)()>(Symbol("ExitDll")))
        return exitDll();
    return true;
}

vst3::IPluginFactory* CVSTMADll::GetPluginFactory()
{
    auto* getFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(Symbol("GetPluginFactory"));
    return getFactory ? getFactory() : nullptr;
}
