// Loads into the clip banks: a bank file into all twelve slots, or a list of single files into
// consecutive slots. Each load is recorded as one undo step that keeps a snapshot of every slot it
// covers. The clip player's bank takes clip and MIDI files, the arpeggiator's arp files.
#include "source/Controller/Clips/ControllerClips.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/VellJson.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/SoundJsonKeys.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace {

// Serves both as the extension to match and as the file kind handed to loadFromFile.
constexpr const char* kClipFileKind = "VellClip";
constexpr const char* kArpFileKind = "VellArp";
constexpr const char* kAttemptedPath = "The attempted path is here: %s";

// Whether the path's extension (after its last '.') begins with the pattern, each character
// as the pattern has it or in its upper-case form.
bool extensionMatches(const std::string& path, const char* pattern)
{
    // Matching the beginning lets "mid" accept .mid, .midi and .MIDI. Capitals in the pattern are
    // fixed: "VellClip" accepts .VellClip and .VELLCLIP but not .vellclip. A path without a dot
    // never matches.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view extension(path.c_str() + dot + 1);
    const std::string_view wanted(pattern);
    if (extension.size() < wanted.size())
        return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const char c = extension[i];
        // toupper needs a value in the range of unsigned char; a negative char passed directly
        // would be undefined behaviour.
        if (c != wanted[i] && c != static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[i]))))
            return false;
    }
    return true;
}

// Reads a clip's member of a document; a member of the wrong shape leaves the clip as it was.
void loadBankMemberOf(ControllerClipBase& clip, const nlohmann::json& document)
{
    // JSON errors end here so that one bad member does not stop the slots after it. Exceptions of
    // other types pass through.
    try {
        clip.loadFromJson(document);
    } catch (const nlohmann::json::exception&) {
    }
}

// The payload of a bank container of the file type; false for a missing or unreadable file, a
// header that is not an object or names another type (or none), or a payload that is no object.
bool readBankPayload(const std::string& path, const char* fileType, nlohmann::json& payload)
{
    // The tests run from cheap to costly: the payload is decompressed only once the header has
    // named the right type.
    const std::vector<uint8_t> bytes = readFileBytes(path, VellJson::kMaxFileSize);
    nlohmann::json header;
    return !bytes.empty() && VellJson::readHeader(header, bytes.data(), bytes.size()) && header.is_object() &&
           soundjson::stringMember(header, "fileType") == fileType &&
           VellJson::decompress(payload, bytes.data(), bytes.size()) && payload.is_object();
}

// Records a step made of a perform and an undo, performing it once.
void performAndRecord(UndoManager& undo, std::function<void()> perform, std::function<void()> revert)
{
    undo.performAndAdd(std::make_unique<UndoManager::LambdaAction>(std::move(perform), std::move(revert)));
}

}  // namespace

// --- both banks -----------------------------------------------------------------------------------

template <class Clip>
void ControllerClipBank<Clip>::setFilePath(const std::string& path, bool modified)
{
    filePath_ = path;
    modified_ = modified;
    name_ = getFileName(path, true);
    changed(kFilePathChanged);
}

template <class Clip>
void ControllerClipBank<Clip>::takeDocumentName(const std::string& name)
{
    // A name given by a document belongs to no file, so the path is emptied and the bank counts as
    // unmodified.
    filePath_.clear();
    modified_ = false;
    name_ = name;
    changed(kFilePathChanged);
}

template <class Clip>
void ControllerClipBank<Clip>::setModifiedFlag(bool modified)
{
    // Dependents hear only real changes; setting the same state again sends nothing.
    if (modified_ == modified)
        return;
    modified_ = modified;
    changed(kModifiedChanged);
}

template <class Clip>
void ControllerClipBank<Clip>::restoreFileState(const std::string& name, const std::string& path,
                                                bool modified)
{
    // Unlike setFilePath, this takes the name as given, because a bank named by a document has a
    // name but no path to derive it from.
    filePath_ = path;
    modified_ = modified;
    name_ = name;
    changed(kFilePathChanged);
}

template <class Clip>
typename ControllerClipBank<Clip>::SlotSnapshot ControllerClipBank<Clip>::snapshot(int32_t slot) const
{
    // The slot must be a valid one, since the clip is dereferenced without a test.
    const Clip& source = *clip(slot);
    SlotSnapshot kept;
    // The path is kept only while the file still matches the clip. The copy is kept in either
    // case, as the fallback for a file that can no longer be read.
    if (!source.filePath().empty() && !source.isModified())
        kept.path = source.filePath();
    using Copy = typename Clip::ClipboardCopy;
    // Shared and constant, so copying the snapshots into the undo functions does not copy the
    // clips.
    kept.copy = std::make_shared<const Copy>(Copy::fromControllerClip(source));
    return kept;
}

template <class Clip>
void ControllerClipBank<Clip>::restore(int32_t slot, const SlotSnapshot& kept)
{
    Clip& target = *clip(slot);
    // An unmodified file clip is read from its file again; without a path, or when reading fails,
    // the copy is loaded instead.
    if (kept.path.empty() || !rereadFile(target, kept.path)) {
        target.loadFromClipboard(*kept.copy);
        return;
    }
    // View edits made after the file was loaded are not in it, so they are put back from the copy
    // once the file has been read.
    if (kept.copy->viewEdited) {
        target.viewSettingsFromJson(kept.copy->viewSettings);
        target.takeFileState(target.filePath(), false, true);
    }
}

template <class Clip>
void ControllerClipBank<Clip>::loadClipsFromBank(const std::string& path, UndoManager& undo,
                                                 INorvaController& controller)
{
    // Read once and shared with the undo step, so redo works from memory even if the file has
    // since changed or gone.
    auto payload = std::make_shared<nlohmann::json>();
    // A refused file ends the load before any slot is touched, and no undo step is recorded.
    if (!readBankPayload(path, bankFileType(), *payload)) {
        controller.alert(bankAlertTitle(), kAttemptedPath, path.c_str());
        return;
    }
    std::vector<SlotSnapshot> snapshots;
    for (int32_t slot = 0; slot < kNumSlots; ++slot)
        snapshots.push_back(snapshot(slot));
    // The old name, path and modified flag are captured while the arguments are built, before the
    // load runs and replaces them. The controller is held by reference and has to outlive the
    // step.
    performAndRecord(
        undo,
        [this, payload, &controller, path] {
            controller.stopClipRecording();
            for (int32_t slot = 0; slot < kNumSlots; ++slot)
                loadBankMemberOf(*clip(slot), *payload);
            setFilePath(path, false);
        },
        [this, &controller, snapshots, oldName = name(), previous = filePath(), modified = isModified()] {
            controller.stopClipRecording();
            for (int32_t slot = 0; slot < kNumSlots; ++slot)
                restore(slot, snapshots[size_t(slot)]);
            // Set after the slots, so the bank's old file state stands whatever restoring the
            // clips did to it.
            restoreFileState(oldName, previous, modified);
        });
}

template <class Clip>
void ControllerClipBank<Clip>::loadClips(std::vector<std::string> paths, int32_t startSlot, UndoManager& undo,
                                         INorvaController& controller)
{
    if (startSlot < 0 || startSlot >= kNumSlots)
        return;
    // Paths beyond the last slot are dropped: from slot 10, five paths become two, for slots 10
    // and 11.
    if (paths.size() > size_t(kNumSlots - startSlot))
        paths.resize(size_t(kNumSlots - startSlot));
    std::vector<SlotSnapshot> snapshots;
    for (size_t i = 0; i < paths.size(); ++i)
        snapshots.push_back(snapshot(startSlot + int32_t(i)));
    // Asked once and captured, so that load and undo treat a running recording alike.
    const bool stopRecording = listLoadStopsRecording();
    performAndRecord(
        undo,
        [this, paths, startSlot, &controller, stopRecording] {
            if (stopRecording)
                controller.stopClipRecording();
            // A file that cannot be loaded raises its alert and the next one still follows. Redo
            // reads the files again, unlike a bank load, which keeps its payload.
            for (size_t i = 0; i < paths.size(); ++i)
                loadListedFile(*clip(startSlot + int32_t(i)), paths[i], controller);
            setModifiedFlag(true);
        },
        [this, startSlot, &controller, stopRecording, snapshots, modified = isModified()] {
            if (stopRecording)
                controller.stopClipRecording();
            for (size_t i = 0; i < snapshots.size(); ++i)
                restore(startSlot + int32_t(i), snapshots[i]);
            // Loading a list leaves the bank's name and path alone, so only the flag has to go
            // back.
            setModifiedFlag(modified);
        });
}

// Passes on the non-empty paths this bank takes, closed up into consecutive slots from startSlot,
// and returns how many there were. When none is taken, no undo step is made.
template <class Clip>
int32_t ControllerClipBank<Clip>::loadDroppedFiles(const std::vector<std::string>& paths, int32_t startSlot,
                                                   UndoManager& undo, INorvaController& controller)
{
    std::vector<std::string> taken;
    for (size_t j = 0; j < paths.size() && startSlot + int32_t(j) < kNumSlots; ++j)
        if (!paths[j].empty() && takesFile(paths[j]))
            taken.push_back(paths[j]);
    if (!taken.empty())
        loadClips(taken, startSlot, undo, controller);
    return int32_t(taken.size());
}

// The member definitions are in this source file, so other files can link to them only through
// these two instantiations.
template class ControllerClipBank<ControllerMidiClip>;
template class ControllerClipBank<ControllerArpClip>;

// --- the clip player's bank -------------------------------------------------------------------------

bool ControllerMidiClipBank::isMidiPath(const std::string& path)
{
    return extensionMatches(path, "mid");
}

bool ControllerMidiClipBank::isClipPath(const std::string& path)
{
    return extensionMatches(path, kClipFileKind);
}

const char* ControllerMidiClipBank::bankFileType() const
{
    return "VellClipBank";
}

const char* ControllerMidiClipBank::bankAlertTitle() const
{
    return "Unable to Load Clip Bank: File is Missing or Invalid";
}

bool ControllerMidiClipBank::takesFile(const std::string& path) const
{
    return isMidiPath(path) || isClipPath(path);
}

void ControllerMidiClipBank::loadListedFile(ControllerMidiClip& target, const std::string& path,
                                            INorvaController& controller)
{
    if (isMidiPath(path)) {
        // Filled when the file has too many notes, which gets an alert of its own; if it stays
        // empty, the file was missing or invalid.
        std::string refusal;
        if (target.loadMidiFile(path, &refusal))
            return;
        if (!refusal.empty())
            controller.alert("Unable to Load MIDI File: Too Many Notes", "%s The attempted path is here: %s",
                             refusal.c_str(), path.c_str());
        else
            controller.alert("Unable to Load MIDI File: File is Missing or Invalid", kAttemptedPath,
                             path.c_str());
    } else if (isClipPath(path)) {
        // A path of neither kind is passed over without an alert.
        if (!target.loadFromFile(path, kClipFileKind))
            controller.alert("Unable to Load Clip File: File is Missing or Invalid", kAttemptedPath,
                             path.c_str());
    }
}

bool ControllerMidiClipBank::rereadFile(ControllerMidiClip& target, const std::string& path)
{
    // Raises no alert: a failure here only makes restore fall back to its copy.
    if (isMidiPath(path))
        return target.loadMidiFile(path);
    return isClipPath(path) && target.loadFromFile(path, kClipFileKind);
}

// --- the arpeggiator's bank -------------------------------------------------------------------------

bool ControllerArpClipBank::isArpPath(const std::string& path)
{
    return extensionMatches(path, kArpFileKind);
}

const char* ControllerArpClipBank::bankFileType() const
{
    return "VellArpBank";
}

const char* ControllerArpClipBank::bankAlertTitle() const
{
    return "Unable to Load Arp Bank: File is Missing or Invalid";
}

void ControllerArpClipBank::loadListedFile(ControllerArpClip& target, const std::string& path,
                                           INorvaController& controller)
{
    // A path with another extension is ignored silently; only an arp file that fails to load
    // raises the alert.
    if (isArpPath(path) && !target.loadFromFile(path, kArpFileKind))
        controller.alert("Unable to Load Arp File: File is Missing or Invalid", kAttemptedPath, path.c_str());
}

bool ControllerArpClipBank::rereadFile(ControllerArpClip& target, const std::string& path)
{
    return isArpPath(path) && target.loadFromFile(path, kArpFileKind);
}
