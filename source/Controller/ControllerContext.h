// The controller's content record, handed to the editor's pages: the variant, the host, the
// dialog queue, the preset texts and the display data the controller mirrors.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/stringobject.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/DialogRequestQueue.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/Controller/PresetLibrary/PresetManager.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ControllerContext
{
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumRacks = 3;
    static constexpr int32_t kNoPreviewClip = -1;
    static constexpr int32_t kNumClipSlots = 12;
    static constexpr int32_t kNumMainOscillators = 3;
    static constexpr int32_t kNumFXTypes = 16;

    explicit ControllerContext(bool effect);
    // Stops the preset database's rebuild before the menus it reads go.
    ~ControllerContext();
    ControllerContext(const ControllerContext&) = delete;
    ControllerContext& operator=(const ControllerContext&) = delete;

    int32_t isFX;
    int32_t wrapperKind = 2;  // 0 AAX, 1 AU, 2 any other host
    std::string hostName;
    DialogRequestQueue dialogQueue{DialogRequestQueue::kInitialCapacity};
    vst3::IPtr<vst3::StringObject> presetName;
    vst3::IPtr<vst3::StringObject> presetAuthor;
    vst3::IPtr<vst3::StringObject> presetDescription;
    bool presetAuthorLocked = false;
    int32_t defaultPreviewClip = kNoPreviewClip;
    std::array<std::string, kNumLFOs> lfoCurveNames;
    std::array<std::string, kNumLFOs> lfoPathNames;
    // The controller's copies of the LFOs' paths: the path pages edit them in place, and each
    // follows the processor's path when the processor reports a change of it.
    std::array<LFOPathData, kNumLFOs> lfoPaths;
    std::array<std::string, kNumRacks> fxRackNames;
    // Notes shown as held, one bit per MIDI note.
    std::bitset<128> heldNotes;
    // The file-kind menus: content lists shared by the editor's pages and the file selectors.
    struct FileMenus
    {
        FileMenus();
        // Drops the menus' pending deferred messages, which hold them alive.
        ~FileMenus();
        FileMenus(const FileMenus&) = delete;
        FileMenus& operator=(const FileMenus&) = delete;

        template <typename T>
        using Ref = vst3::IPtr<T>;

        Ref<PresetMenuData> presets;
        Ref<ClipBankMenuData> clipBanks;
        Ref<ArpBankMenuData> arpBanks;
        std::array<Ref<ClipMenuData>, kNumClipSlots> clips;
        std::array<Ref<ArpMenuData>, kNumClipSlots> arpClips;
        std::array<Ref<WaveTableMenuData>, kNumMainOscillators> wavetables;
        std::array<Ref<MultiSampleMenuData>, kNumMainOscillators> multiSamples;
        std::array<Ref<SampleMenuData>, kNumMainOscillators> samples;
        Ref<NoiseMenuData> noises;
        std::array<Ref<ShapeMenuData>, kNumLFOs> shapes;
        std::array<Ref<LFOPathMenuData>, kNumLFOs> lfoPaths;
        Ref<ImpulseMenuData> impulses;
        Ref<CurveMenuData> curves;
        Ref<PZFilterSingleMenuData> pzFilterSingle;
        std::array<Ref<PZFilterMultiMenuData>, kNumMainOscillators> pzFilterMulti;
        std::array<Ref<FXRackMenuData>, kNumRacks> fxRacks;
        // By effect type, 0 distortion to 15 mid/side splitter.
        std::array<Ref<MenuData>, kNumFXTypes> fxTypes;
        Ref<StyleMenuData> styles;

        void forEach(const std::function<void(MenuData&)>& visit) const;
    };
    FileMenus fileMenus;
    // The preset database over the presets list (registered in PresetManager::presetManagers).
    vst3::IPtr<PresetManager> presetManager;

    // Marks every file-kind menu for a rescan and refreshes it (after files were written or
    // installed).
    void invalidateFileMenus();
    // Nothing selected in any file-kind menu.
    void resetMenuSelections();
    std::string voicePanelName;
    // The clip slots the clip player plays, as the sound's document lists them (0..12).
    std::vector<int32_t> activeClips;
    // Pastes the macro last copied in any editor onto a macro index (0..7); empty until a copy.
    std::function<void(int32_t)> macroClipboard;
    // Pastes the oscillator last copied in any editor onto a main oscillator (0..2); empty until
    // a copy.
    std::function<void(int32_t)> oscClipboard;
    // Pastes the filter last copied in any editor (with or without its modulation) onto a voice
    // filter index (0, 1); empty until a copy.
    std::function<void(int32_t)> filterClipboard;
    // Puts the FX bus last copied in any editor (its modules, their defaults) onto a bus (0..2);
    // empty until a copy.
    std::function<void(int32_t)> fxBusClipboard;
    // The selected MIDI clip slots, the selected arp pattern slots and the piano roll's lasso.
    vst3::IPtr<ClipSelection> clipSelection;
    vst3::IPtr<ClipSelection> arpClipSelection;
    vst3::IPtr<LassoSelection> lassoSelection;
    // The clip the processor keeps on the span keyboard ("StickySpanKeyboardClipID"), -1 none.
    int32_t stickySpanKeyboardClip = -1;
    // True while a note-learning run of the pitch quantizer started in an editor is open.
    bool pitchQuantizerLearning = false;
    // The note last played with the mouse on the on-screen keyboard, -1 none.
    int32_t lastScreenNote = -1;
    // Per pitch row of the clip player's piano roll (0..127) and of the arpeggiator's (-26..23):
    // non-zero while a note of the row sounds at the play position; the piano rolls write them.
    std::array<uint8_t, 128> clipRowFlags{};
    std::array<uint8_t, 50> arpRowFlags{};
    // The piano roll's copies of notes and automation points.
    ClipEditClipboard clipEditClipboard;
    // The notes the arpeggiator holds, in its order, as its last "Arp" report gave them ("ArpNotes",
    // 32 int32); -1 is an empty entry.
    using ArpHeldNotes = std::array<int32_t, 32>;
    ArpHeldNotes arpHeldNotes = [] {
        ArpHeldNotes notes;
        notes.fill(-1);
        return notes;
    }();
};
