// One side's knowledge of the other side's connection point, learnt from its "Connected"
// message, through which messages are then delivered directly.
#pragma once

#include "source/Core/Messages/AddressRegistry.h"

#include "sdk/vst3/ivstmessage.h"

class VstMessage;

class MessagePeer
{
public:
    // Registers the owner's own connection point as live for the owner's lifetime.
    explicit MessagePeer(vst3::IConnectionPoint* self);

    // Keeps the connection point that a "Connected" message announces in "IConnectionPoint",
    // when the registry holds its address as a live connection point and it is not the owner's
    // own (a host may echo a side's messages back to it). Hosts may deliver the message after the
    // sender's send has returned, so no pending offer is needed. False leaves the peer unchanged.
    bool acceptConnected(const VstMessage& message);

    // The peer while it lives; null before "Connected", after clear and once the peer is gone.
    vst3::IConnectionPoint* get() const { return peer_.get(); }
    void clear() { peer_.clear(); }

private:
    vst3::IConnectionPoint* self_;
    AddressRegistry::Lifetime lifetime_;
    KeptAddress<vst3::IConnectionPoint> peer_{AddressKind::ConnectionPoint};
};
