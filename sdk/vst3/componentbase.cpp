/*
 * Holds the host context and one peer connection, and builds messaging on both: allocateMessage
 * needs the context and sendMessage the peer. Each is set once and must be released before it can
 * be replaced.
 */
#include "sdk/vst3/componentbase.h"

namespace vst3 {

ComponentBase::~ComponentBase() = default;

tresult ComponentBase::initializeBase(FUnknown* context)
{
    if (initialized_)
        return kResultFalse;
    initialized_ = true;
    hostContext_ = IPtr<FUnknown>::share(context);
    return kResultOk;
}

tresult ComponentBase::terminateBase()
{
    hostContext_.reset();
    initialized_ = false;
    return kResultOk;
}

tresult ComponentBase::connectBase(IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    // One peer at a time: even the same peer is refused until it is disconnected.
    if (peerConnection_)
        return kResultFalse;
    peerConnection_ = IPtr<IConnectionPoint>::share(other);
    return kResultOk;
}

tresult ComponentBase::disconnectBase(IConnectionPoint* other)
{
    // A stranger cannot cut the connection; the pointer must be the one given to connectBase.
    if (!peerConnection_ || peerConnection_.get() != other)
        return kResultFalse;
    peerConnection_.reset();
    return kResultOk;
}

IMessage* ComponentBase::allocateMessage() const
{
    // The host interface is held just for this call and released on return.
    IPtr<IHostApplication> host =
        IPtr<IHostApplication>::adopt(queryAs<IHostApplication>(hostContext_.get()));
    if (!host)
        return nullptr;
    TUID iid;
    IMessage::iid.copyTo(iid);
    void* message = nullptr;
    if (host->createInstance(iid, iid, &message) != kResultOk)
        return nullptr;
    return static_cast<IMessage*>(message);
}

tresult ComponentBase::sendMessage(IMessage* message) const
{
    if (!message || !peerConnection_)
        return kResultFalse;
    return peerConnection_->notify(message);
}

}  // namespace vst3
