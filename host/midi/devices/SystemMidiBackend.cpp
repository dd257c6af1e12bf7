#include "host/midi/devices/MidiBackendSet.h"

IMidiBackend& SystemMidiBackend()
{
    static CMidiBackendSet* backends = new CMidiBackendSet({});  // used until the process ends
    return *backends;
}
