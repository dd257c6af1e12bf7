/*
 * Checks the JSON types of a controller or component document and returns the first problem as a
 * text, with an empty text meaning that none was found. The two public functions go through the
 * members in a fixed order and stop at the first error. They share helpers for plain members, for
 * numbered objects such as "Macro0" and for the editor's template blocks. Absent members pass, so
 * a partial document is acceptable. Nothing is changed here, which lets a caller refuse a document
 * before it touches any state.
 */
#include "source/Controller/ControllerDocumentCheck.h"

#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <nlohmann/json.hpp>

#include <initializer_list>

using nlohmann::json;

namespace {

using soundjson::memberOf;

// An empty list passes; a single element that is not a string fails the whole list.
bool isStringList(const json& value)
{
    if (!value.is_array())
        return false;
    for (const json& element : value)
        if (!element.is_string())
            return false;
    return true;
}

// Members that must be texts, flags or numbers when present.
std::string checkScalars(const json& object, std::initializer_list<const char*> texts,
                         std::initializer_list<const char*> flags, std::initializer_list<const char*> numbers,
                         const std::string& where)
{
    // memberOf() gives null for a member that is not there, which skips the type test. The text in
    // "where" goes in front of the message, so an error inside a nested object names that object
    // too.
    for (const char* name : texts)
        if (const json* value = memberOf(object, name); value && !value->is_string())
            return where + "\"" + name + "\" must be a text";
    for (const char* name : flags)
        if (const json* value = memberOf(object, name); value && !value->is_boolean())
            return where + "\"" + name + "\" must be true or false";
    for (const char* name : numbers)
        if (const json* value = memberOf(object, name); value && !value->is_number())
            return where + "\"" + name + "\" must be a number";
    return {};
}

// "<prefix>0" .. "<prefix>count-1": objects whose named members are texts or numbers.
std::string checkIndexedObjects(const json& document, const char* prefix, int count,
                                std::initializer_list<const char*> texts,
                                std::initializer_list<const char*> numbers)
{
    // With the prefix "LFO" and a count of 10 this looks at "LFO0" to "LFO9". Gaps in the
    // numbering are skipped, and higher numbers are not looked at.
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        const json* object = memberOf(document, key.c_str());
        if (!object)
            continue;
        if (!object->is_object())
            return "\"" + key + "\" must be an object";
        // The key becomes the message's prefix, so a wrong name in the fourth macro reads:
        // "Macro3": "name" must be a text.
        if (std::string error = checkScalars(*object, texts, {}, numbers, "\"" + key + "\": ");
            !error.empty())
            return error;
    }
    return {};
}

std::string checkTemplateBlocks(const json& document)
{
    const char* const* names = uiTemplateNames();
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        const json* block = memberOf(document, names[t]);
        if (!block)
            continue;
        // Only a module template may have an array as its block, with one element per instance.
        // Its elements may be null, for an instance without data, or objects. Any other template,
        // or one without parameters here, needs a plain object.
        const UITemplateParams* templ = getUITemplateParams(t);
        const bool perInstance = templ && templ->isModuleTemplate();
        if (!perInstance && !block->is_object())
            return std::string("\"") + names[t] + "\" must be an object";
        if (perInstance && block->is_array())
            for (const json& element : *block)
                if (!element.is_null() && !element.is_object())
                    return std::string("\"") + names[t] + "\" must hold objects";
    }
    return {};
}

}  // namespace

std::string findControllerDocumentError(const json& document)
{
    if (!document.is_object())
        return "not an object";
    // The empty last argument means no prefix, as these members sit at the top level of the
    // document.
    if (std::string error = checkScalars(
            document,
            {"presetName", "presetAuthor", "presetDescription", "selectedPresetPath", "clipBankDisplayName",
             "arpBankDisplayName", "product", "component"},
            {"presetAuthorLocked", "presetHasBeenEdited", "defaultPreset"}, {"defaultPreviewClip"}, "");
        !error.empty())
        return error;
    // The counts are limits of the check: eight macros, three racks, ten LFOs and one voice panel.
    // If the controller gains more of one kind, its count here must grow too, or the extra objects
    // go unchecked.
    if (std::string error = checkIndexedObjects(document, "Macro", 8, {"name"}, {"default"}); !error.empty())
        return error;
    if (std::string error = checkIndexedObjects(document, "FXRack", 3, {"displayName"}, {}); !error.empty())
        return error;
    if (std::string error =
            checkIndexedObjects(document, "LFO", 10, {"curveDisplayName", "pathDisplayName"}, {});
        !error.empty())
        return error;
    if (std::string error = checkIndexedObjects(document, "VoicePanel", 1, {"displayName"}, {});
        !error.empty())
        return error;
    // Only the outer type is tested; the entries of the map are not looked at.
    if (const json* map = memberOf(document, "midiMap"); map && !map->is_array())
        return "\"midiMap\" must be an array";
    // The loop variable doubles as the name in the message, so a further list of texts needs only
    // its key added here.
    for (const char* list : {"lockedParams", "linkedParams"})
        if (const json* value = memberOf(document, list); value && !isStringList(*value))
            return std::string("\"") + list + "\" must be a list of texts";
    return checkTemplateBlocks(document);
}

std::string findComponentDocumentError(const json& document)
{
    if (!document.is_object())
        return "not an object";
    if (std::string error = checkScalars(document, {"product"}, {"lockOversampling", "lockTuning"}, {}, "");
        !error.empty())
        return error;
    // Without a quantizer object there is no scale or scale name to check, so the document passes
    // at this point.
    const json* quantizer = memberOf(document, "PitchQuantizer0");
    if (!quantizer || !quantizer->is_object())
        return {};
    if (const json* scale = memberOf(*quantizer, "scale")) {
        // The length matters as well as the type: a list of 11 or 13 numbers is refused with the
        // same message as a list holding a text.
        if (!scale->is_array() || scale->size() != 12)
            return "\"scale\" must be a list of 12 numbers";
        for (const json& code : *scale)
            if (!code.is_number())
                return "\"scale\" must be a list of 12 numbers";
    }
    return checkScalars(*quantizer, {"scaleName"}, {}, {}, "\"PitchQuantizer0\": ");
}
