// The MIDI processors between the host's events and the voices (clip player, arpeggiator, pitch
// quantizer), and the chain that holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct TransportState;
class EventPool;
class MidiProcessorHandler;

class MidiProcessor
{
public:
    MidiProcessor(TransportState* transport, EventPool* pool) : transport_(transport), pool_(pool) {}
    virtual ~MidiProcessor() = default;
    MidiProcessor(const MidiProcessor&) = delete;
    MidiProcessor& operator=(const MidiProcessor&) = delete;

    // Forgets every note and event in flight.
    virtual void resetState() {}

    MidiProcessorHandler* handler = nullptr;
    bool isCubase = false;

protected:
    TransportState* transport_;
    EventPool* pool_;
};

class MidiProcessorHandler
{
public:
    static constexpr int32_t kNumProcessors = 3;

    MidiProcessorHandler(TransportState* transport, EventPool* pool) : transport_(transport), pool_(pool) {}

    // Installs the processors in chain order and points each back at the chain.
    void install(MidiProcessor* clipPlayer, MidiProcessor* arp, MidiProcessor* quantizer);
    MidiProcessor* processor(int32_t index) const { return processors_[static_cast<size_t>(index)]; }

    // While the chain runs, asks for a reset at its next step; otherwise resets every processor.
    void reset();
    bool takePendingReset();

    bool active = false;

private:
    TransportState* transport_;
    EventPool* pool_;
    std::array<MidiProcessor*, kNumProcessors> processors_{};
    bool pendingReset_ = false;
};
