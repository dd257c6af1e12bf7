// One message from processor or controller to the other side: built, sent once, destroyed.
#pragma once

#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Messages/IVstMessagePeerProvider.h"

#include "sdk/vst3/componentbase.h"
#include "sdk/vst3/ivstmessage.h"

#include <concepts>
#include <cstdint>
#include <string_view>
#include <vector>

// A sending side that delivers straight to its peer once connected (processor, controller).
template <class Sender>
concept PeerProvidingSender =
    std::derived_from<Sender, vst3::ComponentBase> && std::derived_from<Sender, IVstMessagePeerProvider>;

class OutgoingMessage
{
public:
    // Creates the message locally when the sender already knows its peer, else asks the host for
    // one; without a message every setter does nothing and send answers false.
    OutgoingMessage(vst3::ComponentBase* sender, const char* id)
        : OutgoingMessage(sender, peerProviderOf(sender), id)
    {}
    // A sender of a known type needs no look-up of its peer provider at run time.
    template <PeerProvidingSender Sender>
    OutgoingMessage(Sender* sender, const char* id) : OutgoingMessage(sender, sender, id)
    {}
    // The sender with its peer provider (null when it has none, or to go through the host).
    OutgoingMessage(vst3::ComponentBase* sender, IVstMessagePeerProvider* peers, const char* id);
    OutgoingMessage(OutgoingMessage&& other) noexcept;
    OutgoingMessage& operator=(OutgoingMessage&& other) noexcept;
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;
    ~OutgoingMessage();

    bool hasMessage() const { return message_ != nullptr; }
    vst3::IMessage* message() const { return message_; }

    OutgoingMessage& setInt(const char* id, int64_t value);
    OutgoingMessage& setFloat(const char* id, double value);
    // UTF-8 in, UTF-16 in the attribute list; null or empty sets the empty text. True when the
    // attribute list took it.
    bool setString(const char* id, const char* text);
    OutgoingMessage& setCString(const char* id, const char* text);
    OutgoingMessage& setModuleTypeString(std::string_view typeName);
    // The bytes are copied.
    OutgoingMessage& setBinary(const char* id, const void* data, uint32_t size);

    // Offers an object whose address travels in this message (see AddressRegistry); the offer
    // lasts as long as this wrapper. Answers the address to put into the message.
    int64_t offerAddress(const void* object, AddressKind kind);
    // setInt of the offered address.
    OutgoingMessage& setAddress(const char* id, const void* object, AddressKind kind);
    // True when the receiver claimed that offered object.
    bool wasClaimed(const void* object) const;

    // Delivers the message: straight to the sender's peer when it has one, else through the
    // host's connection. True when the receiving notify answered kResultOk; a second call does
    // nothing and answers false.
    bool send();

    // The sender's peer provider when it is one.
    static IVstMessagePeerProvider* peerProviderOf(vst3::ComponentBase* sender);

private:
    void releaseMessage();
    vst3::IConnectionPoint* directPeer() const { return peers_ ? peers_->getPeer() : nullptr; }

    vst3::ComponentBase* sender_ = nullptr;
    IVstMessagePeerProvider* peers_ = nullptr;
    vst3::IMessage* message_ = nullptr;
    std::vector<AddressRegistry::Offer> offers_;
};
