// Loads a VST3 bundle the way a Linux host does and drives it only through its exports.
#pragma once

#include "sdk/vst3/ipluginbase.h"

#include <string>

namespace vst3::hosting {

class Vst3Module
{
public:
    // Opens <bundle>/Contents/x86_64-linux/<name>.so and enters the module; check isLoaded().
    explicit Vst3Module(const std::string& bundlePath);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    bool isLoaded() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& libraryPath() const { return libraryPath_; }

    // The factory reference taken at load (owned by the module object).
    vst3::IPluginFactory* factory() const { return factory_; }
    // Calls the export again: the caller owns the returned reference.
    vst3::IPluginFactory* getPluginFactory() const;

    static std::string libraryPathOf(const std::string& bundlePath);
    // Whether the opened library exports ModuleEntry, ModuleExit and GetPluginFactory, the three
    // functions a Linux host requires.
    static bool hasEntryPoints(void* handle);

private:
    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = vst3::IPluginFactory* (*)();

    void* handle_ = nullptr;
    ExitFunction exit_ = nullptr;
    FactoryFunction getFactory_ = nullptr;
    vst3::IPluginFactory* factory_ = nullptr;
    bool entered_ = false;
    std::string libraryPath_;
    std::string error_;
};

}  // namespace vst3::hosting
