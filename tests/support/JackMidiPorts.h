// JACK MIDI clients of the tests: a source that sends the messages it is given and a sink that
// keeps the messages it receives.
#pragma once

#include "support/JackTestServer.h"

#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A JACK client of the test with one MIDI output port, "<name>:out", that sends the messages it is
// given; closing it takes the port away.
class JackMidiSource : public testsupport::JackMidiTestClient
{
public:
    JackMidiSource(const std::string& server, const char* name) : JackMidiTestClient(server, name, true)
    {
        activate();
    }
    ~JackMidiSource() override { close(); }
    // One short message, sent in the next cycle; false while the one before waits.
    bool send(uint8_t status, uint8_t data1, uint8_t data2)
    {
        uint32_t none = 0;
        return pending_.compare_exchange_strong(none, 0x1000000u | status | data1 << 8 | data2 << 16);
    }
    bool sent() const { return pending_.load() == 0; }

private:
    int cycle(jack_nframes_t frames) override
    {
        void* buffer = jack_port_get_buffer(port_, frames);
        jack_midi_clear_buffer(buffer);
        if (const uint32_t message = pending_.load(); message != 0) {
            const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                                      static_cast<uint8_t>(message >> 16)};
            jack_midi_event_write(buffer, 0, bytes, 3);
            pending_.store(0);
        }
        return 0;
    }

    std::atomic<uint32_t> pending_{0};
};

// A JACK client of the test with one MIDI input port, "<name>:in", that keeps the short messages
// it receives.
class JackMidiSink : public testsupport::JackMidiTestClient
{
public:
    using Message = std::array<uint8_t, 3>;

    JackMidiSink(const std::string& server, const char* name)
        : JackMidiTestClient(server, name, false), messages_(8192)
    {
        activate();
    }
    ~JackMidiSink() override { close(); }
    size_t count() const { return count_.load(std::memory_order_acquire); }
    std::vector<Message> received() const
    {
        return std::vector<Message>(messages_.begin(),
                                    messages_.begin() + static_cast<std::ptrdiff_t>(count()));
    }

private:
    int cycle(jack_nframes_t frames) override
    {
        void* buffer = jack_port_get_buffer(port_, frames);
        const uint32_t events = jack_midi_get_event_count(buffer);
        size_t count = count_.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < events && count < messages_.size(); ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
                continue;
            Message message{};
            std::copy(event.buffer, event.buffer + event.size, message.begin());
            messages_[count++] = message;
        }
        count_.store(count, std::memory_order_release);
        return 0;
    }

    std::vector<Message> messages_;
    std::atomic<size_t> count_{0};
};

}  // namespace testsupport
