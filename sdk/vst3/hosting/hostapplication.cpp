/*
 * Answers requests for the host's name and for new message or attribute list objects, each made on
 * the heap and passed on with one reference owned by the caller.
 */
#include "sdk/vst3/hosting/hostapplication.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/stringconvert.h"

namespace vst3::hosting {

vst3::tresult HostApplication::getName(vst3::String128 name)
{
    if (!name)
        return vst3::kInvalidArgument;
    vst3::copyToUtf16Field(name_, name, 128);
    return vst3::kResultOk;
}

vst3::tresult HostApplication::createInstance(vst3::TUID cid, vst3::TUID iid, void** obj)
{
    if (!obj)
        return vst3::kInvalidArgument;
    *obj = nullptr;
    if (refuseMessages_)
        return vst3::kResultFalse;
    vst3::FUnknown* made = nullptr;
    if (vst3::IMessage::iid.equals(cid))
        made = (new vst3::HostMessage)->unknown();
    else if (vst3::IAttributeList::iid.equals(cid))
        made = (new vst3::HostAttributeList)->unknown();
    if (!made)
        return vst3::kNoInterface;
    // The query adds the caller's reference and release drops the creation one: the count goes 1,
    // 2, 1 on success, or 1, 0 for an unsupported iid, which deletes the object.
    const vst3::tresult result = made->queryInterface(iid, obj);
    made->release();
    if (result == vst3::kResultOk)
        ++messagesHandedOut_;
    return result;
}

}  // namespace vst3::hosting
