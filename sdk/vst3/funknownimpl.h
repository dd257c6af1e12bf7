// Reference counting and interface lookup for classes that implement VST3 interfaces.
#pragma once

#include "sdk/vst3/funknown.h"

#include <atomic>

namespace vst3 {

// True when iid names I or one of the interfaces I derives from (each interface names its
// parent as `Base`).
template <typename I>
bool interfaceMatches(const char* iid)
{
    if (I::iid.equals(iid))
        return true;
    if constexpr (requires { typename I::Base; })
        return interfaceMatches<typename I::Base>(iid);
    return false;
}

// Base of an object implementing the listed interfaces: a thread-safe reference count that
// starts at 1, deletion at 0, and queryInterface that hands out the matching base subobject.
// Subclasses that implement further interfaces extend findInterface.
template <typename First, typename... Rest>
class ImplementsInterfaces : public First, public Rest...
{
public:
    ImplementsInterfaces() = default;
    ImplementsInterfaces(const ImplementsInterfaces&) = delete;
    ImplementsInterfaces& operator=(const ImplementsInterfaces&) = delete;
    virtual ~ImplementsInterfaces() = default;

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (void* found = findInterface(iid)) {
            addRef();
            *obj = found;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 addRef() override { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32 release() override
    {
        const uint32 left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    uint32 referenceCount() const { return refCount_.load(std::memory_order_relaxed); }

    FUnknown* unknown() { return static_cast<First*>(this); }

protected:
    virtual void* findInterface(const char* iid)
    {
        if (FUnknown::iid.equals(iid))
            return static_cast<FUnknown*>(static_cast<First*>(this));
        void* found = nullptr;
        (void)((interfaceMatches<First>(iid) && (found = static_cast<First*>(this))) || ... ||
               (interfaceMatches<Rest>(iid) && (found = static_cast<Rest*>(this))));
        return found;
    }

private:
    std::atomic<uint32> refCount_{1};
};

// Queries obj for interface I; the result carries its own reference (release it).
template <typename I>
I* queryAs(FUnknown* obj)
{
    if (!obj)
        return nullptr;
    void* out = nullptr;
    if (obj->queryInterface(I::iid.data(), &out) != kResultOk)
        return nullptr;
    return static_cast<I*>(out);
}

// Owning smart pointer for a reference-counted interface.
template <typename I>
class IPtr
{
public:
    IPtr() = default;
    // Takes over a reference the caller owns.
    static IPtr adopt(I* raw)
    {
        IPtr p;
        p.ptr_ = raw;
        return p;
    }
    // Shares a borrowed pointer (adds a reference).
    static IPtr share(I* raw)
    {
        if (raw)
            raw->addRef();
        return adopt(raw);
    }
    IPtr(const IPtr& o) : ptr_(o.ptr_)
    {
        if (ptr_)
            ptr_->addRef();
    }
    IPtr(IPtr&& o) noexcept : ptr_(o.ptr_) { o.ptr_ = nullptr; }
    IPtr& operator=(IPtr o) noexcept
    {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~IPtr() { reset(); }

    void reset()
    {
        if (ptr_)
            ptr_->release();
        ptr_ = nullptr;
    }
    I* get() const { return ptr_; }
    I* operator->() const { return ptr_; }
    I& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    I* ptr_ = nullptr;
};

}  // namespace vst3
