// The controller's state for the host, the processor's state as the controller mirrors it, and
// the controller part of every state and preset document.
#include "source/Controller/ControllerDocumentCheck.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Messages/StreamIO.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/StateMigration.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Modulation/ModSlotSources.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/SoundDocumentCheck.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"
#include "sdk/vst3/stringconvert.h"

#include <climits>
#include <string_view>

using namespace vst3;
using nlohmann::json;

namespace {

// A document's "component" member tells whose state it is: getState writes this tag, setState
// accepts nothing else, and setComponentState accepts only the processor's.
constexpr const char* kControllerComponent = "controller";
constexpr const char* kProcessorComponent = "processor";
constexpr int32_t kNumLFOs = 10;
// A limit in UTF-8 bytes, so a name with accented letters holds fewer characters than this.
constexpr size_t kMacroNameBytes = 255;

// Decodes a host stream's container: null when it cannot be read.
json readStateDocument(IBStream* stream)
{
    json document;
    const std::vector<uint8_t> bytes = readWholeStream(stream);
    // An empty stream counts as unreadable too. Both callers meet the null with their is_object()
    // test and answer kResultFalse.
    if (bytes.empty() || !VellJson::decompress(document, bytes.data(), bytes.size()))
        return nullptr;
    return document;
}

}  // namespace

// Macros count from 0 and their titles from 1, so macro 0 gives "Macro 1". isMacroWritten compares
// titles with this text and with initMacroName's "Macro1"; changing either spelling makes
// untouched macros look renamed.
std::string NorvaController::defaultMacroName(int32_t macro)
{
    return "Macro " + std::to_string(macro + 1);
}

std::string NorvaController::initMacroName(int32_t macro)
{
    return "Macro" + std::to_string(macro + 1);
}

json NorvaController::makePresetHeader(const std::string& name) const
{
    json header;
    writeFileHeader(header, isEffect());
    header["presetName"] = name;
    header["presetAuthor"] = context_.presetAuthor->getText();
    header["presetDescription"] = context_.presetDescription->getText();
    if (context_.presetAuthorLocked)
        header["presetAuthorLocked"] = true;
    return header;
}

// The header is built first and copied into the payload, so both carry the same preset fields and
// component tag. Exceptions end here as kResultFalse and do not reach the host.
tresult NorvaController::getState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    try {
        // Drops the document setState kept, even if the save then fails, so that a later
        // setComponentState does not lay old values over what has changed since.
        restoredControllerState_.reset();
        json header = makePresetHeader(context_.presetName->getText());
        header["component"] = kControllerComponent;
        json payload = header;
        writeControllerJson(payload, true);
        // Both lists hold state names, not ids, in the table's order, and an empty list is left
        // out of the payload.
        json linked = json::array();
        json locked = json::array();
        for (const LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
            if (entry.isLinked())
                linked.push_back(entry.stateName);
        for (const LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
            if (isParamLocked(entry.id))
                locked.push_back(entry.stateName);
        if (!linked.empty())
            payload["linkedParams"] = std::move(linked);
        if (!locked.empty())
            payload["lockedParams"] = std::move(locked);
        const std::vector<uint8_t> bytes = VellJson::compress(payload, header);
        // The stream interface counts bytes in 32 bits, so a larger result is refused before
        // anything is written.
        if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
            return kResultFalse;
        return writeStreamFully(state, bytes.data(), static_cast<int64_t>(bytes.size())) ? kResultOk
                                                                                         : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

// All checks come before loadFromJson, so a refused document leaves the controller and the kept
// document as they were.
tresult NorvaController::setState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    try {
        json document = readStateDocument(state);
        // The object test has to stand first: a null from readStateDocument stops here, before its
        // members are looked up.
        if (!document.is_object() || soundjson::stringMember(document, "component") != kControllerComponent ||
            !findControllerDocumentError(document).empty())
            return kResultFalse;
        if (!isOwnProduct(document) || checkDocumentVersion(document) != DocumentVersion::Accepted)
            return kResultFalse;
        loadFromJson(document, true);
        // Kept so that setComponentState can apply it again: a host that restores the controller
        // first still ends with this document on top. The move has to follow loadFromJson, which
        // reads the document.
        restoredControllerState_ = std::make_unique<json>(std::move(document));
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

tresult NorvaController::setComponentState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    try {
        json document = readStateDocument(state);
        // Tag, product and version are tested before migration, so another component's or
        // product's document is never migrated.
        if (!document.is_object() || soundjson::stringMember(document, "component") != kProcessorComponent ||
            !isOwnProduct(document) || checkDocumentVersion(document) != DocumentVersion::Accepted)
            return kResultFalse;
        // The checks read a migrated copy: a document that cannot be migrated or read is refused
        // before anything changes.
        try {
            migrateStateJson(document);
        } catch (const std::exception&) {
            return kResultFalse;
        }
        if (!findSoundDocumentError(document).empty() || !findComponentDocumentError(document).empty())
            return kResultFalse;
        // The scope lives until the return, so it spans both the processor's values and the
        // controller document laid over them.
        RestartComponentScope scope(*this);
        loadComponentStateFromJson(document, true);
        // Runs last so that the controller's own values win over those just mirrored. The document
        // is not cleared here: the next setComponentState applies it again unless it was dropped
        // in between, as getState does.
        if (restoredControllerState_)
            loadFromJson(*restoredControllerState_, true);
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

bool NorvaController::isMacroWritten(int32_t macro)
{
    // A macro that a mod slot takes as its main or aux source, in the tables the processor
    // publishes once connected; and, connected or not, a macro that carries a name or a default
    // a musician set.
    NorvaParameter* parameter = getNorvaParameter(makeMacroParamID(macro, 0));
    if (!parameter)
        return false;
    const NorvaDSPSharedData* shared = getDSPSharedData();
    // Adding the macro number needs the macro sources to be numbered in one run from
    // kSourceMacro1. The shared data and its table may both be null, in which case the title and
    // default decide alone.
    if (shared && shared->modSlotSources && shared->modSlotSources->uses(kSourceMacro1 + macro))
        return true;
    const std::string title = utf16ToUtf8(parameter->getInfo().title, 128);
    // Macro 2 titled "Macro 3" or "Macro3" with a default of 0 is not written; titled "Cutoff", or
    // with a default of 0.25, it is.
    return (title != defaultMacroName(macro) && title != initMacroName(macro)) ||
           parameter->getInfo().defaultNormalizedValue != 0.0;
}

// Shared by states and presets: forState adds the macro defaults, the edited flag and the selected
// preset's path, which a preset does without. The result is whatever writeMidiMapJson answers.
int32_t NorvaController::writeControllerJson(json& out, bool forState)
{
    for (int32_t i = 0; i < kNumMacros; ++i) {
        if (!isMacroWritten(i))
            continue;
        NorvaParameter* parameter = getNorvaParameter(makeMacroParamID(i, 0));
        std::string title = utf16ToUtf8(parameter->getInfo().title, 128);
        // A cut at the bare byte limit could split a multi-byte character and leave invalid UTF-8
        // in the JSON, so the length comes from utf8CutLength.
        title.resize(utf8CutLength(title, kMacroNameBytes));
        // Keys count from 0, unlike titles: the macro titled "Macro 1" is stored under "Macro0".
        json& macro = out["Macro" + std::to_string(i)];
        macro["name"] = title;
        const double defaultValue = parameter->getInfo().defaultNormalizedValue;
        if (forState && defaultValue != 0.0)
            macro["default"] = defaultValue;
    }
    for (const auto& rack : racks_)
        rack->toJson(out, forState);
    // Indexing twice creates the object if it is absent and otherwise adds to it, so other members
    // already under the key stay. The LFO and voice panel names merge in the same way.
    for (int32_t j = 0; j < kNumRacks; ++j)
        out["FXRack" + std::to_string(j)]["displayName"] = context_.fxRackNames[static_cast<size_t>(j)];
    for (int32_t j = 0; j < kNumLFOs; ++j) {
        const auto at = static_cast<size_t>(j);
        // Empty curve and path names are left out, whereas rack and voice panel names are written
        // even when empty.
        if (!context_.lfoCurveNames[at].empty())
            out["LFO" + std::to_string(j)]["curveDisplayName"] = context_.lfoCurveNames[at];
        if (!context_.lfoPathNames[at].empty())
            out["LFO" + std::to_string(j)]["pathDisplayName"] = context_.lfoPathNames[at];
    }
    out["VoicePanel0"]["displayName"] = context_.voicePanelName;
    for (int32_t slot = 0; slot < ControllerMidiClipBank::kNumSlots; ++slot)
        midiClipBank_->clip(slot)->viewSettingsToJson(out, false);
    for (int32_t slot = 0; slot < ControllerArpClipBank::kNumSlots; ++slot)
        arpClipBank_->clip(slot)->viewSettingsToJson(out, false);
    out["clipBankDisplayName"] = midiClipBank_->name();
    out["arpBankDisplayName"] = arpClipBank_->name();
    writeTemplateBlocks(out);
    if (forState) {
        out["presetHasBeenEdited"] = presetEdited_;
        if (!selectedPresetPath_.empty())
            out["selectedPresetPath"] = selectedPresetPath_;
    }
    if (context_.defaultPreviewClip != ControllerContext::kNoPreviewClip)
        out["defaultPreviewClip"] = context_.defaultPreviewClip;
    return writeMidiMapJson(out);
}

// --- Editor template values ----------------------------------------------------------------------

namespace {

// Templates stored per instance: the oscillator type pages (three oscillators) and the
// oscillator page (five); other module templates are not stored.
int32_t storedInstanceCount(std::string_view name)
{
    if (name == "GranularOsc" || name == "MultiSampleOsc" || name == "SpectralOsc" || name == "WTOsc")
        return 3;
    // Zero marks a module template as not stored: the writer skips it, and the reader's instance
    // loop runs no times.
    return name == "Osc" ? 5 : 0;
}

// Flag bit 1 marks a stored parameter. The name is needed as well because it becomes the JSON key.
bool isStoredParam(const UITemplateParams& templ, int32_t index)
{
    return (templ.spec(index).flags & 1) != 0 && templ.paramName(index) != nullptr;
}

}  // namespace

// Writes two shapes: a template that belongs to no module becomes one object of name and
// normalized value, a module template an array with one such object per instance.
// readTemplateBlocks relies on both.
void NorvaController::writeTemplateBlocks(json& out)
{
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        const UITemplateParams* templ = getUITemplateParams(t);
        if (!templ || templ->paramCount() == 0)
            continue;
        if (!templ->isModuleTemplate()) {
            json block = json::object();
            for (int32_t i = 0; i < templ->paramCount(); ++i)
                if (isStoredParam(*templ, i))
                    if (Parameter* parameter = uiParams_.getParameter(templ->paramIDOfIndex(i, 0)))
                        block[templ->paramName(i)] = parameter->getNormalized();
            if (!block.empty())
                out[templ->name] = std::move(block);
            continue;
        }
        const int32_t instances = storedInstanceCount(templ->name);
        if (instances == 0)
            continue;
        json list = json::array();
        // The list has an element for each instance even when nothing was found, so its size
        // cannot tell whether there is anything to store. The empty elements keep position equal
        // to instance number: values for instance 2 alone give [{}, {}, {...}].
        bool any = false;
        for (int32_t instance = 0; instance < instances; ++instance) {
            json element = json::object();
            for (int32_t i = 0; i < templ->paramCount(); ++i)
                if (isStoredParam(*templ, i))
                    if (Parameter* parameter = getParameterObject(templ->paramIDOfIndex(i, instance))) {
                        element[templ->paramName(i)] = parameter->getNormalized();
                        any = true;
                    }
            list.push_back(std::move(element));
        }
        if (any)
            out[templ->name] = std::move(list);
    }
}

// A value missing from the document sets its parameter to the default instead of leaving it, so
// nothing of the previous preset lingers. Locked templates and skipped array elements are the
// exceptions.
void NorvaController::readTemplateBlocks(const json& document, bool defaultPreset)
{
    // Parameters with flag bit 2 are read only for the default preset: flags of 3 mean written to
    // every document, yet left alone when an ordinary one loads.
    auto takesPart = [defaultPreset](const UITemplateParams& templ, int32_t index) {
        return isStoredParam(templ, index) && (defaultPreset || (templ.spec(index).flags & 2) == 0);
    };
    // find() on a JSON value that is not an object answers end(), so a malformed element falls
    // back just as a missing or non-numeric member does.
    auto valueOr = [](const json& object, const char* name, double fallback) {
        const auto found = object.find(name);
        return found != object.end() && found->is_number() ? found->get<double>() : fallback;
    };
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        const UITemplateParams* templ = getUITemplateParams(t);
        if (!templ || templ->paramCount() == 0)
            continue;
        const std::string_view name = templ->name;
        // A locked clip player or arpeggiator keeps its values, even when the templates are reset.
        if ((name == "ClipPlayer" && locks_.clipPlayer) || (name == "Arp" && locks_.arp))
            continue;
        const auto block = document.find(templ->name);
        const bool present = block != document.end();
        if (!templ->isModuleTemplate()) {
            for (int32_t i = 0; i < templ->paramCount(); ++i) {
                if (!takesPart(*templ, i))
                    continue;
                Parameter* parameter = uiParams_.getParameter(templ->paramIDOfIndex(i, 0));
                if (!parameter)
                    continue;
                const double fallback = parameter->getInfo().defaultNormalizedValue;
                parameter->setNormalized(present && block->is_object()
                                             ? valueOr(*block, templ->paramName(i), fallback)
                                             : fallback);
            }
            continue;
        }
        const int32_t instances = storedInstanceCount(name);
        for (int32_t instance = 0; instance < instances; ++instance) {
            const bool asArray = present && block->is_array();
            // With an array, an instance past its end or null keeps its current values; without
            // one, each instance goes to its defaults. A "WTOsc" array of two elements sets
            // instances 0 and 1 and leaves 2 alone, while a document with no "WTOsc" resets all
            // three.
            if (asArray && (static_cast<size_t>(instance) >= block->size() || (*block)[instance].is_null()))
                continue;
            for (int32_t i = 0; i < templ->paramCount(); ++i) {
                if (!takesPart(*templ, i))
                    continue;
                Parameter* parameter = getParameterObject(templ->paramIDOfIndex(i, instance));
                if (!parameter)
                    continue;
                const double fallback = parameter->getInfo().defaultNormalizedValue;
                parameter->setNormalized(asArray ? valueOr((*block)[instance], templ->paramName(i), fallback)
                                                 : fallback);
            }
        }
    }
}

// In an empty document each lookup misses, so parameters take their defaults; passing true
// includes those with flag bit 2.
void NorvaController::resetTemplateParameters()
{
    readTemplateBlocks(json::object(), true);
}
