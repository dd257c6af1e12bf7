// A mapping table that learns the events of its rows from incoming MIDI while it is open.
#pragma once

#include "host/midi/mapping/MidiParameter.h"

class IMidiLearner
{
public:
    // A decoded incoming event, on the interface thread.
    virtual void OnMidiEvent(const CMidiParmEvent& event) = 0;

protected:
    ~IMidiLearner() = default;
};
