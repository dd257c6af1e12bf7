/*
 * Wraps one message on its way out: the constructor chooses where the message comes from, the
 * setters fill its attribute list, and send hands it over once. The wrapper owns one reference to
 * the message and gives it back through releaseMessage, on destruction or before another message
 * is moved in. Offered addresses are kept beside the message and end with it, so wasClaimed has to
 * be asked while this wrapper still lives.
 */
#include "source/Core/Messages/OutgoingMessage.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/stringconvert.h"

#include <string>
#include <utility>

IVstMessagePeerProvider* OutgoingMessage::peerProviderOf(vst3::ComponentBase* sender)
{
    // A cast across to an interface that ComponentBase need not know, decided by the object's
    // run-time type; a null sender gives null.
    return dynamic_cast<IVstMessagePeerProvider*>(sender);
}

OutgoingMessage::OutgoingMessage(vst3::ComponentBase* sender, IVstMessagePeerProvider* peers, const char* id)
    : sender_(sender), peers_(sender ? peers : nullptr)
{
    if (!sender)
        return;
    // Settles only the message's origin. send asks for the peer again, so the route is chosen at
    // delivery.
    if (directPeer())
        message_ = new vst3::HostMessage;
    else
        message_ = sender->allocateMessage();
    if (message_)
        message_->setMessageID(id);
}

// The source is left without sender or message, so its destructor releases nothing and its send
// answers false.
OutgoingMessage::OutgoingMessage(OutgoingMessage&& other) noexcept
    : sender_(std::exchange(other.sender_, nullptr)), peers_(std::exchange(other.peers_, nullptr)),
      message_(std::exchange(other.message_, nullptr)), offers_(std::move(other.offers_))
{}

OutgoingMessage& OutgoingMessage::operator=(OutgoingMessage&& other) noexcept
{
    if (this != &other) {
        // The held reference must go before message_ is overwritten, or it would be lost; the self
        // check keeps this from destroying the very message being moved.
        releaseMessage();
        sender_ = std::exchange(other.sender_, nullptr);
        peers_ = std::exchange(other.peers_, nullptr);
        message_ = std::exchange(other.message_, nullptr);
        offers_ = std::move(other.offers_);
    }
    return *this;
}

OutgoingMessage::~OutgoingMessage()
{
    releaseMessage();
}

void OutgoingMessage::releaseMessage()
{
    if (message_)
        message_->release();
    message_ = nullptr;
    offers_.clear();
}

OutgoingMessage& OutgoingMessage::setInt(const char* id, int64_t value)
{
    if (message_)
        if (vst3::IAttributeList* attributes = message_->getAttributes())
            attributes->setInt(id, value);
    return *this;
}

OutgoingMessage& OutgoingMessage::setFloat(const char* id, double value)
{
    if (message_)
        if (vst3::IAttributeList* attributes = message_->getAttributes())
            attributes->setFloat(id, value);
    return *this;
}

bool OutgoingMessage::setString(const char* id, const char* text)
{
    vst3::IAttributeList* attributes = message_ ? message_->getAttributes() : nullptr;
    if (!attributes)
        return false;
    // A string_view must not be built from a null pointer, hence the separate empty view.
    const std::u16string wide = vst3::utf8ToUtf16(text ? std::string_view(text) : std::string_view());
    return attributes->setString(id, wide.c_str()) == vst3::kResultOk;
}

OutgoingMessage& OutgoingMessage::setCString(const char* id, const char* text)
{
    setString(id, text);
    return *this;
}

OutgoingMessage& OutgoingMessage::setModuleTypeString(std::string_view typeName)
{
    // A view need not end in a zero, which setString relies on; the copy adds one.
    const std::string text(typeName);
    setString("ModuleTypeString", text.c_str());
    return *this;
}

OutgoingMessage& OutgoingMessage::setBinary(const char* id, const void* data, uint32_t size)
{
    if (message_)
        if (vst3::IAttributeList* attributes = message_->getAttributes())
            attributes->setBinary(id, data, size);
    return *this;
}

int64_t OutgoingMessage::offerAddress(const void* object, AddressKind kind)
{
    if (!object)
        return 0;
    offers_.push_back(AddressRegistry::global().offer(object, kind));
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(object));
}

OutgoingMessage& OutgoingMessage::setAddress(const char* id, const void* object, AddressKind kind)
{
    return setInt(id, offerAddress(object, kind));
}

bool OutgoingMessage::wasClaimed(const void* object) const
{
    // The same object may have been offered several times, say under two kinds; one claimed offer
    // is enough.
    for (const AddressRegistry::Offer& offer : offers_)
        if (offer.object() == object && offer.wasClaimed())
            return true;
    return false;
}

bool OutgoingMessage::send()
{
    // Cleared before delivery, so even a send made from inside the receiver's notify finds no
    // sender and stops.
    vst3::ComponentBase* sender = std::exchange(sender_, nullptr);
    if (!sender || !message_)
        return false;
    if (vst3::IConnectionPoint* peer = directPeer())
        return peer->notify(message_) == vst3::kResultOk;
    return sender->sendMessage(message_) == vst3::kResultOk;
}
