// The host's connection between processor and controller: each side is connected to a proxy
// that forwards its messages to the other side, as hosts connect split plug-ins.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstmessage.h"

namespace vst3::hosting {

// Forwards notify from the side it is connected to towards the destination.
class ConnectionProxy : public vst3::ImplementsInterfaces<vst3::IConnectionPoint>
{
public:
    explicit ConnectionProxy(vst3::IConnectionPoint* source);

    // Connects the source to this proxy and remembers the destination.
    vst3::tresult connect(vst3::IConnectionPoint* destination) override;
    // Disconnects the source from this proxy and forgets the destination.
    vst3::tresult disconnect(vst3::IConnectionPoint* destination) override;
    vst3::tresult notify(vst3::IMessage* message) override;

    int forwardedCount() const { return forwarded_; }

private:
    vst3::IPtr<vst3::IConnectionPoint> source_;
    vst3::IPtr<vst3::IConnectionPoint> destination_;
    int forwarded_ = 0;
};

// Two proxies joining two components both ways; destroying it disconnects them.
class ProxyConnection
{
public:
    ProxyConnection(vst3::IConnectionPoint* a, vst3::IConnectionPoint* b);
    ~ProxyConnection();
    ProxyConnection(const ProxyConnection&) = delete;
    ProxyConnection& operator=(const ProxyConnection&) = delete;

    bool connected() const { return connected_; }
    void disconnect();
    // Messages carried so far, both directions together.
    int forwardedCount() const;

private:
    vst3::IPtr<ConnectionProxy> fromA_;
    vst3::IPtr<ConnectionProxy> fromB_;
    vst3::IConnectionPoint* a_;
    vst3::IConnectionPoint* b_;
    bool connected_ = false;
};

}  // namespace vst3::hosting
