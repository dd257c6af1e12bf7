// The controller's content record, handed to the editor's pages: the variant, the host, the
// dialog queue, the preset texts and the display data the controller mirrors.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/stringobject.h"
#include "source/Controller/DialogRequestQueue.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

struct ControllerContext
{
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumRacks = 3;
    static constexpr int32_t kNoPreviewClip = -1;

    explicit ControllerContext(bool effect);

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
    // The controller's copies of the processor's LFO path data, as the processor publishes them.
    std::array<std::vector<uint8_t>, kNumLFOs> lfoPaths;
    std::array<std::string, kNumRacks> fxRackNames;
    // Notes shown as held, one bit per MIDI note.
    std::bitset<128> heldNotes;
    std::string voicePanelName;
};
