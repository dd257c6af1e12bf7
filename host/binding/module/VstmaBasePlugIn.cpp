/*
 * Binds a VST3 module and answers questions about it from data read at load time. Load enters the
 * module's folder, loads the library, runs its entry, obtains the factory and copies the factory
 * information and every class into classes_. The name and version getters read the class that
 * selectedClass_ points to, which a derived class sets, while the vendor getters read the factory
 * information. Unload undoes this in reverse, dropping the factory references before the library's
 * exit and release.
 */
#include "host/binding/module/VstmaBasePlugIn.h"

#include "host/audio/guard/SEHandler.h"
#include "host/binding/UniqueId.h"
#include "host/binding/module/PushDir.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// A fixed text field of the factory, which need not be terminated, trimmed at both ends.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte is not read past its end.
    return TrimmedText(std::string_view(field, strnlen(field, N)));
}

// The match is exact, including case; other categories become kUnknown and stay in the class list.
int32_t KindOf(const std::string& category)
{
    if (category == "Audio Module Class")
        return VSTMAClassInfo::kAudioModule;
    if (category == "Component Controller Class")
        return VSTMAClassInfo::kComponentController;
    if (category == "Midi Module Class")
        return VSTMAClassInfo::kMidiModule;
    return VSTMAClassInfo::kUnknown;
}

constexpr int32_t kMaxClasses = 1 << 16;

}  // namespace

int VersionNumber(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    int parts[4] = {};
    // sscanf stops at the first mismatch and leaves the remaining parts 0: "3.7 beta" gives 3700.
    // Later parts keep their last digit only, so "1.12.3" gives 1230.
    if (at < text.size())
        std::sscanf(text.c_str() + at, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    return 1000 * parts[0] + 100 * (parts[1] % 10) + 10 * (parts[2] % 10) + parts[3] % 10;
}

CVSTMABasePlugIn::CVSTMABasePlugIn(CPlugInHost* host, CVSTMADll::EntryRule rule)
    : CPlugIn(host), dll_(rule), factoryInfo_(std::make_unique<vst3::PFactoryInfo>())
{
    dll_.SetAutomatic(false);
    std::memset(factoryInfo_.get(), 0, sizeof(vst3::PFactoryInfo));
}

CVSTMABasePlugIn::~CVSTMABasePlugIn()
{
    // A library still bound is freed by the binding without its exit; the adapter unloads first.
    classes_.clear();
    // The factory's code lives in the library, so its references are dropped here in the body,
    // before the dll_ member is destroyed.
    if (factory2_)
        factory2_->release();
    if (factory_)
        factory_->release();
}

// Null before a class is chosen and after Unload. The pointer is valid only until Unload clears
// the list.
const VSTMAClassInfo* CVSTMABasePlugIn::GetSelectedClass() const
{
    if (selectedClass_ < 0 || selectedClass_ >= static_cast<int>(classes_.size()))
        return nullptr;
    return classes_[static_cast<size_t>(selectedClass_)].get();
}

// A given class id must have 16 readable bytes; it is raw data, not text. A module already bound
// is unloaded first, even if the new path then fails.
bool CVSTMABasePlugIn::Load(const char* path, const char* classId)
{
    if (!GetHost())
        return false;
    if (classId)
        std::memcpy(classId_, classId, 16);
    else
        UniqueIdToGuid(0, classId_);
    if (factory_)
        Unload();
    if (!SetFileName(path))
        return false;

    CSEHandler guard;
    // Declared ahead of the chdir, so the former folder comes back on every way out, a caught
    // fault included. The working folder belongs to the whole process, so other threads see the
    // change meanwhile.
    CPushDir pushDir;
    try {
        guard.Call([&] {
            // This return leaves only the lambda; Load then reports false because factory_ is
            // still null.
            if (!GetFolder().empty() && ::chdir(GetFolder().c_str()) != 0)
                return;
            dll_.Load(GetFileName().c_str(), 0);
            if (dll_.GetHandle() && !dll_.InitDll())
                dll_.Unload();
            factory_ = dll_.GetHandle() ? dll_.GetPluginFactory() : nullptr;
            if (!factory_)
                return;
            // The newer interface is optional. When present it is a second reference that needs
            // its own release.
            void* second = nullptr;
            if (factory_->queryInterface(vst3::IPluginFactory2::iid.data(), &second) == vst3::kResultOk)
                factory2_ = static_cast<vst3::IPluginFactory2*>(second);
            if (factory_->getFactoryInfo(factoryInfo_.get()) != vst3::kResultOk)
                std::memset(factoryInfo_.get(), 0, sizeof(vst3::PFactoryInfo));
            // A negative count reads as none; a count past any real module is cut.
            const int32_t count = std::min(factory_->countClasses(), kMaxClasses);
            for (int32_t i = 0; i < count; ++i) {
                auto info = std::make_unique<VSTMAClassInfo>();
                // The result is not tested: a class that cannot be read is added with default
                // values, so an index into classes_ equals the factory's class index.
                ReadClassInfo(i, *info);
                classes_.push_back(std::move(info));
            }
        });
    } catch (...) {
        // A fault while binding leaves whatever was obtained for Unload.
    }
    return factory_ != nullptr;
}

// Prefers the fuller record of the second factory interface. With the plain one, the class flags
// stay 0 and the subcategories, vendor, version and SDK version stay empty. On failure `info` is
// left untouched.
bool CVSTMABasePlugIn::ReadClassInfo(int index, VSTMAClassInfo& info)
{
    vst3::PClassInfo2 raw;
    std::memset(&raw, 0, sizeof(raw));
    vst3::tresult result = vst3::kResultFalse;
    if (factory2_) {
        result = factory2_->getClassInfo2(index, &raw);
    } else if (factory_) {
        vst3::PClassInfo plain;
        std::memset(&plain, 0, sizeof(plain));
        result = factory_->getClassInfo(index, &plain);
        std::memcpy(raw.cid, plain.cid, 16);
        raw.cardinality = plain.cardinality;
        std::memcpy(raw.category, plain.category, sizeof(raw.category));
        std::memcpy(raw.name, plain.name, sizeof(raw.name));
    }
    if (result != vst3::kResultOk)
        return false;
    std::memcpy(info.classId, raw.cid, 16);
    info.cardinality = raw.cardinality;
    info.kind = KindOf(FieldText(raw.category));
    info.name = FieldText(raw.name);
    info.classFlags = raw.classFlags;
    info.subCategories = FieldText(raw.subCategories);
    info.vendor = FieldText(raw.vendor);
    info.version = FieldText(raw.version);
    info.sdkVersion = FieldText(raw.sdkVersion);
    return true;
}

// The order matters: the factory references go while the library is still loaded, then its exit
// runs, then it is freed. It also cleans up after a Load that stopped halfway, as each part is
// tested first.
bool CVSTMABasePlugIn::Unload()
{
    if (!GetHost())
        return false;
    classes_.clear();
    selectedClass_ = -1;
    if (factory2_)
        factory2_->release();
    if (factory_)
        factory_->release();
    factory2_ = nullptr;
    factory_ = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (dll_.GetHandle()) {
        dll_.ExitDll();
        dll_.Unload();
    }
    return CPlugIn::Unload();
}

int CVSTMABasePlugIn::GetEffectName(char* text)
{
    const VSTMAClassInfo* info = GetSelectedClass();
    if (!text || !info)
        return 0;
    CopyText(text, 33, info->name);
    return 1;
}

// Gives the same class name as GetEffectName, with a limit of 65 instead of 33.
int CVSTMABasePlugIn::GetProductString(char* text)
{
    const VSTMAClassInfo* info = GetSelectedClass();
    if (!text || !info)
        return 0;
    CopyText(text, 65, info->name);
    return 1;
}

// Needs a factory but no selected class. Testing factory_ matters because factoryInfo_ keeps its
// old contents after Unload.
int CVSTMABasePlugIn::GetVendorString(char* text)
{
    if (!text || !factory_)
        return 0;
    CopyText(text, 65, FieldText(factoryInfo_->vendor));
    return 1;
}

int CVSTMABasePlugIn::GetVendorUrl(char* text)
{
    if (!text || !factory_)
        return 0;
    CopyText(text, 257, FieldText(factoryInfo_->url));
    return 1;
}

int CVSTMABasePlugIn::GetVendorEmail(char* text)
{
    if (!text || !factory_)
        return 0;
    CopyText(text, 129, FieldText(factoryInfo_->email));
    return 1;
}

int CVSTMABasePlugIn::GetVersionText(char* text)
{
    const VSTMAClassInfo* info = GetSelectedClass();
    if (!text || !info)
        return 0;
    CopyText(text, 65, info->version);
    return 1;
}

// 0 means either no selected class or a version text without digits.
int CVSTMABasePlugIn::GetVersion()
{
    const VSTMAClassInfo* info = GetSelectedClass();
    return info ? VersionNumber(info->version) : 0;
}

int CVSTMABasePlugIn::GetSdkVersionText(char* text)
{
    const VSTMAClassInfo* info = GetSelectedClass();
    if (!text || !info)
        return 0;
    CopyText(text, 65, info->sdkVersion);
    return 1;
}

// Unlike VersionNumber, this requires the text to begin with "VST": "VST 3.7.1" gives 3000 + 700 +
// 10 = 3710, while "3.7.1" gives 0.
int CVSTMABasePlugIn::GetVstVersion()
{
    const VSTMAClassInfo* info = GetSelectedClass();
    if (!info)
        return 0;
    int parts[4] = {};
    if (std::sscanf(info->sdkVersion.c_str(), "VST %d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) <
        1)
        return 0;
    return 1000 * parts[0] + 100 * (parts[1] % 10) + 10 * (parts[2] % 10) + parts[3] % 10;
}

// False without a factory, whatever flags an earlier module left behind.
bool CVSTMABasePlugIn::ClassesDiscardable()
{
    return factory_ && (factoryInfo_->flags & vst3::PFactoryInfo::kClassesDiscardable) != 0;
}
