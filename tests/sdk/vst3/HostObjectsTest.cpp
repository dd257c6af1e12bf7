/*
 * Checks the objects a host hands to a plug-in: a memory stream, attribute lists and messages,
 * parameter queues, event lists and the block of buses that ties them together for processing.
 * Queues and lists have a fixed capacity and refuse what goes beyond it, while clearing makes them
 * usable again. Most objects are held by an IPtr that adopts the reference from new, so none is
 * released by hand.
 */
#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>

using namespace vst3;

TEST(MemoryStream, ReadsStopAtTheEndAndWritesGrowWithZeroGaps)
{
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream("abcdef", 6));
    char buffer[8] = {};
    int32 count = -1;
    ASSERT_EQ(stream->seek(4, IBStream::kIBSeekSet, nullptr), kResultOk);
    // Only two bytes are left from position 4. A short read is still a success, and so is one at
    // the end, so callers must look at the count.
    EXPECT_EQ(stream->read(buffer, 8, &count), kResultOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(stream->read(buffer, 8, &count), kResultOk);
    EXPECT_EQ(count, 0);

    int64 position = 0;
    // Seeking past the end is allowed: 6 + 2 = 8. The write that follows fills bytes 6 and 7 with
    // zeros and ends at size 10.
    ASSERT_EQ(stream->seek(2, IBStream::kIBSeekEnd, &position), kResultOk);
    EXPECT_EQ(position, 8);
    char tail[] = {'x', 'y'};
    ASSERT_EQ(stream->write(tail, 2, &count), kResultOk);
    EXPECT_EQ(count, 2);
    // The length is given because the text holds zero bytes, which would otherwise end it early.
    EXPECT_EQ(std::string(stream->bytes().begin(), stream->bytes().end()), std::string("abcdef\0\0xy", 10));

    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekSet, nullptr), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 7, nullptr), kInvalidArgument);
    // Offsets that would overflow when added to the position are refused, and it stays put.
    ASSERT_EQ(stream->seek(5, IBStream::kIBSeekSet, nullptr), kResultOk);
    for (int64 huge : {std::numeric_limits<int64>::max(), std::numeric_limits<int64>::min()}) {
        EXPECT_EQ(stream->seek(huge, IBStream::kIBSeekCur, nullptr), kInvalidArgument);
        EXPECT_EQ(stream->seek(huge, IBStream::kIBSeekEnd, nullptr), kInvalidArgument);
    }
    ASSERT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 5);
    int64 size = 0;
    // Cuts the stream below its current position of 5; the size follows the request, not the
    // position.
    ASSERT_EQ(stream->setStreamSize(3), kResultOk);
    ASSERT_EQ(stream->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 3);

    auto* sizeable = queryAs<ISizeableStream>(stream->unknown());
    ASSERT_NE(sizeable, nullptr);
    // The query added a reference of its own, which has to be given back.
    sizeable->release();
}

TEST(HostAttributeList, KeepsTheFourKindsApart)
{
    auto list = IPtr<HostAttributeList>::adopt(new HostAttributeList);
    list->setInt("Value", 7);
    double number = 1.5;
    // A value is not converted between kinds, and a refused read leaves the caller's variable as
    // it was.
    EXPECT_EQ(list->getFloat("Value", number), kResultFalse);
    EXPECT_EQ(number, 1.5);
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list->getBinary("Value", data, size), kResultFalse);

    // Setting another kind under the same id replaces the integer.
    list->setFloat("Value", 0.25);
    int64 integer = -3;
    EXPECT_EQ(list->getInt("Value", integer), kResultFalse);
    EXPECT_EQ(integer, -3);
    ASSERT_EQ(list->getFloat("Value", number), kResultOk);
    EXPECT_EQ(number, 0.25);

    const uint8 bytes[] = {1, 2, 3};
    list->setBinary("Bytes", bytes, 3);
    ASSERT_EQ(list->getBinary("Bytes", data, size), kResultOk);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(static_cast<const uint8*>(data)[2], 3);
    EXPECT_EQ(list->getInt("Missing", integer), kResultFalse);
    // The ids come out sorted, not in the order they were set, and Value appears once although it
    // was set twice.
    EXPECT_EQ(list->ids(), (std::vector<std::string>{"Bytes", "Value"}));
}

TEST(HostAttributeList, StringsAreCutToTheBufferAndTerminatedOnlyWhenThereIsRoom)
{
    auto list = IPtr<HostAttributeList>::adopt(new HostAttributeList);
    list->setString("Name", u"abcdef");
    TChar buffer[8];
    // The filler makes it visible which units getString() left alone.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The size is in bytes, not characters: room for four units takes abcd and leaves the fifth
    // untouched.
    ASSERT_EQ(list->getString("Name", buffer, 4 * sizeof(TChar)), kResultOk);
    EXPECT_EQ(std::u16string(buffer, 5), u"abcd#");  // cut, no terminator written
    ASSERT_EQ(list->getString("Name", buffer, sizeof buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"abcdef");
}

TEST(HostMessage, CreatesItsAttributeListOnFirstUse)
{
    auto message = IPtr<HostMessage>::adopt(new HostMessage);
    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("PollForMessages");
    EXPECT_STREQ(message->getMessageID(), "PollForMessages");
    IAttributeList* first = message->getAttributes();
    EXPECT_NE(first, nullptr);
    // Later calls must return the same list, or attributes set earlier would be lost.
    EXPECT_EQ(first, message->getAttributes());
}

TEST(ParamValueQueue, KeepsPointsInSampleOrderAndReplacesAtTheSameOffset)
{
    auto queue = IPtr<ParamValueQueue>::adopt(new ParamValueQueue(3));
    int32 index = -1;
    queue->addPoint(32, 0.5, index);
    queue->addPoint(0, 0.1, index);
    // The index tells where the point landed: offset 0 goes in front of 32.
    EXPECT_EQ(index, 0);
    queue->addPoint(32, 0.7, index);
    // Offset 32 is already there, so its value is replaced and no room is used; the queue still
    // has space for offset 16.
    EXPECT_EQ(index, 1);
    queue->addPoint(16, 0.3, index);
    EXPECT_EQ(queue->addPoint(48, 1.0, index), kResultFalse);  // full
    ASSERT_EQ(queue->getPointCount(), 3);
    const std::pair<int32, double> expected[] = {{0, 0.1}, {16, 0.3}, {32, 0.7}};
    for (int32 i = 0; i < 3; ++i) {
        int32 offset = 0;
        ParamValue value = 0;
        ASSERT_EQ(queue->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(value, expected[i].second);
    }
    int32 offset = 0;
    ParamValue value = 0;
    EXPECT_EQ(queue->getPoint(3, offset, value), kInvalidArgument);
}

TEST(ParameterChanges, OneQueuePerIdUntilTheReservedQueuesAreUsed)
{
    // Room for two queues. Asking again for a known id finds its queue, so only a third id gets
    // null.
    auto changes = IPtr<ParameterChanges>::adopt(new ParameterChanges(2, 4));
    int32 index = -1;
    IParamValueQueue* first = changes->addParameterData(500000129, index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes->addParameterData(500000129, index), first);
    EXPECT_NE(changes->addParameterData(7, index), nullptr);
    EXPECT_EQ(changes->addParameterData(8, index), nullptr);
    EXPECT_EQ(changes->getParameterCount(), 2);

    int32 point = 0;
    // Leaves a point behind, so that the checks below can tell whether a queue handed out after
    // clearing starts empty and under its new id.
    first->addPoint(0, 1.0, point);
    changes->clearQueue();
    EXPECT_EQ(changes->getParameterCount(), 0);
    EXPECT_EQ(changes->getParameterData(0), nullptr);
    IParamValueQueue* reused = changes->addParameterData(9, index);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->getParameterId(), 9u);
    EXPECT_EQ(reused->getPointCount(), 0);
}

TEST(EventList, RefusesEventsBeyondItsCapacity)
{
    auto list = IPtr<EventList>::adopt(new EventList(2));
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.noteOn.pitch = 60;
    EXPECT_EQ(list->addEvent(e), kResultOk);
    e.noteOn.pitch = 64;
    EXPECT_EQ(list->addEvent(e), kResultOk);
    EXPECT_EQ(list->addEvent(e), kResultFalse);
    Event out{};
    ASSERT_EQ(list->getEvent(1, out), kResultOk);
    EXPECT_EQ(out.noteOn.pitch, 64);
    EXPECT_EQ(list->getEvent(2, out), kInvalidArgument);
    list->clear();
    EXPECT_EQ(list->getEventCount(), 0);
}

TEST(HostProcessData, LaysOutBusesAndPreparesEachBlock)
{
    // One stereo input, then a stereo and a mono output, with blocks of up to 64 samples.
    HostProcessData block({2}, {2, 1}, 64);
    ProcessData& data = block.data();
    ASSERT_EQ(data.numInputs, 1);
    ASSERT_EQ(data.numOutputs, 2);
    EXPECT_EQ(data.outputs[1].numChannels, 1);
    // The bus structures point at the same memory that output() and input() return; a bus or
    // channel out of range gives null.
    EXPECT_EQ(data.outputs[1].channelBuffers32[0], block.output(1, 0));
    EXPECT_EQ(data.inputs[0].channelBuffers32[1], block.input(0, 1));
    EXPECT_EQ(block.output(1, 1), nullptr);
    EXPECT_EQ(block.input(1, 0), nullptr);
    EXPECT_EQ(data.processContext, &block.context());
    EXPECT_EQ(data.inputEvents, &block.inputEvents());

    // What a processor left in the outputs is gone at the next block; inputs stay.
    block.input(0, 1)[63] = 0.5f;
    block.output(0, 0)[10] = 1.0f;
    // One bit for each of the two channels, both set.
    data.outputs[0].silenceFlags = 3;
    int32 index = 0;
    data.outputParameterChanges->addParameterData(42, index);
    Event e{};
    data.outputEvents->addEvent(e);
    // Must come before each block is processed: it clears the results of the last one and limits
    // the length, here from 1000 to 64.
    block.beginBlock(1000);
    EXPECT_EQ(data.numSamples, 64);
    EXPECT_EQ(block.output(0, 0)[10], 0.0f);
    EXPECT_EQ(data.outputs[0].silenceFlags, 0u);
    EXPECT_EQ(block.input(0, 1)[63], 0.5f);
    EXPECT_EQ(data.outputParameterChanges->getParameterCount(), 0);
    EXPECT_EQ(data.outputEvents->getEventCount(), 0);

    // Without buses the arrays are null, and with a largest block of 0 each requested length
    // becomes 0.
    HostProcessData none({}, {}, 0);
    EXPECT_EQ(none.data().inputs, nullptr);
    none.beginBlock(16);
    EXPECT_EQ(none.data().numSamples, 0);
}
