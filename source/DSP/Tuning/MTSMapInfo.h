// What the voices' per-sample retune needs of the microtuning master's map: its period in
// semitones, its start key and its size, re-read once per block.
#pragma once

#include <cstdint>

class MtsEspClient;

struct MTSMapInfo
{
    const MtsEspClient* client = nullptr;
    uint8_t enabled = 0;
    double period = 0.0;  // semitones
    double mapStartKey = 0.0;
    double mapSize = 0.0;

    // Re-reads the three values (disabled: -1, -1 and 12); answers whether any changed.
    bool refresh();

private:
    double lastRatio_ = 2.0;
    double lastRatioSemitones_ = 12.0;
};
