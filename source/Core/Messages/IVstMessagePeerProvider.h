// Lets a sending side deliver its messages straight to the other side's connection point once
// the two have exchanged "Connected", instead of through the host's connection.
#pragma once

#include "sdk/vst3/ivstmessage.h"

class IVstMessagePeerProvider
{
public:
    virtual ~IVstMessagePeerProvider() = default;
    // The other side's connection point, or null before "Connected" and after disconnecting.
    virtual vst3::IConnectionPoint* getPeer() = 0;
};
