#include "source/Core/Messages/MessagePeer.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"

MessagePeer::MessagePeer(vst3::IConnectionPoint* self)
    : self_(self), lifetime_(AddressRegistry::global().registerLive(self, AddressKind::ConnectionPoint))
{}

bool MessagePeer::acceptConnected(const VstMessage& message)
{
    int64_t address = 0;
    if (!message.getInt(msg::kIConnectionPoint, address) || address == 0)
        return false;
    // The address is only compared with the registry's live connection points here; it is used
    // once the registry holds it as one, however late the host delivered the message.
    auto* other = reinterpret_cast<vst3::IConnectionPoint*>(static_cast<uintptr_t>(address));
    if (other == self_)
        return false;
    return peer_.keep(other);
}
