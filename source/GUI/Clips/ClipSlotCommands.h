// The commands of a clip strip on the slots of a bank: copy to the bank's slot clipboard, paste,
// erase, copy to other slots, swap and move. Each command that changes clips is one undo step
// whose perform and undo keep their own copies of the clips and the bank, so that the step stays
// valid when the strip is gone.
#pragma once

#include "sdk/vst3/funknownimpl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClipboardClipBase;
class ControllerArpClip;
class ControllerClipBase;
class INorvaController;
class UndoManager;
template <class Clip>
class ControllerClipBank;

namespace clip_slots {

using ClipCopy = std::shared_ptr<const ClipboardClipBase>;

template <class Clip>
struct Context
{
    vst3::IPtr<ControllerClipBank<Clip>> bank;
    UndoManager* undo = nullptr;
    // Run first by every perform and undo (a clip recording ends); may be empty.
    std::function<void()> endRecording;
    // Whether an erase also resets the clip's view settings.
    bool resetViewOnErase = false;
};

// What a move tells the processor around each clip it writes: a stop before (the source slot),
// a restart after (the destination) when the source was playing.
struct MoveEvents
{
    std::function<void(int32_t source)> stop;
    std::function<void(int32_t destination)> restart;
};

template <class Clip>
ClipCopy copyOf(const Clip& clip);

// The clipboard becomes copies of the slots' clips, in the order given. No undo step.
template <class Clip>
void copyClips(const Context<Clip>& context, const std::vector<int32_t>& slots);
// The clipboard's clips into the slots from `start` on, up to slot 11. False (nothing recorded)
// with an empty clipboard or a start outside 0..11.
template <class Clip>
bool pasteClips(const Context<Clip>& context, int32_t start);
// Copies of the clips of `sources` into consecutive slots from `start`, up to slot 11.
template <class Clip>
bool copyClipsTo(const Context<Clip>& context, const std::vector<int32_t>& sources, int32_t start);
// Each slot's clip emptied (and sent). False for no slot.
template <class Clip>
bool eraseClips(const Context<Clip>& context, const std::vector<int32_t>& slots);
// The clips of two slots exchanged.
template <class Clip>
bool swapClips(const Context<Clip>& context, int32_t a, int32_t b);
// The clips of the ascending slots written to the same places shifted so that the first lands on
// `target`; the sources keep their clips. Answers the destinations (empty: nothing done).
template <class Clip>
std::vector<int32_t> moveClips(const Context<Clip>& context, int32_t target,
                               const std::vector<int32_t>& slots, const MoveEvents& events);

// The arp pattern files of a drop ("VellArp" extensions) into consecutive slots from `start`,
// one undo step; a file that fails to load alerts and keeps its slot. Answers how many were taken.
int32_t loadDroppedArpFiles(const Context<ControllerArpClip>& context, const std::vector<std::string>& paths,
                            int32_t start, INorvaController& controller);

// The clip renamed as one undo step: it takes the text and forgets its file; the undo gives back
// the old name (`oldName`), file and flags and tells the clip's dependents (34). `endRecording`
// runs first in both.
void renameClip(UndoManager* undo, ControllerClipBase& clip, const std::string& text,
                const std::string& oldName, std::function<void()> endRecording);

}  // namespace clip_slots
