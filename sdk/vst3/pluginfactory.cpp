/*
 * Keeps a list of registered classes and answers the host's queries about them, and creates their
 * objects on request. Registration converts each description once into both the 8-bit and the
 * UTF-16 form, so the class queries just copy from the stored entry. Creation looks a class up by
 * its id, calls the registered function and hands out the interface asked for. The host context is
 * passed on to module-wide state, which the destructor clears if this factory last set it to
 * something other than null.
 */
#include "sdk/vst3/pluginfactory.h"

#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/timer.h"

#include <cstring>
#include <new>

namespace vst3 {

namespace {

// The ids and categories are 8-bit in both structures and are copied as they are; the name, vendor
// and versions are converted.
PClassInfoW toUnicode(const PClassInfo2& in)
{
    PClassInfoW out{};
    std::memcpy(out.cid, in.cid, sizeof out.cid);
    out.cardinality = in.cardinality;
    std::memcpy(out.category, in.category, sizeof out.category);
    // strnlen stops at the field's size, so a text that fills its field without a terminator is
    // not read past its end.
    copyToUtf16Field(std::string_view(in.name, strnlen(in.name, sizeof in.name)), out.name,
                     PClassInfo::kNameSize);
    out.classFlags = in.classFlags;
    std::memcpy(out.subCategories, in.subCategories, sizeof out.subCategories);
    copyToUtf16Field(std::string_view(in.vendor, strnlen(in.vendor, sizeof in.vendor)), out.vendor,
                     PClassInfoW::kVendorSize);
    copyToUtf16Field(std::string_view(in.version, strnlen(in.version, sizeof in.version)), out.version,
                     PClassInfoW::kVersionSize);
    copyToUtf16Field(std::string_view(in.sdkVersion, strnlen(in.sdkVersion, sizeof in.sdkVersion)),
                     out.sdkVersion, PClassInfoW::kVersionSize);
    return out;
}

// The reverse of toUnicode. Characters outside ASCII need more bytes in UTF-8 than units in
// UTF-16, so a text that fits its wide field may be cut here.
PClassInfo2 toEightBit(const PClassInfoW& in)
{
    PClassInfo2 out{};
    std::memcpy(out.cid, in.cid, sizeof out.cid);
    out.cardinality = in.cardinality;
    std::memcpy(out.category, in.category, sizeof out.category);
    copyToField(utf16ToUtf8(in.name, PClassInfo::kNameSize), out.name, sizeof out.name);
    out.classFlags = in.classFlags;
    std::memcpy(out.subCategories, in.subCategories, sizeof out.subCategories);
    copyToField(utf16ToUtf8(in.vendor, PClassInfoW::kVendorSize), out.vendor, sizeof out.vendor);
    copyToField(utf16ToUtf8(in.version, PClassInfoW::kVersionSize), out.version, sizeof out.version);
    copyToField(utf16ToUtf8(in.sdkVersion, PClassInfoW::kVersionSize), out.sdkVersion, sizeof out.sdkVersion);
    return out;
}

}  // namespace

PClassInfo2 makeClassInfo2(const char* cid, int32 cardinality, const char* category, const char* name,
                           uint32 classFlags, const char* subCategories, const char* vendor,
                           const char* version, const char* sdkVersion)
{
    PClassInfo2 info{};
    // The id is raw bytes rather than text and may contain zeros, so `cid` must point to a full
    // id.
    std::memcpy(info.cid, cid, sizeof info.cid);
    info.cardinality = cardinality;
    copyToField(category, info.category, sizeof info.category);
    copyToField(name, info.name, sizeof info.name);
    info.classFlags = classFlags;
    copyToField(subCategories, info.subCategories, sizeof info.subCategories);
    copyToField(vendor, info.vendor, sizeof info.vendor);
    copyToField(version, info.version, sizeof info.version);
    copyToField(sdkVersion, info.sdkVersion, sizeof info.sdkVersion);
    return info;
}

PFactoryInfo makeFactoryInfo(const char* vendor, const char* url, const char* email, int32 flags)
{
    PFactoryInfo info{};
    copyToField(vendor, info.vendor, sizeof info.vendor);
    copyToField(url, info.url, sizeof info.url);
    copyToField(email, info.email, sizeof info.email);
    info.flags = flags;
    return info;
}

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

CPluginFactory::~CPluginFactory()
{
    // The context belongs to the whole module, so a factory that holds none leaves alone what is
    // set there.
    if (keptHostContext_)
        setModuleHostContext(nullptr);
}

// A null function is refused here because createInstance calls it without a check. Duplicate ids
// are accepted, but createInstance uses the first match. `context` is stored as a bare pointer and
// must stay valid for as long as `create` needs it.
bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    if (!create)
        return false;
    classes_.push_back({info, toUnicode(info), create, context});
    return true;
}

bool CPluginFactory::registerClass(const PClassInfoW& info, CreateFunction create, void* context)
{
    if (!create)
        return false;
    classes_.push_back({toEightBit(info), info, create, context});
    return true;
}

bool CPluginFactory::isClassRegistered(const char* cid) const
{
    for (const ClassEntry& entry : classes_)
        if (iidEqual(entry.info8.cid, cid))
            return true;
    return false;
}

// The pointer refers into the vector, so a later registerClass may invalidate it. The range comes
// from the list itself, not from countClasses(), which a derived class can override.
const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(classes_.size()))
        return nullptr;
    return &classes_[index];
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 CPluginFactory::countClasses()
{
    return static_cast<int32>(classes_.size());
}

tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!info)
        return kInvalidArgument;
    if (!entry)
        return kInvalidArgument;
    // PClassInfo is the shorter, older description, so it is filled field by field from the 8-bit
    // form.
    std::memcpy(info->cid, entry->info8.cid, sizeof info->cid);
    info->cardinality = entry->info8.cardinality;
    std::memcpy(info->category, entry->info8.category, sizeof info->category);
    std::memcpy(info->name, entry->info8.name, sizeof info->name);
    return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!info || !entry)
        return kInvalidArgument;
    *info = entry->info8;
    return kResultOk;
}

tresult CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!info || !entry)
        return kInvalidArgument;
    *info = entry->info16;
    return kResultOk;
}

// Answers kNoInterface both for an unknown class id and for a class that lacks the requested
// interface. `*obj` is null after every failure past the first check.
tresult CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    for (const ClassEntry& entry : classes_) {
        if (!iidEqual(entry.info8.cid, cid))
            continue;
        // Exceptions never cross into the host: a class that cannot be built is reported.
        FUnknown* instance = nullptr;
        try {
            instance = entry.create(entry.context);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        } catch (...) {
            return kInternalError;
        }
        if (!instance)
            return kOutOfMemory;
        // A successful query adds a reference for the host, and release() then gives up the one
        // from `create`: the count goes from 1 to 2 and back to 1. If the query fails, the same
        // release() drops the unused object.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult CPluginFactory::setHostContext(FUnknown* context)
{
    // Kept for the module's timers: a host may offer its run loop here.
    setModuleHostContext(context);
    // Passing null clears the module's context, and the destructor then has nothing left to undo.
    keptHostContext_ = context != nullptr;
    return kResultOk;
}

}  // namespace vst3
