// Loads into the clip player's bank: a bank file into all twelve slots, or a list of clip and
// MIDI files into consecutive slots. Each load is recorded as one undo step that keeps a snapshot
// of every slot it covers.
#include "source/Controller/Clips/ControllerClips.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/State/VellJson.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/SoundJsonKeys.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace {

// The clip kind serves twice: as the extension that marks a clip path and as the kind handed to
// loadFromFile(). The bank kind is compared with the "fileType" in a bank file's header.
constexpr const char* kClipFileKind = "VellClip";
constexpr const char* kClipBankFileKind = "VellClipBank";
constexpr const char* kAttemptedPath = "The attempted path is here: %s";

// Whether the path's extension (after its last '.') begins with the pattern, each character
// as the pattern has it or in its upper-case form.
bool extensionMatches(const std::string& path, const char* pattern)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view extension(path.c_str() + dot + 1);
    const std::string_view wanted(pattern);
    // A longer extension may still match, since only its beginning is compared: "mid" accepts both
    // "song.mid" and "song.midi".
    if (extension.size() < wanted.size())
        return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const char c = extension[i];
        // Only the pattern's characters are raised, so the test is not fully case-blind:
        // "VellClip" accepts "VELLCLIP" but not "vellclip". The cast to unsigned char is needed
        // because toupper() is undefined for negative char values.
        if (c != wanted[i] && c != static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[i]))))
            return false;
    }
    return true;
}

// Reads a clip's member of a document; a member of the wrong shape leaves the clip as it was.
void loadMemberOf(ControllerMidiClip& clip, const nlohmann::json& document)
{
    // Catching per clip keeps one bad member from ending the caller's loop, so the slots after it
    // are still loaded.
    try {
        clip.loadFromJson(document);
    } catch (const nlohmann::json::exception&) {
    }
}

// Records a step made of a perform and an undo, performing it once.
void performAndRecord(UndoManager& undo, std::function<void()> perform, std::function<void()> revert)
{
    // The step takes over both functions before it runs, so the first perform and a later redo go
    // through the same object. If perform throws, the step is freed and not recorded.
    auto step = std::make_unique<UndoManager::LambdaAction>(std::move(perform), std::move(revert));
    {
        const UndoManager::BusyScope busy(undo);
        step->perform();
    }
    undo.addAction(std::move(step));
}

}  // namespace

bool ControllerMidiClipBank::isMidiPath(const std::string& path)
{
    return extensionMatches(path, "mid");
}

bool ControllerMidiClipBank::isClipPath(const std::string& path)
{
    return extensionMatches(path, kClipFileKind);
}

ControllerMidiClipBank::SlotSnapshot ControllerMidiClipBank::snapshot(int32_t slot) const
{
    // The path is kept only while the clip still equals its file. For an edited or file-less clip
    // it stays empty, which sends restore() straight to the copy. The copy is taken in either
    // case, because the file may be gone or changed for the worse by the time of the undo.
    const ControllerMidiClip& source = *clip(slot);
    SlotSnapshot kept;
    if (!source.filePath().empty() && !source.isModified())
        kept.path = source.filePath();
    kept.copy = std::make_shared<const ClipboardMidiClip>(ClipboardMidiClip::fromControllerClip(source));
    return kept;
}

void ControllerMidiClipBank::restore(int32_t slot, const SlotSnapshot& kept)
{
    ControllerMidiClip& target = *clip(slot);
    // An unmodified clip is read again from its file; an empty path matches neither kind. When
    // there is no path or the reading fails, the copy in the snapshot is used instead.
    bool reread = false;
    if (isMidiPath(kept.path))
        reread = target.loadMidiFile(kept.path);
    else if (isClipPath(kept.path))
        reread = target.loadFromFile(kept.path, kClipFileKind);
    if (!reread) {
        target.loadFromClipboard(*kept.copy);
        return;
    }
    // Rereading brings back what the file holds, so view settings edited since then must be put on
    // top from the copy. The clipboard branch has already returned and does not come here.
    if (kept.copy->viewEdited) {
        target.viewSettingsFromJson(kept.copy->viewSettings);
        target.takeFileState(target.filePath(), false, true);
    }
}

void ControllerMidiClipBank::loadClipsFromBank(const std::string& path, UndoManager& undo,
                                               INorvaController& controller)
{
    const std::vector<uint8_t> bytes = readFileBytes(path, VellJson::kMaxFileSize);
    nlohmann::json header;
    // The parsed document is shared by the copies of the perform function, so a redo applies it
    // again without reading the file.
    auto payload = std::make_shared<nlohmann::json>();
    // The checks run from cheap to costly: the header's kind is tested before the payload is
    // decompressed. Any failure ends in the alert below, before a snapshot or an undo step exists,
    // so the bank and the undo history stay as they were.
    if (bytes.empty() || !VellJson::readHeader(header, bytes.data(), bytes.size()) || !header.is_object() ||
        soundjson::stringMember(header, "fileType") != kClipBankFileKind ||
        !VellJson::decompress(*payload, bytes.data(), bytes.size()) || !payload->is_object()) {
        controller.alert("Unable to Load Clip Bank: File is Missing or Invalid", kAttemptedPath,
                         path.c_str());
        return;
    }
    // The snapshots must be complete before performAndRecord(), which runs the load at once and
    // overwrites the slots.
    std::vector<SlotSnapshot> snapshots;
    for (int32_t slot = 0; slot < kNumSlots; ++slot)
        snapshots.push_back(snapshot(slot));
    // Both functions hold this bank and the controller without owning them, so the two must
    // outlive the recorded step. The old name, path and modified flag are captured while the
    // arguments are built, before the load runs, and so describe the bank as it was.
    performAndRecord(
        undo,
        [this, payload, &controller, path] {
            controller.stopClipRecording();
            for (int32_t slot = 0; slot < kNumSlots; ++slot)
                loadMemberOf(*clip(slot), *payload);
            setFilePath(path, false);
        },
        [this, &controller, snapshots, oldName = name(), previous = filePath(), modified = isModified()] {
            controller.stopClipRecording();
            for (int32_t slot = 0; slot < kNumSlots; ++slot)
                restore(slot, snapshots[size_t(slot)]);
            restoreFileState(oldName, previous, modified);
        });
}

void ControllerMidiClipBank::loadClips(std::vector<std::string> paths, int32_t startSlot, UndoManager& undo,
                                       INorvaController& controller)
{
    if (startSlot < 0 || startSlot >= kNumSlots)
        return;
    // Paths that would run past the last slot are dropped: with twelve slots, a start at slot 10
    // leaves room for two, so five paths are cut to the first two.
    if (paths.size() > size_t(kNumSlots - startSlot))
        paths.resize(size_t(kNumSlots - startSlot));
    std::vector<SlotSnapshot> snapshots;
    for (size_t i = 0; i < paths.size(); ++i)
        snapshots.push_back(snapshot(startSlot + int32_t(i)));
    // Unlike the bank load, this step keeps only the paths, so a redo reads the files from disk
    // again and can raise the alerts again. A file that fails does not stop the ones after it.
    performAndRecord(
        undo,
        [this, paths, startSlot, &controller] {
            controller.stopClipRecording();
            for (size_t i = 0; i < paths.size(); ++i) {
                const std::string& path = paths[i];
                ControllerMidiClip& target = *clip(startSlot + int32_t(i));
                if (isMidiPath(path)) {
                    if (!target.loadMidiFile(path))
                        controller.alert("Unable to Load MIDI File: File is Missing or Invalid",
                                         kAttemptedPath, path.c_str());
                } else if (isClipPath(path)) {
                    if (!target.loadFromFile(path, kClipFileKind))
                        controller.alert("Unable to Load Clip File: File is Missing or Invalid",
                                         kAttemptedPath, path.c_str());
                }
            }
            setModifiedFlag(true);
        },
        [this, startSlot, &controller, snapshots, modified = isModified()] {
            controller.stopClipRecording();
            for (size_t i = 0; i < snapshots.size(); ++i)
                restore(startSlot + int32_t(i), snapshots[i]);
            // The flag goes back last, after the slots are restored, to the value captured before
            // the load.
            setModifiedFlag(modified);
        });
}

int32_t ControllerMidiClipBank::loadDroppedFiles(const std::vector<std::string>& paths, int32_t startSlot,
                                                 UndoManager& undo, INorvaController& controller)
{
    // Accepted files close up: "a.mid", "b.txt" and "c.mid" dropped on slot 3 go into slots 3 and
    // 4.
    std::vector<std::string> taken;
    for (size_t j = 0; j < paths.size() && startSlot + int32_t(j) < kNumSlots; ++j)
        if (!paths[j].empty() && (isMidiPath(paths[j]) || isClipPath(paths[j])))
            taken.push_back(paths[j]);
    // An empty list must not reach loadClips(), which would still record a step and mark the bank
    // as modified.
    if (!taken.empty())
        loadClips(taken, startSlot, undo, controller);
    // This counts the files passed on, including any that then failed to load.
    return int32_t(taken.size());
}
