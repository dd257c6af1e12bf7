// FObject: reference-counted base object with a class-id chain and dependents that are told
// of changes (IDependent::update), either at once or deferred through the UpdateHandler.
#pragma once

#include "sdk/vst3/funknown.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace vst3 {

using FClassID = const char*;

inline bool classIDsEqual(FClassID a, FClassID b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// Receiver of change messages from the objects it depends on.
class IDependent : public FUnknown
{
public:
    enum ChangeMessage : int32
    {
        kWillChange = 0,
        kChanged = 1,
        kWillDestroy = 3,
        // Messages above this value are the product's own codes.
        kStdChangeMessageLast = kWillDestroy,
    };

    virtual void update(FUnknown* changedUnknown, int32 message) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x4E6F7276, 0x61446570, 0x656E6465, 0x6E740001};
};

class FObject : public IDependent
{
public:
    FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;

    // FUnknown: a reference count that starts at 1; the object deletes itself at 0.
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // IDependent: nothing by default.
    void update(FUnknown* changedUnknown, int32 message) override;

    virtual ~FObject();

    // Class identity: isA() names the most derived class that declares an id; isTypeOf
    // answers for that id and, when askBaseClass is set, for each base up to "FObject".
    virtual bool isA(FClassID s) const { return isTypeOf(s, false); }
    virtual FClassID isA() const { return getFClassID(); }
    virtual bool isTypeOf(FClassID s, bool askBaseClass = true) const;

    // Dependents are not counted references: a dependent removes itself before it dies.
    virtual void addDependent(IDependent* dependent);
    virtual void removeDependent(IDependent* dependent);
    // Tells every dependent at once, on the calling thread, then calls updateDone.
    virtual void changed(int32 message = kChanged);
    // Queues the message for the UpdateHandler, which delivers it on the main thread.
    virtual void deferUpdate(int32 message = kChanged);
    // Called after the dependents were told of a message.
    virtual void updateDone(int32 message);
    virtual bool isEqualInstance(FUnknown* other);

    static FClassID getFClassID() { return "FObject"; }
    // The FObject behind an interface pointer, or null when it is not one.
    static FObject* unknownToObject(FUnknown* unknown);

    FUnknown* unknownCast() { return this; }
    bool hasDependent(IDependent* dependent) const;
    int32 dependentCount() const;
    uint32 referenceCount() const { return refCount_.load(std::memory_order_relaxed); }

    // Identifier under which queryInterface hands out the FObject itself.
    static constexpr Uid iid{0x4E6F7276, 0x61464F62, 0x6A656374, 0x00000001};

private:
    std::atomic<uint32> refCount_{1};
    mutable std::mutex dependentsMutex_;
    std::vector<IDependent*> dependents_;
};

// Declares the class id of an FObject subclass: `isA` answers `id`, and `isTypeOf` answers
// for `id` and, when base classes are asked for, for every id of `BaseClass`'s chain.
#define VST3_CLASS_ID(id, BaseClass)                                                                         \
public:                                                                                                      \
    static ::vst3::FClassID getFClassID()                                                                    \
    {                                                                                                        \
        return id;                                                                                           \
    }                                                                                                        \
    ::vst3::FClassID isA() const override                                                                    \
    {                                                                                                        \
        return id;                                                                                           \
    }                                                                                                        \
    bool isA(::vst3::FClassID s) const override                                                              \
    {                                                                                                        \
        return isTypeOf(s, false);                                                                           \
    }                                                                                                        \
    bool isTypeOf(::vst3::FClassID s, bool askBaseClass = true) const override                               \
    {                                                                                                        \
        return ::vst3::classIDsEqual(s, id) || (askBaseClass && BaseClass::isTypeOf(s, true));               \
    }

}  // namespace vst3
