/*
 * Tests the message layer from whole conversations down to its helpers. The Sides tests join two
 * TestSide objects through a host connection or a delaying proxy and check how "Connected" teaches
 * each its peer, after which messages bypass the host. The remaining tests work without sides:
 * they exercise address offers and live registrations, typed reads from a hand-filled message,
 * UTF-8 conversion with limits, and stream helpers against a stream that moves few bytes per call.
 * AddressRegistry::global() is shared by the whole process, so offers and registrations are scoped
 * to the test that makes them.
 */
#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"

#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/StreamIO.h"
#include "source/Core/Messages/VstMessage.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/memorystream.h"
#include "sdk/vst3/stringconvert.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace messagetest;
using vst3::IPtr;

namespace {

using Sides = SidesTest;

// A message of the host's kind with one attribute list to fill by hand.
struct RawMessage
{
    // Declared before attributes, which is initialised from it and points into this message
    // without owning anything.
    IPtr<vst3::HostMessage> message = IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
    vst3::IAttributeList* attributes = message->getAttributes();
    VstMessage read() const { return VstMessage(message.get()); }
};

}  // namespace

TEST_F(Sides, MessagesTravelThroughTheHostUntilConnectedAndDirectlyAfter)
{
    // Creating the link below connects both sides. With automatic announcements on, they would
    // know each other at once and the first message could not show the path through the host.
    controller->announceOnConnect = false;
    processor->announceOnConnect = false;
    vst3::hosting::ProxyConnection link(controller.get(), processor.get());
    ASSERT_TRUE(link.connected());

    // No peer is known yet, so this takes one message object from the host and passes the proxy
    // once: both counters go from 0 to 1.
    DSPMessageSender(controller.get()).sendPollForMessages();
    ASSERT_EQ(processor->received.size(), 1u);
    EXPECT_EQ(link.forwardedCount(), 1);
    EXPECT_EQ(host->messagesHandedOut(), 1);

    // Each side announces itself by hand, and each must have accepted exactly one announcement.
    DSPMessageSender(controller.get()).sendConnected(controller.get());
    DSPMessageSender(processor.get()).sendConnected(processor.get());
    EXPECT_EQ(processor->acceptedConnected, std::vector<bool>{true});
    EXPECT_EQ(controller->acceptedConnected, std::vector<bool>{true});
    EXPECT_EQ(processor->getPeer(), static_cast<vst3::IConnectionPoint*>(controller.get()));
    // Read after the announcements, so whichever way those travelled does not matter to the
    // comparison below.
    const int forwardedBefore = link.forwardedCount();
    const int handedOutBefore = host->messagesHandedOut();

    // Both messages arrive while both counters stand still, which shows that the direct path needs
    // neither the proxy nor a message object from the host. The processor now has two entries,
    // this poll and the earlier one.
    DSPMessageSender(controller.get()).sendPollForMessages();
    DSPMessageSender(processor.get()).sendMeteringFlags(3);
    ASSERT_EQ(processor->received.size(), 2u);
    ASSERT_EQ(controller->received.size(), 1u);
    EXPECT_EQ(link.forwardedCount(), forwardedBefore);
    EXPECT_EQ(host->messagesHandedOut(), handedOutBefore);

    // Breaking the link reaches TestSide::disconnect, which clears the peer.
    link.disconnect();
    EXPECT_EQ(processor->getPeer(), nullptr);
}

TEST_F(Sides, ConnectingThroughTheHostExchangesConnectedBothWays)
{
    // Nothing is sent by hand here: connecting makes each side announce itself, and both peers are
    // known when the constructor returns.
    vst3::hosting::ProxyConnection link(controller.get(), processor.get());
    EXPECT_EQ(processor->getPeer(), static_cast<vst3::IConnectionPoint*>(controller.get()));
    EXPECT_EQ(controller->getPeer(), static_cast<vst3::IConnectionPoint*>(processor.get()));
}

TEST_F(Sides, OnlyLiveForeignConnectionPointsAreAccepted)
{
    // An address that is no live connection point, and a side's own announcement echoed back.
    RawMessage forged;
    forged.message->setMessageID("Connected");
    forged.attributes->setInt("IConnectionPoint", int64_t{0x12345678});
    // The result is kResultOk although the address is refused; the refusal is checked through
    // acceptedConnected further down.
    EXPECT_EQ(processor->notify(forged.message.get()), vst3::kResultOk);
    // This address is live and offered as the right kind, but it is the receiver's own, and a side
    // must not become its own peer.
    OutgoingMessage echo(processor.get(), "Connected");
    echo.setAddress("IConnectionPoint", static_cast<vst3::IConnectionPoint*>(processor.get()),
                    AddressKind::ConnectionPoint);
    processor->notify(echo.message());
    EXPECT_EQ(processor->acceptedConnected, (std::vector<bool>{false, false}));
    EXPECT_EQ(processor->getPeer(), nullptr);

    // A live component is accepted whether or not its address is still offered, and again when
    // the host delivers the same message twice.
    RawMessage late;
    late.message->setMessageID("Connected");
    // Written as a bare integer, so no offer stands behind it. The cast to IConnectionPoint comes
    // first because TestSide has several bases and that subobject can lie at another address than
    // the object; the number must be the interface pointer that the receiver expects.
    late.attributes->setInt("IConnectionPoint", static_cast<int64_t>(reinterpret_cast<uintptr_t>(
                                                    static_cast<vst3::IConnectionPoint*>(controller.get()))));
    processor->notify(late.message.get());
    // The second delivery must give true again and leave the same peer in place.
    processor->notify(late.message.get());
    EXPECT_EQ(processor->acceptedConnected, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(processor->getPeer(), static_cast<vst3::IConnectionPoint*>(controller.get()));
}

// A host connection that keeps each message and delivers it after the sender's send returned.
class LateProxy : public vst3::ImplementsInterfaces<vst3::IConnectionPoint>
{
public:
    // The destination is a plain pointer without a reference, so it must outlive the proxy or at
    // least the last deliver call.
    explicit LateProxy(vst3::IConnectionPoint* destination) : destination_(destination) {}
    vst3::tresult connect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult disconnect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult notify(vst3::IMessage* message) override
    {
        // The sender keeps its own reference and may release it as soon as notify returns. adopt
        // does not count a new one, so without this addRef clearing kept_ would release a
        // reference that belongs to the sender.
        message->addRef();
        kept_.push_back(vst3::IPtr<vst3::IMessage>::adopt(message));
        return vst3::kResultOk;
    }
    // Hands the messages over in the order they came and then releases them. The destination must
    // not send back through this same proxy meanwhile, as notify would grow the vector that the
    // loop is walking.
    void deliver()
    {
        for (auto& message : kept_)
            destination_->notify(message.get());
        kept_.clear();
    }

private:
    vst3::IConnectionPoint* destination_;
    std::vector<vst3::IPtr<vst3::IMessage>> kept_;
};

TEST_F(Sides, ConnectedDeliveredLaterStillJoinsTheSides)
{
    // The controller still announces itself inside connect, while the processor does so by hand
    // once both are connected. Both messages wait in their proxies.
    processor->announceOnConnect = false;
    auto toProcessor = vst3::IPtr<LateProxy>::adopt(new LateProxy(processor.get()));
    auto toController = vst3::IPtr<LateProxy>::adopt(new LateProxy(controller.get()));
    controller->connect(toProcessor.get());
    processor->connect(toController.get());
    DSPMessageSender(processor.get()).sendConnected(processor.get());
    // Both sendConnected calls have returned by now, so accepting the address cannot depend on
    // anything that lasts only as long as the send.
    toProcessor->deliver();
    toController->deliver();
    EXPECT_EQ(processor->getPeer(), static_cast<vst3::IConnectionPoint*>(controller.get()));
    EXPECT_EQ(controller->getPeer(), static_cast<vst3::IConnectionPoint*>(processor.get()));
    // No ProxyConnection does this here. The sides let go of the proxies while the local pointers
    // still keep them alive.
    controller->disconnect(toProcessor.get());
    processor->disconnect(toController.get());
}

TEST_F(Sides, APeerThatIsGoneIsNoLongerUsed)
{
    // A third side outside the fixture, so that it can be destroyed while the processor lives on.
    IPtr<TestSide> stranger = IPtr<TestSide>::adopt(new TestSide);
    stranger->initialize(host->unknown());
    OutgoingMessage announcement(stranger.get(), "Connected");
    announcement.setAddress("IConnectionPoint", static_cast<vst3::IConnectionPoint*>(stranger.get()),
                            AddressKind::ConnectionPoint);
    processor->notify(announcement.message());
    ASSERT_NE(processor->getPeer(), nullptr);
    // The processor gets no disconnect and no message about this, so its getPeer has to find out
    // by itself that the object behind the address has gone.
    stranger->terminate();
    stranger.reset();
    EXPECT_EQ(processor->getPeer(), nullptr);
}

TEST_F(Sides, SendDeliversOnceAndAWrapperWithoutMessageDoesNothing)
{
    vst3::hosting::ProxyConnection link(controller.get(), processor.get());
    OutgoingMessage first(controller.get(), "PollForMessages");
    // Moving takes the message out of first, so its send reports false and only moved can deliver.
    OutgoingMessage moved = std::move(first);
    EXPECT_FALSE(first.send());
    EXPECT_TRUE(moved.send());
    EXPECT_FALSE(moved.send());
    // The link's own announcements went to acceptedConnected, so this one entry is the single
    // successful send.
    EXPECT_EQ(processor->received.size(), 1u);

    // Not connected and a host that offers no messages: nothing is built and nothing is sent.
    IPtr<TestSide> lonely = IPtr<TestSide>::adopt(new TestSide);
    auto refusing =
        IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Norva Test Host"));
    // Set before the side is initialised with this host, so the side never gets a message object
    // from it.
    refusing->setRefuseMessages(true);
    lonely->initialize(refusing->unknown());
    OutgoingMessage nothing(lonely.get(), "InitModule");
    EXPECT_FALSE(nothing.hasMessage());
    EXPECT_FALSE(nothing.setString("ModuleTypeString", "LFO"));
    // The setters can be chained even on a wrapper without a message, where they must do nothing,
    // so callers need no check between the calls.
    nothing.setInt("ModuleID", 1).setFloat("Value", 0.5).setBinary("Data", "x", 1);
    EXPECT_FALSE(nothing.send());
    lonely->terminate();
}

TEST(AddressRegistry, AnAddressIsClaimedOnceAsTheOfferedKindWhileTheOfferLasts)
{
    AddressRegistry& registry = AddressRegistry::global();
    int object = 0;
    // The same form in which an address travels as an integer attribute of a message.
    const auto address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&object));
    {
        AddressRegistry::Offer offer = registry.offer(&object, AddressKind::Json);
        // Asking for the wrong kind fails without using up the offer: wasClaimed stays false, and
        // the claim as Json afterwards still succeeds.
        EXPECT_EQ(registry.claim(address, AddressKind::MidiClip), nullptr);
        EXPECT_FALSE(offer.wasClaimed());
        EXPECT_EQ(registry.claimAs<int>(address, AddressKind::Json), &object);
        EXPECT_TRUE(offer.wasClaimed());
        // The offer object still exists, but its one claim has been spent.
        EXPECT_EQ(registry.claim(address, AddressKind::Json), nullptr);
    }
    {
        // Goes out of scope unclaimed. The claim after the block names a correct address and kind
        // and fails only because the offer has ended.
        AddressRegistry::Offer stale = registry.offer(&object, AddressKind::Json);
    }
    EXPECT_EQ(registry.claim(address, AddressKind::Json), nullptr);
    EXPECT_EQ(registry.claim(0, AddressKind::Json), nullptr);

    // Live registrations: a new one at the same address is told apart from the old one.
    uint64_t first = 0;
    {
        AddressRegistry::Lifetime life = registry.registerLive(&object, AddressKind::SharedData);
        first = registry.liveSerial(&object, AddressKind::SharedData);
        // Serial 0 means that nothing is registered at this address as this kind, so a real
        // registration must give another number.
        EXPECT_NE(first, 0u);
        EXPECT_EQ(registry.liveSerial(&object, AddressKind::ConnectionPoint), 0u);
    }
    EXPECT_EQ(registry.liveSerial(&object, AddressKind::SharedData), 0u);
    // Same address and same kind as before, so comparing pointers would see no difference. The new
    // serial is what lets a holder of the old one notice that the object was replaced.
    AddressRegistry::Lifetime again = registry.registerLive(&object, AddressKind::SharedData);
    EXPECT_NE(registry.liveSerial(&object, AddressKind::SharedData), first);
}

TEST(VstMessage, LongStringsArriveCutToTheLimit)
{
    RawMessage raw;
    // Exactly at the limit of 4096 units, so it must arrive whole, while the 5000 units of the
    // next string are cut to 4096. Each ASCII unit becomes one byte, which makes the expected
    // lengths equal.
    const std::u16string exact(VstMessage::kMaxStringUnits, u'x');
    const std::u16string longer(5000, u'y');
    raw.attributes->setString("Exact", exact.c_str());
    raw.attributes->setString("Longer", longer.c_str());
    const VstMessage message = raw.read();
    std::string text;
    ASSERT_TRUE(message.getString("Exact", text));
    EXPECT_EQ(text, std::string(4096, 'x'));
    ASSERT_TRUE(message.getString("Longer", text));
    EXPECT_EQ(text, std::string(4096, 'y'));

    // A cut through a surrogate pair leaves no broken character behind.
    std::u16string pairs = std::u16string(4095, u'z') + u"\U0001F3B9";
    // 4095 units plus a surrogate pair make 4097. A cut at 4096 would keep the first half of the
    // pair alone, so that half has to go too and 4095 characters remain.
    raw.attributes->setString("Pairs", pairs.c_str());
    ASSERT_TRUE(message.getString("Pairs", text));
    EXPECT_EQ(text, std::string(4095, 'z'));
}

TEST(VstMessage, StringsIntoABufferEndOnAWholeCharacter)
{
    struct Case
    {
        const char* value;
        // The room the reader is told about, including the terminating zero: size 8 leaves 7 bytes
        // of text, so "abcdefghij" becomes "abcdefg". With size 4, "ab" and a three-byte character
        // would need 5 bytes of text where 3 fit, so only "ab" stays.
        size_t size;
        const char* expected;
    };
    const Case cases[] = {
        {"aaaaaaa\xC3\xA9", 8, "aaaaaaa"},  // the two-byte character does not fit and is dropped whole
        {"abcdefghij", 8, "abcdefg"},
        {"abc", 8, "abc"},
        {"ab\xE2\x82\xAC", 4, "ab"},    // three-byte character
        {"a\xF0\x9F\x8E\xB9", 5, "a"},  // four bytes, one surrogate pair
        {"", 8, ""},
    };
    for (const Case& c : cases) {
        RawMessage raw;
        raw.attributes->setString("Text", vst3::utf8ToUtf16(c.value).c_str());
        char buffer[16];
        // The real buffer is larger than each size in the table. Filling it with a marker shows a
        // write past the stated size, as the bytes from there on must still be '#'.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        ASSERT_TRUE(raw.read().getStringToBuffer("Text", buffer, c.size)) << c.value;
        EXPECT_STREQ(buffer, c.expected) << c.value;
        EXPECT_TRUE(std::all_of(buffer + c.size, std::end(buffer), [](char b) { return b == '#'; }));
    }
    RawMessage raw;
    raw.attributes->setString("Text", u"abc");
    // With no room at all nothing may be written through the null pointer, yet the result is still
    // true because the attribute exists.
    EXPECT_TRUE(raw.read().getStringToBuffer("Text", nullptr, 0));
}

TEST(VstMessage, TypedReadsAndWhatTheyRefuse)
{
    RawMessage raw;
    raw.message->setMessageID("MIDILearn");
    raw.attributes->setInt("Two", 2);
    // Too large for 32 bits signed. getInt32 keeps the low 32 bits, all ones, and so reads -1, the
    // same as for the attribute stored as -1.
    raw.attributes->setInt("AllOnes", 4294967295LL);
    raw.attributes->setInt("Minus", -1);
    raw.attributes->setFloat("Float", 0.5);
    const uint8_t bytes[3] = {1, 2, 3};
    raw.attributes->setBinary("Bytes", bytes, 3);
    const VstMessage message = raw.read();

    EXPECT_TRUE(message.isID("MIDILearn"));
    EXPECT_FALSE(message.isID("MIDILearnX"));
    bool flag = false;
    // A value other than 0 and 1 must still read as true.
    ASSERT_TRUE(message.getBool("Two", flag));
    EXPECT_TRUE(flag);
    int32_t narrow = 0;
    ASSERT_TRUE(message.getInt32("AllOnes", narrow));
    EXPECT_EQ(narrow, -1);
    ASSERT_TRUE(message.getInt32("Minus", narrow));
    EXPECT_EQ(narrow, -1);

    // Missing attributes and attributes of another kind leave the output alone.
    int64_t wide = 99;
    // The outputs start with values that no attribute here holds, so a failed read that wrote
    // something would show.
    double number = 7;
    std::string text = "kept";
    EXPECT_FALSE(message.getInt("Float", wide));
    EXPECT_FALSE(message.getInt("Nothing", wide));
    EXPECT_FALSE(message.getFloat("Two", number));
    EXPECT_FALSE(message.getString("Two", text));
    EXPECT_EQ(wide, 99);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text, "kept");

    // Records are taken only at their exact size.
    struct Three
    {
        // Arrays of bytes have no padding, so this record has exactly the three stored bytes and
        // the next one asks for four. The larger one is refused as a whole instead of being filled
        // in part.
        uint8_t b[3];
    } three{};
    struct Four
    {
        uint8_t b[4];
    } four{};
    EXPECT_TRUE(message.readRecord("Bytes", three));
    EXPECT_EQ(three.b[2], 3);
    EXPECT_FALSE(message.readRecord("Bytes", four));
    PrivateParamChange change;
    EXPECT_FALSE(message.getPrivateParamChange(change));

    // A wrapper around a null message must answer these reads with false or null instead of
    // following the pointer.
    const VstMessage empty(nullptr);
    EXPECT_FALSE(empty.isID("MIDILearn"));
    EXPECT_FALSE(empty.getInt("Two", wide));
    EXPECT_EQ(empty.claimAddress("Two", AddressKind::Json), nullptr);
}

TEST(ToUtf8String, KeepsAtMost255BytesOfWholeCharacters)
{
    EXPECT_EQ(toUtf8String(u"Norva"), "Norva");
    EXPECT_EQ(toUtf8String(std::u16string(300, u'a').c_str()), std::string(255, 'a'));
    // 254 bytes plus a two-byte character make 256, one over the limit. The character is dropped
    // whole, so the result has 254 bytes and not 255.
    const std::u16string accented = std::u16string(254, u'a') + u"\u00E9";
    EXPECT_EQ(toUtf8String(accented.c_str()), std::string(254, 'a'));
    EXPECT_EQ(toUtf8String(nullptr), "");
}

namespace {

// A stream that moves at most `chunk` bytes per call and optionally stops after `limit` bytes or
// cannot tell its position.
class ShortStream : public vst3::MemoryStream
{
public:
    ShortStream(const std::vector<uint8_t>& bytes, int32_t chunk)
        : MemoryStream(bytes.data(), bytes.size()), chunk_(chunk)
    {}

    // The request is reduced before the base class sees it, so numBytesRead honestly reports the
    // smaller count with the base's own result code, as a slow stream would.
    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override
    {
        return MemoryStream::read(buffer, allowed(numBytes), numBytesRead);
    }
    vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override
    {
        return MemoryStream::write(buffer, allowed(numBytes), numBytesWritten);
    }
    vst3::tresult tell(vst3::int64* pos) override
    {
        return failTell ? vst3::kResultFalse : MemoryStream::tell(pos);
    }

    // One budget for reads and writes together, counted down by allowed. Tests lower it after
    // construction.
    int64_t limit = INT64_MAX;
    bool failTell = false;
    // Counts reads and writes, but not seek or tell.
    int calls = 0;

private:
    // Permits the smallest of the request, the chunk and what is left of the limit: asked for 10
    // with chunk 7 and limit 3 it gives 3, then 0 from there on. The limit falls by the permitted
    // count, even when the base class moves fewer bytes at the end of its data.
    vst3::int32 allowed(vst3::int32 asked)
    {
        ++calls;
        const int64_t left = std::max<int64_t>(0, limit);
        const auto count = static_cast<vst3::int32>(std::min<int64_t>({asked, chunk_, left}));
        limit -= count;
        return count;
    }
    int32_t chunk_;
};

// Neighbouring bytes differ and the sequence repeats only after 256 bytes: 3, 10, 17 and so on,
// with index 36 giving 255 and index 37 wrapping to 6. A lost, doubled or shifted chunk therefore
// shows in a comparison.
std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

}  // namespace

TEST(StreamIO, WholeReadsStartAtTheFirstByteAndCompleteShortReads)
{
    const std::vector<uint8_t> content = pattern(1000);
    auto stream = IPtr<ShortStream>::adopt(new ShortStream(content, 7));
    // Leaves the position in the middle, so equal content proves that the helper went back to the
    // start.
    stream->seek(500, vst3::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(readWholeStream(stream.get()), content);
    // 1000 bytes at 7 per call need at least 143 calls, so the read really was put together from
    // short ones.
    EXPECT_GT(stream->calls, 100);

    auto empty = IPtr<ShortStream>::adopt(new ShortStream({}, 7));
    EXPECT_TRUE(readWholeStream(empty.get()).empty());
    auto blind = IPtr<ShortStream>::adopt(new ShortStream(content, 7));
    // Without a position the read must fail as a whole, although the bytes themselves could be
    // read.
    blind->failTell = true;
    EXPECT_TRUE(readWholeStream(blind.get()).empty());
    auto truncated = IPtr<ShortStream>::adopt(new ShortStream(content, 7));
    // The stream dries up after 600 of 1000 bytes. The result must be empty, not the 600-byte
    // beginning, so a caller cannot mistake a part for the whole.
    truncated->limit = 600;
    EXPECT_TRUE(readWholeStream(truncated.get()).empty());
    EXPECT_TRUE(readWholeStream(nullptr).empty());
}

TEST(StreamIO, ExactReadsAndWritesCompleteOrReportFailure)
{
    const std::vector<uint8_t> content = pattern(300);
    auto target = IPtr<ShortStream>::adopt(new ShortStream({}, 11));
    // 300 bytes at 11 per call take 27 full writes and a last one of 3.
    ASSERT_TRUE(writeStreamFully(target.get(), content.data(), 300));
    EXPECT_EQ(target->bytes(), content);

    // Writing left the position at the end, so it has to go back before the bytes can be read.
    target->seek(0, vst3::IBStream::kIBSeekSet, nullptr);
    std::vector<uint8_t> back(300);
    ASSERT_TRUE(readStreamFully(target.get(), back.data(), 300));
    EXPECT_EQ(back, content);
    EXPECT_FALSE(readStreamFully(target.get(), back.data(), 1));  // at the end

    auto full = IPtr<ShortStream>::adopt(new ShortStream({}, 11));
    // After nine writes of 11 bytes and one of 1 the stream accepts nothing more. The helper has
    // to report failure then instead of repeating a write that makes no progress.
    full->limit = 100;
    EXPECT_FALSE(writeStreamFully(full.get(), content.data(), 300));
    // Zero bytes count as complete even though the stream's limit is used up.
    EXPECT_TRUE(writeStreamFully(full.get(), content.data(), 0));
}
