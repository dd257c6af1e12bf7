// The two roles of a voice's per-voice objects towards the modulation matrix: sources of one
// value per evaluation, and users of the module parameters that the matrix modulates per voice.
#pragma once

#include <cstdint>
#include <vector>

struct RunPositions;
struct TransportState;
class VellModule;

// What the matrix hands a live voice user: the bits of the module's parameters that changed
// since the object last looked (the object clears what it consumed) and the voice's values of
// those parameters (value k is parameter k).
struct LivePublisher
{
    uint64_t changedMask = 0;
    const double* values = nullptr;
};

struct PublisherEntry
{
    LivePublisher* record = nullptr;
    VellModule* module = nullptr;
};

class VellLiveVoiceUser
{
public:
    // Appends this object's entries; answers the list.
    virtual std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) = 0;

protected:
    ~VellLiveVoiceUser() = default;
};

class VellModSource
{
public:
    // The module or parameter record the source belongs to.
    virtual void setContext(void* context) { context_ = context; }
    // Advances the source by `count` samples (none for a count of 0 or less) and answers its
    // current value.
    virtual float process(int32_t count, const TransportState* transport) = 0;
    // process(1, transport) for each sample of a run whose transport moves only its positions,
    // out[s] the value after sample s, where the source can; answers the run's count, or 0 having
    // done nothing.
    virtual int32_t processRun(const RunPositions& run, float* out)
    {
        (void)run;
        (void)out;
        return 0;
    }

protected:
    ~VellModSource() = default;
    void* context_ = nullptr;
};

// Told by an envelope when it has ended (the owning voice decides whether to free itself).
class VoiceDeallocateNotifier
{
public:
    virtual void checkDeallocate(int32_t envelopeIndex) = 0;

protected:
    ~VoiceDeallocateNotifier() = default;
};
