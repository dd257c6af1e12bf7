#pragma once

// Memory that a voice's oscillator needs only once its slot has an instrument to play (the zone
// players of every unison voice). The slot's state has each registered oscillator make it, on the
// thread that hands the instrument over and before the voices can see the instrument.
class ZonePlayerStorage
{
public:
    virtual void makeZonePlayers() = 0;
    // The state goes away first (at teardown): the oscillator must not call it any more.
    virtual void forgetZonePlayerSource() = 0;

protected:
    ~ZonePlayerStorage() = default;
};
