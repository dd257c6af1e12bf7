/*
 * Holds one counted reference to the connected side and passes each notification to the adapter
 * together with that peer.
 */
#include "host/binding/vst3/Vst3ConnPt.h"

#include "host/binding/vst3/Vst3PlugIn.h"

using namespace vst3;

CVST3ConnPt::~CVST3ConnPt()
{
    // A peer that was never disconnected still gives its reference back here.
    if (peer_)
        peer_->release();
}

tresult CVST3ConnPt::connect(IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    if (peer_)
        return kResultFalse;
    other->addRef();
    peer_ = other;
    return kResultOk;
}

tresult CVST3ConnPt::disconnect(IConnectionPoint* other)
{
    if (!peer_ || other != peer_)
        return kResultFalse;
    peer_->release();
    peer_ = nullptr;
    return kResultOk;
}

tresult CVST3ConnPt::notify(IMessage* message)
{
    // The peer tells RouteMessage which side sent the message, so nothing can be routed without
    // it.
    if (!plugIn_ || !peer_)
        return kInvalidArgument;
    return plugIn_->RouteMessage(peer_, message);
}
