#include "source/Core/Messages/MessagePeer.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"

MessagePeer::MessagePeer(vst3::IConnectionPoint* self)
    : self_(self), lifetime_(AddressRegistry::global().registerLive(self, AddressKind::ConnectionPoint))
{}

bool MessagePeer::acceptConnected(const VstMessage& message)
{
    auto* other =
        message.claimAs<vst3::IConnectionPoint>(msg::kIConnectionPoint, AddressKind::ConnectionPoint);
    if (!other || other == self_)
        return false;
    return peer_.keep(other);
}
