// A Standard MIDI file of one track written byte by byte, with running status: `notes` notes of 3
// ticks, one every 6 ticks (480 a beat), keys climbing through all 128 (six bytes a note), then
// `controllers` values of controller 1, one a tick (three bytes each). Large imports read it.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> steadyMidiFile(int notes, int controllers = 0)
{
    std::vector<uint8_t> track;
    for (int i = 0; i < notes; ++i) {
        const auto key = static_cast<uint8_t>(i % 128);
        if (i == 0)
            track.insert(track.end(), {0, 0x90, key, 100, 3, key, 0});
        else
            track.insert(track.end(), {3, key, 100, 3, key, 0});
    }
    for (int i = 0; i < controllers; ++i) {
        if (i == 0)
            track.insert(track.end(), {1, 0xB0, 1, 0});
        else
            track.insert(track.end(), {1, 1, static_cast<uint8_t>(i % 128)});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}
