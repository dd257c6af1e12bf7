// Files that hold a part of a sound: one effect, the chain of an FX rack, a curve shape and the
// MIDI controller map. Each load of a sound part is one undo step.
#include "source/Controller/Legacy/LegacyCurves.h"
#include "source/Controller/Legacy/LegacyFxImport.h"
#include "source/Controller/Legacy/LegacyMidiMap.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace vst3;
using nlohmann::json;

namespace {

// These texts are written into saved files and asked for again on reading, so changing one cuts
// off the files that already carry it.
constexpr const char* kEffectFileType = "NorvaFX";
constexpr const char* kRackFileType = "NorvaFXRack";
constexpr const char* kShapeFileType = "VellShape";
constexpr const char* kMidiMapFileType = "NorvaMIDIMap";
// The curve sits under this key in shape files for every module type, not just for LFOs.
constexpr const char* kShapeKey = "LFO";
// First-generation effect and shape files, told apart by their extension.
constexpr const char* kFirstGenerationEffect = "fxs";
constexpr const char* kFirstGenerationShape = "shp";
// First-generation shape and effect files hold at most a few kilobytes; larger files are none.
constexpr uint64_t kMaxFirstGenerationFileBytes = 1 << 20;
// Raised after an effect or a rack is applied, since both the values and the names of its
// parameters may differ from before.
constexpr int32_t kRestartValuesAndTitles = kParamValuesChanged | kParamTitlesChanged;

// The rack's list of effects, or null when the document holds none.
const json* rackEffects(const json& document)
{
    if (!document.is_object())
        return nullptr;
    const auto rack = document.find("FXRack");
    if (rack == document.end() || !rack->is_object())
        return nullptr;
    const auto effects = rack->find("FX");
    return effects != rack->end() && effects->is_array() ? &*effects : nullptr;
}

// Reads a sound-part file: its container of `fileType`, or, for a file without a container header,
// what `importLegacy` makes of its bytes.
bool readSoundPartFile(const char* path, const char* fileType, json& body,
                       const std::function<bool(const std::vector<uint8_t>&)>& importLegacy)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = readFileBytes(path, VellJson::kMaxFileSize);
    } catch (...) {
        return false;
    }
    // Only a file without a container header gets a second chance as a first-generation file. A
    // refused container is final, so a file of another type is never passed to the legacy import.
    switch (readTypedContainer(bytes, fileType, body)) {
    case TypedContainerRead::kRead:
        return true;
    case TypedContainerRead::kRefused:
        return false;
    case TypedContainerRead::kNoHeader:
        break;
    }
    return !bytes.empty() && importLegacy(bytes);
}

}  // namespace

// --- Effects ---------------------------------------------------------------------------------------

void NorvaController::loadFX(const char* path, int32_t slot)
{
    // The slot number holds rack and position: 104 means position 4 of rack 1. Negative numbers
    // are caught first, because dividing them would not give a usable pair.
    const ControllerFXRack::Slot* target = slot < 0 ? nullptr : slotAt(slot / 100, slot % 100);
    if (!path || !target)
        return;
    const int32_t type = target->fxType;
    const char* typeName = fxModuleTypeName(type);
    json body;
    if (hasFileExtension(path, kFirstGenerationEffect)) {
        // A first-generation effect preset of the slot's effect; one that does not convert is
        // dropped without a message.
        const std::vector<uint8_t> bytes = readFileBytes(path, kMaxFirstGenerationFileBytes);
        if (!importLegacyFXPreset(LegacyImportContext{isEffect(), this}, body, bytes.data(), bytes.size(),
                                  type))
            return;
    } else {
        if (!readTypedContainerFile(path, kEffectFileType, body)) {
            alert("Error", "Could not read FX data from %s", path);
            return;
        }
        // The file must hold the same effect as the slot. A missing type reads as -1 here and is
        // refused, unlike in applyFXPresetJson, where it counts as a match.
        if (!body.is_object() || !typeName || !body.contains(typeName) ||
            soundjson::intMember(body, "type", -1) != type) {
            alert("Error", "Invalid data in FX preset %s", path);
            return;
        }
    }
    // The old state is fetched before anything is applied. While an undo or redo runs this method
    // again, no further step is recorded.
    if (!undoManager_.isBusy() && sender_) {
        json before;
        sender_->sendAddToJson(typeName, slot, -1, false, before, kEffectFileType);
        // A redo reads the file again from its path, while the undo applies the state kept in
        // memory. That state is shared, so copying the stored action does not copy the whole
        // document.
        undoManager_.addLambdaAction([this, file = std::string(path), slot] { loadFX(file.c_str(), slot); },
                                     [this, state = std::make_shared<const json>(std::move(before)), slot] {
                                         applyFXPresetJson(*state, slot);
                                     });
    }
    applyFXPresetJson(body, slot);
    // Has to follow the load, because it copies the values just set into the defaults.
    setFXModuleDefaultsFromValues(slot / 100, slot % 100);
}

// Shared by the load and its undo. The same document goes to the processor through the sender and
// into the controller's own parameters, so both sides hold the same effect.
void NorvaController::applyFXPresetJson(const json& document, int32_t slot)
{
    const ControllerFXRack::Slot* target = slot < 0 ? nullptr : slotAt(slot / 100, slot % 100);
    if (!target || !document.is_object())
        return;
    const int32_t type = target->fxType;
    const char* typeName = fxModuleTypeName(type);
    // A state of another effect type is never applied (an undo after the slot changed its type).
    if (!typeName || soundjson::intMember(document, "type", type) != type)
        return;
    if (sender_)
        sender_->sendLoadJson(typeName, slot, -1, kEffectFileType, document, false);
    loadFXParamsFromJson(document, type, slot, true);
    raiseRestartFlags(kRestartValuesAndTitles);
}

// Writes the state that the sender reports for the slot, not the controller's parameters. The
// defaults move only after the file has been written.
void NorvaController::saveFXPreset(const char* path, int32_t slot)
{
    const ControllerFXRack::Slot* target = slot < 0 ? nullptr : slotAt(slot / 100, slot % 100);
    if (!path || !target || !sender_)
        return;
    json state;
    sender_->sendAddToJson("", slot, -1, false, state, kEffectFileType);
    json header = json::object();
    // Stays -1 when the state names no type, and the header then carries no effect name.
    const int32_t type = soundjson::intMember(state, "type", -1);
    // Distortion (type 0) files carry no effect name in their header.
    if (type >= 1 && type < kNumFXModuleTypes)
        if (const char* typeName = fxModuleTypeName(type))
            header["fxType"] = typeName;
    bool written = false;
    try {
        // A failure can come back as false or as an exception. Both end in the same message below.
        written = writeTypedContainerFile(state, path, kEffectFileType, isEffect(), header);
    } catch (...) {
        written = false;
    }
    if (!written) {
        alertSaveFailed(path);
        return;
    }
    setFXModuleDefaultsFromValues(slot / 100, slot % 100);
}

// --- FX racks ----------------------------------------------------------------------------------------

void NorvaController::loadFXRack(const char* path, int32_t bus)
{
    if (!path || !rackAt(bus))
        return;
    // A rack file without a container header is a first-generation rack; like every unreadable
    // rack file one that does not convert is ignored without a message.
    json body;
    // The body is filled either by the container reader or by the import, and must then hold a
    // list of effects. This is checked before the undo step is recorded, so an unusable file
    // leaves no empty step behind.
    if (!readSoundPartFile(path, kRackFileType, body,
                           [&](const std::vector<uint8_t>& bytes) {
                               return importLegacyFXRackPreset(LegacyImportContext{isEffect(), this}, body,
                                                               bytes.data(), bytes.size());
                           }) ||
        !rackEffects(body))
        return;
    // Taken before the rack is rebuilt. The undo goes through applyFXRackJson and so needs no
    // file, while a redo loads the file again.
    if (!undoManager_.isBusy() && sender_) {
        json before;
        sender_->sendAddToJson("FXRack", bus, -1, true, before, kRackFileType);
        undoManager_.addLambdaAction([this, file = std::string(path), bus] { loadFXRack(file.c_str(), bus); },
                                     [this, state = std::make_shared<const json>(std::move(before)), bus] {
                                         applyFXRackJson(*state, bus);
                                     });
    }
    applyFXRackJson(body, bus);
    setFXRackDefaultsFromValues(bus);
    // Set only here and not in applyFXRackJson, so an undo restores the effects without changing
    // the name shown.
    context_.fxRackNames[static_cast<size_t>(bus)] = getFileName(path, true);
    if (context_.fileMenus.fxRacks[static_cast<size_t>(bus)])
        context_.fileMenus.fxRacks[static_cast<size_t>(bus)]->selectPath(nullptr, path, false, false);
}

// Rebuilds the rack from nothing: the old modules go first, then the entries are added in their
// order in the document.
void NorvaController::applyFXRackJson(const json& document, int32_t bus)
{
    ControllerFXRack* rack = rackAt(bus);
    const json* effects = rackEffects(document);
    if (!rack)
        return;
    // Checked before anything is removed, so a document without a list of effects leaves the rack
    // as it was.
    if (!effects) {
        alert("Error", "Could not load FX rack data");
        return;
    }
    RestartComponentScope scope(*this);
    // Remembered because the lock is switched off for the rebuild and put back to this state
    // afterwards.
    const bool locked = isFXRackLocked(bus);
    setModuleLock("FXRack", bus, false, true, true);
    // Counts down so that each removal takes the last module and moves no other.
    for (auto n = static_cast<int32_t>(rack->slots().size()); n > 0; --n)
        rack->removeModule(n - 1, false);
    // Entries of an unknown type are skipped; the effects after them close up.
    for (const json& entry : *effects) {
        const int32_t type = soundjson::intMember(entry, "type", -1);
        if (type < 0 || type >= kNumFXModuleTypes || !entry.is_object())
            continue;
        // Taken from the rack's present size and not from the entry's place in the list. If the
        // second of three entries is unknown, the third lands at position 1, which on rack 1 is
        // slot 101.
        const auto position = static_cast<int32_t>(rack->slots().size());
        if (!rack->insertModule(position, type, false, &entry))
            continue;
        // Runs after the insert, because the slot's parameters must exist before values can be
        // loaded into them.
        loadFXParamsFromJson(entry, type, bus * 100 + position, true);
    }
    setModuleLock("FXRack", bus, locked, true, true);
    if (sender_)
        sender_->sendFXRackMessageKind3(-1);
    raiseRestartFlags(kRestartValuesAndTitles);
}

void NorvaController::saveFXRack(const char* path, int32_t bus)
{
    if (!path || !rackAt(bus) || !sender_)
        return;
    json state;
    sender_->sendAddToJson("FXRack", bus, -1, true, state, kRackFileType);
    bool written = false;
    try {
        // A state that is no object counts as a failed save, so no file is written from it.
        written = state.is_object() && writeTypedContainerFile(state, path, kRackFileType, isEffect());
    } catch (...) {
        written = false;
    }
    if (!written) {
        alertSaveFailed(path);
        return;
    }
    // Reached only after a successful write; a failed save leaves the defaults alone.
    setFXRackDefaultsFromValues(bus);
}

// --- Shapes ------------------------------------------------------------------------------------------

void NorvaController::loadShape(const char* path, const char* moduleType, int32_t index, int32_t shape)
{
    // Negative numbers are refused here, and applyShapeJson checks the same again because the undo
    // calls it directly.
    if (!path || !moduleType || index < 0 || shape < 0)
        return;
    json body;
    if (hasFileExtension(path, kFirstGenerationShape)) {
        // A first-generation shape file, or the older bare curve block.
        const std::vector<uint8_t> bytes = readFileBytes(path, kMaxFirstGenerationFileBytes);
        // Indexing the empty body turns it into an object with this key, so an imported curve has
        // the same form as one read from a container.
        json& curve = body[kShapeKey];
        // The second converter runs only when the first rejects the bytes. Its last argument is
        // true for each module type other than "LFO".
        if (!importLegacyShapeFile(curve, bytes.data(), bytes.size()) &&
            !convertLegacyCurveToShapeJson(curve, bytes.data(), bytes.size(),
                                           std::strcmp(moduleType, "LFO") != 0))
            return;
    } else if (!readTypedContainerFile(path, kShapeFileType, body) || !body.is_object() ||
               !body.contains(kShapeKey)) {
        return;
    }
    // Without a sender there is nothing to undo, since applyShapeJson then changes nothing either.
    if (!undoManager_.isBusy() && sender_) {
        json before;
        sender_->sendAddToJson(moduleType, index, shape, true, before, kShapeFileType);
        // The module type is copied into a string, because the caller's pointer may be gone by the
        // time an undo or redo runs.
        undoManager_.addLambdaAction([this, file = std::string(path), type = std::string(moduleType), index,
                                      shape] { loadShape(file.c_str(), type.c_str(), index, shape); },
                                     [this, state = std::make_shared<const json>(std::move(before)),
                                      type = std::string(moduleType), index,
                                      shape] { applyShapeJson(*state, type.c_str(), index, shape); });
    }
    applyShapeJson(body, moduleType, index, shape);
}

void NorvaController::applyShapeJson(const json& document, const char* moduleType, int32_t index,
                                     int32_t shape)
{
    if (!moduleType || index < 0 || shape < 0 || !document.is_object() || !sender_)
        return;
    // Only the curve itself is sent, without the document around it. A document without the key
    // changes nothing.
    const auto curve = document.find(kShapeKey);
    if (curve != document.end())
        sender_->sendLoadJson(moduleType, index, shape, kShapeFileType, *curve, false);
}

// --- MIDI maps ----------------------------------------------------------------------------------------

bool NorvaController::loadMidiMapFile(const char* path)
{
    // A map without a container header is a first-generation map.
    json body;
    // The null test comes first, so the reader never sees a missing path. An unreadable file gives
    // false, and the message is left to the caller.
    if (!path || !readSoundPartFile(path, kMidiMapFileType, body, [&](const std::vector<uint8_t>& bytes) {
            return importLegacyMidiCCMap(LegacyImportContext{isEffect(), this}, body, bytes.data(),
                                         bytes.size());
        }))
        return false;
    // The existing map is untouched until this check has passed. Unlike the loads above, this
    // method records no undo step.
    if (!body.is_object() || !body.contains("midiMap") || !body["midiMap"].is_array())
        return false;
    readMidiMapJson(body);
    return true;
}

void NorvaController::saveMidiMap(const char* path)
{
    if (!path)
        return;
    json body = json::object();
    // The result is 0 when nothing is mapped. The save stops before the file is touched, so an
    // existing map is not replaced by an empty one.
    if (writeMidiMapJson(body) == 0) {
        alert("Save MIDI Map Failed", "There are no parameters mapped to a MIDI CC.");
        return;
    }
    saveJsonFile(body, path, kMidiMapFileType);
}
