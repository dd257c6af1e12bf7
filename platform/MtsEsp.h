// The microtuning client: tuning tables shared between plug-ins by a master. No master library
// exists on this platform; a master registered in the process (tests do) stands in for one.
#pragma once

#include <cstdint>

class MtsEspMaster
{
public:
    virtual ~MtsEspMaster() = default;
    virtual double noteFrequency(int32_t note, int32_t channel) const = 0;
    virtual bool shouldFilterNote(int32_t note, int32_t channel) const = 0;
    virtual int32_t mapSize() const = 0;
    virtual int32_t mapStartKey() const = 0;
    virtual double periodRatio() const = 0;
    virtual const char* scaleName() const = 0;
};

// Registers the process's master (null removes it); the caller keeps it alive meanwhile.
void registerMtsEspMaster(MtsEspMaster* master);

// One plug-in instance's connection to the master.
class MtsEspClient
{
public:
    MtsEspClient();
    ~MtsEspClient();
    MtsEspClient(const MtsEspClient&) = delete;
    MtsEspClient& operator=(const MtsEspClient&) = delete;

    bool hasMaster() const;
    // 12-tone equal temperament (A4 = 440 Hz) without a master.
    double noteFrequency(int32_t note, int32_t channel) const;
    bool shouldFilterNote(int32_t note, int32_t channel) const;
    // -1 when unknown (no master).
    int32_t mapSize() const;
    int32_t mapStartKey() const;
    double periodRatio() const;
    // Empty without a master.
    const char* scaleName() const;

    // Number of clients alive in the process.
    static int32_t clientCount();
};
