#pragma once

// The binding of a VST3 module library. The entry points are looked up again on every call. On
// Linux a module's entry and exit are "ModuleEntry" (given the library handle) and "ModuleExit";
// where a module exports neither, "InitDll" and "ExitDll" stand in for them.

#include "host/audio/dll/AutoDll.h"

#include <string>

namespace vst3 {
class IPluginFactory;
}

class CVSTMADll : public CAutoDll
{
public:
    enum class EntryRule
    {
        // A module must export ModuleEntry, ModuleExit and GetPluginFactory, as Linux hosts ask.
        Strict,
        // Any library loads; missing entry and exit functions count as success.
        Lenient,
    };

    explicit CVSTMADll(EntryRule rule = EntryRule::Strict) : rule_(rule) {}
    // Frees the library without calling the exit.
    ~CVSTMADll() override = default;

    // `name` may be a bundle folder (its Contents/x86_64-linux/<name>.so is loaded) or a library.
    // Under the strict rule a library without the three Linux entry points is freed again and the
    // answer is false. With the automatic flag the entry is called and its answer returned.
    bool Load(const char* name, int flags = 0) override;
    // With the automatic flag the exit is called first.
    void Unload() override;

    // No library or no entry export: true; else the entry's answer.
    virtual bool InitDll();
    // No library or no exit export: true; else the exit's answer.
    virtual bool ExitDll();
    // The factory with one reference for the caller; null without a library or export.
    virtual vst3::IPluginFactory* GetPluginFactory();

    void SetAutomatic(bool automatic) { automatic_ = automatic; }
    EntryRule GetEntryRule() const { return rule_; }
    void SetEntryRule(EntryRule rule) { rule_ = rule; }
    // Why the last Load failed (empty after success).
    const std::string& GetError() const { return error_; }

    // The library inside a bundle folder; any other path unchanged.
    static std::string LibraryPath(const std::string& name);

private:
    EntryRule rule_;
    bool automatic_ = true;
    std::string error_;
};
