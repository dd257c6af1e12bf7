// Applying the controller part of a host state or a preset body: preset texts, macro names and
// defaults, display names, editor values, the MIDI map, locks and links.
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/State/FileHeader.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/NorvaParameter.h"

using namespace vst3;
using nlohmann::json;

namespace {

// Spreads the values of one JSON document over the context, the macro parameters, the racks, the
// clip banks and the MIDI map. loadFromJson sets the steps: the texts first, then a product and
// version check that can end the load, then the rest, with locks and links last. Its `full` flag
// separates a whole load from a partial one, which leaves the preset name, path, revert action and
// edited flag as they are. Locked macros and the locked clip or arp bank keep what they hold.
constexpr int32_t kNumLFOs = 10;
constexpr ParamID kPresetNameParamID = 0x7FFFFFFF;

// The object under `key`, or null when absent or not an object.
const json* objectAt(const json& document, const std::string& key)
{
    const auto found = document.find(key);
    // The pointer leads into the document itself, so it is good only while the document lives
    // unchanged.
    return found != document.end() && found->is_object() ? &*found : nullptr;
}

bool listNames(const json& document, const char* list, const char* name)
{
    const auto found = document.find(list);
    if (found == document.end() || !found->is_array())
        return false;
    for (const json& element : *found)
        if (element.is_string() && element.get_ref<const std::string&>() == name)
            return true;
    return false;
}

}  // namespace

void NorvaController::announcePresetName()
{
    // The value 0.0 carries nothing: under this wrapper getParamStringByValue answers this id with
    // the preset name, whatever the value.
    if (context_.wrapperKind == kWrapperAU)
        if (IComponentHandler* handler = getComponentHandler())
            handler->performEdit(kPresetNameParamID, 0.0);
}

void NorvaController::setPresetEditedFlag(bool edited)
{
    // Dependents hear of a real change only, so repeated edits of an edited preset cost no
    // messages.
    if (presetEdited_ == edited)
        return;
    presetEdited_ = edited;
    tellDependents(kPresetEditedChanged);
}

void NorvaController::loadFromJson(const json& document, bool full)
{
    if (!document.is_object())
        return;
    RestartComponentScope scope(*this);
    if (!full)
        restoredControllerState_.reset();
    if (full) {
        // The text has to be in place before the announcement, since it is what
        // getParamStringByValue hands back.
        context_.presetName->setTextAndNotify(soundjson::stringMember(document, "presetName"));
        announcePresetName();
    }
    // The author lock and these texts are taken before the product and version checks, so a
    // document rejected below has still replaced them.
    context_.presetAuthorLocked = soundjson::boolMember(document, "presetAuthorLocked", false);
    context_.presetAuthor->setTextAndNotify(soundjson::stringMember(document, "presetAuthor"));
    context_.presetDescription->setTextAndNotify(soundjson::stringMember(document, "presetDescription"));
    if (full) {
        selectedPresetPath_ = soundjson::stringMember(document, "selectedPresetPath");
        // The revert action captures this copy, so it goes back to the path loaded here even after
        // selectedPresetPath_ changes. With no path the action stays an empty function, which must
        // be tested before a call.
        const std::string path = selectedPresetPath_;
        revertAction_ = path.empty() ? std::function<void()>()
                                     : [this, path] { loadPreset(path.c_str(), true, false, false, false); };
    }
    if (!isOwnProduct(document))
        return;
    // A missing or newer version ends the load here, with macros, racks, clips, MIDI map and locks
    // untouched.
    switch (checkDocumentVersion(document)) {
    case DocumentVersion::Missing:
        queueDialogRequest("Error", "No version number found in preset data.");
        return;
    case DocumentVersion::Newer:
        queueDialogRequest("Error", "");
        return;
    case DocumentVersion::Accepted:
        break;
    }
    const bool defaultPreset = soundjson::boolMember(document, "defaultPreset", false);

    // An unlocked macro without an entry falls back to its default name and a default of 0.0, so
    // nothing lingers from the document before.
    for (int32_t i = 0; i < kNumMacros; ++i) {
        NorvaParameter* macro = getNorvaParameter(makeMacroParamID(i, 0));
        if (!macro || macro->isLocked())
            continue;
        const json* entry = objectAt(document, "Macro" + std::to_string(i));
        const std::string name =
            entry ? soundjson::stringMember(*entry, "name", defaultMacroName(i)) : defaultMacroName(i);
        setMacroName(i, name.c_str(), false);
        double defaultValue = 0.0;
        if (entry)
            if (const auto value = entry->find("default"); value != entry->end() && value->is_number())
                defaultValue = NorvaParameter::clampNormalized(value->get<double>());
        macro->getInfo().defaultNormalizedValue = defaultValue;
        macro->changed();
        raiseRestartFlags(kParamTitlesChanged);
    }

    for (auto& rack : racks_)
        rack->loadFromJson(document, defaultPreset);
    // A rack missing from the document gets an empty name, which clears the old one; the LFO and
    // voice panel names below work alike.
    for (int32_t j = 0; j < kNumRacks; ++j) {
        const json* rack = objectAt(document, "FXRack" + std::to_string(j));
        context_.fxRackNames[static_cast<size_t>(j)] =
            rack ? soundjson::stringMember(*rack, "displayName") : std::string();
    }
    for (int32_t j = 0; j < kNumLFOs; ++j) {
        const json* lfo = objectAt(document, "LFO" + std::to_string(j));
        const auto at = static_cast<size_t>(j);
        context_.lfoCurveNames[at] = lfo ? soundjson::stringMember(*lfo, "curveDisplayName") : std::string();
        context_.lfoPathNames[at] = lfo ? soundjson::stringMember(*lfo, "pathDisplayName") : std::string();
    }
    const json* panel = objectAt(document, "VoicePanel0");
    context_.voicePanelName = panel ? soundjson::stringMember(*panel, "displayName") : std::string();
    readClipBanks(document);
    // The keys that start clips and patterns take the names and octaves just read.
    if (!locks_.clipPlayer || !locks_.arp)
        updatePitchNames();
    // Only a JSON integer counts: 3 is taken, while 3.0 or "3" gives kNoPreviewClip.
    const auto previewClip = document.find("defaultPreviewClip");
    context_.defaultPreviewClip = previewClip != document.end() && previewClip->is_number_integer()
                                      ? previewClip->get<int32_t>()
                                      : ControllerContext::kNoPreviewClip;
    defaultPresetDocument_ = defaultPreset;
    readTemplateBlocks(document, defaultPreset);

    // A full load reads the map whether or not the key exists. A partial load follows the
    // preference: switched on, a document without a map clears the current one; switched off, the
    // map stays.
    if (full)
        readMidiMapJson(document);
    else if (Prefs::instance().getBool(Prefs::Bool::LoadMidiMapFromPresets)) {
        if (document.contains("midiMap"))
            readMidiMapJson(document);
        else
            clearMidiMap(true);
    }
    applyLocksAndLinks(document);
    // This comes last because setting a linked parameter above can run a coupled edit, and
    // performEdit marks the preset edited. Without the key the preset counts as edited.
    if (full)
        setPresetEditedFlag(soundjson::boolMember(document, "presetHasBeenEdited", true));
}

void NorvaController::readClipBanks(const json& document)
{
    if (!locks_.clipPlayer) {
        midiClipBank_->takeDocumentName(soundjson::stringMember(document, "clipBankDisplayName"));
        for (int32_t slot = 0; slot < ControllerMidiClipBank::kNumSlots; ++slot) {
            midiClipBank_->clip(slot)->viewSettingsFromJson(document);
            if (ClipMenuData* menu = context_.fileMenus.clips[static_cast<size_t>(slot)].get())
                menu->clearSelection(false);
        }
    }
    // The arp pattern menus keep their selection.
    if (!locks_.arp) {
        arpClipBank_->takeDocumentName(soundjson::stringMember(document, "arpBankDisplayName"));
        for (int32_t slot = 0; slot < ControllerArpClipBank::kNumSlots; ++slot)
            arpClipBank_->clip(slot)->viewSettingsFromJson(document);
    }
}

// Locks are only added here, never released. They go first so that the second pass leaves the
// parameters just locked alone.
void NorvaController::applyLocksAndLinks(const json& document)
{
    LinkedParamTable& table = LinkedParamTable::instance();
    for (const LinkedParamTable::Entry& entry : table.entries())
        if (listNames(document, "lockedParams", entry.stateName))
            setParamLock(entry.id, true, true, false);
    for (LinkedParamTable::Entry& entry : table.entries()) {
        if (isParamLocked(entry.id))
            continue;
        // For a parameter already linked, the table's shared value wins over the one this
        // controller holds. A link made new by the document starts from this controller's current
        // value.
        if (entry.isLinked()) {
            setParamNormalized(entry.id, entry.load());
        } else if (listNames(document, "linkedParams", entry.stateName)) {
            Parameter* parameter = getParameterObject(entry.id);
            entry.link(parameter ? parameter->getNormalized() : 0.0);
        }
    }
}
