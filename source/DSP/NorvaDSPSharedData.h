// What the controller and the editor read of the processor: the display data the processor shares
// (fillSharedData points it at the processor's own records; NorvaDSPLifecycle.cpp).
#pragma once

#include "source/DSP/Modulation/LFOLiveState.h"
#include "source/DSP/Modulation/ModSlotCurveLink.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/DSP/Voices/NoteRecords.h"
#include "source/Modules/Wavetable/DisplayText.h"
#include "source/Modules/Wavetable/NoiseOscState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

struct BackgroundLoad;
class InputCapture;
class LFOState;
class ModMatrix;
struct ModSlotSources;
class OscState;
class SampleHandOver;
class ScalarCurve;
class WTOscState;

// Pointers into the processor's live display data, announced in its "Connected" message; the
// controller and the editor only read through it. Its address never changes.
struct NorvaDSPSharedData
{
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumRacks = 3;
    static constexpr int32_t kNumModSlots = 64;

    const NorvaDSPStatus* status = nullptr;
    const float* meters = nullptr;  // 24 values
    std::array<const ScalarCurve*, 2> scalarCurves{};
    // Per LFO: its module, and the live state of the LFO of that number in the display voice,
    // handed over once per block (the editor takes the newest).
    std::array<const LFOState*, kNumLFOs> lfoModules{};
    std::array<LFOLiveBuffer*, kNumLFOs> voiceLFOs{};
    // The modulation matrix's display values of the current block, 64 per array (one per slot):
    // source, aux source, output; and the display voice's envelope 1 level.
    const double* modSourceValues = nullptr;
    const double* modAuxValues = nullptr;
    const double* modOutputValues = nullptr;
    const double* modEnvelope1Value = nullptr;
    // Per mod slot: its two curves (each the slot's own record from the first look on).
    std::array<std::array<ModSlotCurveLink, 2>, kNumModSlots> modSlotCurves{};
    // Per FX rack: the meter data its entries publish.
    std::array<std::vector<const void*>, kNumRacks> rackMeters;
    // Per FX rack: the output levels of its 32 positions while the rack meters run, left and
    // right of position p at 2p and 2p + 1 (a decaying peak of each channel's magnitude).
    std::array<const float*, kNumRacks> rackLevels{};
    // The modulation matrix: its destination list and each slot's position in it. The list is
    // rebuilt on the message thread before "ModDestsChanged" goes out.
    const ModMatrix* modMatrix = nullptr;
    // Per mod slot: its named main and aux source (0 for none); macro i is source 25 + i.
    const ModSlotSources* modSlotSources = nullptr;
    // The clip player's shown positions, 12 each (-1 for a slot that does not play): where each
    // slot plays and its start point; and the count of notes the clip player sounds.
    const std::atomic<double>* clipSlotPositions = nullptr;
    const std::atomic<double>* clipSlotStartPositions = nullptr;
    const int32_t* clipNoteCount = nullptr;
    // The noise slot's sample path; the controller is its one reader.
    DisplayText<1024>* noiseSamplePath = nullptr;
    // The path of the noise slot's sample file while it is missing, else empty.
    const SharedText* noiseMissingPath = nullptr;
    // Per main oscillator: its current sample and its wavetable, as the controller exports them.
    std::array<SampleHandOver*, 3> oscSamples{};
    std::array<const WTOscState*, 3> wavetables{};
    // Per main oscillator: the slot itself, whose sample-based type states tell where the display
    // voice plays; and the noise slot's display record (its name, missing flag and frames).
    std::array<const OscState*, 3> oscStates{};
    // The three background loaders, one per main oscillator's multisample instrument: busy while
    // its samples load on the sample threads, with the progress (relaxed atomics).
    std::array<const BackgroundLoad*, 3> backgroundLoads{};
    NoiseOscState::DisplayInfo* noiseDisplay = nullptr;
    // 256 bytes: the tuning's display name.
    char tuningName[256]{};
    // The voice of the voice panel's stack that the last note started (0 .. voice count - 1).
    const std::atomic<int32_t>* panelVoice = nullptr;
    // The first notes of the released-note log that a file render plays.
    const ReleasedNoteLog::Published* releasedNotes = nullptr;
    // The voice filters' scope rings, filter k's input at 2k and its output at 2k + 1: the sum of
    // both channels of the first voice rendered, 8,192 values each at the voices' rate (the
    // status's rate times its voice oversampling), and the index of each ring's next write
    // (relaxed; readers mask it into the ring).
    std::array<const float*, 4> filterScopes{};
    std::array<const std::atomic<int32_t>*, 4> filterScopePositions{};
    // The key-track offset of the voice the scopes show (units of the cutoff pitch).
    const std::atomic<double>* scopeKeyTrack = nullptr;
    // Written once per block (relaxed): per clip slot the offset its playback starts from (beats
    // from the region start, after modulation and quantizing), the engine's beat position, and
    // the arpeggiator's position in its pattern (beats; -1 while no pattern plays).
    const std::atomic<double>* clipLiveRegionOffsets = nullptr;
    const std::atomic<double>* beatPosition = nullptr;
    const std::atomic<double>* arpPatternPosition = nullptr;
    // The velocity (0..1) and the key (0..1, key / 127) of the last note started, written
    // (relaxed) as each note starts.
    const std::atomic<double>* lastNoteVelocity = nullptr;
    const std::atomic<double>* lastNoteKey = nullptr;
    // Set while the output clips and for three seconds after; the editor's click clears it.
    const std::atomic<bool>* outputClip = nullptr;
    // The MPE routing chosen (1 to 3, 0 none), as "MPE" messages and presets set it.
    const std::atomic<int32_t>* mpeConfig = nullptr;
    // The recording of the audio input into a wavetable: the frame it records (-1 when none).
    const InputCapture* inputCapture = nullptr;
};
