// The init preset, the default preset, the preset path shown, preset file bodies loaded into
// both sides, and host program changes through the program entries.
#include "source/Controller/ControllerDocumentCheck.h"
#include "source/Controller/DefaultPresetFiles.h"
#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Controller/Legacy/LegacyPatch.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/ProgramEntries.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/StateMigration.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/SoundDocumentCheck.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace vst3;
using nlohmann::json;

namespace {

// Shown as the preset name after an init, whether or not a default preset file was loaded for it.
constexpr const char* kInitPresetName = " - Init - ";
constexpr const char* kUnableToLoadPreset = "Unable to Load Preset";
// Decides by extension alone which of the two readers in validatePresetFile gets the file.
constexpr const char* kFirstGenerationExtension = "fxp";
// Where the update advice sends a musician whose preset is newer than this build.
constexpr const char* kVendorDomain = "vellrecords.example";
// The default preset files below the presets folder, tried in order; the effect variant tries
// its own first.
// Editor pages that the init preset shows from their start, in this order.
constexpr ParamID kInitPageParamIDs[] = {421000004, 441000001, 438000034, 438000008,
                                         459000000, 438000033, 462000000, 462000001};
// initPreset pulses this parameter instead of just setting it.
constexpr ParamID kLFOEditorCloseParamID = 445000049;

}  // namespace

// Changes only the shown path and name and loads nothing. A null path counts as an empty one.
void NorvaController::setPresetPath(const char* path)
{
    selectedPresetPath_ = path ? path : "";
    context_.presetName->setTextAndNotify(getFileName(selectedPresetPath_, true));
    announcePresetName();
}

// Reads and checks a preset file without touching the current sound. On success the body is moved
// into out. On failure out is left alone and request says why. The request is filled in from the
// start, so callers must go by the return value and not by whether it has text.
bool NorvaController::validatePresetFile(const std::string& path, json& out, DialogRequest& request)
{
    request = DialogRequest{};
    request.title = kUnableToLoadPreset;
    request.message = path;
    try {
        if (hasFileExtension(path.c_str(), kFirstGenerationExtension)) {
            // Program files too small to hold a program, and those of the other synthesizer that
            // shares the extension, are named as such; the others are no preset this build reads.
            const std::vector<uint8_t> bytes = readFileBytes(path, VellJson::kMaxFileSize);
            // The result is either a chunk size or a negative code. The two codes below get their
            // own message and return at once, while other unusable results fall through to the
            // general message at the end.
            const int32_t chunkSize = detectLegacyFxpChunk(bytes.data(), bytes.size());
            switch (chunkSize) {
            case -2:
                request.title += ": It Is Too Small to be a Valid fxp File.";
                return false;
            case -3:
                request.title += ": It is Made for Sylenth, Not Norva!";
                return false;
            default:
                break;
            }
            // A first-generation program converts into a preset body of the current form; a chunk
            // that reaches past the file's end is no program.
            json converted;
            // The size test must stay first: it proves that the chunk lies inside the file before
            // the converter gets a pointer to it. A chunk size of 500, for instance, needs at
            // least kLegacyFxpHeaderSize + 500 bytes.
            if (chunkSize > 0 && kLegacyFxpHeaderSize + static_cast<size_t>(chunkSize) <= bytes.size() &&
                convertLegacyPatch(LegacyImportContext{isEffect(), this}, converted,
                                   bytes.data() + kLegacyFxpHeaderSize, chunkSize, bytes[19] == 'Y',
                                   path.c_str())) {
                out = std::move(converted);
                return true;
            }
        } else {
            const std::vector<uint8_t> bytes = readFileBytes(path, VellJson::kMaxFileSize);
            json header;
            json document;
            // The cheap checks come first: the body is unpacked only once the header has been read
            // and names the preset file type.
            if (!bytes.empty() && VellJson::readHeader(header, bytes.data(), bytes.size()) &&
                header.is_object() && soundjson::stringMember(header, "fileType") == kPresetFileType &&
                VellJson::decompress(document, bytes.data(), bytes.size()) && document.is_object()) {
                // Header members win over body members of the same name, and the version and
                // product checks below see this merged document.
                for (const auto& [key, value] : header.items())
                    document[key] = value;
                // The version is judged before any migration. A missing version replaces the whole
                // title, while a newer one extends it and adds the version to update to.
                switch (checkDocumentVersion(document)) {
                case DocumentVersion::Missing:
                    request.title = "No version number found in preset data.";
                    return false;
                case DocumentVersion::Newer:
                    request.title += ": It was made with a newer version of Norva.";
                    request.message += "\n\nPlease update to version " +
                                       soundjson::stringMember(document, "productVersion") +
                                       " or later from the main menu or " + kVendorDomain;
                    return false;
                case DocumentVersion::Accepted:
                    break;
                }
                if (isOwnProduct(document)) {
                    // Migration has to come before the three checks, since they judge the document
                    // in the form in which it is handed out. An error text from any one of them
                    // sends the file to the general failure message.
                    migrateStateJson(document);
                    if (findSoundDocumentError(document).empty() &&
                        findControllerDocumentError(document).empty() &&
                        findComponentDocumentError(document).empty()) {
                        out = std::move(document);
                        return true;
                    }
                }
            }
        }
    } catch (...) {
        // Whatever could not be read is reported as no valid preset below.
    }
    // Cleared so that an error left by an earlier call is not reported for this file. The file is
    // then opened once more just to choose the message: if it opens, its content was the problem;
    // if not, the system's error text is used when there is one.
    errno = 0;
    if (std::FILE* file = fopenUtf8(path.c_str(), "rb")) {
        std::fclose(file);
        request.title += ": It Is Not a Valid Norva Preset!";
    } else if (errno != 0) {
        request.title += std::string(": ") + std::strerror(errno);
    } else {
        request.title += ": Could Not Open File for Reading. Maybe the File is Missing?";
    }
    return false;
}

// Returns the path of the first candidate that loads, or an empty string when the presets folder
// is not valid or none loads. initPreset chooses its undo step by this result.
std::string NorvaController::loadDefaultPreset()
{
    Prefs& prefs = Prefs::instance();
    if (!prefs.isPresetsFolderValid())
        return {};
    const std::string folder = prefs.getString(Prefs::Text::NorvaPresetsPath) + default_presets::kFolder;
    std::vector<std::string> candidates;
    // The effect variant has three candidates and the instrument two. The shared ones stay in the
    // list for both, so an effect without its own file still finds a default.
    if (isEffect())
        candidates.push_back(folder + default_presets::kEffectFile);
    for (const char* name : {default_presets::kSynthFile, default_presets::kInitFile})
        candidates.push_back(folder + name);
    for (const std::string& path : candidates) {
        if (!loadPreset(path.c_str(), true, true, false, true))
            continue;
        // Replaces the name that belongs to the loaded file, so the result still shows as the init
        // preset.
        context_.presetName->setTextAndNotify(kInitPresetName);
        announcePresetName();
        return path;
    }
    return {};
}

// Brings the controller to its starting state, tells the processor to do the same, then loads a
// default preset on top if one is found. The undo state is taken first and the step is recorded
// late, when it is known which action a redo has to repeat.
void NorvaController::initPreset()
{
    RestartComponentScope scope(*this);
    // The sound as it is now, for the undo step the init records (none while an undo or redo runs
    // it again).
    std::function<void()> restore;
    // Must be taken before the first change below. When it stays empty, that also keeps both
    // branches further down from adding an undo step.
    if (!undoManager_.isBusy())
        restore = makePresetRestoreLambda();
    restoredControllerState_.reset();
    // The plain value 0 is converted for each parameter, because its normalized value depends on
    // that parameter's range.
    for (ParamID id : kInitPageParamIDs)
        if (Parameter* parameter = getParameterObject(id))
            setParamAndPerformEdit(id, parameter->toNormalized(0.0));
    if (Parameter* close = getParameterObject(kLFOEditorCloseParamID)) {
        // A parameter notifies its dependents when its value changes, so going through 1 makes the
        // return to 0 noticed even if it was at 0 already.
        close->setNormalized(1.0);
        close->setNormalized(0.0);
    }
    setModMatrixLock(false, true);
    clearAllLocks(false);
    locks_.pitchQuantizer = false;
    for (int32_t i = 0; i < kNumMacros; ++i)
        setMacroName(i, initMacroName(i).c_str(), true);
    context_.fxRackNames = {};
    // Removes from the last slot to the first, so the positions still to be removed do not shift.
    for (auto& rack : racks_)
        for (auto n = static_cast<int32_t>(rack->slots().size()); n > 0; --n)
            rack->removeModule(n - 1, false);
    if (sender_)
        sender_->sendFXRackMessageKind3(-1);
    // Has to run before the reset below, which copies defaults into values. Saving a preset with a
    // macro at 0.7 makes 0.7 its default, and without this step that macro would come back at 0.7
    // instead of 0.
    for (int32_t i = 0; i < kNumMacros; ++i)
        if (NorvaParameter* macro = getNorvaParameter(makeMacroParamID(i, 0))) {
            macro->getInfo().defaultNormalizedValue = 0.0;
            macro->changed();
        }
    forEachDocumentParameter([](NorvaParameter& parameter) {
        parameter.setNormalized(parameter.getInfo().defaultNormalizedValue);
        // Called explicitly so that displays also refresh where the value was already at its
        // default.
        parameter.changed();
    });
    rebindOscillatorProxies();
    resetTemplateParameters();
    selectedPresetPath_.clear();
    context_.lfoCurveNames = {};
    context_.lfoPathNames = {};
    clearMidiMap(true);
    rockerStates_ = {};
    context_.pitchQuantizerLearning = false;
    if (sender_)
        sender_->sendPitchQuantizerLearn(false, false);
    // Both banks start empty: no file, no name, no clips (the processor empties its own).
    stopClipRecording();
    midiClipBank_->takeDocumentName(std::string());
    arpClipBank_->takeDocumentName(std::string());
    for (int32_t slot = 0; slot < ControllerMidiClipBank::kNumSlots; ++slot) {
        midiClipBank_->clip(slot)->clearClip(true, false);
        arpClipBank_->clip(slot)->clearClip(true, false);
    }
    context_.voicePanelName.clear();
    // Sent before the default preset is tried, so the preset's content arrives after the reset and
    // is not wiped by it.
    if (sender_)
        sender_->sendInitModule("Global", 0);
    // Without a default file the name and the restart flags are set here, and a redo runs the init
    // again. With one, a redo loads that same file by its path.
    if (const std::string defaultPreset = loadDefaultPreset(); defaultPreset.empty()) {
        context_.presetName->setTextAndNotify(kInitPresetName);
        announcePresetName();
        raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
        if (restore)
            undoManager_.addLambdaAction([this] { initPreset(); }, std::move(restore));
    } else if (restore) {
        undoManager_.addLambdaAction(
            [this, defaultPreset] { loadPreset(defaultPreset.c_str(), true, false, false, false); },
            std::move(restore));
    }
    // Linked entries keep their shared value across an init. This follows the reset and the
    // default preset, either of which could have changed them, and the host is told the value that
    // the parameter then holds.
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
        if (entry.isLinked() && setParamNormalized(entry.id, entry.load()) == kResultOk)
            if (IComponentHandler* handler = getComponentHandler())
                handler->performEdit(entry.id, EditControllerEx1::getParamNormalized(entry.id));
    // Comes after the default preset on purpose: the author, the description and the edited flag
    // of an init never come from that file.
    context_.presetAuthor->setTextAndNotify(Prefs::instance().getString(Prefs::Text::DefaultAuthor));
    context_.presetAuthorLocked = false;
    context_.presetDescription->setTextAndNotify("");
    setPresetEditedFlag(false);
    revertAction_ = {};
    resetWavetableEditors();
}

void NorvaController::resetWavetableEditors()
{
    // A copy: an editor may leave while its page reacts.
    const std::vector<IControllerEditor*> editors = editors_;
    for (IControllerEditor* editor : editors)
        editor->notifyWTEditorController();
}

// Fills the entries that applyProgramChange looks up by number and gives the host their display
// names. If the folder is not valid or the file does not open, the earlier entries stay.
void NorvaController::loadProgramEntries()
{
    Prefs& prefs = Prefs::instance();
    if (!prefs.isPresetsFolderValid())
        return;
    std::ifstream file;
    openFileStreamUtf8(file, prefs.getString(Prefs::Text::NorvaPresetsPath) + programentries::kFileName,
                       std::ios::binary);
    if (!file)
        return;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    programEntries_ = programentries::parse(text);
    ProgramList* list = getProgramList(kProgramListId);
    // The position in the file is the program number, so entry 0 names program 0. The entries are
    // kept even when there is no program list to name.
    for (size_t p = 0; p < programEntries_.size(); ++p)
        if (list)
            list->setProgramName(static_cast<int32>(p), programentries::displayName(programEntries_[p]));
}

// Turns a program number into a path below the Presets folder and loads it. Numbers outside the
// entries are ignored, and so are entries that are empty or just "-", which leaves the current
// sound playing.
void NorvaController::applyProgramChange(int32_t program)
{
    if (program < 0 || static_cast<size_t>(program) >= programEntries_.size())
        return;
    const std::string& entry = programEntries_[static_cast<size_t>(program)];
    if (entry.empty() || entry == "-")
        return;
    // Nothing is put between the folder setting and "Presets", so the setting has to end in a
    // separator itself.
    std::string path = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath) + "Presets";
    if (entry.front() != '\\' && entry.front() != '/')
        path += '/';
    path += entry;
    // Entries may be written with either slash. With the folder "/N/", the entry "Bass\Deep"
    // becomes "/N/Presets/Bass/Deep".
    for (char& c : path)
        if (c == '\\')
            c = '/';
    loadPreset(path.c_str(), true, false, true, false);
}
