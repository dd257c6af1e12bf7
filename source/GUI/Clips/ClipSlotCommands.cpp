/*
 * Carries out the edits on the slots of a clip bank: copy, paste, erase, swap, move, file drop and
 * rename. Apart from copyClips, each edit becomes one undo step through performAsOneStep. Most
 * share recordStep, which takes the action together with snapshots of the slots it will overwrite.
 * The snapshots must therefore be taken before the step is recorded. Slot numbers outside 0 to 11
 * are dropped or make the command do nothing, and lambdas hold their own copies of what they need
 * because undo and redo run later.
 */
#include "source/GUI/Clips/ClipSlotCommands.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/INorvaController.h"
#include "source/GUI/ModulationAssignment.h"

#include <cstring>

namespace clip_slots {

namespace {

// Slots count from 0, so a bank is addressed here as twelve slots.
constexpr int32_t kLastSlot = 11;

constexpr const char* kArpFileType = "VellArp";

bool isSlot(int32_t slot)
{
    return slot >= 0 && slot <= kLastSlot;
}

// A path whose extension (after the last '.') begins with "VellArp".
bool isArpPath(const std::string& path)
{
    const auto dot = path.rfind('.');
    // A prefix match that respects case: "a.VellArp2" passes, "a.vellarp" does not. A name ending
    // in a dot leaves nothing to compare and fails.
    return dot != std::string::npos && path.compare(dot + 1, std::strlen(kArpFileType), kArpFileType) == 0;
}

// The clips now at `start`, `start` + 1 .. for `count` slots, not past slot 11.
template <class Clip>
std::vector<ClipCopy> copiesFrom(ControllerClipBank<Clip>& bank, int32_t start, size_t count)
{
    std::vector<ClipCopy> copies;
    for (size_t i = 0; i < count && isSlot(start + int32_t(i)); ++i)
        copies.push_back(copyOf(*bank.clip(start + int32_t(i))));
    return copies;
}

// Records `perform` as one step whose undo loads `old[i]` back into `slots[i]` and puts the
// modified flag back; the perform sets the flag.
template <class Clip>
void recordStep(const Context<Clip>& context, std::function<void()> perform, std::vector<int32_t> slots,
                std::vector<ClipCopy> old)
{
    auto bank = context.bank;
    // Has to be read before the step is performed, since performing sets the flag and undo must
    // restore the earlier value.
    const bool wasModified = bank->isModified();
    auto endRecording = context.endRecording;
    auto doPerform = [perform = std::move(perform), bank, endRecording] {
        // Recording ends before the clips are touched, in both directions; the hook may be empty.
        if (endRecording)
            endRecording();
        perform();
        bank->setModifiedFlag(true);
    };
    auto doUndo = [bank, endRecording, slots = std::move(slots), old = std::move(old), wasModified] {
        if (endRecording)
            endRecording();
        // The two lists run in parallel, so old[i] must be the snapshot of slots[i].
        for (size_t i = 0; i < slots.size() && i < old.size(); ++i)
            bank->clip(slots[i])->loadFromClipboard(*old[i]);
        bank->setModifiedFlag(wasModified);
    };
    performAsOneStep(context.undo, doPerform, doUndo);
}

// Loads the copies into consecutive slots from start as one step. Returns false, with nothing
// recorded, for an empty list or a start outside the bank.
template <class Clip>
bool loadCopiesAt(const Context<Clip>& context, std::vector<ClipCopy> copies, int32_t start)
{
    if (copies.empty() || !isSlot(start))
        return false;
    auto old = copiesFrom(*context.bank, start, copies.size());
    // copiesFrom stops at the last slot, so its result tells how many copies fit. Four copies at
    // slot 10 shrink to two, for slots 10 and 11.
    copies.resize(old.size());
    std::vector<int32_t> slots;
    for (size_t i = 0; i < old.size(); ++i)
        slots.push_back(start + int32_t(i));
    auto bank = context.bank;
    // The action keeps its own list of copies, so a redo loads the same clips even if the
    // clipboard has been refilled since.
    recordStep(
        context,
        [bank, copies, slots] {
            for (size_t i = 0; i < slots.size(); ++i)
                bank->clip(slots[i])->loadFromClipboard(*copies[i]);
        },
        slots, std::move(old));
    return true;
}

}  // namespace

// Takes a snapshot of the clip as a shared constant, so the clipboard and several undo steps can
// hold the same one without one altering it for another.
template <>
ClipCopy copyOf(const ControllerMidiClip& clip)
{
    return std::make_shared<const ClipboardMidiClip>(ClipboardMidiClip::fromControllerClip(clip));
}

template <>
ClipCopy copyOf(const ControllerArpClip& clip)
{
    return std::make_shared<const ClipboardArpClip>(ClipboardArpClip::fromControllerClip(clip));
}

// Replaces the clipboard with the valid slots in the order given; a list with none leaves it
// empty. No clip changes, so no undo step is made.
template <class Clip>
void copyClips(const Context<Clip>& context, const std::vector<int32_t>& slots)
{
    context.bank->slotClipboard.clear();
    for (const int32_t slot : slots)
        if (isSlot(slot))
            context.bank->slotClipboard.push_back(copyOf(*context.bank->clip(slot)));
}

template <class Clip>
bool pasteClips(const Context<Clip>& context, int32_t start)
{
    return loadCopiesAt(context, context.bank->slotClipboard, start);
}

// Leaves the clipboard as it is. The sources are all read before a slot is written, so ranges may
// overlap: copying 0 and 1 to start 1 puts the old clip 0 in slot 1 and the old clip 1 in slot 2.
template <class Clip>
bool copyClipsTo(const Context<Clip>& context, const std::vector<int32_t>& sources, int32_t start)
{
    std::vector<ClipCopy> copies;
    for (const int32_t slot : sources)
        if (isSlot(slot))
            copies.push_back(copyOf(*context.bank->clip(slot)));
    return loadCopiesAt(context, std::move(copies), start);
}

template <class Clip>
bool eraseClips(const Context<Clip>& context, const std::vector<int32_t>& slots)
{
    std::vector<int32_t> erased;
    std::vector<ClipCopy> old;
    for (const int32_t slot : slots)
        if (isSlot(slot)) {
            erased.push_back(slot);
            old.push_back(copyOf(*context.bank->clip(slot)));
        }
    if (erased.empty())
        return false;
    auto bank = context.bank;
    // Copied out of the context so that a redo erases with the same setting as the first run.
    const bool resetView = context.resetViewOnErase;
    recordStep(
        context,
        [bank, erased, resetView] {
            for (const int32_t slot : erased)
                bank->clip(slot)->clearClip(resetView, true);
        },
        erased, std::move(old));
    return true;
}

// A swap is its own inverse, so undo runs the same lambda again and no snapshots are stored. This
// relies on both slots holding what the step left there.
template <class Clip>
bool swapClips(const Context<Clip>& context, int32_t a, int32_t b)
{
    if (!isSlot(a) || !isSlot(b) || a == b)
        return false;
    auto bank = context.bank;
    auto swap = [bank, a, b] {
        // Both copies are taken before either load, as the first load overwrites clip b's
        // counterpart.
        const ClipCopy first = copyOf(*bank->clip(a));
        const ClipCopy second = copyOf(*bank->clip(b));
        bank->clip(a)->loadFromClipboard(*second);
        bank->clip(b)->loadFromClipboard(*first);
    };
    const bool wasModified = bank->isModified();
    auto endRecording = context.endRecording;
    performAsOneStep(
        context.undo,
        [swap, bank, endRecording] {
            if (endRecording)
                endRecording();
            swap();
            bank->setModifiedFlag(true);
        },
        [swap, bank, endRecording, wasModified] {
            if (endRecording)
                endRecording();
            swap();
            bank->setModifiedFlag(wasModified);
        });
    return true;
}

// Shifts the slots by the distance from the first one to the target and returns the destinations
// used. Slots 2, 3, 5 with target 4 go to 4, 5, 7, keeping their gaps. A slot that would land
// outside the bank is left out: with 9 and 11 moved to 10, just 9 moves.
template <class Clip>
std::vector<int32_t> moveClips(const Context<Clip>& context, int32_t target,
                               const std::vector<int32_t>& slots, const MoveEvents& events)
{
    if (slots.empty())
        return {};
    const int32_t diff = target - slots.front();
    std::vector<int32_t> sources;
    std::vector<int32_t> destinations;
    for (const int32_t slot : slots)
        if (isSlot(slot) && isSlot(slot + diff)) {
            sources.push_back(slot);
            destinations.push_back(slot + diff);
        }
    if (sources.empty())
        return {};
    // The step loads into the destinations alone, so theirs are the contents undo needs.
    std::vector<ClipCopy> old;
    for (const int32_t slot : destinations)
        old.push_back(copyOf(*context.bank->clip(slot)));
    auto bank = context.bank;
    recordStep(
        context,
        [bank, sources, destinations, events] {
            // Sources can also be destinations, as when 2 and 3 move to 3 and 4. Copying them all
            // first keeps the load into 3 from replacing the clip meant for 4.
            std::vector<ClipCopy> copies;
            for (const int32_t slot : sources)
                copies.push_back(copyOf(*bank->clip(slot)));
            for (size_t i = 0; i < sources.size(); ++i) {
                // Read before the stop event, which may change it. A restart follows the load, and
                // just for state 2.
                const int32_t playState = bank->clip(sources[i])->playState();
                if (events.stop)
                    events.stop(sources[i]);
                bank->clip(destinations[i])->loadFromClipboard(*copies[i]);
                if (playState == 2 && events.restart)
                    events.restart(destinations[i]);
            }
        },
        destinations, std::move(old));
    return destinations;
}

// Loads dropped arp files into consecutive slots and returns how many paths were taken, including
// those that then fail to load.
int32_t loadDroppedArpFiles(const Context<ControllerArpClip>& context, const std::vector<std::string>& paths,
                            int32_t start, INorvaController& controller)
{
    std::vector<std::string> taken;
    // The limit counts dropped paths, not accepted ones, while accepted files are packed together.
    // An arp file, a text file and another arp file dropped at slot 3 fill slots 3 and 4. There
    // are never more taken files than slots left, so old and taken have equal length.
    for (size_t j = 0; j < paths.size() && isSlot(start + int32_t(j)); ++j)
        if (!paths[j].empty() && isArpPath(paths[j]))
            taken.push_back(paths[j]);
    if (taken.empty())
        return 0;
    auto old = copiesFrom(*context.bank, start, taken.size());
    std::vector<int32_t> slots;
    for (size_t i = 0; i < old.size(); ++i)
        slots.push_back(start + int32_t(i));
    auto bank = context.bank;
    INorvaController* owner = &controller;
    Context<ControllerArpClip> noRecording = context;
    // Clears the hook in a copy of the context, so neither performing nor undoing this step ends a
    // recording.
    noRecording.endRecording = nullptr;
    recordStep(
        noRecording,
        [bank, taken, slots, owner] {
            // A file that fails raises an alert and the loop goes on with the next. Redo reads the
            // files from disk again, so it depends on them still being there.
            for (size_t i = 0; i < slots.size(); ++i)
                if (!bank->clip(slots[i])->loadFromFile(taken[i], kArpFileType))
                    owner->alert("Unable to Load Arp File: File is Missing or Invalid",
                                 "The attempted path is here: %s", taken[i].c_str());
        },
        slots, std::move(old));
    return int32_t(taken.size());
}

// The template bodies live in this source file, so each clip type needs explicit instantiations
// for other files to link against. A new command template needs its own line here.
#define NORVA_CLIP_SLOT_COMMANDS(Clip)                                                                       \
    template void copyClips(const Context<Clip>&, const std::vector<int32_t>&);                              \
    template bool pasteClips(const Context<Clip>&, int32_t);                                                 \
    template bool copyClipsTo(const Context<Clip>&, const std::vector<int32_t>&, int32_t);                   \
    template bool eraseClips(const Context<Clip>&, const std::vector<int32_t>&);                             \
    template bool swapClips(const Context<Clip>&, int32_t, int32_t);                                         \
    template std::vector<int32_t> moveClips(const Context<Clip>&, int32_t, const std::vector<int32_t>&,      \
                                            const MoveEvents&);

NORVA_CLIP_SLOT_COMMANDS(ControllerMidiClip)
NORVA_CLIP_SLOT_COMMANDS(ControllerArpClip)

#undef NORVA_CLIP_SLOT_COMMANDS

void renameClip(UndoManager* undo, ControllerClipBase& clip, const std::string& text,
                const std::string& oldName, std::function<void()> endRecording)
{
    // The path and both flags are read before the rename so that undo can put them back. The old
    // name comes from the caller instead.
    const std::string oldPath = clip.filePath();
    const bool oldModified = clip.isModified();
    const bool oldViewEdited = clip.isViewEdited();
    // The shared reference keeps the clip alive for as long as the undo step exists.
    auto kept = vst3::IPtr<ControllerClipBase>::share(&clip);
    performAsOneStep(
        undo,
        [kept, text, endRecording] {
            if (endRecording)
                endRecording();
            kept->setName(text, true);
        },
        [kept, oldName, oldPath, oldModified, oldViewEdited, endRecording] {
            if (endRecording)
                endRecording();
            kept->setName(oldName, false);
            // Follows setName so that the saved path and flags have the last word; observers are
            // told once all of it is in place.
            kept->takeFileState(oldPath, oldModified, oldViewEdited);
            kept->changed(ControllerClipBase::kFileStateChanged);
        });
}

}  // namespace clip_slots
