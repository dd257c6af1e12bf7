#pragma once

// The plug-in wrapper layer that binds a VST3 module file: loads the library from its own folder,
// calls its entry and factory functions, reads the factory information and the class list, and
// unbinds the module again. The VST3 adapter derives from it and chooses a class.

#include "host/binding/PlugIn.h"
#include "host/binding/module/VstmaDll.h"

#include "sdk/vst3/ipluginbase.h"

#include <memory>
#include <string>
#include <vector>

// One class of a module's factory. Texts are trimmed of white space at both ends.
struct VSTMAClassInfo
{
    enum Kind : int32_t
    {
        kUnknown = -1,
        kAudioModule = 0,
        kMidiModule = 1,
        kComponentController = 2,
    };

    char classId[16] = {};
    int32_t cardinality = 0;
    int32_t kind = kUnknown;
    std::string name;
    uint32_t classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
};

// The number of a version text a.b.c.d (missing numbers 0): 1000a + 100(b mod 10) +
// 10(c mod 10) + (d mod 10). "2.0.19" gives 2090; a prefix such as "VST " is skipped.
int VersionNumber(const std::string& text);

class CVSTMABasePlugIn : public CPlugIn
{
public:
    explicit CVSTMABasePlugIn(CPlugInHost* host, CVSTMADll::EntryRule rule = CVSTMADll::EntryRule::Strict);
    ~CVSTMABasePlugIn() override;

    // Binds the module at the path (a bundle folder or a library) and reads its classes; the class
    // id may be null. True when a factory was obtained.
    bool Load(const char* path, const char* classId) override;
    // Releases everything Load obtained and frees the library; false without an engine.
    bool Unload() override;
    bool ReadClassInfo(int index, VSTMAClassInfo& info);

    int GetEffectName(char* text) override;
    int GetProductString(char* text) override;
    int GetVendorString(char* text) override;
    int GetVendorUrl(char* text) override;
    int GetVendorEmail(char* text) override;
    int GetVersionText(char* text) override;
    int GetVersion() override;
    int GetSdkVersionText(char* text) override;
    int GetVstVersion() override;
    bool ClassesDiscardable() override;
    bool IsModuleLoaded() override { return dll_.GetHandle() != nullptr; }
    void* GetModuleHandle() override { return dll_.GetHandle(); }
    const char* GetClassId() override { return classId_; }
    const char* GetCurrentId() override { return classId_; }
    int GetKind() override { return 3; }

    vst3::IPluginFactory* GetFactory() const { return factory_; }
    const vst3::PFactoryInfo* GetFactoryInfo() const { return factoryInfo_.get(); }
    const std::vector<std::unique_ptr<VSTMAClassInfo>>& GetClasses() const { return classes_; }
    // The selected class, or null.
    const VSTMAClassInfo* GetSelectedClass() const;
    CVSTMADll& GetDll() { return dll_; }

protected:
    char classId_[16] = {};
    int selectedClass_ = -1;

private:
    CVSTMADll dll_;
    vst3::IPluginFactory* factory_ = nullptr;
    vst3::IPluginFactory2* factory2_ = nullptr;
    std::unique_ptr<vst3::PFactoryInfo> factoryInfo_;
    std::vector<std::unique_ptr<VSTMAClassInfo>> classes_;
};
