#pragma once

#include "source/DSP/ProcessLoad.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the poll reply and the editor read of the engine's running state.
struct NorvaDSPStatus
{
    // Set up by the host's processing set-up and read by the editor's load graph: atomic, relaxed.
    std::atomic<double> sampleRate{44100.0};
    double tempo = 120.0;
    // Written on the audio thread too and read by the controller's thread: atomic, relaxed.
    std::atomic<uint8_t> mpeEnabled{0};
    int32_t mpePitchBendRange = 48;
    int64_t constructionTime = 0;             // steady clock, nanoseconds
    std::atomic<int64_t> lastProcessTime{0};  // steady clock, nanoseconds; as mpeEnabled
    int32_t activeVoices = 0;
    int32_t grains = 0;
    // The process call's load and its ring of the last 256 blocks, stored once per block.
    ProcessLoad processLoad;
    double projectPosition = 0.0;  // quarter notes, as the host last reported it
    // The oversampling factor the voices (and the filter scopes) run at; relaxed.
    std::atomic<int32_t> voiceOversampling{2};
    // Set while voices play or the output still sounds (effect tails); written once per block.
    std::atomic<uint8_t> sounding{0};
    // The display voice's four envelopes: the samples each has run through its stages (a held
    // sustain not counted), 0 while that voice is silent; written once per block.
    std::array<std::atomic<double>, 4> envelopePositions{};
};
