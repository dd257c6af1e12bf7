// The class factory a module hands to its host: factory information and registered classes.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ipluginbase.h"

#include <vector>

namespace vst3 {

class CPluginFactory : public ImplementsInterfaces<IPluginFactory3>
{
public:
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    ~CPluginFactory() override;

    // Registers a class; its 8-bit and UTF-16 descriptions are both kept.
    bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfoW& info, CreateFunction create, void* context = nullptr);
    bool isClassRegistered(const char* cid) const;
    // Classes registered so far, whatever countClasses reports.
    int32 registeredClassCount() const { return static_cast<int32>(classes_.size()); }

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

protected:
    struct ClassEntry
    {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction create;
        void* context;
    };

    const ClassEntry* entryAt(int32 index) const;

private:
    PFactoryInfo factoryInfo_;
    std::vector<ClassEntry> classes_;
    bool keptHostContext_ = false;
};

// Fills a PClassInfo2 from texts, each cut to its field.
PClassInfo2 makeClassInfo2(const char* cid, int32 cardinality, const char* category, const char* name,
                           uint32 classFlags, const char* subCategories, const char* vendor,
                           const char* version, const char* sdkVersion);
// Fills a PFactoryInfo from texts, each cut to its field.
PFactoryInfo makeFactoryInfo(const char* vendor, const char* url, const char* email, int32 flags);

}  // namespace vst3
