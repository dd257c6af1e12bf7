// Controller messages built by hand for processor tests.
#pragma once

#include "sdk/vst3/hostmessage.h"
#include "source/Core/Messages/MessageRecords.h"

#include <cstdint>

// Builds one controller message for the processor by hand.
class TestMessage
{
public:
    // adopt takes over the reference the new object starts with, so message_ becomes its owner and
    // drops it when this builder goes away.
    explicit TestMessage(const char* id)
        : message_(vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage))
    {
        message_->setMessageID(id);
    }
    // Returns the builder itself, as the other setters do, so a whole message can be written as
    // one chained expression.
    TestMessage& integer(const char* key, int64_t value)
    {
        message_->getAttributes()->setInt(key, value);
        return *this;
    }
    TestMessage& number(const char* key, double value)
    {
        message_->getAttributes()->setFloat(key, value);
        return *this;
    }
    TestMessage& text(const char* key, const char16_t* value)
    {
        message_->getAttributes()->setString(key, value);
        return *this;
    }
    // Stores the bytes of the object as they lie in memory, sizeof value of them. Record must
    // therefore be a flat struct: a pointer member would travel as a bare address.
    template <class Record>
    TestMessage& record(const char* key, const Record& value)
    {
        message_->getAttributes()->setBinary(key, &value, sizeof value);
        return *this;
    }
    // Lends the pointer without handing over a reference, so a receiver that outlives this builder
    // must take its own.
    vst3::IMessage* get() const { return message_.get(); }

private:
    vst3::IPtr<vst3::HostMessage> message_;
};

inline PrivateParamChange privateChange(const char* type, int32_t instance, int32_t index, double value)
{
    PrivateParamChange record;
    record.moduleIndex = instance;
    record.paramIndex = index;
    record.value = value;
    copyRecordName(type, record.moduleType);
    return record;
}

// A rack edit that asks for the latency to be recomputed.
inline FXRackMessageRecord fxRackRecord(int32_t kind, int32_t rack, int32_t a, int32_t b, int32_t c)
{
    FXRackMessageRecord record;
    record.kind = kind;
    record.rack = rack;
    record.a = a;
    record.b = b;
    record.c = c;
    record.update = 1;
    return record;
}
