// One main oscillator slot of a voice (A, B or C): the slot module, the kind it plays and one
// pre-built oscillator object per kind, so that changing a slot's kind never allocates.
#pragma once

#include "source/DSP/Oscillators/Oscillator.h"

#include <array>
#include <cstdint>
#include <memory>

class OscState;

class OscillatorHolder
{
public:
    // 0 wavetable, 1 multisample, 2 sample, 3 granular, 4 spectral; 5 the noise slot, 6 the sub slot.
    static constexpr int32_t kNumKinds = 5;
    static constexpr int32_t kNoiseKind = 5;
    static constexpr int32_t kSubKind = 6;

    void bind(OscState* module);
    // Installs the object of a kind, deleting the one it replaces, and selects again.
    void setObject(int32_t kind, std::unique_ptr<Oscillator> object);
    // Reads the slot's kind from its module; the current object is the one of that kind, none for
    // the noise and sub slots, other values or kinds without an object.
    void selectObject();
    // The zone state of the note for all objects of the slot.
    void setZoneState(int32_t state);

    OscState* module() const { return module_; }
    int32_t kind() const { return kind_; }
    Oscillator* current() const { return current_; }
    Oscillator* object(int32_t kind) const { return objects_[static_cast<size_t>(kind)].get(); }

private:
    OscState* module_ = nullptr;
    int32_t kind_ = 0;
    Oscillator* current_ = nullptr;
    std::array<std::unique_ptr<Oscillator>, kNumKinds> objects_;
};
