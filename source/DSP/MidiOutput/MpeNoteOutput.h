// The engine's MPE output: every note gets a member channel of a lower zone (channels 1 to 15,
// the manager being channel 0), and its tuning, brightness and pressure leave as pitch bend,
// controller 74 and channel pressure on that channel.
#pragma once

#include "sdk/vst3/ivstevents.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class MpeNoteOutput
{
public:
    static constexpr int32_t kMemberChannels = 15;
    static constexpr size_t kCapacity = 128;

    struct MpeNote
    {
        int32_t channel = 0;  // incoming
        int32_t pitch = 0;
        int32_t incomingId = -1;
        bool live = false;
        bool expressionSent = false;
    };

    struct MemberChannel
    {
        std::vector<MpeNote> notes;
        bool hasExpression = false;
        double lastReleasePosition = -std::numeric_limits<double>::infinity();
    };

    explicit MpeNoteOutput(bool biDirectionalY);

    // One event to the host's output list (nothing without a list).
    void send(vst3::Event& event, vst3::IEventList* list);
    // Note-offs for every note (when a list is given), then every member channel emptied and the
    // note start values neutral.
    void reset(double position, vst3::IEventList* list);
    // Moves every known release position by `delta` beats (a transport jump or loop wrap).
    void shiftReleasePositions(double delta);
    // The values stated on a member channel before a new note (0..1 each).
    void setNoteStartValues(double bend, double y, double pressure);

    // Channels 1..15.
    const MemberChannel& memberChannel(int32_t channel) const
    {
        return channels_[static_cast<size_t>(channel - 1)];
    }

private:
    int32_t chooseChannel() const;
    void noteOn(vst3::Event& e, vst3::IEventList* list);
    void noteOff(vst3::Event& e, vst3::IEventList* list);
    // The member channel (1..15) and index of the note, or channel 0; within a channel the search
    // stops at the first other note that has sent expression.
    std::pair<int32_t, size_t> findNote(int32_t incomingId, int32_t channel, int32_t pitch) const;
    void removeNote(int32_t channel, size_t index, double position);

    std::array<MemberChannel, kMemberChannels> channels_;
    double neutralY_;
    double pitchBend_ = 0.5;
    double exprY_;
    double pressure_ = 0.0;
};

// The MPE configuration: the lower zone's controller messages on channels 0 and 15, then the
// member pitch-bend range when enabled and not 48.
void sendMpeConfiguration(bool enabled, int32_t range, double position, vst3::IEventList* list);
// The member channels' pitch-bend range as registered parameter 0.
void sendMpeBendRange(int32_t range, double position, vst3::IEventList* list);
