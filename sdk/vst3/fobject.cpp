/*
 * Implements reference counting, interface lookup and the list of dependents that are told when an
 * object changes. A change runs through changed(), which copies the list, calls update() on those
 * still registered, then calls updateDone(); deferUpdate() hands the message to the UpdateHandler
 * instead. The mutex guards only the list and is not held while a dependent runs. Dependents are
 * stored as plain pointers without a reference, so each must remove itself before it dies.
 */
#include "sdk/vst3/fobject.h"

#include "sdk/vst3/updatehandler.h"

#include <algorithm>

namespace vst3 {

FObject::~FObject() = default;

tresult FObject::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknown::iid.equals(iid) || IDependent::iid.equals(iid)) {
        addRef();
        *obj = static_cast<IDependent*>(this);
        return kResultOk;
    }
    // The stored pointer is exactly an FObject*, which unknownToObject relies on when it casts the
    // void* back.
    if (FObject::iid.equals(iid)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 FObject::addRef()
{
    // Relaxed order is enough because the caller already holds a reference, so the object cannot
    // vanish here.
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 FObject::release()
{
    // The count is kept in a local because members are gone after the delete. Acquire-release
    // order makes writes from threads that released earlier visible to the one that deletes.
    const uint32 left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

void FObject::update(FUnknown* /*changedUnknown*/, int32 /*message*/) {}

bool FObject::isTypeOf(FClassID s, bool /*askBaseClass*/) const
{
    // The chain of isTypeOf calls from VST3_CLASS_ID ends here, so there is no base left to ask
    // and the flag has no effect.
    return classIDsEqual(s, getFClassID());
}

void FObject::addDependent(IDependent* dependent)
{
    if (!dependent)
        return;
    std::lock_guard lock(dependentsMutex_);
    // A dependent is listed once however often it is added, so a single removeDependent is enough.
    if (std::find(dependents_.begin(), dependents_.end(), dependent) == dependents_.end())
        dependents_.push_back(dependent);
}

void FObject::removeDependent(IDependent* dependent)
{
    std::lock_guard lock(dependentsMutex_);
    std::erase(dependents_, dependent);
}

bool FObject::hasDependent(IDependent* dependent) const
{
    std::lock_guard lock(dependentsMutex_);
    return std::find(dependents_.begin(), dependents_.end(), dependent) != dependents_.end();
}

int32 FObject::dependentCount() const
{
    std::lock_guard lock(dependentsMutex_);
    return static_cast<int32>(dependents_.size());
}

void FObject::changed(int32 message)
{
    // A dependent may release this object or remove other dependents while it is told:
    // keep the object alive and skip dependents that left in the meantime.
    addRef();
    // Updates run on a copy with the mutex free: it is not recursive, so a dependent calling
    // removeDependent from update() would deadlock otherwise. Dependents added during the round
    // first hear of the next change.
    std::vector<IDependent*> snapshot;
    {
        std::lock_guard lock(dependentsMutex_);
        snapshot = dependents_;
    }
    for (IDependent* dependent : snapshot) {
        if (hasDependent(dependent))
            dependent->update(this, message);
    }
    updateDone(message);
    // Must stay last, since it may drop the final reference and delete this object.
    release();
}

void FObject::deferUpdate(int32 message)
{
    UpdateHandler::instance().deferUpdates(this, message);
}

void FObject::updateDone(int32 /*message*/) {}

bool FObject::isEqualInstance(FUnknown* other)
{
    return other == static_cast<FUnknown*>(this);
}

// The result carries no reference of its own, so the caller must keep the object alive through the
// one it already holds.
FObject* FObject::unknownToObject(FUnknown* unknown)
{
    if (!unknown)
        return nullptr;
    void* found = nullptr;
    if (unknown->queryInterface(FObject::iid.data(), &found) != kResultOk || !found)
        return nullptr;
    auto* object = static_cast<FObject*>(found);
    object->release();  // the caller borrows; the query's reference is not kept
    return object;
}

}  // namespace vst3
