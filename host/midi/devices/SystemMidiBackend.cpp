#include "host/midi/devices/AlsaSequencerBackend.h"
#include "host/midi/devices/JackMidiBackend.h"
#include "host/midi/devices/MidiBackendSet.h"

IMidiBackend& SystemMidiBackend()
{
    // Used until the process ends: devices may still close at exit.
    static CAlsaSequencerBackend* sequencer = new CAlsaSequencerBackend;
    static CJackMidiBackend* jack = new CJackMidiBackend;
    static CMidiBackendSet* backends = [] {
        // While the audio runs on JACK, the JACK MIDI ports live on its client.
        CJackClientShare::Instance().SetGuest(jack);
        return new CMidiBackendSet({sequencer, jack});
    }();
    return *backends;
}
