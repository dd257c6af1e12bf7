/*
 * Joins two connection points through a pair of one-way relays, so neither side is handed the
 * other directly. A message sent by a enters fromA_, which was given to a as its peer, and leaves
 * through b's notify; fromB_ carries the opposite way. A relay refuses messages while it has no
 * destination, and disconnecting needs the same pointer that was connected.
 */
#include "sdk/vst3/hosting/connectionproxy.h"

namespace vst3::hosting {

ConnectionProxy::ConnectionProxy(vst3::IConnectionPoint* source)
    : source_(vst3::IPtr<vst3::IConnectionPoint>::share(source))
{}

vst3::tresult ConnectionProxy::connect(vst3::IConnectionPoint* destination)
{
    if (!destination || !source_)
        return vst3::kInvalidArgument;
    if (destination_)
        return vst3::kResultFalse;
    // Stored before the source is told, so a message it sends from inside its own connect is
    // already forwarded; a refusal undoes this.
    destination_ = vst3::IPtr<vst3::IConnectionPoint>::share(destination);
    const vst3::tresult result = source_->connect(this);
    if (result != vst3::kResultOk)
        destination_.reset();
    return result;
}

vst3::tresult ConnectionProxy::disconnect(vst3::IConnectionPoint* destination)
{
    // A repeated disconnect ends here, which lets the destructor run after an explicit one.
    if (!destination_ || destination_.get() != destination)
        return vst3::kInvalidArgument;
    if (source_)
        source_->disconnect(this);
    destination_.reset();
    return vst3::kResultOk;
}

vst3::tresult ConnectionProxy::notify(vst3::IMessage* message)
{
    if (!destination_)
        return vst3::kResultFalse;
    ++forwarded_;
    return destination_->notify(message);
}

ProxyConnection::ProxyConnection(vst3::IConnectionPoint* a, vst3::IConnectionPoint* b)
    : fromA_(vst3::IPtr<ConnectionProxy>::adopt(new ConnectionProxy(a))),
      fromB_(vst3::IPtr<ConnectionProxy>::adopt(new ConnectionProxy(b))), a_(a), b_(b)
{
    // As hosts do: both proxies are in place before either side hears of the other.
    const bool first = fromA_->connect(b) == vst3::kResultOk;
    const bool second = fromB_->connect(a) == vst3::kResultOk;
    connected_ = first && second;
}

ProxyConnection::~ProxyConnection()
{
    disconnect();
}

void ProxyConnection::disconnect()
{
    fromA_->disconnect(b_);
    fromB_->disconnect(a_);
    connected_ = false;
}

int ProxyConnection::forwardedCount() const
{
    return fromA_->forwardedCount() + fromB_->forwardedCount();
}

}  // namespace vst3::hosting
