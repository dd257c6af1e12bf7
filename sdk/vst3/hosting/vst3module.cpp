/*
 * Maps a bundle path to its shared library, opens it, enters the module and takes its factory,
 * recording the step that failed in error_. The destructor walks the same steps backwards, so
 * objects obtained from the factory must be released before the module object goes away.
 */
#include "sdk/vst3/hosting/vst3module.h"

#include <dlfcn.h>

namespace vst3::hosting {

std::string Vst3Module::libraryPathOf(const std::string& bundlePath)
{
    std::string bundle = bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    const size_t slash = bundle.find_last_of('/');
    std::string name = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
    // For /a/Gain.vst3/ the trailing slash is already gone, name becomes Gain, and the result is
    // /a/Gain.vst3/Contents/x86_64-linux/Gain.so.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.resize(name.size() - 5);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

bool Vst3Module::hasEntryPoints(void* handle)
{
    return handle && ::dlsym(handle, "ModuleEntry") && ::dlsym(handle, "ModuleExit") &&
           ::dlsym(handle, "GetPluginFactory");
}

Vst3Module::Vst3Module(const std::string& bundlePath) : libraryPath_(libraryPathOf(bundlePath))
{
    handle_ = ::dlopen(libraryPath_.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = std::string("cannot open ") + libraryPath_ + ": " + (reason ? reason : "unknown error");
        return;
    }
    if (!hasEntryPoints(handle_)) {
        error_ = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return;
    }
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle_, "ModuleEntry"));
    exit_ = reinterpret_cast<ExitFunction>(::dlsym(handle_, "ModuleExit"));
    getFactory_ = reinterpret_cast<FactoryFunction>(::dlsym(handle_, "GetPluginFactory"));
    if (!entry(handle_)) {
        error_ = "ModuleEntry failed";
        return;
    }
    // Set only after a successful entry, so the destructor skips ModuleExit for a module that
    // refused; one that entered but gave no factory still gets its exit.
    entered_ = true;
    factory_ = getFactory_();
    if (!factory_)
        error_ = "GetPluginFactory returned no factory";
}

Vst3Module::~Vst3Module()
{
    // The factory's code lives in the library, so its release must come before ModuleExit and
    // dlclose.
    if (factory_)
        factory_->release();
    if (entered_ && exit_)
        exit_();
    if (handle_)
        ::dlclose(handle_);
}

vst3::IPluginFactory* Vst3Module::getPluginFactory() const
{
    return getFactory_ ? getFactory_() : nullptr;
}

}  // namespace vst3::hosting
