// What processor and controller share: the host context, the peer connection and messages.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivsthostapplication.h"
#include "sdk/vst3/ivstmessage.h"

namespace vst3 {

class ComponentBase
{
public:
    virtual ~ComponentBase();

    FUnknown* getHostContext() const { return hostContext_.get(); }
    IConnectionPoint* getPeer() const { return peerConnection_.get(); }

    // A new message from the host, or null when the host offers none (caller releases it).
    IMessage* allocateMessage() const;
    // Sends a message to the connected peer; kResultFalse without a peer.
    tresult sendMessage(IMessage* message) const;

protected:
    // Keeps the context (which may be null); a second call before terminate answers kResultFalse.
    tresult initializeBase(FUnknown* context);
    tresult terminateBase();
    tresult connectBase(IConnectionPoint* other);
    tresult disconnectBase(IConnectionPoint* other);

private:
    IPtr<FUnknown> hostContext_;
    IPtr<IConnectionPoint> peerConnection_;
    bool initialized_ = false;
};

}  // namespace vst3
