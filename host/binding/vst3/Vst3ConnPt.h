#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstmessage.h"

class CVST3PlugIn;

// A connection proxy: the processor and the controller are each connected to one proxy of the
// adapter, and a message sent to a proxy is routed by the adapter to the other side, on the
// sender's thread.
class CVST3ConnPt : public vst3::ImplementsInterfaces<vst3::IConnectionPoint>
{
public:
    explicit CVST3ConnPt(CVST3PlugIn* plugIn) : plugIn_(plugIn) {}
    ~CVST3ConnPt() override;

    // Null: kInvalidArgument; already connected: kResultFalse; else holds the peer.
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    // kResultFalse unless `other` is the peer.
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    // The adapter's RouteMessage from the peer; kInvalidArgument when not connected.
    vst3::tresult notify(vst3::IMessage* message) override;

    vst3::IConnectionPoint* GetPeer() const { return peer_; }

private:
    CVST3PlugIn* plugIn_;
    vst3::IConnectionPoint* peer_ = nullptr;
};
