// Two sides that talk through messages as processor and controller do, for tests: each records
// what it receives and learns its peer from "Connected".
#pragma once

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/IVstMessagePeerProvider.h"
#include "source/Core/Messages/MessagePeer.h"
#include "source/Core/Messages/VstMessage.h"

#include "sdk/vst3/hosting/hostapplication.h"

#include "sdk/vst3/editcontroller.h"
#include "sdk/vst3/hostmessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace messagetest {

// An address attribute as the receiver saw it: whether it could claim it as the kind asked for.
struct Claim
{
    // Taken from TestSide::addressKeys, so it is the kind the test asked for and not something the
    // message states.
    AddressKind kind;
    bool claimed;
    bool operator==(const Claim&) const = default;
};
using Attribute = std::variant<int64_t, double, std::string, std::vector<uint8_t>, Claim>;
using Attributes = std::map<std::string, Attribute>;

struct Received
{
    std::string id;
    Attributes attributes;
};

class TestSide : public vst3::EditController, public IVstMessagePeerProvider
{
public:
    // MessagePeer gets the side itself, and acceptConnected below decides with it whether an
    // announced address may become the peer.
    TestSide() : peer_(this) {}

    vst3::IConnectionPoint* getPeer() override { return peer_.get(); }

    // Announces itself with "Connected" when the host connects it.
    vst3::tresult connect(vst3::IConnectionPoint* other) override
    {
        // The base class connects first, and the announcement goes out only when it reported
        // success, so a refused connection sends nothing.
        const vst3::tresult result = EditController::connect(other);
        if (result == vst3::kResultOk && announceOnConnect)
            DSPMessageSender(this).sendConnected(this);
        return result;
    }
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override
    {
        // The learned peer is dropped before the base class runs, so it is gone whatever result
        // the base returns.
        peer_.clear();
        return EditController::disconnect(other);
    }

    vst3::tresult notify(vst3::IMessage* raw) override
    {
        const VstMessage message(raw);
        // Announcements end here: they add to acceptedConnected but neither to received nor to
        // onMessage, so tests can count other messages without subtracting them. The result is
        // kResultOk even for a refused address, which shows only as false in acceptedConnected.
        if (message.isID("Connected")) {
            acceptedConnected.push_back(peer_.acceptConnected(message));
            return vst3::kResultOk;
        }
        // Describing comes before the callback and claims the addresses listed in addressKeys. An
        // offer can be claimed once, so a callback that wants to claim an address itself must
        // leave its key out of that map.
        received.push_back(describe(message));
        if (onMessage)
            onMessage(message);
        return vst3::kResultOk;
    }

    // Read inside connect, so a test has to change it before the sides are joined.
    bool announceOnConnect = true;
    std::vector<bool> acceptedConnected;
    std::vector<Received> received;
    // Integer attributes under these keys are claimed as addresses of that kind.
    std::map<std::string, AddressKind> addressKeys;
    // May stay empty. It runs after the entry was appended, so received.back() already describes
    // the message it is given.
    std::function<void(const VstMessage&)> onMessage;

private:
    // Tries integer, float, string and binary in turn and relies on each getter refusing
    // attributes of another kind. An attribute that none of them reads is left out of the result.
    Received describe(const VstMessage& message) const
    {
        Received out;
        // The id may be null, and building a std::string from a null pointer is undefined.
        const char* id = message.message()->getMessageID();
        out.id = id ? id : "";
        // The keys come from ids() of the host's concrete list class. With another list the cast
        // gives null and the result carries the id alone.
        auto* list = dynamic_cast<vst3::HostAttributeList*>(message.message()->getAttributes());
        if (!list)
            return out;
        for (const std::string& key : list->ids()) {
            int64_t integer = 0;
            double number = 0;
            std::string text;
            const void* data = nullptr;
            uint32_t size = 0;
            if (message.getInt(key.c_str(), integer)) {
                const auto address = addressKeys.find(key);
                // Claiming uses up the sender's offer, so it happens just for keys the test named;
                // other integers are stored as plain numbers and stay unclaimed.
                if (address != addressKeys.end())
                    out.attributes[key] =
                        Claim{address->second, message.claimAddress(key.c_str(), address->second) != nullptr};
                else
                    out.attributes[key] = integer;
            } else if (message.getFloat(key.c_str(), number)) {
                out.attributes[key] = number;
            } else if (message.getString(key.c_str(), text)) {
                out.attributes[key] = text;
            } else if (message.getBinary(key.c_str(), data, size)) {
                // Copied byte by byte into a vector, so the record stays valid after the message
                // is gone.
                const auto* bytes = static_cast<const uint8_t*>(data);
                out.attributes[key] = std::vector<uint8_t>(bytes, bytes + size);
            }
        }
        return out;
    }

    MessagePeer peer_;
};

// A host with a controller and a processor side, both initialised and not yet connected.
class SidesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host has to exist before the sides, as both are initialised with it. adopt takes
        // over the reference that new created.
        host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        controller = vst3::IPtr<TestSide>::adopt(new TestSide);
        processor = vst3::IPtr<TestSide>::adopt(new TestSide);
        controller->initialize(host->unknown());
        processor->initialize(host->unknown());
    }
    void TearDown() override
    {
        controller->terminate();
        processor->terminate();
    }

    // Declared before the sides and so destroyed after them.
    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<TestSide> controller;
    vst3::IPtr<TestSide> processor;
};

}  // namespace messagetest
