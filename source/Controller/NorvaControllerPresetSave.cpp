// Saving the current sound as a preset file, which then becomes the current preset.
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "platform/ReplacingFile.h"
#include "source/Core/State/VellJson.h"
#include "source/Parameters/NorvaParameter.h"

#include <cmath>

using namespace vst3;
using nlohmann::json;

namespace {

// The span-keyboard mode of clip c is this id plus c * 1000.
constexpr ParamID kSpanKeyboardModeParamID = 111000006;
// Bounds the selected clip before it goes into a parameter id. Clips 0 to 11 give the ids
// 111000006 to 111011006.
constexpr int32_t kNumClips = 12;

}  // namespace

// An id without a parameter object reads as 0.0, so callers can't tell it from a parameter whose
// plain value is 0.
double NorvaController::plainValueOf(ParamID id)
{
    Parameter* parameter = getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

json NorvaController::collectPresetTags(const json& state)
{
    json tags = json::array();
    // Only the texts of a "tags" array are kept; a member of another type adds nothing.
    if (const auto found = state.find("tags"); found != state.end() && found->is_array())
        for (const json& tag : *found)
            if (tag.is_string())
                tags.push_back(tag);
    // The test is on the whole part of the plain value: 0 or higher adds the tag, -1 does not.
    if (std::trunc(plainValueOf(kPreviewClipParamID)) >= 0.0)
        tags.push_back("Preview");
    // The range test comes before the id is built, so a selection outside the clips reads no
    // parameter. Clip 3, for example, reads 111000006 + 3 * 1000 = 111003006.
    const auto clip = static_cast<int32_t>(plainValueOf(kSelectedClipParamID));
    if (clip >= 0 && clip < kNumClips &&
        std::trunc(plainValueOf(kSpanKeyboardModeParamID + static_cast<ParamID>(clip) * 1000)) != 0.0)
        tags.push_back("KB-Span");
    return tags;
}

// Makes the present macro values the ones a reset returns to. The defaults stay moved until the
// next save or until initPreset puts them back to 0.
void NorvaController::adoptMacroDefaults()
{
    for (int32_t i = 0; i < kNumMacros; ++i)
        if (NorvaParameter* macro = getNorvaParameter(makeMacroParamID(i, 0))) {
            macro->getInfo().defaultNormalizedValue = macro->getNormalized();
            macro->changed();
        }
}

// Gathers the sound, writes it, and only after a successful commit treats the file as the current
// preset. A wrong extension or a missing sender ends the call without a message.
void NorvaController::savePresetFile(const char* path)
{
    if (!hasFileExtension(path, kPresetFileType) || !sender_)
        return;
    try {
        json state;
        sender_->sendAddToJson("Global", 0, -1, false, state, kPresetFileType);
        if (!state.is_object())
            return;
        const std::string target = path;
        const std::string name = getFileName(target, true);
        json header = makePresetHeader(name);
        header["fileType"] = kPresetFileType;
        header["tags"] = collectPresetTags(state);
        // The header members go into the body as well and replace members of the same name there,
        // so both carry the same tags and file type. validatePresetFile merges them the same way
        // on loading.
        for (const auto& [key, value] : header.items())
            state[key] = value;
        writeControllerJson(state, false);
        const std::vector<uint8_t> bytes = VellJson::compress(state, header);

        // Written beside the target and renamed over it: a failed save keeps the old file whole.
        platform::ReplacingFile file(target);
        if (bytes.empty() || !file.isOpen() || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
            const std::string reason = bytes.empty()                  ? "the sound could not be encoded"
                                       : file.failureReason().empty() ? "the file could not be written"
                                                                      : file.failureReason();
            queueDialogRequest("Unable to Save Preset",
                               "The attempted path is here: " + target + "\n(" + reason + ")");
            return;
        }
        // Nothing of the controller's preset state changes before this point, so after a failed
        // write the earlier path, name and edited flag still stand.
        selectedPresetPath_ = target;
        context_.presetName->setTextAndNotify(name);
        announcePresetName();
        context_.presetManager->updateAfterSave(target.c_str(), context_.presetAuthor->getText().c_str(),
                                                context_.presetDescription->getText().c_str());
        setPresetEditedFlag(false);
        selectPresetInList(target, true);
        adoptMacroDefaults();
        for (int32_t rack = 0; rack < kNumRacks; ++rack)
            setFXRackDefaultsFromValues(rack);
    } catch (...) {
        // Uses the path argument because target exists only inside the try block.
        queueDialogRequest("Unable to Save Preset", std::string("The attempted path is here: ") + path);
    }
}
